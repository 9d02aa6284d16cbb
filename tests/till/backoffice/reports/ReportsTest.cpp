// The end-of-period report engine: the number formatter, the sections, the item section and the
// run with its lock, journal row and receipt job, over tables written through the DBF engine and
// the print component writing real job files against the fake spooler.

#include "ReportsFixture.h"
#include "support/till/DataTestSupport.h"
#include "support/till/PrintTestSupport.h"
#include "dbf/DbfTable.h"
#include "support/TestFiles.h"
#include "till/backoffice/reports/P_EndOfDay.h"
#include "till/backoffice/reports/ReportFormat.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <vector>

using namespace norvik;
using namespace norvik::reports_test;

namespace {

// Amounts are written as text because a binary double cannot hold a value such as 1.005 exactly,
// and the rounding cases depend on the exact half.
Currency money(const char *text)
{
    return Currency::parse(text);
}

// ---- the formatter ----------------------------------------------------------------------------

struct FixedCase {
    // The width is a minimum: the text is padded on the left up to it and is not cut when it is
    // longer, as with 100000 in a width of 5.
    const char *value;
    int decimals;
    int width;
    const char *text;
};

class Fixed : public testing::TestWithParam<FixedCase> { };

TEST_P(Fixed, RoundsTheDecimalHalfAwayFromZero)
{
    const FixedCase &c = GetParam();
    EXPECT_EQ(ReportFormat::fixed(money(c.value), c.decimals, c.width), QByteArray(c.text));
    // Written into a buffer: the same text, and nothing past it.
    std::vector<char> buffer(std::size_t(std::max(c.width, 22)) + 1, '#');
    // The buffer holds max(width, 22) characters plus one. The longest amount,
    // -922337203685477.5808, takes 21, so 22 covers it at a small width.
    const char *end = ReportFormat::writeFixed(buffer.data(), money(c.value), c.decimals, c.width);
    EXPECT_EQ(QByteArray(buffer.data(), end - buffer.data()), QByteArray(c.text));
    // The returned end points just past the text. At width 70 that is the last of 71 bytes, still
    // inside the buffer, and the '#' there shows that no terminating zero was added.
    EXPECT_EQ(*end, '#');
}

// Halves move away from zero: 1.005 becomes 1.01 and -0.5 becomes -1. The sign goes when the
// rounded value is zero, so -0.004 prints as 0.00. The largest and smallest amounts are the 64-bit
// limits counted in ten-thousandths: the smallest has no positive counterpart, and rounding the
// largest to whole units must still reach 922337203685478.
INSTANTIATE_TEST_SUITE_P(Formats, Fixed,
                         testing::Values(FixedCase{"2.5", 0, 1, "3"}, FixedCase{"-2.5", 0, 1, "-3"},
                                         FixedCase{"1.005", 2, 1, "1.01"}, FixedCase{"12.5", 2, 8, "   12.50"},
                                         FixedCase{"-0.004", 2, 8, "    0.00"}, FixedCase{"-0.4", 0, 5, "    0"},
                                         FixedCase{"-12.345", 2, 8, "  -12.35"},
                                         FixedCase{"100000", 0, 5, "100000"},
                                         FixedCase{"4.1667", 2, 9, "     4.17"}, FixedCase{"-0.5", 0, 1, "-1"},
                                         FixedCase{"922337203685477.5807", 4, 1, "922337203685477.5807"},
                                         FixedCase{"922337203685477.5807", 0, 1, "922337203685478"},
                                         FixedCase{"-922337203685477.5808", 4, 1, "-922337203685477.5808"},
                                         FixedCase{"-922337203685477.5808", 2, 1, "-922337203685477.58"},
                                         FixedCase{"7", 2, 70,
                                                   "                                                                  7.00"}));

struct RatioCase {
    const char *value;
    const char *base;
    const char *text;
};

class Ratio : public testing::TestWithParam<RatioCase> { };

TEST_P(Ratio, RoundsOnceToATenthAndSwitchesToWholeFromHundred)
{
    const RatioCase &c = GetParam();
    EXPECT_EQ(ReportFormat::ratioText(ReportFormat::ratio(money(c.value), money(c.base))), QByteArray(c.text));
}

// 99.95 first rounds to 100.0 and then prints as a whole number, which keeps the text at five
// characters. A base of zero gives 0.0, and -0.04 loses its sign when it rounds to zero. 1 of 3 is
// 33.33... percent, printed as 33.3.
INSTANTIATE_TEST_SUITE_P(Ratios, Ratio,
                         testing::Values(RatioCase{"99.95", "100", "  100"}, RatioCase{"100", "100", "  100"},
                                         RatioCase{"12.34", "100", " 12.3"}, RatioCase{"-4.5", "100", " -4.5"},
                                         RatioCase{"-0.04", "100", "  0.0"}, RatioCase{"5", "0", "  0.0"},
                                         RatioCase{"1", "3", " 33.3"}));

TEST(Quotient, IsTheExactQuotientToFourPlaces)
{
    // 12.50 / 3 = 4.16666..., which rounds up in the fourth place to 4.1667.
    EXPECT_EQ(ReportFormat::quotient(money("12.50"), money("3")), money("4.1667"));
    EXPECT_EQ(ReportFormat::quotient(money("-1"), money("3")), money("-0.3333"));
    // Dividing by zero gives zero and not an error, so a caller need not check the divisor first.
    EXPECT_EQ(ReportFormat::quotient(money("1"), Currency()), Currency());
}

// ---- the run ----------------------------------------------------------------------------------


TEST_F(Reports, DepartmentRowWithAveragesAndTotal)
{
    definitions({with(DayX, {"DPTSALES"})});
    sum("2", "01", "Gross Sales", "3", "12.50");
    sum("1", "5", "Food", "3", "12.50", {{"GSTYES", "1.14"}});
    sum("1", "6", "Drinks", "0", "5.00");
    run(1);
    expectGolden("department.txt");
    EXPECT_EQ(headRows(), 1);
    // After a run the lock is free and the summary table is closed, so neither stands in the way
    // of the next report.
    EXPECT_TRUE(runLockFree());
    EXPECT_FALSE(dm().tTrSum.Active());
}

TEST_F(Reports, EverySectionWithRatiosAndItemsByDepartment)
{
    foundation->Ini().Industry.SetValue(1);
    definitions({with(DayX,
                      {"DPTSALES", "DPT_R", "SALES_SUM", "TRANS_SUM", "TIMESALES", "CLERKSALES", "OFFERS", "GROUPS",
                       "DEBTSALES", "PLUSALES", "PLU_0", "PLU_N"},
                      {{"ORDERBY", "1"}})});
    sum("1", "5", "Food", "3", "12.50", {{"GSTYES", "1.14"}});
    sum("1", "6", "Drinks and other beverages", "1", "87.50");
    sum("2", "01", "Gross Sales", "4", "100.00");
    sum("2", "02", "Net Sales", "4", "90.00");
    sum("3", "72", "Number of Covers", "3", "0");
    sum("3", "80", "Cash Sale", "2", "60.00");
    sum("4", "14", "1pm to 2pm", "4", "100.00");
    sum("5", "7", "ANN", "4", "100.00", {{"DISCDYES", "2.50"}, {"SALEQYES", "9"}});
    sum("5", "8", "BOB", "0", "0", {{"DISCDYES", "1.00"}});
    sum("7", "65", "Two for one", "1", "3.00");
    sum("8", "2", "Hot", "2", "20.00");
    sum("9", "01", "Gross Debtor Sales", "1", "10.00");
    item("   12", "Flat white", 5, "2", "9.00");
    item("    3", "Long black", 5, "0", "0");
    item("20", "A caption of thirty-five characters", 6, "1", "87.50");
    item("21", "Deleted one", 6, "1", "1.00", {{"PSTATUS", "#"}});
    item("30", "Counted", 9, "1", "3.50", {{"COUNTDOWN", "T"}, {"PQTYONHAND", "4"}});
    // SetUp does not empty this table, so it is done here. The two accounts add up to 3.75 and
    // 150.1234, the second sum having more decimals than an amount in cents.
    emptyTable(dm().tTracker);
    data_test::addRow(dm().tTracker, {{"ACCOUNTNUM", "1"}, {"DOLLAVAIL", "2.50"}, {"TTL_PU_AMT", "100.1234"}});
    data_test::addRow(dm().tTracker, {{"ACCOUNTNUM", "2"}, {"DOLLAVAIL", "1.25"}, {"TTL_PU_AMT", "50"}});
    run(1);
    expectGolden("every_section.txt");
}

TEST_F(Reports, ItemsInNumberOrderWithRatios)
{
    definitions({with(DayX, {"PLUSALES", "PLU_R"}, {{"ORDERBY", "0"}})});
    sum("2", "01", "Gross Sales", "3", "40.00");
    // The items are added out of order: by number they come as 7, 8, 10, since a shorter number
    // goes first and the blanks before the 8 do not count.
    item("7", "A caption of 25 characters", 1, "2", "40.00");
    item("10", "Refunded", 2, "-1", "-4.50");
    item("  8", "Countdown unsold", 1, "0", "0", {{"COUNTDOWN", "T"}, {"PQTYONHAND", "12"}});
    run(1);
    expectGolden("items_ratio.txt");
}

TEST_F(Reports, SkipZeroWithOnlyZeroRowsAndTheTableEndingAfterTheClerks)
{
    definitions({with(DayX, {"DPTSALES", "DPT_0", "CLERKSALES", "OFFERS", "GROUPS", "DEBTSALES"})});
    sum("1", "5", "Food", "0", "0");
    sum("2", "01", "Gross Sales", "1", "1.00");
    // The last category present is 5, while the offers, groups and debtors asked for are kept in
    // 7, 8 and 9: those sections find no row left in the table.
    sum("5", "7", "ANN", "1", "1.00");
    run(1);
    expectGolden("skip_zero.txt");
}

TEST_F(Reports, KindBeyondTheTableRunsTheLastDefinitionWithoutTheStoreNumber)
{
    foundation->Ini().PrintStoreNumber.SetValue(false);
    definitions({with(DayX, {"DPTSALES"}), with({{"RNAME", "Week"}, {"RTYPE", "W"}, {"XORZ", "X"}}, {"GROUPS"})});
    // DYES and DWTD differ, 1.00 against 7.00, so a weekly report that took its gross sales from
    // the wrong column would show it.
    sum("2", "01", "Gross Sales", "1", "1.00", {{"DWTD", "7.00"}});
    sum("8", "2", "Hot", "2", "7.00", {{"QWTD", "2"}, {"DWTD", "7.00"}});
    // Kind 3 with two definitions takes the second, the weekly one.
    run(3);
    expectGolden("last_definition.txt");
}

// One row of a department (DESCRIP, 20 wide) or an item (CAPTION): its lines as printed (name and
// figures right-aligned to 39; a name that leaves no room on a line of its own), with a
// department's average and tax lines after it.
struct RowLineCase {
    const char *name;
    bool item;
    const char *descrip;
    const char *qty;
    const char *value;
    const char *lines;
};

// Reports is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class RowLines : public Reports, public testing::WithParamInterface<RowLineCase> { };

TEST_P(RowLines, AlignTheFiguresToTheColumn)
{
    const RowLineCase &c = GetParam();
    definitions({with(DayX, {c.item ? "PLUSALES" : "DPTSALES"}, {{"ORDERBY", "0"}})});
    // Gross sales are not what is tested here, but without them the report would be refused.
    sum("2", "01", "Gross Sales", "1", "1.00");
    if (c.item)
        item("7", c.descrip, 1, c.qty, c.value);
    else
        sum("1", "5", c.descrip, c.qty, c.value, {{"GSTYES", "0.10"}});
    run(1);
    const QByteArray text = jobText();
    // The leading line break ties the expected text to the start of a line, so stray characters
    // before the name fail the case.
    EXPECT_TRUE(text.contains(QByteArray("\r\n") + c.lines)) << text.constData();
}

// The figures end in column 39. A name of 28 characters, a blank, the quantity 1 and nine columns
// for the value make exactly 39; a name of 29 would make 40 and gets its own line. The average of
// a refund is positive: -4.50 / -2 = 2.25. A value of ten characters pushes the end of the
// quantity from column 30 back to 28.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowLines,
    testing::Values(
        RowLineCase{"Short", false, "Food", "3", "12.50",
                    "Food                         3    12.50\r\n   Avg Sale               4.17\r\n"
                    "   Gst Amt                0.10\r\n"},
        RowLineCase{"Negative", false, "Refunds", "-2", "-4.50",
                    "Refunds                     -2    -4.50\r\n   Avg Sale               2.25\r\n"
                    "   Gst Amt                0.10\r\n"},
        RowLineCase{"NameFillsTheRoom", true, "Twenty-eight characters wide", "1", "10.00",
                    "Twenty-eight characters wide 1    10.00\r\n"},
        RowLineCase{"NameOneTooLong", true, "Twenty-nine characters wide..", "1", "10.00",
                    "Twenty-nine characters wide..\r\n                             1    10.00\r\n"},
        // The escape and control bytes print as "|" and blanks; only the stored blanks after them go.
        RowLineCase{"CaptionMadePlain", true, "Tea\u00A6\x01 bag\x01", "1", "10.00",
                    "Tea|  bag                    1    10.00\r\n"},
        RowLineCase{"WideValue", false, "Big", "12345", "1234567.89",
                    "Big                    12345 1234567.89\r\n"}),
    [](const testing::TestParamInfo<RowLineCase> &named) { return std::string(named.param.name); });

