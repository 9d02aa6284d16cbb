#pragma once

#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "SaleSnapshot.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"

namespace norvik {

// The objects booking and printing read of one sale: its values, its lines and part payments, the
// tender totals and the clerk, with the services whose State is that sale's and whose Paths hold
// the terminal numbers it was rung under. The live sale's (the one on screen) or a SaleValue's;
// it owns nothing, and what it names outlives it. Main thread.
struct SaleView {
    const SaleServices &Services;
    TPosClerk &Clerk;
    TPosMoney &Money;
    TSell &Sell;
    SaleState &State() const { return Services.State; }
};

// A sale held apart from the one on screen: its own values, lines and part payments, tender
// totals, clerk and terminal numbers, so that a sale resumed from its journal or reprinted from the
// electronic journal is booked and printed without touching the clerk's sale. Its objects are
// wired as the live sale's are (settings, store, data module, offers, pricing hooks) but point at
// each other; no event of the live sale (the part-paid event) is carried over. Main thread.
class SaleValue {
public:
    // An empty sale with Live's clerk, tender settings and terminal numbers.
    explicit SaleValue(const SaleView &Live);
    // The sale a journal's snapshot holds (SaleSnapshot::Capture's fields); keys it lacks give
    // the empty value, as SaleSnapshot::Restore does.
    SaleValue(const SaleView &Live, const SaleSnapshot::Fields &Sale);
    SaleValue(const SaleValue &) = delete;
    SaleValue &operator=(const SaleValue &) = delete;

    SaleView View() { return {m_services, Clerk, Money, Sell}; }

    SaleState State;
    TillPaths Paths;
    TPosClerk Clerk;
    TPosMoney Money;
    TSell Sell;

private:
    SaleServices m_services;
};

} // namespace norvik
