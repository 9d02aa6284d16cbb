// The sale's frequent shopper: local rules on fixture tables, the exact requests of remote mode
// through a fake link, and one sale run both ways, remotely against the real shopper server.
#include "core/base/Exceptions.h"
#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/till/SaleBooksFixture.h"
#include "support/till/ShopperLinks.h"
#include "till/foundation/base/DMR.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/customers/KavShopUpdate.h"

#include <QDate>
#include <QMap>
#include <gtest/gtest.h>

using namespace norvik;

// Drives TPosShopper through selecting an account, moving dollars and points after a sale, logging
// the purchase, numbering purchases and changing offer counts. The fixture hands it one sale, its
// tenders, a stopped clock and freshly made shopper tables. The flag `local` picks the path: true
// works on the tables in the test's data folder, false sends requests through Link, to a recorder
// with canned replies or to a real server process. A test selects an account first, then acts,
// then checks the shopper's fields and what was written or sent. PrintTo sits in Qt's namespace so
// that argument-dependent lookup finds it when a comparison of strings fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

Currency money(const char *text)
{
    return Currency::parse(text);
}

using FakeLink = test::RecordingShopperLink;
using ProcessLink = test::ProcessShopperLink;

// The columns after the club are dollars available, points, last purchase number and offer items.
// The rows differ on purpose: 1002 has no first name, abc9 has a lower-case account and no club.
const std::vector<test::TrackerRow> Trackers{{"1001", "Smith", "John", "GOLD", "20.00", "45.5", 7, 3},
                                            {"1002", "Jones", "", "SILVER", "50.00", "12", 0, 5},
                                            {"abc9", "Lower", "Case", "", "1.00", "0", 0, 0}};
// GOLD earns one point for each 10 spent and turns 50 points into a reward of 5.00; SILVER has
// zeros there and so earns nothing. The order matters, since the tests expect SILVER as record 1
// and GOLD as record 2.
const std::vector<test::ClubRow> Clubs{{"SILVER", "Silver club", "5", 1, 0, 0, "0", ""},
                                       {"GOLD", "Gold club", "10", 2, 10, 50, "5.00", "Thanks for shopping"}};

class ShopperTest : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks(false);
        // The path needs its closing slash, while `data` itself has none.
        till.Paths.DataPath = data + "/";
        state.StampDocket("100000042");
        // The trading day is fixed, so the dates in rows and requests can be compared as literal
        // text.
        till.Clock.SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        test::makeShopperTables(data, Trackers, Clubs);
        shopper.Services = &services;
        shopper.Money = tenders.get();
        shopper.Sell = &sale;
        shopper.Link = &link;
        copies = std::make_unique<TDMR>(prog);
        shopper.Data = SaleDataSource(*dm, nullptr, copies.get());
        // Reads the member at each call, so a test can switch to remote mode halfway by changing
        // `local`.
        shopper.Local = [this] { return local; };
        // Remote mode puts this in front of the docket: 001 and 100000042 travel as 001100000042.
        // Local rows carry the bare docket.
        shopper.StoreId = [] { return QStringLiteral("001"); };
        shopper.PrintBonusReceipt = [this](const QStringList &lines) { receipts << lines; };
        // Retries on a locked record go on without waiting, which keeps the test with the held row
        // fast.
        dbf::setRetryPause([](std::chrono::milliseconds) {});
    }
    void TearDown() override
    {
        // The pause is set through a free function, not on a fixture object, so this test's no-op
        // would otherwise still be in place for the next one.
        dbf::setRetryPause({});
        SaleBooksTest::TearDown();
    }

    // Two lines: 3 × 2.00 at 10 % and one of 4.50.
    void sellTwoLines()
    {
        TISell &a = sale.GetItem(1);
        a.CODE = "P1";
        a.DESCR = "Widget";
        a.QTY = money("3");
        // The 10 % comes off the extended price: 3 × 2.00 = 6.00, less 0.60, is the 5.40 found in
        // the log.
        a.SetAllPrices(money("2.00"));
        a.DISCOUNT = money("10");
        a.DEPT = 3;
        TISell &b = sale.GetItem(2);
        b.CODE = "P2";
        b.DESCR = "Gadget";
        b.QTY = money("1");
        b.SetAllPrices(money("4.50"));
        b.DEPT = 4;
        // Adds only the lines still missing, so the count ends at two even if the sale had one
        // already.
        while (sale.LineCount() < 2)
            sale.AddLine();
    }

    // Reads the file again at each call, so it shows what was really written and not what the
    // shopper holds in memory. An unknown account gives an empty hash, whose fields then fail the
    // comparison as empty text.
    QHash<QString, QString> tracker(const QString &account)
    {
        for (const auto &row : test::readDbfRows(data + "/TRACKER.DBF"))
            if (row.value("ACCOUNTNUM") == account)
                return row;
        return {};
    }
    // Turns each log row into one line of text in file order, so a single comparison checks the
    // number of rows, their order and their contents.
    QStringList logRows()
    {
        QStringList out;
        for (const auto &r : test::readDbfRows(data + "/TRACKLOG.DBF"))
            out << QStringList{r["ACCOUNTNUM"], r["SALEDATE"], r["DOCKET"], r["PRODCODE"], r["GROUP"],
                               r["DESCRIPTIO"], r["AMOUNT"], r["QTY"]}
                       .join(u'|');
        return out;
    }

    bool local = true;
    // Declared before the shopper, as are the copies: members are destroyed in reverse order, so
    // the shopper goes before the objects it points to.
    FakeLink link;
    std::unique_ptr<TDMR> copies;
    TPosShopper shopper;
    // One entry per printed receipt, each holding all of its lines, so the size counts receipts.
    QList<QStringList> receipts;
};

