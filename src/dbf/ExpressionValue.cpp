/*
 * Fixed-point decimal arithmetic and text rules for the values that expressions work on. A number
 * is a 128-bit integer mantissa with a decimal scale, so 12.50 is 1250 at scale 2 and no binary
 * rounding occurs. Adding and comparing first bring both operands to the larger scale through
 * rescaled(), and formatting runs from str() through plain() to the digits. Dates, letter case and
 * quoting are handled as plain bytes, independent of the process locale.
 */
#include "ExpressionValue.h"

#include <algorithm>

namespace norvik::dbf {

namespace {

// 10^0 .. 10^38.
__int128 pow10(int n)
{
    // Built once, on the first call. 10^38 is the largest power of ten a signed 128-bit integer
    // holds, so n must stay within 0 to 38.
    static const auto table = [] {
        struct T { __int128 v[39]; } t{};
        t.v[0] = 1;
        for (int i = 1; i < 39; ++i)
            t.v[i] = t.v[i - 1] * 10;
        return t;
    }();
    return table.v[n];
}

// Integer part below 10^20 (the widest numeric field holds 20 digits).
constexpr int MaxIntegerDigits = 20;

// First mantissa too large for the scale: at scale 2 it is 10^22. The table's end restricts scale
// to 18 at most.
__int128 limitFor(int scale) { return pow10(MaxIntegerDigits + scale); }

__int128 saturate(__int128 m, int scale)
{
    const __int128 lim = limitFor(scale) - 1;
    return m > lim ? lim : (m < -lim ? -lim : m);
}

std::string digitsOf(__int128 v) // v >= 0
{
    if (v == 0)
        return "0";
    std::string s;
    while (v > 0) {
        s.push_back(char('0' + int(v % 10)));
        v /= 10;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

} // namespace

// Reads leading blanks, one optional sign, digits and one point, then stops at the first other
// character without an error. " -12.50 x" gives mantissa -1250 at scale 2; text without digits
// gives 0.
XbNumber XbNumber::parse(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    __int128 m = 0;
    int scale = 0;
    bool point = false;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (point) {
            if (scale == MaxScale || saturated)
                continue; // finer digits than we keep
            m = m * 10 + (c - '0');
            ++scale;
        } else if (!saturated) {
            m = m * 10 + (c - '0');
            if (m >= pow10(MaxIntegerDigits)) {
                // Clamps to twenty nines. The flag then makes the loop skip all later digits,
                // fractions included, so the scale stays 0 and the mantissa cannot overflow.
                m = pow10(MaxIntegerDigits) - 1;
                saturated = true;
            }
        }
    }
    return XbNumber(negative ? -m : m, scale);
}

XbNumber XbNumber::rescaled(int scale) const
{
    if (scale == m_scale)
        return *this;
    if (scale > m_scale)
        return XbNumber(m_mantissa * pow10(scale - m_scale), scale);
    const __int128 d = pow10(m_scale - scale);
    __int128 q = m_mantissa / d;
    const __int128 r = m_mantissa % d;
    // Rounds halves away from zero: 125 at scale 2 taken to scale 1 has q 12 and r 5, giving 13,
    // and -125 gives -13. The remainder carries the mantissa's sign, hence the negation.
    if ((r < 0 ? -r : r) * 2 >= d)
        q += m_mantissa < 0 ? -1 : 1;
    return XbNumber(q, scale);
}

XbNumber XbNumber::operator+(const XbNumber &o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const __int128 a = rescaled(s).m_mantissa;
    const __int128 b = o.rescaled(s).m_mantissa;
    __int128 sum;
    // Only operands of equal sign can overflow, so the sign of a tells which limit applies;
    // saturate() then brings it just inside the range.
    if (__builtin_add_overflow(a, b, &sum))
        sum = a < 0 ? -limitFor(s) : limitFor(s);
    return XbNumber(saturate(sum, s), s);
}

int XbNumber::compare(const XbNumber &o) const
{
    const int s = std::max(m_scale, o.m_scale);
    const __int128 a = rescaled(s).m_mantissa;
    const __int128 b = o.rescaled(s).m_mantissa;
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string XbNumber::plain(int decimals) const
{
    const XbNumber n = rescaled(decimals);
    const __int128 m = n.m_mantissa;
    std::string digits = digitsOf(m < 0 ? -m : m);
    if (decimals > 0) {
        // Pads with zeros so that a digit precedes the point: 5 with 2 decimals becomes "005",
        // then "0.05".
        if (int(digits.size()) <= decimals)
            digits.insert(0, size_t(decimals + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - size_t(decimals), 1, '.');
    }
    // Tests the rounded mantissa, so -0.004 with 2 decimals prints "0.00" with no minus sign.
    if (m < 0)
        digits.insert(0, 1, '-');
    return digits;
}

std::string XbNumber::str(int length, int decimals) const
{
    std::string s = plain(decimals);
    // A number that doesn't fit becomes all asterisks rather than being cut. This return also
    // keeps the subtraction below from wrapping around.
    if (int(s.size()) > length)
        return std::string(size_t(std::max(length, 0)), '*');
    s.insert(0, size_t(length) - s.size(), ' ');
    return s;
}

XbValue XbValue::ofDate(std::string_view yyyymmdd)
{
    XbValue v;
    v.type = XbType::Date;
    // Empty and all-blank input both become the one empty date, 8 blanks. Other text is stored
    // unchanged; isValidDateText() is the separate calendar check.
    if (yyyymmdd.find_first_not_of(' ') == std::string_view::npos)
        v.text.assign(8, ' ');
    else
        v.text.assign(yyyymmdd);
    return v;
}

bool isValidDateText(std::string_view t)
{
    if (t.size() != 8)
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    auto digits = [&t](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    const int y = digits(0, 4);
    const int m = digits(4, 2);
    const int d = digits(6, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 20000229 passes, 19000229 does not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

char xbUpper(char c)
{
    // char may be signed, so the comparisons with codes above 0x7F need the unsigned value.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return char(b - 0x20);
    switch (b) {
    case 0x9A: return char(0x8A); // s caron
    case 0x9C: return char(0x8C); // oe
    case 0x9E: return char(0x8E); // z caron
    case 0xFF: return char(0x9F); // y diaeresis
    default: break;
    }
    // In Windows-1252 these lower-case letters sit 0x20 above their capitals. 0xF7 is the division
    // sign, not a letter, and 0xFF was handled above because its capital lies elsewhere.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return char(b - 0x20);
    return c;
}

std::string xbLiteral(std::string_view bytes)
{
    if (bytes.find('"') == std::string_view::npos)
        return "\"" + std::string(bytes) + "\"";
    if (bytes.find('\'') == std::string_view::npos)
        return "'" + std::string(bytes) + "'";
    // Both quote characters: runs that lack one of them, joined by +.
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t j = i;
        bool hasDouble = false, hasSingle = false;
        while (j < bytes.size()) {
            const bool d = hasDouble || bytes[j] == '"';
            const bool s = hasSingle || bytes[j] == '\'';
            // Ends the run before the byte that would bring in the second kind of quote. A single
            // byte can't set both flags, so each run takes at least one byte and the outer loop
            // advances.
            if (d && s)
                break;
            hasDouble = d;
            hasSingle = s;
            ++j;
        }
        if (!out.empty())
            out += '+';
        // Quotes the run with the character it lacks: a"b'c becomes 'a"b'+"'c".
        const char q = hasDouble ? '\'' : '"';
        out += q;
        out.append(bytes.substr(i, j - i));
        out += q;
        i = j;
    }
    return out;
}

} // namespace norvik::dbf
