/*
 * Formats quantities and amounts and parses percentages on Currency values throughout. Both
 * formatters take their decimals from one helper, and the parser checks the text before Currency
 * sees it.
 */
#include "EntryConversions.h"

#include "core/base/Exceptions.h"
#include "till/foundation/KavIni.h"

#include <algorithm>

namespace norvik {

namespace {

// The key is a pointer to a TIni member, so both settings share this limit: a stored 7 gives 4
// places, a stored -1 gives 0.
int places(TIni &ini, TIniInteger TIni::*key)
{
    const int n = (ini.*key).GetValue();
    return std::clamp(n, 0, 4);
}

} // namespace

QString QtyToStr(TIni &Ini, Currency Qty)
{
    return QString::fromStdString(Qty.toFixed(places(Ini, &TIni::DecimalsQuantity)));
}

QString DollarsToStr(TIni &Ini, Currency Amount)
{
    return QString::fromStdString(Amount.toFixed(places(Ini, &TIni::DecimalsDollars)));
}

Currency PercentStrToCurr(const QString &Text)
{
    const qsizetype percent = Text.indexOf(u'%');
    const QString number = percent >= 0 ? Text.left(percent) : Text;
    Currency value;
    // The money parser also takes "," for the point; a typed percentage takes "." only.
    if (number.contains(u',') || !Currency::tryParse(number.toStdString(), value))
        throw ConversionError(QStringLiteral("\"%1\" is not a valid percentage").arg(Text).toStdString());
    return value;
}

} // namespace norvik
