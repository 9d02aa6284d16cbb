#pragma once

#include "core/base/Currency.h"

#include <QString>

namespace norvik {

class TIni;

// Numbers typed or shown on the forms. No widgets: the forms and saledrv share them. Main thread
// (the settings are read through the cached keys of Ini).

// A quantity with the shared Decimals:Quantity places (default 2, also for a value that is not a
// number; kept to 0-4), halves away from zero.
QString QtyToStr(TIni &Ini, Currency Qty);
// An amount with the shared Decimals:Dollars places (default 2), without a sign for dollars.
QString DollarsToStr(TIni &Ini, Currency Amount);
// A typed percentage: the part before the first "%" (the whole text without one), with "." as the
// decimal point whatever the locale, never through double. Anything else ("1,5", "", "%", "x")
// throws ConversionError naming the text.
Currency PercentStrToCurr(const QString &Text);

} // namespace norvik
