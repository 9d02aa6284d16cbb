#pragma once

// A sale line as the tests of the payment ring it up.

#include "core/base/Currency.h"
#include "till/sale/values/KavSellItem.h"

#include <QString>

namespace norvik::test {

// Adds Qty of Code at Price to Sale, rung by clerk 7 on 4 March 2025 at 09:30; Suspended: a line
// that came back with a parked sale.
inline void ringLine(TSell &Sale, const QString &Code, Currency Price, int Qty, bool Suspended = false)
{
    TISell line(&Sale);
    line.SetCode(Code);
    line.QTY = Currency::fromInt(Qty);
    line.SetAllPrices(Price);
    line.DATE = "20250304";
    line.TIME = "0930";
    line.CLERK = "7";
    line.Suspended = Suspended;
    Sale.AddItem(line);
}

} // namespace norvik::test
