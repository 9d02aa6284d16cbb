#pragma once

#include "till/sale/items/KavMain.h"

namespace norvik::test {

// The sale controller's parts for a test without the sale engine: the services, the sale, its
// tender totals and the settings; the other parts none (the controller's own gate, no clerk, no
// bookkeeping) for the test to wire as it needs.
inline TPosMain::TParts ControllerParts(const SaleServices &Services, TSell *Sell = nullptr,
                                        TPosMoney *Money = nullptr, TIni *Ini = nullptr,
                                        TStore *Store = nullptr)
{
    TPosMain::TParts parts;
    parts.Services = &Services;
    parts.Sell = Sell;
    parts.Money = Money;
    parts.Ini = Ini;
    parts.Store = Store;
    return parts;
}

} // namespace norvik::test
