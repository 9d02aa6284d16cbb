// The forms' number conversions: typed percentages and quantities with the site's decimals.
#include "support/till/SettingsTestSupport.h"
#include "till/foundation/EntryConversions.h"

#include <QLocale>
#include <optional>

using namespace norvik;

namespace {

struct PercentCase {
    const char *text;
    std::optional<int64_t> raw; // none: ConversionError
};

// GoogleTest prints a parameter through this overload; without it a failing case would show as raw
// bytes.
void PrintTo(const PercentCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class PercentStrToCurrTest : public ::testing::TestWithParam<PercentCase> {
protected:
    // A decimal comma in the locale changes nothing.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // The default locale holds for the whole process, so it has to go back or later tests would
    // run with German number rules.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(PercentStrToCurrTest, ReadsThePartBeforeThePercentSign)
{
    const PercentCase &c = GetParam();
    if (c.raw) {
        EXPECT_EQ(PercentStrToCurr(QString::fromUtf8(c.text)).raw(), *c.raw);
        return;
    }
    // The message has to quote the text as typed: 1,5% is reported with its percent sign, though
    // only the part before it is converted.
    try {
        PercentStrToCurr(QString::fromUtf8(c.text));
        FAIL() << "no ConversionError";
    } catch (const ConversionError &e) {
        EXPECT_NE(std::string(e.what()).find('"' + std::string(c.text) + '"'), std::string::npos) << e.what();
    }
}

// Raw values count ten-thousandths, so 12.5 gives 125000. Text after the percent sign is ignored,
// but x%5 still fails because x is no number. 0.00005 is half of the smallest step and gives 0.
INSTANTIATE_TEST_SUITE_P(Texts, PercentStrToCurrTest,
                         ::testing::Values(PercentCase{"12.5%", 125000}, PercentCase{"7", 70000},
                                           PercentCase{"12%abc", 120000}, PercentCase{" 2.25 %", 22500},
                                           PercentCase{"-3.5%", -35000}, PercentCase{"0.00005", 0},
                                           PercentCase{"1,5", {}}, PercentCase{"1,5%", {}}, PercentCase{"", {}},
                                           PercentCase{"%", {}}, PercentCase{"x", {}}, PercentCase{"x%5", {}},
                                           PercentCase{"1.2.3", {}},
                                           PercentCase{"99999999999999999999999999999999", {}}));

struct QtyCase {
    const char *places; // Decimals:Quantity as stored; null: not stored
    const char *qty;
    const char *text;
};

void PrintTo(const QtyCase &c, std::ostream *os)
{
    *os << (c.places ? c.places : "(none)") << " places of " << c.qty;
}

class QtyToStrTest : public settings_test::SettingsTest, public ::testing::WithParamInterface<QtyCase> {};

TEST_P(QtyToStrTest, UsesTheSitesQuantityDecimals)
{
    const QtyCase &c = GetParam();
    auto ini = makeIni();
    if (c.places)
        ini->WriteString("Decimals", "Quantity", c.places);
    // The conversion reads through a second settings object, so it does not depend on the one that
    // wrote the value.
    auto fresh = makeIni();
    EXPECT_EQ(QtyToStr(*fresh, Currency::parse(c.qty)), QString::fromLatin1(c.text));
}

// Halves go away from zero: 1.005 gives 1.01 and -1.005 gives -1.01. A missing or unreadable
// setting means two places. A setting of 9 still gives four places, and -1 gives none.
INSTANTIATE_TEST_SUITE_P(Settings, QtyToStrTest,
                         ::testing::Values(QtyCase{"3", "2", "2.000"}, QtyCase{nullptr, "2", "2.00"},
                                           QtyCase{"abc", "2", "2.00"}, QtyCase{"2", "1.005", "1.01"},
                                           QtyCase{"2", "-1.005", "-1.01"}, QtyCase{"0", "2.5", "3"},
                                           QtyCase{"9", "1.23456", "1.2346"}, QtyCase{"-1", "2.5", "3"}));

} // namespace