TEST_F(ShopperTest, LocalSelectionLoadsTrackerAndClub)
{
    shopper.SetAccount("1001");
    EXPECT_EQ(shopper.TrimmedAccount, "1001");
    EXPECT_EQ(shopper.Name, "Smith, John");
    EXPECT_EQ(shopper.DOLLAVAIL, money("20"));
    EXPECT_EQ(shopper.TTL_PU_AMT, money("45.5"));
    EXPECT_EQ(shopper.LST_PU_NUM, 7);
    EXPECT_EQ(shopper.OFFRITEM, 3);
    // GOLD is the second row of the club table; discount, price level, club dollars and message
    // below all come from that row.
    EXPECT_EQ(shopper.ClubRecNo, 2);
    EXPECT_EQ(shopper.DISC, money("10"));
    EXPECT_EQ(shopper.PRICELEVEL, 2);
    EXPECT_EQ(shopper.CLUBDOLL, money("5"));
    EXPECT_EQ(shopper.MESSAGES[0], "Thanks for shopping");
    EXPECT_TRUE(shopper.Selected());

    shopper.SetAccount("1002");
    EXPECT_EQ(shopper.Name, "Jones");
    EXPECT_EQ(shopper.ClubRecNo, 1);
    // The shopper before had SILVER's 5 % and this one has no club, so the discount must fall back
    // to zero and not linger.
    shopper.SetAccount("abc9");
    EXPECT_EQ(shopper.Name, "Lower, Case");
    EXPECT_EQ(shopper.DISC, Currency());
    // An unknown account and an empty one must both clear the shopper loaded just before, name
    // included.
    for (const char *gone : {"9999", ""}) {
        shopper.SetAccount(gone);
        EXPECT_FALSE(shopper.Selected()) << gone;
        EXPECT_TRUE(shopper.Name.isEmpty());
    }
}

