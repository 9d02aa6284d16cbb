// The attendance report's steps without the report around them: the line texts, and deleting what
// was reported while other terminals and the server keep writing the clerk file. Also the layby
// line and due-date rules.

#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/till/DataTestSupport.h"
#include "till/foundation/KavData.h"
#include "till/print/AttendanceReport.h"
#include "till/print/LaybyReceipts.h"

#include <gtest/gtest.h>

using namespace norvik;
using namespace data_test;

namespace {

// Starts each test with three records: clerks 7 and 9 have signed on and off, while clerk 8,
// record 2, is still signed on. The tests rely on these record numbers.
class AttendanceDelete : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        dm = &makeDM();
        path = data + "/CLERK100.DBF";
        addRow(dm->tClerk, {{"CLKID", "7"}, {"ON_DATE", "20241214"}, {"ON_TIME", "0930"}, {"OFF_DATE", "20241214"},
                            {"OFF_TIME", "1745"}});
        addRow(dm->tClerk, {{"CLKID", "8"}, {"ON_DATE", "20241214"}, {"ON_TIME", "1000"}});
        addRow(dm->tClerk, {{"CLKID", "9"}, {"ON_DATE", "20241214"}, {"ON_TIME", "0800"}, {"OFF_DATE", "20241214"},
                            {"OFF_TIME", "0900"}});
    }

    // Another writer changes a row of the clerk file.
    void rewrite(std::uint32_t recNo, const char *field, const char *value)
    {
        // A table object of its own, so the change reaches the file without passing through the
        // one in dm, as a write from another terminal would.
        dbf::DbfTable t;
        t.open(path.toStdString());
        t.goTo(recNo);
        t.edit();
        t.setText(field, value);
        t.post();
    }

    QStringList left() const
    {
        // Each remaining row becomes "clerk on-off"; a clerk still signed on ends in a bare dash.
        QStringList out;
        for (const auto &row : norvik::test::readDbfRows(path))
            out << row["CLKID"] + " " + row["ON_TIME"] + "-" + row["OFF_TIME"];
        return out;
    }

    TDM *dm = nullptr;
    QString path;
};