TEST(ItemOrder, ComparesKeysBytewiseThenRecordNumbers)
{
    auto item = [](std::uint32_t recNo, const char *plu, std::array<char, 3> dept, std::array<char, 2> group) {
        TReportItem i;
        i.RecNo = recNo;
        i.PluKey = TfP_EndOfDay::PluKey(plu);
        i.DeptKey = dept;
        i.GroupKey = group;
        return i;
    };
    // Records 2 and 4 get equal keys from "A   " and "A", so their record numbers decide.
    // Department 2 sorts before 10 because the blank in its padded key is less than the digit 1.
    const std::vector<TReportItem> items{item(1, "   B", {' ', ' ', '2'}, {' ', '1'}),
                                         item(2, "A   ", {' ', ' ', '2'}, {' ', '3'}),
                                         item(3, "   C", {' ', '1', '0'}, {' ', '1'}),
                                         item(4, "A", {' ', ' ', '2'}, {' ', '3'}),
                                         item(5, "  12", {' ', ' ', '2'}, {' ', '3'})};
    // Item numbers right-aligned: a shorter number first ("A" and "B" before "12"), then bytewise.
    const std::map<int, std::vector<std::size_t>> expected{
        {0, {1, 3, 0, 2, 4}}, {1, {1, 3, 0, 4, 2}}, {2, {0, 2, 1, 3, 4}}, {7, {1, 3, 0, 2, 4}}};
    // Order 0 goes by item number, 1 by department first and 2 by group first; 7 gives the same
    // result as 0. The numbers on the right are positions in items: under 1, position 2 comes last
    // because it is in department 10.
    for (const auto &[order, positions] : expected) {
        EXPECT_EQ(TfP_EndOfDay::ItemOrder(items, {0, 1, 2, 3, 4}, order), positions) << "ORDERBY " << order;
        // ItemBefore() must agree with the sorted result for each pair of neighbours, the two
        // equal keys included: the record number leaves no ties.
        for (std::size_t n = 1; n < positions.size(); ++n)
            EXPECT_TRUE(TfP_EndOfDay::ItemBefore(items[positions[n - 1]], items[positions[n]], order));
    }
}

