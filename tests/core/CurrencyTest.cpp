/*
 * Checks Currency, an amount held as a 64-bit count of ten-thousandths, in parsing, arithmetic,
 * rounding and text output. Amounts are mostly built from text through c(), and raw() shows the
 * stored count where exactness matters. The cases gather at the edges: halves, negative values and
 * the two ends of the 64-bit range.
 */
#include "core/base/Currency.h"
#include "core/base/Exceptions.h"

#include <gtest/gtest.h>

using norvik::ConversionError;
using norvik::Currency;
using norvik::Rounding;

namespace {

Currency c(const char *text) { return Currency::parse(text); }

struct ParseCase {
    const char *text;
    int64_t raw;
};

class CurrencyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CurrencyParse, GivesRawValue)
{
    EXPECT_EQ(Currency::parse(GetParam().text).raw(), GetParam().raw) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrencyParse, ::testing::Values(
    ParseCase{"12.345", 123450}, ParseCase{"0.00015", 2}, ParseCase{"0.00025", 2},
    ParseCase{"0.00035", 4}, ParseCase{"-0.00015", -2}, ParseCase{"1,5", 15000},
    ParseCase{"  -7 ", -70000}, ParseCase{"+3.", 30000}, ParseCase{".5", 5000},
    ParseCase{"922337203685477.5807", INT64_MAX}, ParseCase{"-922337203685477.5808", INT64_MIN}));

TEST(Currency, ParseRejectsJunkAndLeavesTargetAlone)
{
    for (const char *bad : {"1.2.3", "", " ", "abc", "1,2,3", "1.5,2", "--1", "12a", "-", ".",
                            "922337203685477.5808", "1e5"}) {
        EXPECT_THROW(Currency::parse(bad), ConversionError) << bad;
        // Any value other than zero would do; it shows that a failed tryParse does not write to
        // its target.
        Currency kept = Currency::fromRaw(42);
        EXPECT_FALSE(Currency::tryParse(bad, kept)) << bad;
        EXPECT_EQ(kept.raw(), 42) << bad;
    }
}

TEST(Currency, SumsAreExactAndOverflowThrows)
{
    EXPECT_EQ((c("0.1") + c("0.2")).raw(), 3000);
    EXPECT_THROW(Currency::max() + c("0.0001"), std::overflow_error);
    EXPECT_THROW(Currency::min() - c("0.0001"), std::overflow_error);
    // The minimum has no positive counterpart: its magnitude is one raw step above the maximum.
    EXPECT_THROW(-Currency::min(), std::overflow_error);
}

TEST(Currency, ProductsAndQuotientsRound)
{
    // 12.5 percent of 10.00.
    EXPECT_EQ(Currency::mulDiv(c("10.00"), c("12.5"), c("100")), c("1.25"));
    EXPECT_EQ(Currency::mul(c("0.0001"), c("0.5")).raw(), 0);            // 0.5 raw to even 0
    EXPECT_EQ(Currency::mul(c("0.0003"), c("0.5")).raw(), 2);            // 1.5 raw to even 2
    EXPECT_EQ(Currency::div(c("1"), c("3")).raw(), 3333);
    // -2/3 is -6666.67 raw, and the nearest whole count is -6667.
    EXPECT_EQ(Currency::div(c("-2"), c("3")).raw(), -6667);
    // Halves of negative quotients, and a product beyond 64 bits.
    const Currency three = Currency::fromRaw(-3), one = Currency::fromRaw(1), two = Currency::fromRaw(2);
    // -3 * 1 / 2 is -1.5 raw: away from zero gives -2, toward zero gives -1.
    EXPECT_EQ(Currency::mulDiv(three, one, two, Rounding::HalfAwayFromZero).raw(), -2);
    EXPECT_EQ(Currency::mulDiv(three, one, two, Rounding::TowardZero).raw(), -1);
    // -2.5 raw lies between -3 and -2, and the even one is taken.
    EXPECT_EQ(Currency::mulDiv(Currency::fromRaw(-5), one, two, Rounding::HalfEven).raw(), -2);
    // The product needs more than 64 bits although the result fits, so overflow may be judged only
    // after the division.
    EXPECT_EQ(Currency::mulDiv(Currency::max(), c("3"), c("3")), Currency::max());
    EXPECT_EQ(Currency::mulDiv(Currency::min(), c("-1"), c("-1")), Currency::min());
}

