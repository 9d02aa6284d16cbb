// Typed field values: money rounding to the field's decimals, blank and impossible dates, trailing
// blanks, and what an independent reader sees of the written bytes.
#include "schema/FieldValues.h"
#include "support/DbfRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

// Each test starts on a fresh table in its own temporary folder, with one record appended but not
// yet posted, so the setters can write to it at once and a test posts when it needs the stored
// result.
class FieldValues : public testing::Test {
protected:
    void SetUp() override
    {
        path = QFile::encodeName(dir.path() + "/VALUES.DBF").toStdString();
        dbf::DbfTable::create(path, {"NAME;C;10;0", "AMT;N;9;2", "QTY;N;10;3", "DAY;D;8;0"}, true);
        table.open(path);
        table.append();
    }

    QTemporaryDir dir;
    std::string path;
    // Declared after dir, so it is destroyed before the temporary folder is removed.
    dbf::DbfTable table;
};

struct MoneyCase {
    const char *value;  // written
    const char *stored; // the field's bytes, trimmed
    const char *read;   // read back
};

class MoneyRounding : public FieldValues, public testing::WithParamInterface<MoneyCase> {};

TEST_P(MoneyRounding, RoundsHalfAwayFromZeroToTheFieldsDecimals)
{
    const MoneyCase &c = GetParam();
    fields::setCurrency(table, "AMT", Currency::parse(c.value));
    table.post();
    EXPECT_EQ(table.text("AMT"), c.stored);
    // Both sides go through toPlain, so the padding of the stored text does not count: "12.50"
    // reads back as 12.5 and "0.00" as 0.
    EXPECT_EQ(fields::currency(table, "AMT").toPlain(), Currency::parse(c.read).toPlain());
}

// The ties are 1.235 and -1.235, which move away from zero to 1.24 and -1.24, while 0.004 falls to
// zero. 999999.99 takes nine characters, exactly the width of AMT.
INSTANTIATE_TEST_SUITE_P(Cases, MoneyRounding,
                         testing::Values(MoneyCase{"12.5", "12.50", "12.5"},
                                         MoneyCase{"1.2345", "1.23", "1.23"},
                                         MoneyCase{"1.235", "1.24", "1.24"},
                                         MoneyCase{"-1.235", "-1.24", "-1.24"},
                                         MoneyCase{"0.004", "0.00", "0"},
                                         MoneyCase{"999999.99", "999999.99", "999999.99"}));

TEST_F(FieldValues, MoneyThatDoesNotFitFailsAndBlankReadsZero)
{
    // With its two decimals the value would be 1000000.00, ten characters for a field of nine. The
    // next two lines fail for other reasons: NAME is a text field and NOSUCH does not exist.
    EXPECT_THROW(fields::setCurrency(table, "AMT", Currency::parse("1000000")), dbf::DbfError);
    EXPECT_THROW(fields::setCurrency(table, "NAME", Currency::fromInt(1)), dbf::DbfError);
    EXPECT_THROW(fields::currency(table, "NOSUCH"), dbf::DbfError);
    // The refused values must leave the record fit to post and AMT still blank, which then reads
    // as zero.
    table.post();
    EXPECT_TRUE(fields::currency(table, "AMT").isZero());
    EXPECT_EQ(fields::integer(table, "QTY"), 0);
}

TEST_F(FieldValues, IntegerRoundsHalfAwayFromZero)
{
    // Written as text to get an exact tie into the field: 2.500 must give 3, where rounding to
    // even would give 2.
    table.setText("QTY", "2.500");
    EXPECT_EQ(fields::integer(table, "QTY"), 3);
    table.setText("QTY", "-2.500");
    EXPECT_EQ(fields::integer(table, "QTY"), -3);
}

TEST_F(FieldValues, DatesRoundTripAndANullDateIsBlank)
{
    fields::setDate(table, "DAY", QDate(2024, 2, 29));
    EXPECT_EQ(table.raw("DAY"), "20240229");
    EXPECT_EQ(fields::date(table, "DAY"), QDate(2024, 2, 29));
    fields::setDate(table, "DAY", QDate());
    // Eight blanks, the full width of the field, so no digit of the earlier date is left behind.
    EXPECT_EQ(table.raw("DAY"), "        ");
    EXPECT_FALSE(fields::date(table, "DAY").isValid());
}

TEST(DateConversions, BlankAndImpossibleDatesAreNull)
{
    EXPECT_EQ(fields::dateText(QDate(2026, 12, 5)), "20261205");
    EXPECT_EQ(fields::dateText(QDate()), "");
    const struct {
        const char *text;
        // Outer blanks are ignored, but 20260230 has the right shape without being a real day, and
        // the form with dashes is not accepted.
        QDate day;
    } texts[] = {{"20260307", QDate(2026, 3, 7)}, {" 20260307 ", QDate(2026, 3, 7)}, {"", QDate()},
                 {"        ", QDate()},         {"20260230", QDate()},           {"2026-03-07", QDate()}};
    for (const auto &t : texts)
        EXPECT_EQ(fields::dateOfText(t.text), t.day) << t.text;
    EXPECT_TRUE(fields::toDbfDate(QDate()).empty);
    const dbf::DbfDate d = fields::toDbfDate(QDate(2026, 1, 31));
    EXPECT_EQ(fields::toQDate(d), QDate(2026, 1, 31));
    // Filled in by hand with empty set to false, so the null result has to come from the date
    // being impossible and not from it being blank.
    dbf::DbfDate impossible;
    impossible.year = 2026;
    impossible.month = 13;
    impossible.day = 1;
    impossible.empty = false;
    impossible.invalid = true;
    EXPECT_FALSE(fields::toQDate(impossible).isValid());
}

TEST_F(FieldValues, TrimmedTextDropsOnlyTrailingBlanks)
{
    table.setText("NAME", "  ab");
    EXPECT_EQ(fields::trimmedText(table, "NAME"), "  ab");
    table.setText("NAME", "");
    EXPECT_EQ(fields::trimmedText(table, "NAME"), "");
}

TEST_F(FieldValues, AnIndependentReaderSeesTheWrittenValues)
{
    // A single byte in the file, which the reader must turn into the one character U+00E9.
    table.setText("NAME", "Caf\xE9");
    // Another tie: -0.125 has to be stored as -0.13.
    fields::setCurrency(table, "AMT", Currency::parse("-0.125"));
    fields::setCurrency(table, "QTY", Currency::parse("1.5"));
    fields::setDate(table, "DAY", QDate(2026, 12, 15));
    table.post();
    // A second record with nothing set, to show that a blank date reaches the reader as an empty
    // string.
    table.append();
    table.post();
    table.close();
    const test::DbfRows rows = test::readDbfRows(QString::fromStdString(path));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("NAME"), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(rows[0].value("AMT"), "-0.13");
    EXPECT_EQ(rows[0].value("QTY"), "1.500");
    EXPECT_EQ(rows[0].value("DAY"), "2026-12-15");
    EXPECT_EQ(rows[1].value("DAY"), "");
}

} // namespace