// Zero gross sales, or a definition whose period is none of D, W, M, Y or whose report type is
// neither X nor Z (which names it): the message, and no job, number or journal row.
TEST_F(Reports, ZeroGrossSalesOrABadPeriodShowTheMessageAndLeaveNoTrace)
{
    // The period is a QString because one case is a single zero character, which would end a C
    // string at once.
    const struct {
        QString rtype, xorz;
        const char *message;
    } cases[] = {
        {"D", "X", "Unable to generate report.: There are zero gross sales for the selected period."},
        {"Q", "X", "Unable to generate report.: Report definition 1 (\"Day\") has the period \"Q\"; it must be D, W, M or Y."},
        {QString(QChar(0)), "X", "Unable to generate report.: Report definition 1 (\"Day\") has the period \"\\x00\"; "
                                 "it must be D, W, M or Y."},
        {"W", "", "Unable to generate report.: Report definition 1 (\"Day\") has the report type \"\"; it must be X or Z."},
        {"W", "y", "Unable to generate report.: Report definition 1 (\"Day\") has the report type \"y\"; it must be X or Z."},
    };
    for (const auto &c : cases) {
        definitions({with({{"RNAME", "Day"}, {"RTYPE", c.rtype}, {"XORZ", c.xorz}}, {"DPTSALES"})});
        emptyTable(dm().tTrSum);
        sum("1", "5", "Food", "3", "12.50");
        // The D case has a department row but no gross sales row, which counts as zero. The others
        // get one, so that the bad definition is what stops them.
        if (c.rtype != "D")
            sum("2", "01", "Gross Sales", "3", "12.50");
        shown.clear();
        run(1);
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_TRUE(jobs().isEmpty()) << c.message;
        // The number is not asked for until these checks have passed, so a refused report does not
        // use one up.
        EXPECT_EQ(transRequests, 0);
        EXPECT_EQ(headRows(), 0);
        EXPECT_TRUE(runLockFree());
    }
}

