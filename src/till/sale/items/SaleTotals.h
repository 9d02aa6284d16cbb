#pragma once

// What the sale controller's CalcTotals keeps from one run to the next, so that a run prices and
// adds up only the lines from the first one changed since (SaleTotals.cpp). Main thread only.

#include "KavMain.h"
#include "till/sale/values/KavSellItem.h"

#include <vector>

namespace norvik {

// The sale's running sums after a line.
struct TSaleSums {
    Currency Qty;
    Currency Gross;
    Currency Items;
    Currency NoSurcharge;
    Currency Surcharge;
    Currency Tax;
    Currency TaxedNoTax;
    Currency TaxFree;
    Currency ItemCount;
};

struct TPosMain::TTotalsCache {
    // Set when a run ended; a run that fails leaves it false and the next one starts at line 1.
    bool Valid = false;
    // The sale totalled (its identity) and its change mark as the run ended.
    quint64 Identity = 0;
    quint64 Mark = 0;
    TPriceContext Context;
    int Lines = 0;
    // The first line that one more pricing would change (a value-entered special, say): every
    // run prices it and the lines after it again. Above Lines: none.
    int FirstUnsettled = 1;
    // Sums[i]: the sums over lines 1..i.
    std::vector<TSaleSums> Sums;
    // A copy of a line priced once more to see whether that changes it.
    TISell Scratch{nullptr};
};

} // namespace norvik
