// The layby history memo and the outstanding-laybys report: their text at a fixed clock, the
// ageing at the month boundaries, customer blocks and unknown shoppers; the history read from the
// tables.
#include "DebtorBooksFixture.h"

#include "till/sale/customers/LaybyLines.h"

using namespace norvik;
using namespace data_test;
using namespace sale_test;

namespace {

using Owed = LaybyLines::Owed;

// The golden report's clock. Against it the three laybys are 21, 70 and 150 days old, which puts
// them in the first month, the third month and the remainder.
const QDateTime Now(QDate(2025, 3, 31), QTime(10, 0, 0));

// Pairs a layby with the result of its shopper lookup; an empty optional stands for an account
// that was not found, which the report prints as Unknown Shopper.
Owed owed(const char *Number, const char *Customer, const char *Total, const char *Owing, QDate Start,
          std::optional<QString> Name)
{
    return {{Number, Customer, money(Total), money(Owing), Start}, std::move(Name)};
}

TEST(LaybyOutstanding, GoldenText)
{
    // Two laybys of A1 and one of B7: the blank line in the expected text falls where the customer
    // changes, not between A1's two. The outstanding amounts 60, 20.50 and 80 add up to the 160.50
    // at the foot, and the empty second month is still printed as 0.00.
    const std::vector<Owed> rows = {
        owed("1001", "A1", "100", "60", QDate(2025, 3, 10), QStringLiteral("Ann Smith")),
        owed("1002", "A1", "50", "20.5", QDate(2025, 1, 20), QStringLiteral("Ann Smith")),
        owed("1003", "B7", "80", "80", QDate(2024, 11, 1), std::nullopt),
    };
    const QStringList expected = {
        "Outstanding Laybys",
        "------------------",
        "Terminal : 002   Store : 100",
        "Printed : 31/03/25 10:00:00",
        "Clerk : ANN",
        QString(40, u'-'),
        "Layby#      Customer",
        "Start Date  Layby Amt      Outstanding",
        QString(40, u'-'),
        "1001        Ann Smith",
        "10/03/2025  $     100.00   $      60.00",
        "1002        Ann Smith",
        "20/01/2025  $      50.00   $      20.50",
        "",
        "1003        Unknown Shopper",
        "01/11/2024  $      80.00   $      80.00",
        QString(40, u'-'),
        "Amount in First Month      $      60.00",
        "Amount in Second Month     $       0.00",
        "Amount in Third Month      $      20.50",
        "Remainder                  $      80.00",
        "                           ------------",
        "Total Outstanding          $     160.50",
        "                           ------------",
    };
    // Joined into one string so that a failure shows the differing report lines rather than two
    // whole lists.
    EXPECT_EQ(LaybyLines::Outstanding(rows, "002", "100", "ANN", Now).join("\n").toStdString(),
              expected.join("\n").toStdString());
}

struct AgeCase {
    const char *Name;
    QDateTime At;
    int Line; // the bucket line holding the amount
};

class LaybyAgeing : public ::testing::TestWithParam<AgeCase> {};

TEST_P(LaybyAgeing, FallsInItsMonth)
{
    // One layby started on 1 January 2025, so the clock of each case alone decides its age.
    const std::vector<Owed> rows = {owed("1", "A", "10", "10", QDate(2025, 1, 1), QStringLiteral("A"))};
    const QStringList text = LaybyLines::Outstanding(rows, "002", "100", "ANN", GetParam().At);
    // Finds where the four bucket lines begin, so the test does not depend on the length of the
    // heading.
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size() && first < 0; ++i)
        if (text[i].startsWith("Amount in First Month"))
            first = i;
    ASSERT_GE(first, 0);
    // The amount must be in the expected bucket and in no other: an empty bucket ends in " 0.00",
    // which does not match "10.00".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text[first + i].endsWith("10.00"), i == GetParam().Line) << i;
}

