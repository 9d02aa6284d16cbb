// The back office's list reports over the DBF engine: paid-outs, item list, clerk report, best and
// worst sellers, print journal and the order of supplies; one printed through the receipt job.

#include "ReportsFixture.h"
#include "core/base/RxTx.h"
#include "till/backoffice/reports/BestWorstReport.h"
#include "till/backoffice/reports/ByteKeyMap.h"
#include "till/backoffice/reports/ClerkReport.h"
#include "till/backoffice/reports/ItemListReport.h"
#include "till/backoffice/reports/NumberSteps.h"
#include "till/backoffice/reports/PayoutReport.h"
#include "till/backoffice/reports/PrintJournalReport.h"
#include "till/backoffice/reports/ReportTables.h"
#include "till/backoffice/reports/SupplyOrder.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillPaths.h"

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace norvik::reports_test {
namespace {

// Checks the back office's list reports byte by byte, since column positions and rules are part of
// the result on receipt paper. A test puts rows into the till tables with head, line, sum and
// item, calls a report's Lines with its choices, and compares the returned lines; one test sends
// such lines on through the printer. The date-to-date tests instead fill the archive tables, run
// the report engine and look at the printed job or the engine's rows. The number lookup, key map
// and stored-date range that the passes rely on are tested on their own.
const QByteArray Rule(40, '-');

// Base of the report tests. The line table is emptied before each one, so the sale lines a report
// meets are those the test wrote with line().
class BackReports : public Reports {
protected:
    void SetUp() override
    {
        Reports::SetUp();
        emptyTable(dm().tPosLine);
    }
    void head(const char *number, const char *type, const char *date, const Row &more = {})
    {
        // The extra fields go behind the defaults, so a test can name a default again: the journal
        // test passes TERMINAL "002" to get another till's sale.
        Row r{{"NUMBER", number}, {"TR_TYPE", type}, {"INVDATE", date}, {"TERMINAL", "001"}, {"STORNUM", "100"}};
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tPosHead, r);
    }
    void line(const char *trsnum, const char *code, const char *desc, const char *qty, const char *price,
              const char *total, const Row &more = {})
    {
        // CLERK, DEPT and PSTATUS have no default here; tests of reports that select by them pass
        // them in more.
        Row r{{"TRSNUM", trsnum}, {"CODE", code}, {"DESC", desc}, {"QTY", qty}, {"PRICE", price}, {"LINETOT", total}};
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tPosLine, r);
    }
};

// ---- paid-outs

TEST_F(BackReports, PayoutClerkListLeavesOutClerkZeroAndNonNumbers)
{
    // Category 5 of the summary holds the clerks, category 1 the departments. Of these five rows,
    // number 0, the non-number X1 and the department drop out, and 3 comes before 7 although it
    // was written later.
    sum("5", "7", "ANN", "0", "0");
    sum("5", "0", "NOBODY", "0", "0");
    sum("5", "X1", "ODD", "0", "0");
    sum("5", "3", "BOB", "0", "0");
    sum("1", "4", "DEPT", "0", "0");
    // An entry is the number padded to five, "=", and the name. Lines takes the same text back as
    // the clerk chosen, after "All=All" for everybody.
    EXPECT_EQ(PayoutReport::Clerks(dm()), (QStringList{"All=All", "    3=BOB", "    7=ANN"}));
}

// One choice of clerk and the lines it should give. The heading is left out because its length
// depends on that choice.
struct PayoutCase {
    const char *name;
    const char *clerk;
    QList<QByteArray> expected; // after the heading
};

class PayoutRows : public BackReports, public testing::WithParamInterface<PayoutCase> {};

TEST_P(PayoutRows, ListsThePayoutsOfTheRange)
{
    sum("5", "7", "ANN", "0", "0");
    // Header 1 is an ordinary paid-out, 2 falls on the last day and has a clerk without a summary
    // row, 3 is a day late, and 4 is a sale. So 1 and 2 count for everybody, and 1 alone for clerk
    // 7.
    head("1", "PO", "20240130", {{"CLERK", "    7"}, {"TRN_TIME", "09:15"}, {"CASH_AMT", "12.5"}, {"COMMENT", "MILK"}});
    head("2", "PO", "20240131", {{"CLERK", "    9"}, {"TRN_TIME", "17:59"}, {"CASH_AMT", "3"}, {"COMMENT", "STAMPS"}});
    head("3", "PO", "20240201", {{"CLERK", "    7"}, {"TRN_TIME", "08:00"}, {"CASH_AMT", "99"}});
    head("4", "PUR", "20240130", {{"CLERK", "    7"}, {"CASH_AMT", "50"}});
    const QStringList clerks = PayoutReport::Clerks(dm());
    const QList<QByteArray> lines =
        PayoutReport::Lines(dm(), clerks, GetParam().clerk, QDate(2024, 1, 30), QDate(2024, 1, 31));
    // The heading writes dates without leading zeros, 30/1/2024, whereas the rows below use
    // two-digit months.
    EXPECT_EQ(lines.value(1), "MONEY PAID OUT 30/1/2024 - 31/1/2024");
    // The heading for everybody takes six lines, indexes 0 to 5. With a single clerk there is one
    // more, so the rows start at 7.
    const qsizetype start = QString(GetParam().clerk) == "All=All" ? 6 : 7;
    EXPECT_EQ(lines.mid(start), GetParam().expected);
}

