#include "EntryConversions.h"

#include "KavIni.h"

#include <algorithm>

namespace norvik {

namespace {

int places(TIniInteger TIni::*key)
{
    const int n = PosIni ? (PosIni->*key).GetValue() : 2;
    return std::clamp(n, 0, 4);
}

} // namespace

QString QtyToStr(Currency Qty)
{
    return QString::fromStdString(Qty.toFixed(places(&TIni::DecimalsQuantity)));
}

QString DollarsToStr(Currency Amount)
{
    return QString::fromStdString(Amount.toFixed(places(&TIni::DecimalsDollars)));
}

} // namespace norvik
