#include "ReportFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace norvik {

namespace {

// The digits of fixed() without padding, written leftwards ending at End (22 bytes at most: 20
// digits, a point and a sign); where they start.
char *fixedDigits(char *End, Currency value, int decimals)
{
    decimals = std::clamp(decimals, 0, 4);
    std::int64_t unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // Rounded half away from zero in 64 bits: a quotient by a unit of at least 1 always fits, and
    // a remainder exists only when the unit is above 1, so the rounding step cannot overflow.
    const std::int64_t raw = value.raw();
    std::int64_t scaled = raw / unit;
    const std::int64_t rest = raw % unit;
    if ((rest < 0 ? -rest : rest) * 2 >= unit && rest != 0)
        scaled += raw < 0 ? -1 : 1;
    const bool negative = scaled < 0;
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(scaled) : std::uint64_t(scaled);
    // Digits from the right; a value that rounds to zero has no sign.
    char *at = End;
    int digits = 0;
    do {
        if (decimals > 0 && digits == decimals)
            *--at = '.';
        *--at = char('0' + int(magnitude % 10));
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0 || digits <= decimals);
    if (negative)
        *--at = '-';
    return at;
}

} // namespace

void ReportFormat::appendFixed(QByteArray &Out, Currency value, int decimals, int width)
{
    // Blanks to the width on the left, in the same buffer while they fit.
    char text[64];
    int at = int(fixedDigits(text + sizeof text, value, decimals) - text);
    const int pad = std::min(std::max(0, width - (int(sizeof text) - at)), at);
    std::memset(text + at - pad, ' ', std::size_t(pad));
    at -= pad;
    if (width - (int(sizeof text) - at) > 0)
        Out.append(width - (int(sizeof text) - at), ' ');
    Out.append(text + at, int(sizeof text) - at);
}

char *ReportFormat::writeFixed(char *To, Currency value, int decimals, int width)
{
    char text[24];
    const char *const from = fixedDigits(text + sizeof text, value, decimals);
    const auto length = int(text + sizeof text - from);
    if (width > length) {
        std::memset(To, ' ', std::size_t(width - length));
        To += width - length;
    }
    std::memcpy(To, from, std::size_t(length));
    return To + length;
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