// For everybody the total is 12.50 + 3.00 = 15.50, and clerk 9, who has no name, leaves two blanks
// between date and time. For one clerk the name column is dropped.
INSTANTIATE_TEST_SUITE_P(
    Clerks, PayoutRows,
    testing::Values(PayoutCase{"All_ToDateIncluded_UnknownClerkEmptyName", "All=All",
                               {"30/01/2024 ANN 09:15 $12.50 MILK", "31/01/2024  17:59 $3.00 STAMPS",
                                "             ----------", "    Total -   $15.50", Rule}},
                    PayoutCase{"OneClerk", "    7=ANN",
                               {"30/01/2024 09:15 $12.50 MILK", "             ----------", "    Total -   $12.50",
                                Rule}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackReports, PayoutAllWithNonePrintsTheHeadingsAndAZeroTotal)
{
    const QList<QByteArray> lines =
        PayoutReport::Lines(dm(), PayoutReport::Clerks(dm()), "All=All", QDate(2024, 1, 1), QDate(2024, 1, 2));
    // A range without paid-outs still gives a full report, headings and a total of $0.00, and not
    // an empty list.
    EXPECT_EQ(lines, (QList<QByteArray>{Rule, "MONEY PAID OUT 1/1/2024 - 2/1/2024", Rule, "",
                                        " Date/Clk  Time  Amount   Reason", Rule, "             ----------",
                                        "    Total -   $0.00", Rule}));
}

// ---- item list

struct ItemListCase {
    // One sort order with its lines. The first three lines of the report are the same in each
    // order and are checked apart.
    const char *name;
    ItemListReport::Order order;
    QList<QByteArray> expected; // from the order's heading line
};

class ItemListRows : public BackReports, public testing::WithParamInterface<ItemListCase> {};

TEST_P(ItemListRows, ListsTheItemsInTheOrderChosen)
{
    sum("1", "2", "DRINKS", "0", "0");
    item("20", "COLA", 2, "0", "0", {{"PRICE1", "2.5"}, {"GROUP", "1"}});
    item("123456789", "A VERY LONG CAPTION THAT IS CUT", 2, "0", "0", {{"PRICE1", "10"}, {"GROUP", "3"}});
    // The item with status "#" is left out of the rows and of the count, which is why the total
    // says 3 after four items were written.
    item("5", "GONE", 1, "0", "0", {{"PSTATUS", "#"}});
    item("3", "PIE", 7, "0", "0", {{"PRICE1", "4.25"}, {"GROUP", "1"}});
    const QList<QByteArray> lines =
        ItemListReport::Lines(dm(), "100", QDateTime(QDate(2024, 2, 1), QTime(13, 5)), GetParam().order);
    EXPECT_EQ(lines.mid(0, 3), (QList<QByteArray>{"PLU report for store 100", Rule, "Printed : 01/02/24 13:05:00"}));
    EXPECT_EQ(lines.mid(3), GetParam().expected);
}

// Code and caption share 31 columns, with a blank between them, and the price takes 8 more. A code
// of up to 8 characters is right-justified in 8, leaving 22 for the caption.
const QByteArray Pie = "       3                    PIE    4.25";
const QByteArray Cola = "      20                   COLA    2.50";
// Nine digits of code take one column from the caption, which is cut to 21 characters: "A VERY
// LONG CAPTION T". The price stays in its place.
const QByteArray Long = "123456789 A VERY LONG CAPTION T   10.00";

// Department 2 gets its name from the summary row; 7 has none there and prints as a bare number.
// Within group 1, item 3 comes before item 20, so codes of digits are ordered as numbers.
INSTANTIATE_TEST_SUITE_P(
    Orders, ItemListRows,
    testing::Values(
        ItemListCase{"Number", ItemListReport::Order::Number,
                     {"PLU items in alpha-numeric order", "Total number of PLU items : 3", Rule, Pie, Cola, Long, Rule}},
        ItemListCase{"Department", ItemListReport::Order::Department,
                     {"PLU items ordered by department", "Total number of PLU items : 3", Rule, "2   DRINKS", Rule,
                      Cola, Long, Rule, "7", Rule, Pie, Rule}},
        ItemListCase{"Group", ItemListReport::Order::Group,
                     {"PLU items ordered by group", "Total number of PLU items : 3", Rule, "1", Rule, Pie, Cola, Rule,
                      "3", Rule, Long, Rule}}),
    [](const auto &row) { return std::string(row.param.name); });

// An item's whole code in the item list and in best/worst, the caption giving way to a long one.
struct CodeWidthCase {
    const char *name;
    const char *code;
    // The 31 columns of code and caption together. With 16 characters of code, 12 blanks and "TEA"
    // fill up the rest.
    QByteArray columns;
};

class ItemCodeWidth : public BackReports, public testing::WithParamInterface<CodeWidthCase> {};

TEST_P(ItemCodeWidth, ItemReportsPrintTheWholeCode)
{
    // One item serves both reports: its price of 2 ends the item list's row and its 5 sold this
    // week end the best-seller row.
    item(GetParam().code, "TEA", 1, "0", "0", {{"PRICE1", "2"}, {"QSALEP_WTD", "5"}});
    const QList<QByteArray> list =
        ItemListReport::Lines(dm(), "100", QDateTime(QDate(2024, 2, 1), QTime(13, 5)), ItemListReport::Order::Number);
    // Three lines of report heading, the order's title, the item count and a rule come first, so
    // the item is at index 6.
    EXPECT_EQ(list.value(6), GetParam().columns + "    2.00");
    BestWorstReport::Choice c;
    c.Totals = BestWorstReport::Period::Week;
    c.Count = 1;
    const QList<QByteArray> best = BestWorstReport::Lines(dm(), "100", c);
    // With running totals there is no From/To line, so the first item is at index 8; a date range
    // moves it to 9.
    EXPECT_EQ(best.value(8), GetParam().columns + "        5");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ItemCodeWidth,
    testing::Values(CodeWidthCase{"Short", "7", "       7                    TEA"},
                    CodeWidthCase{"Eight", "12345678", "12345678                    TEA"},
                    CodeWidthCase{"Ean13", "9300633000017", "9300633000017               TEA"},
                    CodeWidthCase{"Sixteen", "1234567890123456", "1234567890123456            TEA"}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- best and worst sellers

TEST_F(BackReports, BestByDollarsSumsLineTotalsSkipsPartPaymentsAndKeepsFirstMetFirst)
{
    head("1", "PUR", "20240130");
    line("1", "B", "BREAD", "3", "2", "6");
    // A part-payment line. At 50 dollars it would lead the ranking if it were counted.
    line("1", "PPCASH", "CASH", "1", "50", "50", {{"PSTATUS", "PP"}});
    head("2", "RCH", "20240131");
    line("2", "A", "APPLE", "1", "6", "6");
    line("2", "C", "CAKE", "1", "1", "1");
    // A paid-out header inside the range: its line of 99 must stay out because of the header's
    // type. Header 4 is a sale, but two days too late.
    head("3", "PO", "20240131");
    line("3", "Z", "PAYOUT", "1", "99", "99");
    head("4", "PUR", "20240202");
    line("4", "Y", "LATER", "1", "99", "99");
    BestWorstReport::Choice c;
    c.DateRange = true;
    c.ByDollars = true;
    c.Start = QDate(2024, 1, 30);
    c.End = QDate(2024, 1, 31);
    // BREAD and APPLE tie at 6.00 and CAKE has 1.00, so a count of 2 drops the cake. BREAD comes
    // first because its sale is a day earlier, not because of its code.
    c.Count = 2;
    const QList<QByteArray> lines = BestWorstReport::Lines(dm(), "100", c);
    EXPECT_EQ(lines.mid(4, 6), (QList<QByteArray>{"BEST SELLING PLU ITEMS - DATE TO DATE", "   From 30/01/24 To 31/01/24",
                                                  "", "PLU Code         Description    Dollars", Rule,
                                                  "       B                  BREAD     6.00"}));
    EXPECT_EQ(lines.value(10), "       A                  APPLE     6.00");
    EXPECT_EQ(lines.mid(11), (QList<QByteArray>{"", Rule, "            END OF REPORT", Rule, ""}));
}

// Chooses where ZeroItems takes its quantities from: the items' running totals or the sales in a
// date range.
struct CountCase {
    const char *name;
    bool dateRange;
};

// Equal values rank by the sale met first in date order, then type, then record: not by the order
// the headers or lines were written, nor by transaction number.
TEST_F(BackReports, BestRanksEqualValuesByDateThenTypeWhateverTheWritingOrder)
{
    // The two sales of the 30th come first, LBY before RCH by type, then the sale of the 31st: Z,
    // Y, X. That is neither the writing order X, Y, Z nor the order of transaction numbers 9, 10,
    // 11.
    head("10", "PUR", "20240131");
    head("9", "RCH", "20240130");
    head("11", "LBY", "20240130");
    line("10", "X", "EX", "1", "5", "5");
    line("9", "Y", "WHY", "1", "5", "5");
    line("11", "Z", "ZED", "1", "5", "5");
    BestWorstReport::Choice c;
    c.DateRange = true;
    c.ByDollars = true;
    c.Start = QDate(2024, 1, 30);
    c.End = QDate(2024, 1, 31);
    // Rebuilds a row from its columns: code in 8, a blank, caption in 22 and the value in 9, 40
    // characters in total.
    auto row = [](const char *code, const char *desc) {
        return ReportTables::cutRight(code, 8) + ' ' + ReportTables::cutRight(desc, 22) + "     5.00";
    };
    const QList<QByteArray> lines = BestWorstReport::Lines(dm(), "100", c);
    EXPECT_EQ(lines.mid(9, 3), (QList<QByteArray>{row("Z", "ZED"), row("Y", "WHY"), row("X", "EX")}));
}

class ZeroItems : public BackReports, public testing::WithParamInterface<CountCase> {};

TEST_P(ZeroItems, PrintHeaderAndFooterOnly)
{
    // Both sources hold something to report, a weekly total and a sale in the range, so the empty
    // body comes from the count of 0.
    item("1", "TEA", 1, "0", "0", {{"QSALEP_WTD", "5"}});
    head("1", "PUR", "20240201");
    line("1", "1", "TEA", "1", "2", "2");
    BestWorstReport::Choice c;
    c.DateRange = GetParam().dateRange;
    c.Start = c.End = QDate(2024, 2, 1);
    c.Worst = true;
    c.Count = 0;
    const QList<QByteArray> lines = BestWorstReport::Lines(dm(), "100", c);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.value(4).startsWith("WOSRT SELLING PLU ITEMS - "));
    // Searching from index 5 finds the rule under the column headings in either mode, although the
    // date range puts one more line above it.
    EXPECT_EQ(lines.mid(lines.indexOf(Rule, 5) + 1), (QList<QByteArray>{"", Rule, "            END OF REPORT", Rule, ""}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ZeroItems,
                         testing::Values(CountCase{"RunningTotals", false}, CountCase{"DateRange", true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackReports, BestWorstRangeOfRefundsOnlyHasNoItems)
{
    // A range whose headers are refunds gives an empty list without headings, unlike a count of
    // zero, which prints header and footer.
    head("1", "REF", "20240201");
    line("1", "1", "TEA", "-1", "2", "-2");
    BestWorstReport::Choice c;
    c.DateRange = true;
    c.Start = c.End = QDate(2024, 2, 1);
    EXPECT_TRUE(BestWorstReport::Lines(dm(), "100", c).isEmpty());
    c.End = QDate(2024, 1, 1); // end before start
    EXPECT_TRUE(BestWorstReport::Lines(dm(), "100", c).isEmpty());
}

TEST_F(BackReports, WorstByQuantityFromRunningTotalsExcludesPrepItems)
{
    item("1", "TEA", 1, "0", "0", {{"QSALEP_MTD", "5"}});
    // MILK sold least but is marked as a prep item, so with ExcludePrep the worst seller is SCONE.
    item("2", "MILK", 1, "0", "0", {{"QSALEP_MTD", "1"}, {"CONDIMENT", "T"}});
    item("3", "SCONE", 1, "0", "0", {{"QSALEP_MTD", "2.5"}});
    BestWorstReport::Choice c;
    c.Worst = true;
    c.Totals = BestWorstReport::Period::Month;
    c.ExcludePrep = true;
    const QList<QByteArray> lines = BestWorstReport::Lines(dm(), "100", c);
    EXPECT_EQ(lines.value(4), "WOSRT SELLING PLU ITEMS - MONTH TO DATE");
    // Quantities print as whole numbers: 2.5 appears as 3. The month's totals are read because
    // DateRange was left unset.
    EXPECT_EQ(lines.mid(8, 2), (QList<QByteArray>{"       3                  SCONE        3",
                                                  "       1                    TEA        5"}));
}

// ---- print journal

TEST_F(BackReports, PrintJournalListsThisTerminalsHoursWithTendersAndItems)
{
    // Four headers test the selection: 11 at 12:59 is in, 12 at 13:00 is past the last hour, 13
    // belongs to terminal 002, and 14 at 09:00 is in on the first minute.
    head("11", "PUR", "20240201",
         {{"TRN_TIME", "12:59"}, {"CLERK", "    7"}, {"CASH_AMT", "5"}, {"CCARD2_AMT", "5"}});
    line("11", "A", "APPLE PIE WITH CREAM AND MORE", "2", "5", "10");
    head("12", "PUR", "20240201", {{"TRN_TIME", "13:00"}, {"CASH_AMT", "1"}});
    head("13", "PUR", "20240201", {{"TRN_TIME", "10:00"}, {"TERMINAL", "002"}, {"CASH_AMT", "1"}});
    head("14", "NS", "20240201", {{"TRN_TIME", "09:00"}, {"CLERK", "   99"}});
    PrintJournalReport::Till till;
    till.Terminal = "001";
    till.Store = "100";
    till.Now = QDateTime(QDate(2024, 2, 1), QTime(13, 5));
    // The report asks for the trimmed number, "7", though the header stores it padded. Clerk 99
    // gets an empty name, so that entry ends after the dash.
    till.ClerkName = [](const QString &Code) { return Code == "7" ? QString("ANN") : QString(); };
    // The names follow the numbers of the card fields: CCARD2_AMT takes the second one, cut to 8
    // characters as "MASTERCA".
    till.CardNames = {"VISA", "MASTERCARD", "", "", "", ""};
    PrintJournalReport::Choice c;
    c.Start = c.End = QDate(2024, 2, 1);
    c.DateAndTime = true;
    c.StartHour = 9;
    // The end hour counts to its last minute, so 12 takes in 12:59. The heading calls it Noon.
    c.EndHour = 12;
    c.Items = true;
    const QList<QByteArray> lines = PrintJournalReport::Lines(dm(), till, c);
    // The 09:00 entry comes first although it was written last. The caption is cut to 20
    // characters, "APPLE PIE WITH CREAM", and stands on the line after its code; cash and card
    // each get their own tender line.
    EXPECT_EQ(lines, (QList<QByteArray>{"Transact. on term. 001 100", Rule, "Printed 01/02/24 13:05:00",
                                        "Transact. from 01/02/24 to 01/02/24", "During the hours of 9:00 AM to Noon",
                                        Rule, "01/02/24  09:00 - ", "NS  100 14", Rule, "01/02/24  12:59 - ANN", "A",
                                        "APPLE PIE WITH CREAM    2.00  $  10.00", QByteArray(28, ' ') + QByteArray(10, '-'),
                                        "PUR 100 11  Cash       $   5.00", "PUR 100 11 MASTERCA  $   5.00", Rule}));
}

// ---- clerk report

TEST_F(BackReports, ClerkReportCountsCancelledSalesAndPrintsRefundsNegative)
{
    sum("1", "1", "FOOD", "0", "0");
    head("1", "PUR", "20240201", {{"CLERK", "    7"}});
    // A cancelled sale is known by the text in CUSTOMER. It adds to the cancelled count and needs
    // no lines for that.
    head("2", "PUR", "20240201", {{"CLERK", "    7"}, {"CUSTOMER", "SALE CANCELED"}});
    head("3", "PUR", "20240202", {{"CLERK", "    7"}});
    line("1", "1", "TEA", "2", "2", "4", {{"CLERK", "    7"}, {"DEPT", "1"}});
    line("1", "1", "TEA", "-1", "2", "-2", {{"CLERK", "    7"}, {"DEPT", "1"}});
    // Clerk 8's line on clerk 7's transaction: lines are taken by their own clerk field, so BUN
    // stays out of ANN's report.
    line("1", "2", "BUN", "1", "3", "3", {{"CLERK", "    8"}, {"DEPT", "1"}});
    line("3", "1", "TEA", "5", "2", "10", {{"CLERK", "    7"}, {"DEPT", "1"}});
    ClerkReport::Choice c;
    c.Start = c.End = QDate(2024, 2, 1);
    c.ShowItems = true;
    c.ShowAverages = true;
    const QList<QByteArray> lines = ClerkReport::Lines(dm(), c, {"7", "8"}, {"ANN", "BOB"});
    // Sales and refunds are totalled apart. The refund's quantity stays -1 in its item row, its
    // value prints as 2.00, and Gross Sales remains 2 for 4.00, an average of 2.00. DoAll is
    // unset, so BOB gets no section.
    EXPECT_EQ(lines, (QList<QByteArray>{Rule, "   C L E R K    R E P O R T ", "   From 01/02/2024 to 01/02/2024",
                                        "   Sorted by Department", Rule, "Report for ANN", Rule,
                                        "Sales Cancelled     1", Rule, "1   FOOD",
                                        "TEA                          2     4.00",
                                        "TEA                         -1     2.00",
                                        QByteArray(26, ' ') + QByteArray(14, '-'),
                                        "  Gross Sales                2     4.00",
                                        "    Average                        2.00",
                                        "  Gross Refunds              1     2.00",
                                        "    Average                        2.00", Rule, "            END OF REPORT",
                                        Rule}));
}

// Rows written by older versions hold the clerk trimmed ("7"), newer ones padded ("    7"): both
// are the same clerk to the paid-out and clerk reports.
TEST_F(BackReports, PaidOutAndClerkReportsTakeTrimmedAndPaddedClerksAsOne)
{
    sum("5", "7", "ANN", "0", "0");
    sum("1", "1", "FOOD", "0", "0");
    head("1", "PO", "20240201", {{"CLERK", "7"}, {"TRN_TIME", "09:15"}, {"CASH_AMT", "2"}, {"COMMENT", "OLD"}});
    head("2", "PO", "20240201", {{"CLERK", "    7"}, {"TRN_TIME", "10:15"}, {"CASH_AMT", "3"}, {"COMMENT", "NEW"}});
    head("3", "PUR", "20240201", {{"CLERK", "7"}, {"CUSTOMER", "SALE CANCELED"}});
    head("4", "PUR", "20240201", {{"CLERK", "    7"}, {"CUSTOMER", "SALE CANCELED"}});
    head("5", "PUR", "20240201", {{"CLERK", "7"}});
    head("6", "PUR", "20240201", {{"CLERK", "    7"}});
    line("5", "1", "TEA", "1", "2", "2", {{"CLERK", "7"}, {"DEPT", "1"}});
    line("6", "1", "TEA", "2", "2", "4", {{"CLERK", "    7"}, {"DEPT", "1"}});

    const QStringList clerks = PayoutReport::Clerks(dm());
    // The choice for one clerk and the one for everybody must both join the two spellings: 2.00 +
    // 3.00 = 5.00 either way.
    for (const char *chosen : {"    7=ANN", "All=All"}) {
        const QList<QByteArray> paid = PayoutReport::Lines(dm(), clerks, chosen, QDate(2024, 2, 1), QDate(2024, 2, 1));
        // The name column is there when everybody is listed and absent for a single clerk.
        const QByteArray who = QByteArray(chosen) == "All=All" ? "ANN " : "";
        EXPECT_TRUE(paid.contains("01/02/2024 " + who + "09:15 $2.00 OLD")) << chosen;
        EXPECT_TRUE(paid.contains("01/02/2024 " + who + "10:15 $3.00 NEW")) << chosen;
        EXPECT_TRUE(paid.contains("    Total -   $5.00")) << chosen;
    }

    ClerkReport::Choice c;
    c.Start = c.End = QDate(2024, 2, 1);
    const QList<QByteArray> lines = ClerkReport::Lines(dm(), c, {"7"}, {"ANN"});
    EXPECT_TRUE(lines.contains("Sales Cancelled     2")) << lines.join('\n').toStdString();
    // One line stored under "7" and one under the padded form make 1 + 2 = 3 items and 2.00 + 4.00
    // = 6.00.
    EXPECT_TRUE(lines.contains("  Gross Sales                3     6.00")) << lines.join('\n').toStdString();
}

TEST_F(BackReports, ClerkReportDoAllIntroducesEveryClerkAndSaysNothingToReport)
{
    ClerkReport::Choice c;
    c.Start = c.End = QDate(2024, 2, 1);
    // Without grouping the heading has no "Sorted by" line, so the clerks' sections start at index
    // 3 here and at 4 when sorted by department.
    c.By = ClerkReport::Grouping::None;
    c.DoAll = true;
    const QList<QByteArray> lines = ClerkReport::Lines(dm(), c, {"7", "8"}, {"ANN", "BOB"});
    EXPECT_EQ(lines.mid(3), (QList<QByteArray>{" * * * * * * * * * * * * * * * * * * *", "Report for ANN",
                                               "Nothing to report!", " * * * * * * * * * * * * * * * * * * *",
                                               "Report for BOB", "Nothing to report!", Rule,
                                               "            END OF REPORT", Rule}));
}

TEST_F(BackReports, ClerkReportFindsTheMonthsLinesOutOfNumberOrder)
{
    // Sales 5 and 12 are on the day asked and 7 is a day later, so a span from the lowest to the
    // highest number would wrongly take in 7.
    head("5", "PUR", "20240201");
    head("12", "PUR", "20240201");
    head("7", "PUR", "20240202");
    // Lines of 12, then of an earlier number, then of 12 again; "05" is not transaction 5.
    line("12", "1", "TEA", "1", "2", "2", {{"CLERK", "    7"}});
    line("7", "2", "BUN", "1", "3", "3", {{"CLERK", "    7"}});
    line("5", "1", "TEA", "2", "2", "4", {{"CLERK", "    7"}});
    line("05", "4", "COLA", "1", "9", "9", {{"CLERK", "    7"}});
    line("12", "3", "JAM", "1", "5", "5", {{"CLERK", "    7"}});
    ClerkReport::Choice c;
    c.Start = c.End = QDate(2024, 2, 1);
    c.By = ClerkReport::Grouping::None;
    const QList<QByteArray> lines = ClerkReport::Lines(dm(), c, {"7"}, {"ANN"});
    // TEA joins 1 from sale 12 and 2 from sale 5, making 3 for 6.00. With JAM that is 4 items for
    // 11.00; BUN belongs to the next day, and COLA's "05" matches no header.
    EXPECT_EQ(lines.mid(3), (QList<QByteArray>{Rule, "Report for ANN", Rule,
                                               "TEA                          3     6.00",
                                               "JAM                          1     5.00",
                                               QByteArray(26, ' ') + QByteArray(14, '-'),
                                               "  Gross Sales                4    11.00", Rule,
                                               "            END OF REPORT", Rule}));
}

// Departments in number order (a negative one first), codes in the report's item order within
// them, one code's lines in record order whatever lies between them.
TEST_F(BackReports, ClerkReportOrdersByDepartmentThenCode)
{
    // Department 2 alone gets a name, so -3 and 10 are expected as bare numbers.
    sum("1", "2", "DRINKS", "0", "0");
    head("1", "PUR", "20240201");
    line("1", "7", "SEVEN", "1", "7", "7", {{"CLERK", "    7"}, {"DEPT", "10"}});
    // This code is 16 characters long. It sorts after "7" in department 10, as codes of letters
    // follow codes of digits.
    line("1", "ABCDEFGHIJKLMNOP", "A CODE FILLING ITS FIELD", "1", "1", "1", {{"CLERK", "    7"}, {"DEPT", "10"}});
    line("1", "B12", "BEE", "1", "1", "1", {{"CLERK", "    7"}, {"DEPT", "-3"}});
    line("1", "B12", "BEE TWO", "1", "2", "2", {{"CLERK", "    7"}, {"DEPT", "2"}});
    // A9 is expected before A10, so the number within a code counts as a number. Its two lines
    // join across A10's into 3 for 9.00, under the caption of the first one, AYE.
    line("1", "A9", "AYE", "2", "3", "6", {{"CLERK", "    7"}, {"DEPT", "2"}});
    line("1", "A10", "AYE TEN", "1", "4", "4", {{"CLERK", "    7"}, {"DEPT", "2"}});
    line("1", "A9", "AYE LATER", "1", "3", "3", {{"CLERK", "    7"}, {"DEPT", "2"}});
    ClerkReport::Choice c;
    c.Start = c.End = QDate(2024, 2, 1);
    c.ShowItems = true;
    // Lays out an item row of 39 characters: caption in 25, quantity in 5, a blank and the value
    // in 8.
    auto itemText = [](const char *desc, const char *qty, const char *value) {
        return QByteArray(desc).leftJustified(25) + QByteArray(qty).rightJustified(5) + ' ' +
               QByteArray(value).rightJustified(8);
    };
    const QByteArray dashes = QByteArray(26, ' ') + QByteArray(14, '-');
    const QList<QByteArray> lines = ClerkReport::Lines(dm(), c, {"7"}, {"ANN"});
    // "  Gross Sales " is 14 characters long, so it replaces the first 14 blanks of an empty item
    // row and leaves quantity and value in their columns.
    const QList<QByteArray> minusThree{Rule, "-3", itemText("BEE", "1", "1.00"), dashes,
                                       "  Gross Sales " + itemText("", "1", "1.00").mid(14)};
    const QList<QByteArray> two{Rule,
                                "2   DRINKS",
                                itemText("AYE", "3", "9.00"),
                                itemText("AYE TEN", "1", "4.00"),
                                itemText("BEE TWO", "1", "2.00"),
                                dashes,
                                "  Gross Sales " + itemText("", "5", "15.00").mid(14)};
    const QList<QByteArray> ten{Rule,
                                "10",
                                itemText("SEVEN", "1", "7.00"),
                                itemText("A CODE FILLING ITS FIELD", "1", "1.00"),
                                dashes,
                                "  Gross Sales " + itemText("", "2", "8.00").mid(14)};
    EXPECT_EQ(lines.mid(4), (QList<QByteArray>{Rule, "Report for ANN"} + minusThree + two + ten +
                             QList<QByteArray>{Rule, "            END OF REPORT", Rule}));
}

// The month's transaction numbers as the clerk report's pass over the lines asks for them.
struct StepsCase {
    const char *name;
    std::vector<std::string> numbers;
    std::vector<std::pair<std::string, bool>> asked; // in the order asked, and whether found
    // GoogleTest finds this friend by argument lookup and prints a failing case by its name
    // instead of its contents.
    friend void PrintTo(const StepsCase &c, std::ostream *os) { *os << c.name; }
};

class NumberStepsRows : public testing::TestWithParam<StepsCase> {};

TEST_P(NumberStepsRows, FindsExactlyTheNumbersAdded)
{
    NumberSteps steps;
    for (const std::string &n : GetParam().numbers)
        steps.add(n);
    // Numbers are added first and sealed once; the questions come after that.
    steps.seal();
    // One object answers the whole sequence, so an answer must not depend on the numbers being
    // asked in rising order.
    for (const auto &[number, found] : GetParam().asked)
        EXPECT_EQ(steps.contains(number), found) << number;
}

// The rising pass crosses from one digit to two, where text order would put "10" before "3". The
// second case adds a number twice and asks backwards. The third treats numbers as exact text: "05"
// and "5" are separate, "005" is neither, and a 17-digit beginning of an 18-digit number isn't
// found.
INSTANTIATE_TEST_SUITE_P(
    Orders, NumberStepsRows,
    testing::Values(StepsCase{"AscendingPass",
                              {"3", "5", "6", "10", "11"},
                              {{"1", false}, {"3", true}, {"4", false}, {"5", true}, {"5", true}, {"6", true},
                               {"7", false}, {"10", true}, {"11", true}, {"12", false}}},
                    StepsCase{"OutOfOrder",
                              {"10", "3", "7", "3"},
                              {{"10", true}, {"3", true}, {"11", false}, {"7", true}, {"2", false}, {"3", true},
                               {"10", true}, {"9", false}}},
                    StepsCase{"LeadingZerosAndLongNumbers",
                              {"5", "05", "1234567890123456", "123456789012345678"},
                              {{"05", true}, {"5", true}, {"005", false}, {"123456789012345678", true},
                               {"12345678901234567", false}, {"1234567890123456", true}, {"234567890123456", false}}},
                    StepsCase{"Empty", {}, {{"1", false}, {"", false}}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackReports, ClerkListFromTheServerAndItsFailure)
{
    // The hook captures this by reference, so clearing it later makes the same server fail the
    // second request.
    bool answer = true;
    siteServer.OnSendQuery = [&answer](TRxTx &rx, int) {
        if (!answer)
            return false;
        EXPECT_EQ(rx.RequestLines.value(0), "TRSUM\xA6" "100\xA6" "CLERKS");
        // The literals are split after some \xA6 because a hex escape takes in as many hex digits
        // as follow, and "A", "B", "D" and digits would be swallowed. The rows between the two
        // DATA lines are the clerks.
        rx.ReplyLines = {"F\xA6NUMBR\xA6NAME", "DATA", "7\xA6" "ANN", "12\xA6" "BOB", "\xA6" "DATA", "STAT\xA6OK\xA6" "0"};
        return true;
    };
    QStringList numbers, names;
    ASSERT_TRUE(ClerkReport::Clerks(siteServer, "100", numbers, names));
    EXPECT_EQ(numbers, (QStringList{"7", "12"}));
    EXPECT_EQ(names, (QStringList{"ANN", "BOB"}));
    // When the request can't be sent, Clerks returns false, so a caller can tell that from a list
    // without clerks.
    answer = false;
    EXPECT_FALSE(ClerkReport::Clerks(siteServer, "100", numbers, names));
}

// ---- the pass over the headers

TEST_F(BackReports, HeadScanVisitsTheHeadersOfTheRangeAndCountsEveryOneRead)
{
    // The range is February 2024 with its 29th. Headers 1 and 4 lie one day outside it at either
    // end, and 2 and 3 on its first and last day.
    head("1", "PUR", "20240131");
    head("2", "PUR", "20240201");
    head("3", "RCH", "20240229");
    head("4", "PUR", "20240301");
    head("5", "NS", "20240215");
    ReportTables::HeadScan heads(dm(), QDate(2024, 2, 1), QDate(2024, 2, 29));
    // The column is looked up once and its index used for each row. A name the table doesn't have
    // gives -1.
    const int number = heads.column("NUMBER");
    EXPECT_EQ(heads.column("NO_SUCH"), -1);
    std::vector<std::string> seen;
    while (heads.next())
        seen.push_back(std::to_string(heads.day()) + " " + std::string(heads.row().trimmed(number)));
    // The 15th comes after the 29th because headers are visited as written. With dates out of
    // order the scan can't stop early, so it has read 5 headers to return 3.
    EXPECT_EQ(seen, (std::vector<std::string>{"20240201 2", "20240229 3", "20240215 5"}));
    EXPECT_EQ(heads.read(), 5u);
}

struct NoRange {
    const char *name;
    QDate from, to;
};

class HeadScanNoRange : public BackReports, public ::testing::WithParamInterface<NoRange> {};

TEST_P(HeadScanNoRange, OpensNothingAndHasNoHeader)
{
    // A header that would match is written first, which also makes sure there is a file to remove.
    head("1", "PUR", "20240201");
    // Gone: a pass that opened it would fail.
    ASSERT_TRUE(QFile::remove(dm().tPosHead.FilePath()));
    ReportTables::HeadScan heads(dm(), GetParam().from, GetParam().to);
    // A range with a missing or reversed date opens no table, so there are no columns to look up
    // and nothing to read.
    EXPECT_EQ(heads.column("NUMBER"), -1);
    EXPECT_FALSE(heads.next());
    EXPECT_EQ(heads.read(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeadScanNoRange,
                         ::testing::Values(NoRange{"NoStart", QDate(), QDate(2024, 2, 1)},
                                           NoRange{"NoEnd", QDate(2024, 2, 1), QDate()},
                                           NoRange{"EndBeforeStart", QDate(2024, 2, 2), QDate(2024, 2, 1)}),
                         [](const auto &Info) { return std::string(Info.param.name); });

// ---- supplies

TEST_F(BackReports, SupplyOrderLeavesOutZeroAndJoinsTheBodyWithCrLf)
{
    const QString path = SupplyOrder::TablePath(*foundation);
    dbf::DbfTable::create(LocalPath(path), {"QTY;N;8;2", "ITEM;C;60;0"}, true);
    EXPECT_FALSE(SupplyOrder::Available(*foundation)); // Store:Supplies blank
    // The table already existed when the first check failed, so filling in this setting is what
    // makes supplies available.
    foundation->Ini().Supplies.SetValue("orders@example.org");
    ASSERT_TRUE(SupplyOrder::Available(*foundation));
    EXPECT_TRUE(SupplyOrder::Lines(*foundation).isEmpty());
    {
        dbf::DbfTable t;
        // The table is opened exclusively for writing, and the block's end closes it before Lines
        // reads it.
        t.open(LocalPath(path), dbf::DbfTable::OpenMode::Exclusive);
        for (const auto &[qty, text] : std::vector<std::pair<const char *, const char *>>{
                 {"2", "NAPKINS"}, {"0", "STRAWS"}, {"-1", "CUPS"}, {"2.5", "MILK LITRES"}}) {
            t.append();
            t.setText("QTY", qty);
            t.setText("ITEM", text);
            t.post();
        }
    }
    foundation->Ini().SetInvMsg(1, "Corner Cafe");
    const QStringList lines = SupplyOrder::Lines(*foundation);
    // The first receipt message heads the order, followed by a blank line. Quantity 0 drops out,
    // -1 stays, and decimals print just where needed: 2 but 2.5.
    EXPECT_EQ(lines, (QStringList{"Corner Cafe", "", "2 x NAPKINS", "-1 x CUPS", "2.5 x MILK LITRES"}));
    // CR LF stands between lines and not after the last one. The blank second line makes the
    // double break after the heading.
    EXPECT_EQ(SupplyOrder::Body(lines), "Corner Cafe\r\n\r\n2 x NAPKINS\r\n-1 x CUPS\r\n2.5 x MILK LITRES");
}

// ---- date to date

class DateToDate : public BackReports {
protected:
    void SetUp() override
    {
        BackReports::SetUp();
        emptyTable(dm().tTRSSA_);
        emptyTable(dm().tPLUSA_);
        // Five equal day definitions fill the places before the range report, which makes it the
        // sixth; runRange therefore runs number 6. The range definition adds item sales to the
        // department and summary sections.
        const Row day = with(DayX, {"DPTSALES", "SALES_SUM"});
        definitions({day, day, day, day, day, with({{"RNAME", "Range"}}, {"DPTSALES", "SALES_SUM", "PLUSALES"})});
        // The summary holds a department and a gross sales row with zero amounts, so figures found
        // in the report come from the archive.
        sum("1", "5", "Food", "0", "0");
        sum("2", "01", "Gross Sales", "0", "0");
        host.datesOk = true;
    }
    void archived(const char *date, const char *categ, const char *numbr, const char *descrip, const char *qty,
                  const char *value)
    {
        // The number is padded to five, so "5" is stored as "    5", the form in which the
        // engine's rows hold it.
        data_test::addRow(dm().tTRSSA_, {{"TR_DATE", date}, {"CATEG", categ}, {"NUMBR", QString(numbr).rightJustified(5)},
                                         {"DESCRIP", descrip}, {"QYES", qty}, {"DYES", value}});
    }
    void runRange(QDate start, QDate end)
    {
        // The host hands these dates to the engine in place of a date dialog; datesOk from SetUp
        // makes it count as confirmed.
        host.start = start;
        host.end = end;
        run(6);
    }
    static QByteArray row(const char *name, const char *qty, const char *value)
    {
        // Name and values together fill 39 columns. For Food, 5 and 22.50 the values take 11, so
        // the name is padded to 28.
        const QByteArray values = QByteArray(" ") + qty + ' ' + QByteArray(value).rightJustified(8);
        return QByteArray(name).leftJustified(39 - values.size(), ' ') + values;
    }
};

TEST_F(DateToDate, SumsTwoArchivedDaysIntoOneRow)
{
    archived("20240130", "1", "5", "Food", "2", "10");
    archived("20240131", "1", "5", "Food", "3", "12.5");
    archived("20240130", "2", "01", "Gross Sales", "2", "10");
    archived("20240131", "2", "01", "Gross Sales", "3", "12.5");
    data_test::addRow(dm().tPLUSA_, {{"TR_DATE", "20240131"}, {"PLU_NUM", "7"}, {"CAPTION", "PIE"},
                                     {"QSALEP_YES", "3"}, {"DSALEP_YES", "12.5"}});
    runRange(QDate(2024, 1, 30), QDate(2024, 1, 31));
    const QByteArray text = jobText();
    EXPECT_TRUE(text.contains("Date to Date Report :\r\nStart : 30 January 2024\r\nEnd   : 31 January 2024\r\n\r\n" +
                              QByteArray(19, ' ') + "% Ratio   Qty     $\r\n"))
        << text.constData();
    // The two days join into one row: 2 + 3 = 5 sold, and 10.00 + 12.50 = 22.50.
    EXPECT_TRUE(text.contains(row("Food", "5", "22.50"))) << text.constData();
    EXPECT_TRUE(text.contains(row("PIE", "3", "12.50"))) << text.constData();
    EXPECT_TRUE(text.contains("Range             X Report")) << text.constData();
    EXPECT_EQ(headRows(), 1);
    // The progress window's bar through the run, hidden before the printing.
    EXPECT_EQ(host.gauges.mid(0, 6), (QStringList{"|0", "|25", "|50", "|75", "|100", "|-1"}));
}

// One item stored as "7" and as "   7": one row, its caption from the earlier day.
TEST_F(DateToDate, JoinsTheSpellingsOfOneItemCode)
{
    archived("20240130", "2", "01", "Gross Sales", "2", "10");
    // The later day is stored first. Taking the caption from the first record met would give "PIE
    // NEW", so the test tells date order from file order.
    data_test::addRow(dm().tPLUSA_, {{"TR_DATE", "20240131"}, {"PLU_NUM", "7"}, {"CAPTION", "PIE NEW"},
                                     {"QSALEP_YES", "3"}, {"DSALEP_YES", "12.5"}});
    data_test::addRow(dm().tPLUSA_, {{"TR_DATE", "20240130"}, {"PLU_NUM", "8"}, {"CAPTION", "TEA"},
                                     {"QSALEP_YES", "1"}, {"DSALEP_YES", "2"}});
    data_test::addRow(dm().tPLUSA_, {{"TR_DATE", "20240130"}, {"PLU_NUM", "   7"}, {"CAPTION", "PIE"},
                                     {"QSALEP_YES", "2"}, {"DSALEP_YES", "8"}});
    runRange(QDate(2024, 1, 30), QDate(2024, 1, 31));
    const QByteArray text = jobText();
    // Both spellings add up: 3 + 2 = 5 sold, and 12.50 + 8.00 = 20.50.
    EXPECT_TRUE(text.contains(row("PIE", "5", "20.50"))) << text.constData();
    EXPECT_TRUE(text.contains(row("TEA", "1", "2.00"))) << text.constData();
    EXPECT_FALSE(text.contains("PIE NEW")) << text.constData();
}

// A year of days archived, 20 rows each: a week asked reads that week's rows (and the block they
// lie in), not the year.
TEST_F(DateToDate, AYearOfArchivesIsReadOnlyOverTheRangeAsked)
{
    // 2024 is a leap year, so the loop writes 366 x 20 = 7320 rows.
    const QDate first(2024, 1, 1);
    std::uint32_t total = 0;
    {
        dbf::DbfTable t;
        t.open(LocalPath(dm().tTRSSA_.FilePath()), dbf::DbfTable::OpenMode::Exclusive);
        for (QDate d = first; d.year() == 2024; d = d.addDays(1))
            for (int n = 0; n < 20; ++n) {
                t.append();
                t.setText("TR_DATE", d.toString("yyyyMMdd").toStdString());
                // Row 0 of a day is its gross sales total, and rows 1 to 19 are departments with
                // one sale of 2.00.
                t.setText("CATEG", n == 0 ? "2" : "1");
                t.setText("NUMBR", n == 0 ? "   01" : QString::number(n).rightJustified(5).toStdString());
                t.setText("DESCRIP", n == 0 ? "Gross Sales" : "Dept");
                t.setText("QYES", "1");
                t.setText("DYES", "2");
                t.post();
                ++total;
            }
    }
    TfP_EndOfDay engine(*printer);
    engine.RunDateToDate(QDate(2024, 6, 10), QDate(2024, 6, 16));
    EXPECT_EQ(engine.RowCount, 7 * 20);
    EXPECT_GE(engine.ArchiveRecordsRead, std::uint64_t(7 * 20));
    // Seven days hold 140 rows, and the limit is a quarter of the archive, 1830. That leaves room
    // for reading whole blocks but fails a scan of the year.
    EXPECT_LT(engine.ArchiveRecordsRead, std::uint64_t(total / 4)) << "of " << total;
    // Each department: seven days at $2.00.
    const auto dept = std::find_if(engine.Snapshot.begin(), engine.Snapshot.end(), [](const TReportSumRow &r) {
        return r.Categ == "1" && r.Numbr == "    3";
    });
    // The iterator is dereferenced below, so a missing row has to end the test here.
    ASSERT_NE(dept, engine.Snapshot.end());
    EXPECT_EQ(dept->Qty, Currency::fromInt(7));
    EXPECT_EQ(dept->Value, Currency::fromInt(14));
}

struct SelectionCase {
    const char *name;
    // Rows are archived in the order given here, which lets a case store its days out of date
    // order.
    std::vector<std::pair<const char *, const char *>> days; // date, value, in archive order
    QDate start, end;
    const char *qty;
    const char *expected; // the department row's value; null: no records
};

class DateToDateSelection : public DateToDate, public testing::WithParamInterface<SelectionCase> {};

TEST_P(DateToDateSelection, CountsEveryRowOfTheRangeOnce)
{
    const SelectionCase &c = GetParam();
    // A day gets a department row and a gross sales row of the same value, as an archived day
    // would have both.
    for (const auto &[date, value] : c.days) {
        archived(date, "1", "5", "Food", "1", value);
        archived(date, "2", "01", "Gross Sales", "1", value);
    }
    runRange(c.start, c.end);
    // Without records the run ends in a message: nothing is printed and no head row is written.
    if (!c.expected) {
        EXPECT_TRUE(jobs().isEmpty());
        EXPECT_EQ(headRows(), 0);
        EXPECT_TRUE(ui.Fired.contains(QString("MessageOk|Sorry, No records!|") + TfP_EndOfDay::NoRecordsText))
            << ui.Fired.join('\n').toStdString();
        return;
    }
    EXPECT_TRUE(jobText().contains(row("Food", c.qty, c.expected)));
}

// The values are powers of two, so a sum shows which days were counted: 6.00 can come from the 2nd
// and 3rd alone.
const std::vector<std::pair<const char *, const char *>> FiveDays{
    {"20240101", "1"}, {"20240102", "2"}, {"20240103", "4"}, {"20240104", "8"}, {"20240105", "16"}};

// In the unordered archive the 3rd lies first and the 2nd last, with the 5th before it. A pass
// that stopped at the first later day would miss the 2nd and give 4.00 instead of 6.00.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DateToDateSelection,
    testing::Values(SelectionCase{"StartOnTheFifthOfFive", FiveDays, QDate(2024, 1, 5), QDate(2024, 1, 5), "1", "16.00"},
                    SelectionCase{"RowsOutOfDateOrder",
                                  {{"20240103", "4"}, {"20240101", "1"}, {"20240105", "16"}, {"20240102", "2"}},
                                  QDate(2024, 1, 2), QDate(2024, 1, 3), "2", "6.00"},
                    SelectionCase{"StartAfterEveryDay", FiveDays, QDate(2024, 1, 6), QDate(2024, 1, 9), "", nullptr},
                    SelectionCase{"EndBeforeStart", FiveDays, QDate(2024, 1, 3), QDate(2024, 1, 2), "", nullptr},
                    SelectionCase{"EmptyArchive", {}, QDate(2024, 1, 1), QDate(2024, 1, 9), "", nullptr}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(DateToDate, ArchivedRowMissingFromTheSummaryIsReportedInKeyOrder)
{
    // Department 9 has no summary row and is archived ahead of 5. It must still be reported, and
    // after Food, since the rows follow their keys.
    archived("20240131", "1", "9", "Old Dept", "1", "3");
    archived("20240131", "1", "5", "Food", "1", "2");
    archived("20240131", "2", "01", "Gross Sales", "2", "5");
    runRange(QDate(2024, 1, 31), QDate(2024, 1, 31));
    const QByteArray text = jobText();
    const qsizetype food = text.indexOf(row("Food", "1", "2.00")), old = text.indexOf(row("Old Dept", "1", "3.00"));
    EXPECT_GE(food, 0) << text.constData();
    // indexOf gives -1 for missing text, so with food at 0 or more this check also proves that
    // "Old Dept" was found.
    EXPECT_GT(old, food) << text.constData();
}

// ---- printing

TEST_F(BackReports, AReportPrintsThroughTheReceiptJob)
{
    // No summary row names clerk 7 here, so the printed row has two blanks between date and time.
    head("1", "PO", "20240201", {{"CLERK", "    7"}, {"TRN_TIME", "09:15"}, {"CASH_AMT", "1"}, {"COMMENT", "INK"}});
    printer->PrintLines(
        PayoutReport::Lines(dm(), PayoutReport::Clerks(dm()), "All=All", QDate(2024, 2, 1), QDate(2024, 2, 1)));
    const QByteArray text = jobText();
    EXPECT_TRUE(text.contains("MONEY PAID OUT 1/2/2024 - 1/2/2024")) << text.constData();
    EXPECT_TRUE(text.contains("01/02/2024  09:15 $1.00 INK")) << text.constData();
}

// ---- the passes' key map and date range

TEST(ReportKeyMap, KeysOfEveryLengthFoundAfterGrowingAndBatchesMergeAsSingleInserts)
{
    // Keys short and long (the arena), empty, and of blanks: many, so the map grows several times.
    std::vector<std::string> keys{"", " ", "  ", std::string(16, 'x'), std::string(17, 'x'), std::string(40, 'y')};
    for (int n = 0; n < 5000; ++n)
        keys.push_back(std::to_string(n) + std::string(std::size_t(n % 23), '-'));
    ByteKeyMap<long> direct, batched;
    auto add = [](long &At, long V) { At += V; };
    {
        // The batch ends with this block, so whatever it still holds is in the map before the two
        // maps are compared.
        ByteKeyMap<long>::Batch<decltype(add)> batch(batched, add);
        for (int round = 1; round <= 3; ++round)
            for (std::size_t n = 0; n < keys.size(); ++n) {
                // Inserting a key that is there must give back its present value and not reset it
                // to 0. Three rounds add n + 2n + 3n, hence the 6n expected below.
                long &at = *direct.insert(keys[n], 0).first;
                at += long(n) * round;
                batch.add(keys[n], long(n) * round);
            }
    } // the batch flushes as it goes
    ASSERT_EQ(direct.size(), keys.size());
    ASSERT_EQ(batched.size(), keys.size());
    for (std::size_t n = 0; n < keys.size(); ++n) {
        ASSERT_NE(direct.find(keys[n]), nullptr) << keys[n];
        EXPECT_EQ(*direct.find(keys[n]), long(n) * 6) << keys[n];
        ASSERT_NE(batched.find(keys[n]), nullptr) << keys[n];
        EXPECT_EQ(*batched.find(keys[n]), long(n) * 6) << keys[n];
    }
    // Near misses of stored keys: one past the last number, a shorter run of x, a third blank, and
    // a dash behind 0, which was stored without one.
    for (const char *absent : {"5000", "x", "   ", "0-"})
        EXPECT_EQ(direct.find(absent), nullptr) << absent;
    // forEach hands out views, so the keys are copied into strings before they are kept.
    std::map<std::string, long, std::less<>> visited;
    direct.forEach([&](std::string_view key, long value) { visited.emplace(std::string(key), value); });
    ASSERT_EQ(visited.size(), keys.size());
    for (std::size_t n = 0; n < keys.size(); ++n)
        EXPECT_EQ(visited[keys[n]], long(n) * 6) << keys[n];
}

struct StoredDay {
    const char *stored;
    // The day as a number in yyyymmdd form, so the 29th of February 2024 is 20240229.
    int day; // 0: not in the range
};

class StoredDates : public ::testing::TestWithParam<StoredDay> {};

TEST_P(StoredDates, InTheRangeAndValidOnly)
{
    // The range crosses a year's end and includes both of its end days.
    ReportTables::StoredDateRange range(QDate(2023, 12, 31), QDate(2024, 3, 31));
    // Twice: the second answer comes from the day remembered.
    EXPECT_EQ(range.day(GetParam().stored), GetParam().day);
    EXPECT_EQ(range.day(GetParam().stored), GetParam().day);
}

// 20231230 and 20240401 miss the range by one day. 20240230 would lie inside it as a number but is
// no date, and the rest are blank or a digit short.
INSTANTIATE_TEST_SUITE_P(Rows, StoredDates,
                         ::testing::Values(StoredDay{"20231231", 20231231}, StoredDay{"20240331", 20240331},
                                           StoredDay{"20240229", 20240229}, StoredDay{"20231230", 0},
                                           StoredDay{"20240401", 0}, StoredDay{"20240230", 0},
                                           StoredDay{"2024013 ", 0}, StoredDay{"        ", 0},
                                           StoredDay{"2024011", 0}, StoredDay{"", 0}));

TEST(StoredDateRange, ADayAfterAnInvalidOneIsStillRead)
{
    // The range remembers its last answer. Going from an invalid day to a valid one and back shows
    // that neither answer is carried over to the other.
    ReportTables::StoredDateRange range(QDate(2024, 1, 1), QDate(2024, 3, 31));
    EXPECT_EQ(range.day("20240230"), 0);
    EXPECT_EQ(range.day("20240229"), 20240229);
    EXPECT_EQ(range.day("20240230"), 0);
}

} // namespace
} // namespace norvik::reports_test

int main(int argc, char **argv)
{
    // The application object is in place before the tests run. It is the core one, without widgets
    // or a platform plugin to choose.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
