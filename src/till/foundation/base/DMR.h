#pragma once
// TDMR: the frequent-shopper data module of a till whose shoppers live on a shopper server. It
// holds the program folder's copies of TRACKER and CLUB, which the shopper link fills from READ
// replies.
#include "DbfDataSet.h"

#include <QString>

namespace norvik {

class TDMR {
public:
    explicit TDMR(const QString &ProgramFolder);
    TDMR(const TDMR &) = delete;
    TDMR &operator=(const TDMR &) = delete;

    TDbfDataSet tTracker;
    TDbfDataSet tClub;
};

// The program's module while the till runs; null otherwise.

} // namespace norvik