// Spending 120.00 at GOLD's rate gives 12 points, and 45.5 + 12 = 57.5 passes 50 once. That pays
// one reward of 5.00, leaves 7.5 points and raises the dollars from 20.00 to 25.00.
TEST_F(ShopperTest, BonusMovesDollarsLogsTheSaleAndPrintsTheReceipt)
{
    sellTwoLines();
    shopper.SetAccount("1001");
    ASSERT_TRUE(shopper.UpdateAfterSale(money("120.00")));
    EXPECT_EQ(shopper.Bonus, money("5.00"));
    const auto row = tracker("1001");
    EXPECT_EQ(row["DOLLAVAIL"], "25.00");
    EXPECT_EQ(row["TTL_PU_AMT"], "7.5000");
    // The sale also clears the offer count, which the fixture starts at 3.
    EXPECT_EQ(row["OFFRITEM"], "0");
    EXPECT_EQ(row["LST_PU_DTE"], "2026-12-15");
    EXPECT_TRUE(boxes.contains("Beep Beep: Frequent Shopper Bonus !!!"));
    ASSERT_EQ(receipts.size(), 1);
    // The receipt shows whole points, so the 7.5 kept in the table prints as 8.
    EXPECT_EQ(receipts[0], (QStringList{"", QString(40, u'-'), "", QStringLiteral("\u00A6T1                BONUS\u00A6T0"),
                                        "", QString(40, u'-'), "", "Smith, John", "",
                                        "            NEW BONUS OF   $      5.00", "",
                                        "       DOLLARS AVAILABLE   $     25.00",
                                        "          POINTS ACCRUED             8", "", "Thanks for shopping", ""}));
    // The bonus is logged before the items and the balance comes last. Item rows carry their
    // department as the group, the shopper's own rows carry 99.
    EXPECT_EQ(logRows(), (QStringList{"1001|2026-12-15|100000042|BONUS|99|Bonus - Balance $25.00|5.0000|1.000",
                                      "1001|2026-12-15|100000042|P1|3|Widget|5.4000|3.000",
                                      "1001|2026-12-15|100000042|P2|4|Gadget|4.5000|1.000",
                                      "1001|2026-12-15|100000042|BALANCE|99|Shopper Balance $25.00|25.0000|0.000"}));
}

// Checks the dollar rules alone, through UpdateDollars. In the second case 50.00 would have given
// 5 points and reached 50.5, enough for a reward, so unchanged points prove that refunded dollars
// stop the accrual. In the third, 100 points make 145.5; two rewards take 100 points and add
// 10.00, which the 10.00 tendered uses up again, so both columns end where they began.
TEST_F(ShopperTest, DollarsEdgeCases)
{
    const struct {
        const char *account, *amount, *tendered;
        bool bonus;
        const char *dollAvail, *points;
    } cases[] = {
        {"1002", "1000.00", "0", false, "50.00", "12.0000"},  // CLUBPTS 0: no points
        {"1001", "50.00", "-3.00", false, "23.00", "45.5000"}, // refunded dollars: no points
        {"1001", "1000.00", "10.00", true, "20.00", "45.5000"}, // 145.5 points: two rewards, 10.00 used
    };
    for (const auto &c : cases) {
        // Each case starts from the untouched fixture. The account is selected after this, so the
        // shopper's own copy is loaded from the new rows too.
        test::makeShopperTables(data, Trackers, Clubs);
        tenders->SetAmount(TenderCatalogue::Get("SHOPPER"), money(c.tendered));
        shopper.SetAccount(c.account);
        EXPECT_EQ(shopper.UpdateDollars(money(c.amount)), c.bonus) << c.account << " " << c.amount;
        EXPECT_EQ(tracker(c.account)["DOLLAVAIL"], c.dollAvail) << c.amount;
        EXPECT_EQ(tracker(c.account)["TTL_PU_AMT"], c.points) << c.amount;
        // The shopper in memory must agree with the row just written.
        EXPECT_EQ(shopper.DOLLAVAIL.toFixed(2), std::string(c.dollAvail));
    }
}

