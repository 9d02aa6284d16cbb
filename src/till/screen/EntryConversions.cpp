/*
 * Formats quantities and amounts with the decimal places read from the ini at the call.
 */
#include "EntryConversions.h"

#include "till/foundation/KavIni.h"

#include <algorithm>

namespace norvik {

namespace {

int places(TIni &ini, TIniInteger TIni::*key)
{
    const int n = (ini.*key).GetValue();
    // A setting of 7 gives 4 places, and -1 gives none.
    return std::clamp(n, 0, 4);
}

} // namespace

QString QtyToStr(TIni &Ini, Currency Qty)
{
    return QString::fromStdString(Qty.toFixed(places(Ini, &TIni::DecimalsQuantity)));
}

QString DollarsToStr(TIni &Ini, Currency Amount)
{
    return QString::fromStdString(Amount.toFixed(places(Ini, &TIni::DecimalsDollars)));
}

} // namespace norvik