TEST_F(AttendanceDelete, OnlyReportedRowsThatStillHoldWhatWasReadAreDeleted)
{
    const QList<TAttendanceReport::Entry> entries = TAttendanceReport::ReadEntries(*dm);
    // Clerk 8 has no sign-off yet and is not among the two entries.
    ASSERT_EQ(entries.size(), 2);
    // Meanwhile the server signs clerk 8 off, and clerk 9's sign-off is corrected.
    rewrite(2, "OFF_DATE", "20241214");
    rewrite(2, "OFF_TIME", "1130");
    rewrite(3, "OFF_TIME", "0915");
    // True although clerk 9 was kept: a row that changed since it was read is passed over and is
    // not a failure.
    EXPECT_TRUE(TAttendanceReport::DeleteReported(*dm, entries));
    // Clerk 9 still holds 0915 where 0900 was reported, and clerk 8 was never reported, so clerk
    // 7's row alone goes.
    EXPECT_EQ(left(), (QStringList{"8 1000-1130", "9 0800-0915"}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(AttendanceDelete, ARefusedPackShowsItsOwnMessageAndLosesNothingUnreported)
{
    const QList<TAttendanceReport::Entry> entries = TAttendanceReport::ReadEntries(*dm);
    Peer peer;
    // Another process now has the table open, which denies the pack its exclusive access.
    ASSERT_TRUE(peer.start({"open", path}));
    EXPECT_FALSE(TAttendanceReport::DeleteReported(*dm, entries));
    EXPECT_EQ(boxes, QStringList{"Safe Pack Failed: Could not get exclusive access to CLERK100.DBF"});
    // The two reported rows are gone even though the pack failed and the result was false; the
    // refusal affects the pack, not the deletions made before it.
    EXPECT_EQ(left(), QStringList{"8 1000-"});
}

TEST_F(AttendanceDelete, RowsWithTimesThatAreNoTimesAreLeftOutAndLogged)
{
    // "930" has three digits where four are needed, and the "2460" of the next row is no time of
    // day. They become records 4 and 5.
    addRow(dm->tClerk, {{"CLKID", "7"}, {"ON_DATE", "20241214"}, {"ON_TIME", "930"}, {"OFF_DATE", "20241214"},
                        {"OFF_TIME", "1000"}});
    addRow(dm->tClerk, {{"CLKID", "7"}, {"ON_DATE", "20241214"}, {"ON_TIME", "0930"}, {"OFF_DATE", "20241214"},
                        {"OFF_TIME", "2460"}});
    const QList<TAttendanceReport::Entry> entries = TAttendanceReport::ReadEntries(*dm);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].RecNo, 1u);
    EXPECT_EQ(entries[1].RecNo, 3u);
    EXPECT_TRUE(logText().contains("CLERK100.DBF record 4 left out")) << logText().toStdString();
    EXPECT_TRUE(logText().contains("CLERK100.DBF record 5 left out"));
    EXPECT_TRUE(TAttendanceReport::DeleteReported(*dm, entries));
    // Rows left out of the report survive the delete, so their hours can still be put right.
    EXPECT_EQ(left(), (QStringList{"8 1000-", "7 930-1000", "7 0930-2460"}));
}

struct SpanCase {
    QDate on, off;
    // Minutes since midnight, so 9 * 60 + 30 is 09:30.
    int onMinute, offMinute;
    const char *line;
};

class AttendanceLine : public testing::TestWithParam<SpanCase> { };

TEST_P(AttendanceLine, ShowsTheSpanInHoursAndMinutes)
{
    TAttendanceReport::Entry e;
    e.OnDate = GetParam().on;
    e.OffDate = GetParam().off;
    e.OnMinute = GetParam().onMinute;
    e.OffMinute = GetParam().offMinute;
    EXPECT_EQ(TAttendanceReport::EntryLine(e), GetParam().line);
}

// The first span is 1065 - 570 = 495 minutes, or 8:15. The second crosses midnight: 120 minutes
// before it and 365 after make 485, or 8:05. The third covers 13 whole days, and its 312 hours are
// not broken up into days.
INSTANTIATE_TEST_SUITE_P(
    , AttendanceLine,
    testing::Values(SpanCase{{2024, 12, 14}, {2024, 12, 14}, 9 * 60 + 30, 17 * 60 + 45,
                             "  14/12/24 09:30-14/12/24 17:45=    8:15"},
                    SpanCase{{2024, 12, 13}, {2024, 12, 14}, 22 * 60, 6 * 60 + 5, "  13/12/24 22:00-14/12/24 06:05=    8:05"},
                    SpanCase{{2024, 12, 1}, {2024, 12, 14}, 0, 0, "  01/12/24 00:00-14/12/24 00:00=  312:00"}));

TEST(AttendanceTotal, HasItsColonInColumn38)
{
    // One, two and three digits would shift the colon if the hours were not right-aligned; the
    // last value is 123:04.
    for (qint64 minutes : {495, 5, 60 * 123 + 4}) {
        const QByteArray line = TAttendanceReport::TotalLine(minutes);
        // The index counts from 0, so 37 is column 38.
        EXPECT_EQ(line.indexOf(':'), 37) << line.constData();
    }
    EXPECT_EQ(TAttendanceReport::TotalLine(495), QByteArray(36, ' ') + "8:15");
}

struct LineCase {
    const char *qty;
    const char *desc;
    const char *price;
    // One entry for each printed line; the price stands on the last.
    QList<QByteArray> lines;
};

class LaybyLine : public testing::TestWithParam<LineCase> { };

TEST_P(LaybyLine, PrefixesTheQuantityAndWrapsAt28)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(TLaybyReceipts::LineText(Currency::parse(c.qty), c.desc, Currency::parse(c.price)), c.lines);
}

// A quantity of 1 gets no prefix, but 0 and 2.5 do. Long text breaks at a blank where it can; the
// 40 letters without one are cut after 27, leaving 13 for the next line. The price rounds halves
// away from zero, so -1.005 prints as -1.01.
INSTANTIATE_TEST_SUITE_P(
    , LaybyLine,
    testing::Values(LineCase{"1", "Scarf", "12.5", {"Scarf                            12.50"}},
                    LineCase{"3", "Scarf", "12.5", {"3 x Scarf                        12.50"}},
                    LineCase{"0", "Scarf", "0", {"0 x Scarf                         0.00"}},
                    LineCase{"2.5", "Wool", "-1.005", {"2.5 x Wool                       -1.01"}},
                    LineCase{"1", "Hand Knitted Merino Wool Winter Scarf XL", "80",
                             {"Hand Knitted Merino Wool", "Winter Scarf XL                  80.00"}},
                    LineCase{"1", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "1",
                             {"ABCDEFGHIJKLMNOPQRSTUVWXYZa", "bcdefghijklmn                     1.00"}}));

TEST(LaybyDueDate, IsThePaymentMonthsOfThirtyDaysAfterTheSale)
{
    // Three months count as 90 days, which from 14 December happens to land on the 14th again; the
    // next case shows the difference, with 1 September giving 30 November and not 1 December.
    EXPECT_EQ(TLaybyReceipts::DueDate({2024, 12, 14}, 3), QDate(2025, 3, 14));
    EXPECT_EQ(TLaybyReceipts::DueDate({2024, 9, 1}, 3), QDate(2024, 11, 30));
    // With no payment months the layby is due on the day of the sale.
    EXPECT_EQ(TLaybyReceipts::DueDate({2024, 9, 1}, 0), QDate(2024, 9, 1));
}

} // namespace
