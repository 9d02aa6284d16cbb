#pragma once

#include "core/Currency.h"

#include <QString>

namespace norvik {

class TIni;

// A quantity with the shared Decimals:Quantity places (default 2).
QString QtyToStr(TIni &Ini, Currency Qty);
// An amount with the shared Decimals:Dollars places (default 2), without a sign for dollars.
QString DollarsToStr(TIni &Ini, Currency Amount);

} // namespace norvik
