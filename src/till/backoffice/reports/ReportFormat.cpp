#include "ReportFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace norvik {

void ReportFormat::appendFixed(QByteArray &Out, Currency value, int decimals, int width)
{
    decimals = std::clamp(decimals, 0, 4);
    __int128 unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    const __int128 scaled = roundedDivide(value.raw(), unit, Rounding::HalfAwayFromZero);
    const bool negative = scaled < 0;
    unsigned __int128 magnitude = negative ? (unsigned __int128)(-scaled) : (unsigned __int128)scaled;
    // Digits from the right; a value that rounds to zero has no sign.
    char text[64];
    int at = int(sizeof text);
    int digits = 0;
    // 64-bit digits while the value fits (every Currency does; the 128-bit steps are slow).
    std::uint64_t small = magnitude <= std::numeric_limits<std::uint64_t>::max() ? std::uint64_t(magnitude) : 0;
    const bool wide = small != magnitude;
    do {
        if (decimals > 0 && digits == decimals)
            text[--at] = '.';
        if (wide) {
            text[--at] = char('0' + int(magnitude % 10));
            magnitude /= 10;
        } else {
            text[--at] = char('0' + int(small % 10));
            small /= 10;
        }
        ++digits;
    } while ((wide ? magnitude != 0 : small != 0) || digits <= decimals);
    if (negative)
        text[--at] = '-';
    const int length = int(sizeof text) - at;
    Out.append(std::max(0, width - length), ' ').append(text + at, length);
}

QByteArray ReportFormat::fixed(Currency value, int decimals, int width)
{
    QByteArray out;
    appendFixed(out, value, decimals, width);
    return out;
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
    QByteArray out;
    appendRatioText(out, ratio);
    return out;
}

void ReportFormat::appendRatioText(QByteArray &Out, Currency ratio)
{
    if (ratio >= Currency::fromInt(100)) {
        Out.append("  ");
        appendFixed(Out, ratio, 0, 3);
    } else {
        Out.append(' ');
        appendFixed(Out, ratio, 1, 4);
    }
}

} // namespace norvik
