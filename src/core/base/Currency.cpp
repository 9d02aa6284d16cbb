/*
 * Fixed-point money arithmetic on a 64-bit count of ten-thousandths. Products and quotients are
 * formed in 128 bits, rounded once by roundedDivide and narrowed by checked, which throws when the
 * result does not fit. Text is read by tryParse and written by toFixed, with a chosen number of
 * places, or by toPlain, without trailing zeros.
 */
#include "Currency.h"

#include "Exceptions.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace norvik {

namespace {

Currency checked(__int128 raw)
{
    if (raw > INT64_MAX || raw < INT64_MIN)
        throw std::overflow_error("Currency overflow");
    return Currency::fromRaw(int64_t(raw));
}

__int128 absValue(__int128 v) { return v < 0 ? -v : v; }

} // namespace

// Divides toward zero, then uses the remainder to decide on one step away from zero. Half to even:
// 25 / 10 leaves q 2, an exact half and an even q, so 2; 35 / 10 leaves an odd 3 and becomes 4.
__int128 roundedDivide(__int128 num, __int128 den, Rounding mode)
{
    if (den == 0)
        throw std::domain_error("Currency division by zero");
    // With den positive, the remainder can be compared with it by size alone.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Truncated toward zero, r with the sign of num; in 64 bits when both fit (the usual case: a
    // 128-bit division is a library call).
    __int128 q, r;
    if (num >= -INT64_MAX && num <= INT64_MAX && den <= INT64_MAX) {
        q = int64_t(num) / int64_t(den);
        r = int64_t(num) % int64_t(den);
    } else {
        q = num / den;
        r = num % den;
    }
    if (r == 0 || mode == Rounding::TowardZero)
        return q;
    __int128 twice = absValue(r) * 2;
    bool up;
    if (twice > den)
        up = true;
    else if (twice < den)
        up = false;
    else
        up = (mode == Rounding::HalfAwayFromZero) || (q % 2 != 0);
    // The sign comes from num because q may be 0 already: -7 / 10 has q 0 and must become -1.
    if (up)
        q += (num < 0) ? -1 : 1;
    return q;
}

Currency Currency::fromInt(int64_t units)
{
    return checked(__int128(units) * Scale);
}

Currency Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw std::overflow_error("Currency overflow");
    // The range is tested before the cast below, as converting an out-of-range value to int64_t is
    // undefined.
    long double scaled = (long double)value * Scale;
    if (scaled >= 9.2233720368547758e18L || scaled <= -9.2233720368547758e18L)
        throw std::overflow_error("Currency overflow");
    // floor keeps frac from 0 up to 1 for negative values too: -2.5 gives whole -3 and frac 0.5,
    // and the odd -3 goes up to -2.
    long double whole = std::floor(scaled);
    long double frac = scaled - whole;
    int64_t w = int64_t(whole);
    if (frac > 0.5L || (frac == 0.5L && (w % 2 != 0)))
        ++w;
    return fromRaw(w);
}

// Reads an optional sign, digits and one decimal point, with blanks and tabs allowed around them.
// out is written on success alone.
bool Currency::tryParse(std::string_view text, Currency &out)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    text = text.substr(b, e - b);
    if (text.empty())
        return false;
    bool negative = false;
    size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    // A comma is the decimal point when the text has no ".": "1,5" is 1.5, but "1,234.5" is
    // refused at its comma.
    char point = text.find('.') != std::string_view::npos ? '.' : ',';
    __int128 intPart = 0;
    __int128 frac = 0;
    __int128 fracScale = 1;
    bool seenPoint = false, anyDigit = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (!seenPoint) {
                intPart = intPart * 10 + (c - '0');
                // Far above what fits in 64 bits, yet low enough that the multiplication by Scale
                // below stays within 128 bits.
                if (intPart > (__int128(1) << 100))
                    return false;
            } else if (fracScale < (__int128(1) << 100)) {
                // Once fracScale reaches the bound, further digits are still checked but no longer
                // counted, so a long fraction cannot overflow.
                frac = frac * 10 + (c - '0');
                fracScale *= 10;
            }
        } else if (c == point && !seenPoint) {
            seenPoint = true;
        } else {
            return false;
        }
    }
    // A lone sign or point is refused here; ".5" and "5." pass.
    if (!anyDigit)
        return false;
    // The fraction is rounded to ten-thousandths and may carry into the whole part: "0.99996"
    // gives 9999.6, so 10000, which is 1.
    __int128 raw = intPart * Scale + roundedDivide(frac * Scale, fracScale, Rounding::HalfEven);
    if (negative)
        raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN)
        return false;
    out = fromRaw(int64_t(raw));
    return true;
}

Currency Currency::parse(std::string_view text)
{
    Currency c;
    if (!tryParse(text, c))
        throw ConversionError("'" + std::string(text) + "' is not a valid number");
    return c;
}