TEST(Currency, MulOverflowThrows)
{
    EXPECT_THROW(Currency::mul(c("900000000000"), c("900000000000")), std::overflow_error);
    // A zero divisor has its own exception type, distinct from overflow.
    EXPECT_THROW(Currency::div(c("1"), Currency()), std::domain_error);
}

struct RoundCase {
    const char *value;
    const char *unit;
    Rounding mode;
    const char *expected;
};

class CurrencyRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(CurrencyRound, RoundsToUnit)
{
    const RoundCase &p = GetParam();
    EXPECT_EQ(c(p.value).roundTo(c(p.unit), p.mode), c(p.expected)) << p.value << " to " << p.unit;
}

// The value is rounded to a multiple of the unit: 10.025 is 200.5 units of 0.05, and half away
// from zero makes it 201 units, 10.05. Half to even would give 200 units, 10.00.
INSTANTIATE_TEST_SUITE_P(Cases, CurrencyRound, ::testing::Values(
    RoundCase{"0.005", "0.01", Rounding::HalfAwayFromZero, "0.01"},
    RoundCase{"-0.005", "0.01", Rounding::HalfAwayFromZero, "-0.01"},
    RoundCase{"0.005", "0.01", Rounding::HalfEven, "0"},
    RoundCase{"0.015", "0.01", Rounding::HalfEven, "0.02"},
    RoundCase{"0.019", "0.01", Rounding::TowardZero, "0.01"},
    RoundCase{"-0.019", "0.01", Rounding::TowardZero, "-0.01"},
    RoundCase{"10.025", "0.05", Rounding::HalfAwayFromZero, "10.05"}));

TEST(Currency, Text)
{
    EXPECT_EQ(c("1234.5").toFixed(2), "1234.50");
    // toFixed rounds halves away from zero; half to even would give zero here.
    EXPECT_EQ(c("-0.005").toFixed(2), "-0.01");
    EXPECT_EQ(c("0.004").toFixed(2), "0.00");
    EXPECT_EQ(c("1.23456").toFixed(0), "1");
    EXPECT_EQ(Currency::min().toFixed(4), "-922337203685477.5808");
    EXPECT_EQ(c("1.5").toPlain(), "1.5");
    // Only zeros after the decimal point are trimmed, never those of the whole part.
    EXPECT_EQ(c("1000").toPlain(), "1000");
    EXPECT_EQ(c("-0.25").toPlain(), "-0.25");
    EXPECT_EQ(Currency().toPlain(), "0");
    EXPECT_EQ(c("-0.0001").toPlain(), "-0.0001");
    EXPECT_EQ(c("12.005").toPlain(), "12.005");
    EXPECT_EQ(Currency::max().toPlain(), "922337203685477.5807");
    EXPECT_EQ(Currency::min().toPlain(), "-922337203685477.5808");
}

TEST(Currency, FromDoubleRoundsToNearest)
{
    EXPECT_EQ(Currency::fromDouble(1.25).raw(), 12500);
    EXPECT_EQ(Currency::fromDouble(0.1).raw(), 1000);
    // 19.99 has no exact binary form, so the scaled value must be rounded rather than cut off.
    EXPECT_EQ(Currency::fromDouble(19.99).raw(), 199900);
    EXPECT_EQ(Currency::fromDouble(0.00004).raw(), 0);
    EXPECT_EQ(Currency::fromDouble(-0.00006).raw(), -1);
    EXPECT_EQ(Currency::fromDouble(-2.5).raw(), -25000);
    EXPECT_THROW(Currency::fromDouble(1e300), std::overflow_error);
}

TEST(Currency, AbsLessThanPow10)
{
    // The bound is strict and ignores the sign: 999.9999 is below 10^3, -1000 is not.
    EXPECT_TRUE(c("999.9999").absLessThanPow10(3));
    EXPECT_FALSE(c("-1000").absLessThanPow10(3));
    EXPECT_TRUE(Currency::max().absLessThanPow10(15));
    EXPECT_FALSE(c("100000000000000").absLessThanPow10(14));
}

} // namespace
