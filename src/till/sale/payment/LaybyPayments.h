#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <functional>

namespace norvik {

class TChargeBookings;

// What a layby cancel asks of its caller: Gate (the clerk's "Allow Refund Mode" right; unset: let
// through) and PrintRefund, the refund receipt of the amount paid (unset: none printed).
struct TLaybyCancel {
    std::function<bool()> Gate;
    std::function<void(const QString &Number, Currency Paid)> PrintRefund;
};

// Cancels the open layby Number through Bookings: Gate refused, a missing or completed layby or No
// to "DELETE this Layby: # <n> ?" change nothing; the LAYBYHED row is locked (refused: "Layby <n>
// is in use at another terminal. Please try again."), the layby reversed
// (TChargeBookings::DeleteLayby), the refund receipt printed for INVTOTAL - OWING and the row
// deleted under that lock. True when cancelled. Main thread; the tables are closed again on every
// way out, also when a booking throws.
bool CancelLayby(TChargeBookings &Bookings, const QString &Number, const TLaybyCancel &Hooks);

} // namespace norvik