// a * b / c with a single rounding: the product keeps its full 128 bits, and the scale of c
// cancels one of the two in it. A zero c throws std::domain_error.
Currency Currency::mulDiv(Currency a, Currency b, Currency c, Rounding mode)
{
    return checked(roundedDivide(__int128(a.m_raw) * b.m_raw, c.m_raw, mode));
}

Currency Currency::mul(Currency a, Currency b, Rounding mode)
{
    return checked(roundedDivide(__int128(a.m_raw) * b.m_raw, Scale, mode));
}

// Scaling the dividend first keeps four places: 1 / 3 is 10000 * 10000 / 30000, so 3333, or
// 0.3333.
Currency Currency::div(Currency a, Currency b, Rounding mode)
{
    return checked(roundedDivide(__int128(a.m_raw) * Scale, b.m_raw, mode));
}

Currency Currency::roundTo(Currency unit, Rounding mode) const
{
    if (unit.m_raw <= 0)
        throw std::domain_error("Currency rounding unit must be positive");
    // Rounds to a count of units and multiplies back: 1.23 to 0.05 is 12300 / 500 = 24.6, so 25
    // units, 1.25.
    return checked(roundedDivide(m_raw, unit.m_raw, mode) * unit.m_raw);
}

std::string Currency::toFixed(int places, Rounding mode) const
{
    if (places < 0 || places > 4)
        throw std::invalid_argument("Currency::toFixed places must be 0 to 4");
    __int128 unit = 1;
    for (int i = places; i < 4; ++i)
        unit *= 10;
    __int128 v = roundedDivide(m_raw, unit, mode);   // count of 10^-places
    // Taken after rounding, so -0.001 at two places prints "0.00" without a minus.
    bool negative = v < 0;
    __int128 a = absValue(v);
    __int128 div = 1;
    for (int i = 0; i < places; ++i)
        div *= 10;
    __int128 whole = a / div, frac = a % div;
    std::string digits;
    // Runs at least once, so an amount below 1 still gets its "0".
    do {
        digits.insert(digits.begin(), char('0' + int(whole % 10)));
        whole /= 10;
    } while (whole > 0);
    std::string out = negative ? "-" + digits : digits;
    if (places > 0) {
        std::string f(size_t(places), '0');
        // Filled from the right, which keeps leading zeros: 5 at two places is "05".
        for (int i = places - 1; i >= 0; --i) {
            f[size_t(i)] = char('0' + int(frac % 10));
            frac /= 10;
        }
        out += "." + f;
    }
    return out;
}

std::string Currency::toPlain() const
{
    char text[PlainSize];
    return std::string(text, std::size_t(toPlain(text)));
}

// Out must have room for PlainSize characters. No terminating zero is written; the result is the
// length.
int Currency::toPlain(char *Out) const
{
    // The whole part, then the fraction's four places without their trailing zeros.
    char *to = Out;
    const auto raw = static_cast<unsigned long long>(m_raw);
    // Unsigned subtraction also gives the magnitude of INT64_MIN, which has no positive int64_t.
    const unsigned long long magnitude = m_raw < 0 ? 0ULL - raw : raw;
    if (m_raw < 0)
        *to++ = '-';
    to = std::to_chars(to, Out + PlainSize, magnitude / Scale).ptr;
    auto frac = unsigned(magnitude % Scale);
    if (frac != 0) {
        *to++ = '.';
        // Stops when nothing is left: 2050 writes 2, 0 and 5, so 1.2050 becomes "1.205".
        for (auto unit = unsigned(Scale / 10); frac != 0; unit /= 10) {
            *to++ = char('0' + frac / unit);
            frac %= unit;
        }
    }
    return int(to - Out);
}

bool Currency::absLessThanPow10(int n) const
{
    if (n < 0 || n > 15)
        throw std::invalid_argument("absLessThanPow10: n must be 0 to 15");
    // The limit is 10^n in ten-thousandths: for n = 2 it is 1000000, so 99.9999 passes and 100
    // does not.
    __int128 limit = Scale;
    for (int i = 0; i < n; ++i)
        limit *= 10;
    return absValue(m_raw) < limit;
}

Currency Currency::operator-() const
{
    // Widened before negating, so the lowest value throws instead of overflowing.
    return checked(-__int128(m_raw));
}

Currency Currency::operator+(Currency o) const
{
    int64_t r;
    if (__builtin_add_overflow(m_raw, o.m_raw, &r))
        throw std::overflow_error("Currency overflow");
    return fromRaw(r);
}

Currency Currency::operator-(Currency o) const
{
    int64_t r;
    if (__builtin_sub_overflow(m_raw, o.m_raw, &r))
        throw std::overflow_error("Currency overflow");
    return fromRaw(r);
}

} // namespace norvik