// Midnight on 31 January is exactly 30 days and still the first month, but one hour later is the
// second, so the age is not cut down to whole days before it is compared. 61 days fall in the
// third month and 91 in the remainder.
const AgeCase Ages[] = {
    {"ThirtyDays", QDateTime(QDate(2025, 1, 31), QTime(0, 0)), 0},
    {"ThirtyDaysOneHour", QDateTime(QDate(2025, 1, 31), QTime(1, 0)), 1},
    {"SixtyOneDays", QDateTime(QDate(2025, 3, 3), QTime(0, 0)), 2},
    {"NinetyOneDays", QDateTime(QDate(2025, 4, 2), QTime(0, 0)), 3},
};
INSTANTIATE_TEST_SUITE_P(Buckets, LaybyAgeing, ::testing::ValuesIn(Ages),
                         [](const auto &row) { return std::string(row.param.Name); });

// No rows give an empty list, without headings or a zero total, so a caller can tell from it that
// there is nothing to print.
TEST(LaybyOutstanding, NoRowsNoLines)
{
    EXPECT_TRUE(LaybyLines::Outstanding({}, "002", "100", "ANN", Now).isEmpty());
}

class LaybyHistory : public DebtorBooksTest {
protected:
    // Writes the layby row alone; the transaction headers are left to each test because they
    // decide which blocks the history has. The stored number is right-aligned in nine characters,
    // yet the history is asked for with a plain "1001".
    void SetUp() override
    {
        SetUpDebtors();
        addRow(dm->tLaybyHead, {{"NUMBER", "     1001"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "100"}, {"OWING", "40"},
                                {"INVDATE", "20250301"}});
    }
};

TEST_F(LaybyHistory, DepositAndPaymentsWithTheirTenders)
{
    // The deposit is found by the layby's own number. 50 in cash with 10 change must be shown as
    // 40.00, the money kept.
    addRow(dm->tPosHead, {{"NUMBER", "     1001"}, {"INVDATE", "20250301"}, {"CASH_AMT", "50"}, {"CHANGE_AMT", "10"},
                          {"TR_TYPE", "LBY"}});
    // A later payment has its own number and is tied to the layby by LAYBY_ACC. Its amount is in
    // the second card column, so it takes the second card name, Master.
    addRow(dm->tPosHead, {{"NUMBER", "     1010"}, {"INVDATE", "20250310"}, {"CCARD2_AMT", "20"},
                          {"LAYBY_ACC", "     1001"}, {"TR_TYPE", "LPY"}});
    LaybyLines l(*dm);
    l.CardNames = QStringList{"Visa", "Master", "", "", "", ""};
    l.ShopperName = [](const QString &a) -> std::optional<QString> {
        return a == "A1" ? std::optional<QString>("Ann Smith") : std::nullopt;
    };
    const QStringList expected = {
        "Layby Number : 1001",
        "Layby Account: Ann Smith",
        "Sale Date    : 01/03/2025",
        "   Original Layby Amount   $      100.00",
        "      Amount Still Owing   $       40.00",
        QString(40, u'-'),
        "D E P O S I T",
        "-------------",
        "Payment Date : 01/03/2025",
        "           CASH Tendered   $       40.00",
        QString(40, u'-'),
        "P A Y M E N T",
        "-------------",
        "Payment Date : 10/03/2025",
        "                  Master   $       20.00",
    };
    EXPECT_EQ(l.HistoryOf("1001").join("\n").toStdString(), expected.join("\n").toStdString());
}

// The layby row exists but no sale header does: the history is still written, without a deposit
// block. A number with no layby row gives no text at all.
TEST_F(LaybyHistory, NoDepositHeaderNoDepositBlock)
{
    LaybyLines l(*dm);
    const QStringList text = l.HistoryOf("1001");
    // Checked first, as an empty history would pass the next check without proving anything.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("D E P O S I T"));
    EXPECT_TRUE(l.HistoryOf("999").isEmpty());
}

} // namespace