// Without a number from the server the run says so and prints, journals and closes nothing; a Z
// asks before it reads anything (no "Printing report").
TEST_F(Reports, NoTransactionNumberPrintsAndJournalsNothing)
{
    transAnswered = false;
    for (const char *xorz : {"X", "Z"}) {
        SCOPED_TRACE(xorz);
        definitions({with({{"RNAME", "Day"}, {"RTYPE", "D"}, {"XORZ", xorz}}, {"DPTSALES"})});
        emptyTable(dm().tTrSum);
        sum("2", "01", "Gross Sales", "1", "1.00");
        shown.clear();
        host.calls.clear();
        transRequests = 0;
        run(1);
        EXPECT_EQ(transRequests, 1);
        EXPECT_TRUE(jobs().isEmpty());
        EXPECT_EQ(headRows(), 0);
        EXPECT_EQ(shown, QStringList{"Unable to generate report.: No transaction number from the server"});
        EXPECT_EQ(host.calls.contains("Progress Printing report"), QLatin1String(xorz) == "X") << host.calls.join('\n').toStdString();
        EXPECT_TRUE(runLockFree());
    }
}

TEST_F(Reports, ARunLockHeldElsewhereRefusesTheRun)
{
    definitions({with(DayX, {"DPTSALES"})});
    sum("2", "01", "Gross Sales", "1", "1.00");
    dbf::DbfRunLock other;
    // Held until the test ends, as another running report would hold it. It is taken on the
    // summary table's path, the same one that runLockFree() tries.
    ASSERT_TRUE(other.tryAcquire(LocalPath(dm().tTrSum.FilePath())));
    run(1);
    EXPECT_EQ(shown, QStringList{"Unable to open the database: This operation requires exclusive use of files.\r"
                                 "Is someone else using the system?"});
    EXPECT_TRUE(jobs().isEmpty());
    EXPECT_EQ(transRequests, 0);
    EXPECT_EQ(headRows(), 0);
}

