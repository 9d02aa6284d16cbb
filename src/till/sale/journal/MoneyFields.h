#pragma once

#include "core/base/Currency.h"

#include <QString>

namespace norvik {

struct SaleState;
class TPosMoney;
class TSell;

// Whether Value's text fits a DBF number field of Length characters with Decimals places.
bool FieldHolds(Currency Value, int Length, int Decimals);

// What of a sale its journal rows cannot hold: a line's quantity, price or total (POSLINE), a part
// payment, or the header's total, tenders, change, cash out, surcharge or tip (POSHEAD), by the
// widths the site defines for those fields. A sentence naming the first misfit; empty when all fit.
// WithTenders: the tenders, change and the rest of the header too (else the lines and the sale's
// total, which one tender must be able to take).
QString SaleMoneyMisfit(TSell &Sell, const TPosMoney &Money, const SaleState &State, bool WithTenders);

} // namespace norvik
