#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvik {

enum class Rounding { HalfEven, HalfAwayFromZero, TowardZero };

// Fixed-point money, quantity or percentage: a signed 64-bit count of 1/10000.
// Sums are exact and throw on overflow; products and quotients go through 128-bit intermediates
// and name their rounding rule.
class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t raw) { Currency c; c.m_raw = raw; return c; }
    static Currency fromInt(int64_t units);
    // Nearest 1/10000, halves to even. Throws std::overflow_error when out of range or not finite.
    static Currency fromDouble(double value);
    // Sign, digits and one "." (or one "," when there is no "."); blanks around are ignored.
    // Extra decimals round halves to even. Anything else throws ConversionError.
    static Currency parse(std::string_view text);
    static bool tryParse(std::string_view text, Currency &out);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    bool isZero() const { return m_raw == 0; }

    // a * b / c with one rounding at the end.
    static Currency mulDiv(Currency a, Currency b, Currency c, Rounding mode = Rounding::HalfEven);
    static Currency mul(Currency a, Currency b, Rounding mode = Rounding::HalfEven);
    static Currency div(Currency a, Currency b, Rounding mode = Rounding::HalfEven);
    // Rounded to a multiple of unit (0.01 for cents, 0.05 for five cents).
    Currency roundTo(Currency unit, Rounding mode) const;

    // "1234.50" with the given places (0 to 4); never through double.
    std::string toFixed(int places = 2, Rounding mode = Rounding::HalfAwayFromZero) const;
    // Shortest text: "1.5", "1000", "-0.25".
    std::string toPlain() const;
    // The same text written to Out (room for PlainSize bytes, no terminator); its length.
    static constexpr int PlainSize = 24;
    int toPlain(char *Out) const;

    // |value| < 10^n for n <= 15, checked in 128 bits.
    bool absLessThanPow10(int n) const;

    Currency operator-() const;
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency &operator+=(Currency o) { return *this = *this + o; }
    Currency &operator-=(Currency o) { return *this = *this - o; }
    constexpr auto operator<=>(const Currency &) const = default;

    static constexpr Currency max() { return fromRaw(INT64_MAX); }
    static constexpr Currency min() { return fromRaw(INT64_MIN); }

private:
    int64_t m_raw = 0;
};

// num / den rounded by mode; den != 0.
__int128 roundedDivide(__int128 num, __int128 den, Rounding mode);

} // namespace norvik
