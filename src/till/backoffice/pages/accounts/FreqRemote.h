#pragma once
// The sale's shopper chooser when shoppers live on the shopper server: the "Basic" page (with the
// current shopper) and "Advanced" with only "Search", "Filter" and "History" (whose grids stay
// empty: the history is the report of the "History" button), over TDMR's copy of TRACKER.
// Main thread.
#include "FreqShop.h"

namespace norvik {

class TfFreqRemote : public TfFreqShop {
    Q_OBJECT

public:
    explicit TfFreqRemote(const TParts &Parts, QWidget *owner = nullptr);

    // SelectRemoteShopper: false when closed with Cancel (nothing changed), true otherwise.
    bool SelectRemoteShopper();
};

} // namespace norvik