// The sign of the shopper tender chooses the last row: zero logs BALANCE with quantity 0, a
// positive amount PTS, a negative one REFUND with its sign dropped. The balance text stays at
// $20.00 in all three because UpdateTrackLog only writes the log and moves no dollars.
TEST_F(ShopperTest, PurchaseLogBalanceRowFollowsTheTenderedDollars)
{
    const struct {
        const char *tendered, *row;
    } cases[] = {{"0", "BALANCE|99|Shopper Balance $20.00|20.0000|0.000"},
                 {"5.00", "PTS|99|Paid  - Balance $20.00|5.0000|1.000"},
                 {"-2.50", "REFUND|99|Refnd - Balance $20.00|2.5000|1.000"}};
    sellTwoLines();
    // Makes the second line a return, which must be logged with both amount and quantity negative.
    sale.GetItem(2).QTY = money("-1");
    for (const auto &c : cases) {
        test::makeShopperTables(data, Trackers, Clubs);
        tenders->SetAmount(TenderCatalogue::Get("SHOPPER"), money(c.tendered));
        shopper.SetAccount("1001");
        shopper.UpdateTrackLog();
        const QStringList rows = logRows();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[1], "1001|2026-12-15|100000042|P2|4|Gadget|-4.5000|-1.000");
        EXPECT_EQ(rows[2], "1001|2026-12-15|100000042|" + QString(c.row));
    }
}

TEST_F(ShopperTest, PurchaseNumbersDepositsAndOfferCounts)
{
    shopper.SetAccount("1001");
    // The row starts at 7. Each call takes the next number and stores it, as the check for 9 in
    // the table further down confirms.
    EXPECT_EQ(shopper.NextPurchaseNo(), 8);
    EXPECT_EQ(shopper.NextPurchaseNo(), 9);
    EXPECT_TRUE(shopper.AddDeposit(money("15.00")));
    EXPECT_EQ(shopper.DOLLAVAIL, money("35.00"));
    EXPECT_EQ(logRows(), QStringList{"1001|2026-12-15|100000042|DEPOSIT|99|Recvd - Balance $35.00|15.0000|1.000"});

    // Every shopper's count is scaled, not just the selected one's. Halves go to the even number:
    // 3 × 1.5 = 4.5 becomes 4, while 5 × 1.5 = 7.5 becomes 8.
    shopper.AdjustOfferCounts(1.5);
    EXPECT_EQ(tracker("1001")["OFFRITEM"], "4");
    EXPECT_EQ(tracker("1002")["OFFRITEM"], "8");
    // Works on the stored 8, not on the first count: 8 × 1.1 = 8.8 becomes 9.
    shopper.AdjustOfferCounts(1.1);
    EXPECT_EQ(tracker("1002")["OFFRITEM"], "9");
    shopper.ResetOfferCounts();
    EXPECT_EQ(tracker("1001")["OFFRITEM"], "0");
    EXPECT_EQ(tracker("1002")["OFFRITEM"], "0");

    // Another terminal holds the row: no number, nothing changed.
    dbf::DbfTable other;
    // A second handle on the same file plays the other terminal; record 1 is the row of 1001.
    other.open((data + "/TRACKER.DBF").toStdString());
    ASSERT_TRUE(other.tryLockRecord(1));
    EXPECT_THROW(shopper.NextPurchaseNo(), SilentAbort);
    // NextPurchaseNo gives up by throwing, but after a sale the failure is only logged and
    // returned as false.
    EXPECT_FALSE(shopper.UpdateAfterSale(money("10")));
    EXPECT_TRUE(bugs.last().startsWith("TPosShopper.UpdateAfterSale - 1001 docket 100000042 not updated: "));
    other.close();
    EXPECT_EQ(tracker("1001")["LST_PU_NUM"], "9");
    EXPECT_EQ(shopper.NextPurchaseNo(), 10);
}