TEST_F(Reports, AnotherTillBooksWhileTheReportRuns)
{
    definitions({with(DayX, {"TRANS_SUM"})});
    sum("2", "01", "Gross Sales", "1", "1.00");
    sum("3", "80", "Cash Sale", "1", "1.00");
    bool booked = false;
    // Another description of the table, as another till has: its row lock is granted at once.
    host.onProgress = [&] {
        TCalc &calc = sale->Calc();
        // Books a sale from inside the report's Progress call. The run lock keeps out a second
        // report, but it must not keep out a booking.
        calc.WithTrSum("Test", [&] { calc.AddCashSale(money("5.00")); });
        booked = true;
    };
    run(1);
    // If the callback had not run, the check of the printed line below would pass without proving
    // anything.
    ASSERT_TRUE(booked);
    // The run printed what it read before the booking.
    EXPECT_TRUE(jobText().contains(QByteArray("Cash Sale").leftJustified(28) + " 1     1.00\r\n"));
    dbf::DbfTable t;
    t.open(LocalPath(dm().tTrSum.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    bool found = false;
    // The booked 5.00 is added to the 1.00 that stood there: 6.00, which is 600 when scaled to two
    // decimals.
    for (t.goTop(); !t.eof(); t.skip())
        if (t.text("CATEG") == "3" && t.text("NUMBR") == "   80")
            found = t.number("DYES").scaled(2) == 600;
    EXPECT_TRUE(found);
}

TEST_F(Reports, AnErrorInASectionCleansUpAndReachesTheCaller)
{
    definitions({with(DayX, {"DPTSALES", "TIMESALES"})});
    sum("2", "01", "Gross Sales", "1", "1.00");
    sum("4", "14", "1pm to 2pm", "1", "1.00");
    // Throws from inside the printing, at the heading of the time section, when the run already
    // has its lock and its tables open.
    printer->OnAddToMemo = [](const QByteArray &line) {
        if (line == "SALES BY TIME")
            throw std::runtime_error("preview failed");
    };
    EXPECT_THROW(run(1), std::runtime_error);
    EXPECT_TRUE(jobs().isEmpty());
    EXPECT_EQ(headRows(), 0);
    // A lock or an open table left behind would get in the way of the next report, so the clean-up
    // has to happen when an exception passes through as well.
    EXPECT_TRUE(runLockFree());
    EXPECT_FALSE(dm().tTrSum.Active());
    EXPECT_FALSE(dm().tPosHead.Active());
    EXPECT_FALSE(printer->Printing);
}

TEST_F(Reports, BadKindsAndDefinitions)
{
    definitions({with(DayX, {"DPTSALES"})});
    sum("2", "01", "Gross Sales", "1", "1.00");
    // Both kinds are turned away before the first call to the host, so not even the preview is
    // cleared.
    for (int kind : {0, 7}) {
        run(kind);
        EXPECT_TRUE(host.calls.isEmpty()) << kind;
    }
    EXPECT_TRUE(jobs().isEmpty());
    definitions({});
    run(1);
    // The messages were not cleared after the loop, so this also shows that kinds 0 and 7 gave
    // none.
    EXPECT_EQ(shown, QStringList{"Unable to generate report.: No report definitions in REPORTS.DBF."});
    EXPECT_TRUE(jobs().isEmpty());
    EXPECT_EQ(headRows(), 0);
}

TEST_F(Reports, ZDefinitionTakesTheXEndingUntilTheClosingExists)
{
    definitions({with({{"RNAME", "Day Z"}, {"RTYPE", "D"}, {"XORZ", "Z"}}, {"DPTSALES"})});
    sum("2", "01", "Gross Sales", "1", "1.00");
    run(1);
    EXPECT_TRUE(jobText().contains("Day Z             X Report"));
    EXPECT_EQ(headRows(), 1);
    EXPECT_TRUE(QString::fromLatin1(test::readFile(norvik::Config().StatusFileName())).contains("Z closing not available"));
}

struct EntryCase {
    const char *output;
    int kind;
    bool datesOk;
    QStringList calls;
};

class Entry : public Reports, public testing::WithParamInterface<EntryCase> { };

TEST_P(Entry, FollowsTheReceiptOutput)
{
    const EntryCase &c = GetParam();
    foundation->Store().SetPrintOutput(1, c.output);
    definitions({with(DayX, {"DPTSALES"})});
    sum("2", "01", "Gross Sales", "1", "1.00");
    host.datesOk = c.datesOk;
    host.start = host.end = QDate(2024, 1, 31);
    run(c.kind);
    EXPECT_EQ(host.calls, c.calls);
    // A report writes one job; the date-to-date report is not here yet, and a cancelled page writes
    // nothing: no job is submitted.
    EXPECT_EQ(jobs().size(), c.kind == 6 ? 0 : 1);
}

// ShowBuilding comes with the outputs that have a screen; Printer goes without it. For kind 6 the
// form is hidden before the dates are asked, and with a screen ShowBuilding follows again after
// the page, whether it was answered or cancelled. The date proposed is the fixed clock's today.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Entry,
    testing::Values(EntryCase{"Printer", 1, false, {"ClearPreview", "Progress Printing report"}},
                    EntryCase{"Both", 1, false,
                              {"ClearPreview", "ShowBuilding", "Progress Printing report", "ShowFinished"}},
                    EntryCase{"Printer", 6, false, {"ClearPreview", "HideForm", "AskDates 2024-02-01"}},
                    EntryCase{"Screen", 6, false,
                              {"ClearPreview", "ShowBuilding", "HideForm", "AskDates 2024-02-01", "ShowBuilding"}},
                    EntryCase{"Screen", 6, true,
                              {"ClearPreview", "ShowBuilding", "HideForm", "AskDates 2024-02-01", "ShowBuilding"}}));

} // namespace

int main(int argc, char **argv)
{
    // The application object is created before the tests and outlives them, since Qt code that
    // they run may depend on it. InitGoogleTest then takes its own options out of argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
