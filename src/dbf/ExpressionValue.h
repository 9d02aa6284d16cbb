#pragma once

// Values of the xBase expression language: text (C), exact decimal numbers (N), dates (D) and
// logicals (L). Text is bytes (CP1252), never converted.

#include <cstdint>
#include <string>
#include <string_view>

namespace norvik::dbf {

enum class XbType : char { Char = 'C', Num = 'N', Date = 'D', Logic = 'L' };

// Exact decimal: mantissa / 10^scale. No double anywhere.
class XbNumber {
public:
    static constexpr int MaxScale = 18;
    static constexpr int MaxDigits = 36;

    XbNumber() = default;
    XbNumber(__int128 mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    static XbNumber fromInt(int64_t v) { return XbNumber(v, 0); }

    // xBase VAL: leading blanks, a sign, digits and one point; stops at anything else; nothing -> 0.
    // Digits beyond the exact range are dropped (fraction) or saturate (integer part).
    static XbNumber parse(std::string_view text);

    __int128 mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }
    bool isNegative() const { return m_mantissa < 0; }
    bool isZero() const { return m_mantissa == 0; }

    // Same value with exactly `scale` decimals, rounded half away from zero when shortened.
    XbNumber rescaled(int scale) const;

    XbNumber operator-() const { return XbNumber(-m_mantissa, m_scale); }
    XbNumber operator+(const XbNumber &o) const;
    XbNumber operator-(const XbNumber &o) const { return *this + (-o); }
    int compare(const XbNumber &o) const;
    bool operator==(const XbNumber &o) const { return compare(o) == 0; }

    // xBase STR(value, length, decimals): right-aligned in `length`, rounded half away from zero,
    // asterisks when it does not fit.
    std::string str(int length, int decimals) const;
    // Plain text without padding: "12.50", "-3", "0".
    std::string plain(int decimals) const;

private:
    __int128 m_mantissa = 0;
    int m_scale = 0;
};

struct XbValue {
    XbType type = XbType::Logic;
    std::string text;   // C: the bytes; D: "YYYYMMDD" or 8 blanks when empty
    XbNumber number;    // N
    bool logic = false; // L

    static XbValue ofText(std::string t)
    {
        XbValue v;
        v.type = XbType::Char;
        v.text = std::move(t);
        return v;
    }
    static XbValue ofNumber(XbNumber n) { XbValue v; v.type = XbType::Num; v.number = n; return v; }
    static XbValue ofLogic(bool b) { XbValue v; v.type = XbType::Logic; v.logic = b; return v; }
    // `yyyymmdd` must be 8 digits or empty/blank (the empty date).
    static XbValue ofDate(std::string_view yyyymmdd);
};

// A date text "YYYYMMDD" of a real calendar day.
bool isValidDateText(std::string_view yyyymmdd);

// Upper case of CP1252 bytes: a-z and the code page's lower-case letters; no locale.
char xbUpper(char c);

// An expression text whose value is exactly these bytes: "...", else '...', else pieces joined by +.
std::string xbLiteral(std::string_view bytes);

} // namespace norvik::dbf