TEST_F(ShopperTest, RemoteRequestsAreExactLines)
{
    local = false;
    // The recorder picks its reply by the start of the request, so this one answers the tracker
    // and the club read alike.
    link.replies["DBF|READ"] = {"DBF|READ|TRACKER", "DATA",
                                "ACCOUNTNUM;C;16;0|SURNAME;C;25;0|CLUB;C;10;0|DOLLAVAIL;N;10;2|OFFRITEM;N;4;0",
                                "a1|Smith|gold|20|3", "|DATA", "STAT|OK|0"};
    link.replies["SHOPPER|SEQ"] = {"SEQ|8", "STAT|OK|0"};
    link.replies["SHOPPER|DOLLARS"] = {"BONUS|TRUE", "REWARD|5.00", "STAT|OK|0"};
    // The blanks are trimmed. The filter compares in upper case, A1, while the SHOPPER requests
    // send the account as typed, a1.
    shopper.SetAccount(" a1 ");
    EXPECT_EQ(shopper.NextPurchaseNo(), 8);
    // A deposit goes out as a sale of 0 with a tender of -15.00, followed by the store and docket
    // number; the plain dollars request below has no docket.
    shopper.AddDeposit(money("15"));
    tenders->SetAmount(TenderCatalogue::Get("SHOPPER"), money("-3"));
    EXPECT_TRUE(shopper.UpdateDollars(money("120")));
    EXPECT_EQ(shopper.Bonus, money("5"));
    // Sends the 3 offer items just loaded as a change of -3.
    shopper.UpdateOfferItems();
    shopper.ResetOfferCounts();
    // A factor without an exact decimal form shows how many digits are sent: fifteen.
    shopper.AdjustOfferCounts(1.0 / 3);
    sellTwoLines();
    tenders->SetAmount(TenderCatalogue::Get("SHOPPER"), Currency());
    // The broken bar and both line-end characters must each become a blank, or the text could
    // split the row it is sent in.
    sale.GetItem(2).DESCR = QStringLiteral("Gad\u00A6get\r\n");
    shopper.UpdateTrackLog();
    const QString readTracker = "DBF|READ|TRACKER\nfilter=(\"A1\"=UPPER(ACCOUNTNUM))";
    const QString readClub = "DBF|READ|CLUB\nRECNO=1\nfilter=(\"GOLD\"=UPPER(CLUB))";
    // The order is part of the check: tracker and club are read again after each request that
    // changes this shopper's dollars or offers, but not after SEQ, RESET or ADJUST.
    EXPECT_EQ(link.sent, (QStringList{readTracker, readClub,
                                      "SHOPPER|SEQ|a1",
                                      "SHOPPER|DOLLARS|a1|0|-15.00|0|001100000042", readTracker, readClub,
                                      "SHOPPER|DOLLARS|a1|120.00|-3.00|0.00", readTracker, readClub,
                                      "SHOPPER|OFFER|SINGLE|a1|-3", readTracker, readClub,
                                      "SHOPPER|OFFER|RESET",
                                      "SHOPPER|OFFER|ADJUST|0.333333333333333",
                                      "DBF|APPEND|TRACKLOG\nINDEX=TRACKLOG,TRAKHIST\nDATA\n"
                                      "ACCOUNTNUM|SALEDATE|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY\n"
                                      "a1|15/12/2026|001100000042|P1|3|Widget|5.40|3\n"
                                      "a1|15/12/2026|001100000042|P2|4|Gad get  |4.50|1\n"
                                      "a1|15/12/2026|001100000042|BALANCE|99|Shopper Balance $20.00|20.00|0\n|DATA"}));
}

TEST_F(ShopperTest, RemoteReadsThatFailOrFindNothing)
{
    local = false;
    link.replies["DBF|READ"] = {"DBF|READ|TRACKER", "DATA",
                                "ACCOUNTNUM;C;16;0|CLUB;C;10;0|DISC;N;6;2", "a1||0", "|DATA", "STAT|OK|0"};
    shopper.SetAccount("a1");
    // Set by hand because the reply names no club. If the failed read below cleared or reloaded
    // anything, this value would be lost.
    shopper.DISC = money("10"); // as a club would give

    // A dropped link while the shopper is read again keeps what was loaded.
    link.failingKeys << "DBF|READ";
    shopper.SetAccount("a1");
    EXPECT_TRUE(shopper.Selected());
    EXPECT_EQ(shopper.DISC, money("10"));
    // A first selection that cannot be read keeps the account only.
    shopper.SetAccount("b2");
    EXPECT_EQ(shopper.TrimmedAccount, "b2");
    EXPECT_TRUE(shopper.Name.isEmpty());

    link.failingKeys.clear();
    link.replies["DBF|READ"] = {"DBF|READ|TRACKER", "DATA", "ACCOUNTNUM;C;16;0", "|DATA", "STAT|OK|0"};
    // This read succeeds but brings no row. Unlike a dropped link, that clears the selection and
    // tells the operator.
    shopper.SetAccount("a1");
    EXPECT_FALSE(shopper.Selected());
    EXPECT_EQ(boxes.last(),
              "Sorry: A frequent shopper that was previously used, has been removed from the server.");

    // An account an xBase literal cannot carry is never sent.
    const qsizetype before = link.sent.size();
    shopper.SetAccount("A\"B");
    EXPECT_FALSE(shopper.Selected());
    EXPECT_EQ(link.sent.size(), before);

    link.connected = false;
    // With no link there is no number to give, and the caller sees the same SilentAbort as for a
    // row locked locally.
    EXPECT_THROW(shopper.NextPurchaseNo(), SilentAbort);
}

