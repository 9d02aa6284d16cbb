#pragma once

#include <QString>

namespace norvik {

// Asks the clerk whether to sell an item after showing its price. The screen installs a dialog;
// the headless driver and tests install their own.
class TPriceEnquiry {
public:
    enum TAnswer { Sell = 1, Cancel = 2 };
    virtual ~TPriceEnquiry() = default;
    virtual TAnswer Ask(const QString &Text) = 0;
};

// The enquiry installed for the program; null until the screen sets one.

// True when Sell was chosen; throws AssertionFailure when no enquiry is installed.
bool ShowPriceEnquiry(const QString &Text, TPriceEnquiry *Enquiry = nullptr);

} // namespace norvik
