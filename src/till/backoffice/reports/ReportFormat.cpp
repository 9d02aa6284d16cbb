#include "ReportFormat.h"

#include <algorithm>
#include <string>

namespace norvik {

QByteArray ReportFormat::fixed(Currency value, int decimals, int width)
{
    decimals = std::clamp(decimals, 0, 4);
    __int128 unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    const __int128 scaled = roundedDivide(value.raw(), unit, Rounding::HalfAwayFromZero);
    const bool negative = scaled < 0;
    unsigned __int128 magnitude = negative ? (unsigned __int128)(-scaled) : (unsigned __int128)scaled;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (decimals > 0) {
        if (int(digits.size()) <= decimals)
            digits.insert(0, std::size_t(decimals + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - std::size_t(decimals), 1, '.');
    }
    if (negative)
        digits.insert(digits.begin(), '-');
    return QByteArray::fromStdString(digits).rightJustified(width, ' ');
}

Currency ReportFormat::quotient(Currency a, Currency b)
{
    if (b.isZero())
        return {};
    return Currency::fromRaw(int64_t(roundedDivide(__int128(a.raw()) * Currency::Scale, b.raw(),
                                                   Rounding::HalfAwayFromZero)));
}

Currency ReportFormat::ratio(Currency value, Currency base)
{
    if (base.isZero())
        return {};
    // In tenths of a percent: value x 1000 / base, then back to 1/10000.
    const __int128 tenths = roundedDivide(__int128(value.raw()) * 1000, base.raw(), Rounding::HalfAwayFromZero);
    return Currency::fromRaw(int64_t(tenths * 1000));
}

QByteArray ReportFormat::ratioText(Currency ratio)
{
    if (ratio >= Currency::fromInt(100))
        return "  " + fixed(ratio, 0, 3);
    return " " + fixed(ratio, 1, 4);
}

} // namespace norvik