// One sale run locally and against the shopper server on copies of one fixture.
TEST_F(ShopperTest, OneSaleGivesTheSameRowsBothWays)
{
    sellTwoLines();
    shopper.SetAccount("1001");
    ASSERT_TRUE(shopper.UpdateAfterSale(money("120.00")));
    const auto localTracker = tracker("1001");
    const QStringList localLog = logRows();

    test::ServerProcess server(test::ServerProcess::Program::Shopper);
    // The server gets its own tables in its own folder, made before it starts, so the local run
    // has not touched them.
    test::makeShopperTables(server.dataDir(), Trackers, Clubs);
    ASSERT_TRUE(server.start());
    ProcessLink remote(server.base() + 1);
    shopper.Link = &remote;
    local = false;
    receipts.clear();
    // Selecting again loads the server's row, so the second run starts from 20.00 and not from the
    // 25.00 left by the first.
    shopper.SetAccount("1001");
    // The day is taken before and after the sale because midnight may fall in between; either one
    // is accepted.
    const QString serverDay = QDate::currentDate().toString(Qt::ISODate);
    ASSERT_TRUE(shopper.UpdateAfterSale(money("120.00")));
    const QString serverDayAfter = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(receipts.size(), 1);
    const auto remoteRows = test::readDbfRows(server.dataDir() + "/TRACKER.DBF");
    ASSERT_FALSE(remoteRows.isEmpty());
    // The till dates its rows by its trading day; the shopper server dates its own (the bonus row and
    // the last purchase) by the calendar day it runs on, which differs just after midnight.
    const QString localDay = localTracker["LST_PU_DTE"];
    const QString remoteDay = remoteRows[0]["LST_PU_DTE"];
    EXPECT_TRUE(remoteDay == localDay || remoteDay == serverDay || remoteDay == serverDayAfter)
        << remoteDay.toStdString();
    // The purchase date is left out here because it was checked on its own above.
    for (const char *field : {"DOLLAVAIL", "TTL_PU_AMT", "OFFRITEM", "LST_PU_AMT", "LST_PU_NUM"})
        EXPECT_EQ(remoteRows[0][field], localTracker[field]) << field;
    QStringList remoteLog;
    for (const auto &r : test::readDbfRows(server.dataDir() + "/TRACKLOG.DBF"))
        remoteLog << QStringList{r["ACCOUNTNUM"], r["SALEDATE"], r["DOCKET"], r["PRODCODE"], r["GROUP"],
                                 r["DESCRIPTIO"], r["AMOUNT"], r["QTY"]}
                         .join(u'|');
    // The server writes its own bonus row without a docket; the till's rows carry the store id.
    QStringList expected;
    // Builds the expected server log from the local one. The bars around the docket and the day
    // keep the replacement to whole fields.
    for (QString row : localLog) {
        if (row.contains("|BONUS|"))
            row.replace("|100000042|", "||").replace("|" + localDay + "|", "|" + remoteDay + "|");
        else
            row.replace("|100000042|", "|001100000042|");
        expected << row;
    }
    EXPECT_EQ(remoteLog, expected);
}

} // namespace
