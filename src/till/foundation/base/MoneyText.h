#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <QStringList>

namespace norvik {

class HubSettings;

// Number helpers: money, quantities and percentages are Currency; "." in any locale; the last place
// rounded half away from zero. The shared places settings are read through the Settings given.
// "%0.*f" with shared "Decimals"/"Quantity" places (default 2), trailing zeros and "." dropped.
QString FormatQuantity(HubSettings &Settings, Currency Value);
// "%0.2f" of the absolute value, "$" in front when asked, "-" before that when negative.
QString FormatMoney(bool DollarSign, Currency Value);
// As FormatMoney with shared "Decimals"/"Dollars" places (default 2).
QString FormatDollars(HubSettings &Settings, bool DollarSign, Currency Value);
// "%0.1f", "%" appended when asked.
QString FormatPercent(bool PercentSign, Currency Value);
// Empty gives 0; the first "$" is dropped; text that is no number gives 0.
Currency ParseMoney(const QString &Text);
// The text before the first "%" (or all of it) as a percentage; text that is no number gives 0.
Currency ParsePercent(const QString &Text);
// Index of the first value equal to Text ignoring letter case; -1 when none.
int IndexOfText(const QStringList &Values, const QString &Text);

} // namespace norvik
