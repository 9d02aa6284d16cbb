// The shopper server program on loopback: reads, appends and the shopper commands on a data folder
// of fixture tables, read back by python3-dbf and Perl XBase.
#include "core/IniFile.h"
#include "shopper/ShopperRules.h"
#include "support/DbfRows.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <algorithm>
#include <latch>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <QFileInfo>

namespace norvik::test {
namespace {

const QByteArray B("\xA6");

// Lets the tests write the field separator, the single byte 0xA6, as a readable '|'. Every '|' is
// replaced, so a text that needs a real one cannot go through here.
QByteArray bar(const QByteArray &text)
{
    QByteArray out = text;
    out.replace('|', B);
    return out;
}

QList<QByteArray> bars(std::initializer_list<const char *> lines)
{
    QList<QByteArray> out;
    for (const char *line : lines)
        out << bar(line);
    return out;
}

// Gives each test its own server on freshly made tables, so a test may change balances and counts
// freely. Requests go over the network through ask(), while rows() and tracker() read the table
// files themselves, so a check sees what was stored and not only what the server replied.
class ShopperServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests count on from these values. Account 1001 starts with 20.00 dollars, 45.5
        // points, last purchase number 7 and offer count 3; 1002 has 50.00, 0, 0 and 5. The club
        // is written GOLD in one row and gold in the other, and one account is in lower case, so
        // that matching has to ignore case. Changing a number here changes the expected results of
        // many tests below.
        makeShopperTables(server.dataDir(),
                          {{"1001", "Smith", "John", "GOLD", "20.00", "45.5", 7, 3},
                           {"1002", "Jones", "Ann", "gold", "50.00", "0", 0, 5},
                           {"abc9", "Lower", "Case", "", "1.00", "0", 0, 0}},
                          {{"SILVER", "Silver club", "5", 1, 0, 0, "0", ""}, {"GOLD", "Gold club", "10", 2, 10, 50, "5.00", "Thanks"}});
        ASSERT_TRUE(server.start());
    }

    QList<QByteArray> ask(const QList<QByteArray> &lines) { return Client::request(server.base() + 1, lines); }

    QList<QHash<QString, QString>> rows(const char *table)
    {
        return readDbfRows(server.dataDir() + QLatin1Char('/') + QLatin1String(table));
    }

    // Finds the row by the account exactly as stored, case included. A missing row is recorded as
    // a failure but does not stop the test: the caller gets an empty row, whose values all read as
    // empty strings.
    QHash<QString, QString> tracker(const QString &account)
    {
        for (const auto &row : rows("TRACKER.DBF"))
            if (row.value(QStringLiteral("ACCOUNTNUM")) == account)
                return row;
        ADD_FAILURE() << "no tracker row " << account.toStdString();
        return {};
    }

    ServerProcess server{ServerProcess::Program::Shopper};
};

TEST_F(ShopperServerTest, ReadsTrackerByAccountAndClubWithItsRecordNumber)
{
    // The filter compares in upper case while the row holds abc9; the reply must still give the
    // account as it is stored.
    QList<QByteArray> reply = ask(bars({"DBF|READ|TRACKER", "filter=(\"ABC9\"=UPPER(ACCOUNTNUM))"}));
    ASSERT_GE(reply.size(), 5);
    EXPECT_EQ(reply[0], bar("DBF|READ|TRACKER"));
    EXPECT_EQ(reply[1], "DATA");
    // The row's account, found by the field list (the site's order puts other fields first).
    const qsizetype account = reply[2].split('\xA6').indexOf("ACCOUNTNUM;C;16;0");
    ASSERT_GE(account, 0);
    EXPECT_EQ(reply[3].split('\xA6').value(account), "abc9");
    EXPECT_EQ(reply[4], bar("|DATA"));

    // RECNO=1 asks for the record number as an extra last column. GOLD is the second club made by
    // the fixture, so its row ends in 2. The 5.00 stored for the club comes back as 5, without its
    // trailing zeros.
    reply = ask(bars({"DBF|READ|CLUB", "RECNO=1", "filter=(\"GOLD\"=UPPER(CLUB))"}));
    ASSERT_GE(reply.size(), 5);
    EXPECT_TRUE(reply[2].startsWith(bar("CLUB;C;10;0|")));
    EXPECT_TRUE(reply[2].endsWith(bar("|RECNO;N;10;0")));
    EXPECT_TRUE(reply[3].startsWith(bar("GOLD|Gold club|10|2|10|50|5|Thanks")));
    EXPECT_TRUE(reply[3].endsWith(bar("|2")));
    EXPECT_EQ(reply[4], bar("|DATA"));
}

TEST_F(ShopperServerTest, SequenceCountsOnFromTheLastPurchase)
{
    // The last number in the row is 7, so the two requests get 8 and 9. The row must hold 9
    // afterwards, which shows that the number is stored as it is handed out.
    for (const char *expected : {"SEQ|8", "SEQ|9"}) {
        const QList<QByteArray> reply = ask({bar("SHOPPER|SEQ|1001")});
        ASSERT_EQ(reply.size(), 2);
        EXPECT_EQ(reply[0], bar(expected));
        EXPECT_TRUE(reply[1].startsWith(bar("STAT|OK|")));
    }
    EXPECT_EQ(tracker("1001").value("LST_PU_NUM"), "9");
}

// One request with the state expected after it: reply holds the lines before the closing STAT
// line, which the test checks apart, and dollAvail and points are the texts read back from the
// tracker row.
struct DollarsCase {
    const char *request;
    std::vector<const char *> reply;
    const char *account;
    const char *dollAvail;
    const char *points;
    const char *logged; // DESCRIPTIO of the log row, empty for none
};

class ShopperDollarsTest : public ShopperServerTest, public ::testing::WithParamInterface<DollarsCase> {};

TEST_P(ShopperDollarsTest, MovesDollarsAndPoints)
{
    const DollarsCase &c = GetParam();
    QList<QByteArray> reply = ask({bar(c.request)});
    ASSERT_EQ(reply.size(), qsizetype(c.reply.size()) + 1) << reply.join('\n').toStdString();
    for (size_t i = 0; i < c.reply.size(); ++i)
        EXPECT_EQ(reply[qsizetype(i)], bar(c.reply[i]));
    EXPECT_TRUE(reply.last().startsWith(bar("STAT|OK|")));
    const auto row = tracker(QString::fromLatin1(c.account));
    EXPECT_EQ(row.value("DOLLAVAIL"), c.dollAvail);
    EXPECT_EQ(row.value("TTL_PU_AMT"), c.points);
    const auto log = rows("TRACKLOG.DBF");
    // An empty text means that no log row may exist at all. Otherwise there must be exactly one,
    // which works because every case starts on a new fixture with an empty log.
    if (*c.logged == '\0') {
        EXPECT_TRUE(log.isEmpty());
    } else {
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].value("DESCRIPTIO"), c.logged);
        EXPECT_EQ(log[0].value("GROUP"), "99");
        EXPECT_EQ(log[0].value("QTY"), "1.000");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShopperDollarsTest,
    ::testing::Values(
        DollarsCase{"SHOPPER|DOLLARS|1001|120.00|0.00|120.00", {"BONUS|TRUE", "REWARD|5.00"}, "1001", "25.00",
                    "7.5000", "Bonus - Balance $25.00"},
        DollarsCase{"SHOPPER|DOLLARS|1002|1000.00|0.00|1000.00", {"BONUS|TRUE", "REWARD|10.00"}, "1002", "60.00",
                    "0.0000", "Bonus - Balance $60.00"},
        DollarsCase{"SHOPPER|DOLLARS|1001|50.00|-3.00|50.00", {"BONUS|FALSE"}, "1001", "23.00", "45.5000",
                    "Refund - Balance $23.00"},
        DollarsCase{"SHOPPER|DOLLARS|abc9|100.00|0.50|100.00", {"BONUS|FALSE"}, "abc9", "0.50", "0.0000", ""},
        DollarsCase{"SHOPPER|DOLLARS|1001|0|-15.00|0|100000042", {}, "1001", "35.00", "45.5000",
                    "Recvd - Balance $35.00"}));

TEST_F(ShopperServerTest, OfferCountsChangeSingleScaledAndReset)
{
    // The steps build on each other, so their order matters. The counts start at 3 and 5: times
    // 1.5 gives 4.5 and 7.5, and halves go to the even number, 4 and 8. SINGLE takes 3 from
    // account 1001 alone. Times 1.1 then gives 1.1 and 8.8, stored as 1 and 9, and RESET clears
    // both.
    const struct {
        const char *request;
        int first, second;
    } steps[] = {{"SHOPPER|OFFER|ADJUST|1.5", 4, 8},
                 {"SHOPPER|OFFER|SINGLE|1001|-3", 1, 8},
                 {"SHOPPER|OFFER|ADJUST|1.1", 1, 9},
                 {"SHOPPER|OFFER|RESET", 0, 0}};
    for (const auto &step : steps) {
        const QList<QByteArray> reply = ask({bar(step.request)});
        ASSERT_EQ(reply.size(), 1) << step.request;
        EXPECT_TRUE(reply[0].startsWith(bar("STAT|OK|"))) << reply[0].toStdString();
        EXPECT_EQ(tracker("1001").value("OFFRITEM"), QString::number(step.first)) << step.request;
        EXPECT_EQ(tracker("1002").value("OFFRITEM"), QString::number(step.second)) << step.request;
    }
}

// A peer outside AllowedPeers changes no shopper; a deposit must have the deposit form.
TEST_F(ShopperServerTest, ShopperCommandsNeedAnAllowedPeerAndTheDepositForm)
{
    server.stop();
    writeProfileString(server.configDir() + "/Shopper.ini", QStringLiteral("Shopper"), QStringLiteral("AllowedPeers"),
                       QString());
    ASSERT_TRUE(server.start());
    const auto before = rows("TRACKER.DBF");
    const struct {
        const char *request;
        const char *reply;
    } outside[] = {
        {"SHOPPER|DOLLARS|1001|0|-1000.00|0|X1", "STAT|SHOPPER_Dollars - Peer 127.0.0.2 is not allowed"},
        {"SHOPPER|DOLLARS|1001|100|-5|100", "STAT|SHOPPER_Dollars - Peer 127.0.0.2 is not allowed"},
        {"SHOPPER|OFFER|RESET", "STAT|SHOPPER_Offer - Peer 127.0.0.2 is not allowed"},
        {"SHOPPER|SEQ|1001", "STAT|SHOPPER_Seq - Peer 127.0.0.2 is not allowed"},
    };
    for (const auto &c : outside) {
        Client client;
        ASSERT_TRUE(client.connectTo(server.base() + 1, "127.0.0.2"));
        ASSERT_TRUE(client.sendRequest({bar(c.request)}));
        EXPECT_EQ(client.readReply(), QList<QByteArray>{bar(c.reply)}) << c.request;
    }
    // Comparing the whole table also catches a change to a shopper or a field that no request
    // named.
    EXPECT_EQ(rows("TRACKER.DBF"), before);

    server.stop();
    writeProfileString(server.configDir() + "/Shopper.ini", QStringLiteral("Shopper"), QStringLiteral("AllowedPeers"),
                       QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server.start());
    const QByteArray refused = bar("STAT|SHOPPER_Dollars - A deposit needs amount 0, a negative dollars field, "
                                   "total 0 and a docket");
    // Each request breaks one part of the deposit form: an amount of 100, a total of 100, a docket
    // that is only a space, and a dollars field that is not negative.
    for (const char *request : {"SHOPPER|DOLLARS|1001|100|-5|0|X1", "SHOPPER|DOLLARS|1001|0|-5|100|X1",
                                "SHOPPER|DOLLARS|1001|0|-5|0| ", "SHOPPER|DOLLARS|1001|0|5|0|X1"})
        EXPECT_EQ(ask({bar(request)}), QList<QByteArray>{refused}) << request;
    EXPECT_EQ(rows("TRACKER.DBF"), before);
    EXPECT_TRUE(rows("TRACKLOG.DBF").isEmpty());
}

// A full disk (a file-size limit the server runs under) fails a deposit or an append whole: the
// error reply means nothing changed, and a retry after room is made counts once.
TEST_F(ShopperServerTest, AFullDiskFailsADepositOrAnAppendWhole)
{
    server.stop();
    // Seeds 40 log rows while there is no limit yet. They are the count that must still stand
    // after the failed append and the failed deposit.
    QList<QByteArray> block = bars({"DBF|APPEND|TRACKLOG", "DATA", "ACCOUNTNUM|SALEDATE|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY"});
    for (int i = 0; i < 40; ++i)
        block << bar("1002|15/12/2026|001100000001|P1|3|Seed row|1.00|1");
    block << bar("|DATA");
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(ask(block).value(0).startsWith(bar("STAT|OK|")));
    server.stop();
    // Room for about 30 more log rows.
    const qint64 limit = QFileInfo(server.dataDir() + "/TRACKLOG.DBF").size() + 3000;
    // This runs in the child process before the server program starts, so the limit binds the
    // server and not the test. Going over a file-size limit normally ends a process with SIGXFSZ;
    // with the signal ignored, which carries over into the started program, the write fails with
    // an error that the server can answer.
    server.process().setChildProcessModifier([limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit most{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &most);
    });
    ASSERT_TRUE(server.start());
    QList<QByteArray> big = bars({"DBF|APPEND|TRACKLOG", "INDEX=TRACKLOG,TRAKHIST", "DATA",
                                  "ACCOUNTNUM|SALEDATE|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY"});
    // 500 rows are far more than the 30 or so that fit, so the limit is met in the middle of the
    // block.
    for (int i = 0; i < 500; ++i)
        big << bar("1001|15/12/2026|001100000002|P" + QByteArray::number(i) + "|3|Big block|1.00|1");
    big << bar("|DATA");
    const QList<QByteArray> appended = ask(big);
    ASSERT_EQ(appended.size(), 1);
    EXPECT_TRUE(appended[0].startsWith(bar("STAT|TDM.DBF_Append - "))) << appended[0].toStdString();
    // The file has grown almost to the limit, which proves that rows were being written when the
    // append failed. Readers must still see just the 40 seed rows, so the file's length says
    // nothing about how many rows count.
    EXPECT_GT(QFileInfo(server.dataDir() + "/TRACKLOG.DBF").size(), limit - 200);
    EXPECT_EQ(rows("TRACKLOG.DBF").size(), 40);

    const QList<QByteArray> deposit = ask({bar("SHOPPER|DOLLARS|1001|0|-5.00|0|X1")});
    ASSERT_EQ(deposit.size(), 1);
    EXPECT_TRUE(deposit[0].startsWith(bar("STAT|SHOPPER_Dollars - "))) << deposit[0].toStdString();
    // Neither half of the failed deposit may remain: the balance is still 20.00 and the log has no
    // row for it.
    EXPECT_EQ(tracker("1001").value("DOLLAVAIL"), "20.00");
    EXPECT_EQ(rows("TRACKLOG.DBF").size(), 40);

    server.stop();
    // An empty modifier lifts the limit for the next start. The same deposit is then sent again
    // and must count once: 25.00 and a 41st log row.
    server.process().setChildProcessModifier({});
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(ask({bar("SHOPPER|DOLLARS|1001|0|-5.00|0|X1")}).value(0).startsWith(bar("STAT|OK|")));
    EXPECT_EQ(tracker("1001").value("DOLLAVAIL"), "25.00");
    EXPECT_EQ(rows("TRACKLOG.DBF").size(), 41);
}

// A kill between a deposit's log row and its balance: the next change of that shopper finishes it
// or drops it, so the balance always agrees with the deposit rows.
TEST_F(ShopperServerTest, DepositsKilledHalfwayAgreeWithTheLog)
{
    // The server is started anew with each kill point, and the empty one lets the last deposit run
    // through. That last request is also the change that has to settle whatever the second kill
    // left behind. The replies are not checked, since a server killed halfway may send none.
    for (const char *point : {"shopper:journal-written", "shopper:log-written", ""}) {
        server.stop();
        server.setEnvironment(QStringLiteral("NORVIK_KILL_AT"), QString::fromLatin1(point));
        ASSERT_TRUE(server.start());
        ask({bar("SHOPPER|DOLLARS|1001|0|-5.00|0|K1")});
    }
    Currency deposited;
    for (const auto &row : rows("TRACKLOG.DBF")) {
        if (row.value("PRODCODE") == "DEPOSIT")
            deposited += Currency::parse(row.value("AMOUNT").toStdString());
    }
    // The two checks belong together. The first ties the balance to the deposit rows but would
    // also pass if every deposit were lost; the second fixes the sum. Of three deposits of 5.00
    // two must count, giving 10.00 in the log and a balance of 30.00.
    EXPECT_EQ(Currency::parse("20.00") + deposited, Currency::parse(tracker("1001").value("DOLLAVAIL").toStdString()));
    EXPECT_EQ(deposited, Currency::parse("10.00"));
}

TEST_F(ShopperServerTest, AppendedLogRowsEnterBothIndexes)
{
    const QList<QByteArray> reply = ask(bars({"DBF|APPEND|TRACKLOG", "INDEX=TRACKLOG,TRAKHIST", "DATA",
                                              "ACCOUNTNUM|SALEDATE|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY",
                                              "1002|15/12/2026|001123456789|P1|3|Widget|5.40|3",
                                              "1002|15/12/2026|001123456789|BALANCE|99|Shopper Balance $50.00|50.00|0",
                                              "|DATA"}));
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].startsWith(bar("STAT|OK|")));
    const auto log = rows("TRACKLOG.DBF");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].value("DOCKET"), "001123456789");
    EXPECT_EQ(log[0].value("AMOUNT"), "5.4000");
    EXPECT_EQ(log[1].value("PRODCODE"), "BALANCE");
    // An index key is the account padded with spaces to the 16 characters of its field. TRAKHIST
    // adds the sale date as year, month and day, so 15/12/2026 becomes 20261215 and keys of one
    // account sort by date. After the tab comes the record number; rows with equal keys are listed
    // in record order.
    const QByteArray key = QByteArray("1002").leftJustified(16);
    EXPECT_EQ(ntxKeys(server.dataDir() + "/TRACKLOG.NTX"), key + "\t1\n" + key + "\t2\n");
    EXPECT_EQ(ntxKeys(server.dataDir() + "/TRAKHIST.NTX"), key + "20261215\t1\n" + key + "20261215\t2\n");
}

TEST_F(ShopperServerTest, HistoryAnswersTheLastDocketsOfAnAccountInLogOrder)
{
    // Account 1002 has a docket among those of 1001, which must neither appear in the answer nor
    // use up one of the dockets asked for. D2 has two rows, so that counting rows and counting
    // dockets give different results.
    const QList<QByteArray> appended = ask(bars({"DBF|APPEND|TRACKLOG", "DATA",
                                                 "ACCOUNTNUM|SALEDATE|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY",
                                                 "1001|01/12/2026|D1|P1|3|Tea|2.50|1",
                                                 "1002|01/12/2026|D9|P1|3|Tea|2.50|1",
                                                 "1001|02/12/2026|D2|P2|3|Cake|4.00|2.5",
                                                 "1001|02/12/2026|D2|BALANCE|99|Shopper Balance $7.00|0|0",
                                                 "1001|03/12/2026|D3|P1|3|Tea|2.50|1",
                                                 "|DATA"}));
    ASSERT_TRUE(appended.value(0).startsWith(bar("STAT|OK|")));
    // Rows as "SALEDATE DOCKET PRODCODE GROUP AMOUNT QTY", whatever the log's field order.
    auto shown = [](const QList<QByteArray> &reply) {
        // The third reply line names the fields, each as name, type, length and decimals. The rows
        // start at the fourth line, and the last two lines are the end mark and STAT, so size - 5
        // lines are rows.
        const QList<QByteArray> specs = reply[2].split('\xA6');
        QStringList out;
        for (const QByteArray &line : reply.mid(3, reply.size() - 5)) {
            const QList<QByteArray> values = line.split('\xA6');
            QStringList row;
            // The semicolon ends the name, so a field whose name merely begins with the same
            // letters does not match.
            for (const char *name : {"SALEDATE;", "DOCKET;", "PRODCODE;", "GROUP;", "AMOUNT;", "QTY;"})
                for (qsizetype i = 0; i < specs.size(); ++i)
                    if (specs[i].startsWith(name))
                        row << QString::fromLatin1(values.value(i));
            out << row.join(u' ');
        }
        return out;
    };
    const QString d1 = "01/12/2026 D1 P1 3 2.5 1", d2a = "02/12/2026 D2 P2 3 4 2.5",
                  d2b = "02/12/2026 D2 BALANCE 99 0 0", d3 = "03/12/2026 D3 P1 3 2.5 1";
    // The number counts dockets from the newest back, not rows: 2 gives three rows, since both
    // rows of D2 come along. 0 means no limit, and 99, more than there are, gives the same rows.
    // Spaces around the account are ignored. An account without log rows gets an empty block and
    // not an error.
    const std::pair<const char *, QStringList> cases[] = {
        {"SHOPPER|HISTORY| 1001 |1", {d3}},
        {"SHOPPER|HISTORY|1001|2", {d2a, d2b, d3}},
        {"SHOPPER|HISTORY|1001|0", {d1, d2a, d2b, d3}},
        {"SHOPPER|HISTORY|1001|99", {d1, d2a, d2b, d3}},
        {"SHOPPER|HISTORY|7777|0", {}},
    };
    for (const auto &[request, expected] : cases) {
        SCOPED_TRACE(request);
        const QList<QByteArray> reply = ask({bar(request)});
        ASSERT_EQ(reply.size(), expected.size() + 5);
        // The first line echoes the request without its docket count and without spaces:
        // "SHOPPER|HISTORY| 1001 |1" is cut at its last '|' and becomes "SHOPPER|HISTORY|1001".
        EXPECT_EQ(reply[0], bar(QByteArray(request).trimmed().left(QByteArray(request).lastIndexOf('|')).replace(" ", "")));
        EXPECT_EQ(reply[1], "DATA");
        EXPECT_TRUE(reply[2].contains("DOCKET;C;12;0"));
        EXPECT_EQ(shown(reply), expected);
        EXPECT_EQ(reply[reply.size() - 2], bar("|DATA"));
        EXPECT_TRUE(reply.last().startsWith(bar("STAT|OK|")));
    }
    for (const char *bad : {"SHOPPER|HISTORY|1001|x", "SHOPPER|HISTORY|1001|-1", "SHOPPER|HISTORY|1001|1.5"}) {
        const QList<QByteArray> reply = ask({bar(bad)});
        ASSERT_EQ(reply.size(), 1) << bad;
        EXPECT_TRUE(reply[0].startsWith(bar("STAT|SHOPPER_History - '"))) << reply[0].toStdString();
        EXPECT_TRUE(reply[0].contains("not a valid number of dockets")) << bad;
    }
}

TEST_F(ShopperServerTest, BadRequestsGetOneLineAndChangeNothing)
{
    const auto before = rows("TRACKER.DBF");
    // The cases cover unknown accounts, missing fields, numbers with trailing text, and tables,
    // indexes and commands that this server does not serve. Each reply names the command that
    // refused, followed by the reason, and quotes the offending value where there is one.
    const struct {
        std::initializer_list<const char *> request;
        const char *reply;
    } cases[] = {
        {{"SHOPPER|SEQ|9999"}, "STAT|SHOPPER_Seq - Account \"9999\" not found"},
        {{"SHOPPER|DOLLARS|9999|1.00|0|1.00"}, "STAT|SHOPPER_Dollars - Account \"9999\" not found"},
        {{"SHOPPER|OFFER|SINGLE|9999|1"}, "STAT|SHOPPER_Offer - Account \"9999\" not found"},
        {{"SHOPPER|DOLLARS|1001|12x|0|0"}, "STAT|SHOPPER_Dollars - '12x' is not a valid amount"},
        {{"SHOPPER|DOLLARS|1001|1"}, "STAT|SHOPPER_Dollars - Incomplete command : SHOPPER|DOLLARS|1001|1"},
        {{"SHOPPER|SEQ"}, "STAT|SHOPPER_Seq - Incomplete command : SHOPPER|SEQ"},
        {{"SHOPPER|OFFER|SINGLE|1001|two"}, "STAT|SHOPPER_Offer - 'two' is not a valid offer count change"},
        {{"SHOPPER|OFFER|ADJUST|1.5x"}, "STAT|SHOPPER_Offer - '1.5x' is not a valid factor"},
        {{"DBF|READ|POSSETUP", "filter=(.T.)"}, "STAT|TDM.DBF_Read - Table POSSETUP is not served here"},
        {{"DBF|READ|TRACKER"}, "STAT|TDM.DBF_Read - Filter needed"},
        {{"DBF|APPEND|TRACKLOG", "INDEX=TRAKNUM", "DATA", "ACCOUNTNUM", "1001", "|DATA"},
         "STAT|TDM.DBF_Append - Index TRAKNUM is not kept here"},
        {{"DBF|APPEND|TRACKER", "DATA", "ACCOUNTNUM", "1003", "|DATA"},
         "STAT|TDM.DBF_Append - Table TRACKER is not served here"},
        {{"GLOBAL|TRANS"}, "STAT|Unknown Command - \"GLOBAL\""},
    };
    for (const auto &c : cases) {
        QList<QByteArray> request;
        for (const char *line : c.request)
            request << bar(line);
        EXPECT_EQ(ask(request), QList<QByteArray>{bar(c.reply)}) << *c.request.begin();
    }
    EXPECT_EQ(rows("TRACKER.DBF"), before);
    EXPECT_TRUE(rows("TRACKLOG.DBF").isEmpty());
}

TEST_F(ShopperServerTest, AnswersItsVersionAndRefusesReadsFromUnlistedPeers)
{
    // The version line comes back as it was sent, ahead of a second line that closes the reply.
    const QList<QByteArray> version = ask({bar("VERS|07.19.09")});
    ASSERT_EQ(version.size(), 2);
    EXPECT_EQ(version[0], bar("VERS|07.19.09"));

    Client c;
    ASSERT_TRUE(c.connectTo(server.base() + 1, "127.0.0.2"));
    ASSERT_TRUE(c.sendRequest(bars({"DBF|READ|TRACKER", "filter=(\"1001\"=UPPER(ACCOUNTNUM))"})));
    EXPECT_EQ(c.readReply(), QList<QByteArray>{bar("STAT|TDM.DBF_Read - Peer 127.0.0.2 is not allowed")});
}

// Four terminals at once: every request is served under the row's lock, also while another
// process holds that lock for a while.
TEST_F(ShopperServerTest, ParallelRequestsLoseNothing)
{
    // Four threads with 250 requests each make 1000 requests, the number on which both results
    // below rest.
    constexpr int Clients = 4, Each = 250;
    // Each thread appends to its own list, and the outer vector keeps its size while threads run,
    // so no lock is needed here.
    std::vector<QList<QByteArray>> replies(Clients);
    const auto run = [&](const QByteArray &request, std::latch *sent) {
        std::vector<std::thread> threads;
        for (int t = 0; t < Clients; ++t) {
            // The request is captured by copy because the caller passes a temporary, which is gone
            // while the threads still run. The thread number is copied too, as the loop goes on
            // changing it.
            threads.emplace_back([&replies, this, request, sent, t] {
                for (int i = 0; i < Each; ++i) {
                    Client client(server.base() + 1);
                    client.sendRequest({request});
                    // Counted down once per thread, after its first request is sent and before its
                    // reply is awaited; the reply may not come until the row's lock is released.
                    if (i == 0 && sent)
                        sent->count_down();
                    const QList<QByteArray> reply = client.readReply();
                    // A missing reply is kept as an empty entry, so it fails the checks below and
                    // does not just shorten the list.
                    replies[size_t(t)] << (reply.isEmpty() ? QByteArray() : reply.first());
                }
            });
        }
        return threads;
    };

    for (std::thread &t : run(bar("SHOPPER|SEQ|1001"), nullptr))
        t.join();
    std::vector<int> numbers;
    for (const auto &list : replies)
        for (const QByteArray &line : list)
            numbers.push_back(line.startsWith(bar("SEQ|")) ? line.mid(4).toInt() : -1);
    // The threads get their numbers in no fixed order, so they are sorted first. They must then
    // run from 8 to 1007 without a gap or a repeat; a bad reply was noted as -1, sorts to the
    // front and fails at once.
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), size_t(Clients * Each));
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], int(i) + 8);

    // A second process takes the lock on record 1, which is account 1001. Waiting for its "locked"
    // line makes sure that the lock is held before the first request goes out.
    QProcess holder;
    holder.start(norvik::test::binaryDir() + QStringLiteral("/tests/shopper_row_holder"),
                 {server.dataDir() + "/TRACKER.DBF", QStringLiteral("1")});
    ASSERT_TRUE(holder.waitForReadyRead(int(HangGuard.count())));
    ASSERT_EQ(holder.readAllStandardOutput(), "locked\n");
    for (auto &list : replies)
        list.clear();
    std::latch sent(Clients);
    std::vector<std::thread> threads = run(bar("SHOPPER|DOLLARS|1001|0|1.00|0"), &sent);
    // The lock is released only after all four threads have sent a request, so these requests are
    // sent while another process holds the row. The line written to the holder is its sign to let
    // go.
    sent.wait();
    holder.write("\n");
    holder.waitForBytesWritten(int(HangGuard.count()));
    holder.closeWriteChannel();
    for (std::thread &t : threads)
        t.join();
    EXPECT_TRUE(holder.waitForFinished(int(HangGuard.count())));
    for (const auto &list : replies)
        for (const QByteArray &line : list)
            ASSERT_EQ(line, bar("BONUS|FALSE"));
    // 20.00 less 1000 times 1.00 is -980.00. A lost update would leave a higher balance. The
    // balance may go below zero here, and every request is still answered normally.
    EXPECT_EQ(tracker("1001").value("DOLLAVAIL"), "-980.00");
}

// Offer counts scale by the decimal as written, halves to even: 1.1 × 55 is 60.5 exactly.
TEST(ShopperScaleTest, CountsScaleExactlyByTheDecimalFactor)
{
    // 3 and 5 times 1.5 are 4.5 and 7.5, which go to the even neighbours 4 and 8. In binary
    // floating point 55 times 1.1 comes out slightly above 60.5 and would round to 61, so the
    // factor has to be taken from its decimal text. Exponents and negative factors are accepted: 4
    // times 2.5e-1 is 1 and 6 times -0.5 is -3.
    const struct {
        qint64 count;
        const char *factor;
        qint64 scaled;
    } cases[] = {{3, "1.5", 4}, {5, "1.5", 8}, {55, "1.1", 60}, {7, "0.333333333333333", 2},
                 {4, "2.5e-1", 1}, {6, "-0.5", -3}, {2, "1e+2", 200}};
    for (const auto &c : cases)
        EXPECT_EQ(shopper::scaleCount(c.count, c.factor), c.scaled) << c.factor;
    // Text that is not wholly a number is refused, and so is 1e400, a well-formed number that is
    // far too large.
    for (const char *bad : {"", "1.5x", "1..5", "e5", "1e400", "abc"})
        EXPECT_THROW(shopper::scaleCount(3, bad), shopper::ShopperError) << bad;
}

// The site server's DBF APPEND to the purchase log keeps its two indexes too.
TEST(SiteServerLogTest, AppendedLogRowsEnterBothIndexes)
{
    ServerProcess site;
    ASSERT_TRUE(site.start());
    makeShopperTables(site.dataDir(), {{"1002", "Jones", "Ann", "", "0", "0", 0, 0}}, {});
    // The first append names no index and the second names both, yet both rows must end up in both
    // indexes, as records 1 and 2.
    for (const bool named : {false, true}) {
        QList<QByteArray> block = bars({"DBF|APPEND|TRACKLOG"});
        if (named)
            block << bar("INDEX=TRACKLOG,TRAKHIST");
        block << bars({"DATA", "ACCOUNTNUM|SALEDATE|DOCKET|PRODCODE|GROUP|DESCRIPTIO|AMOUNT|QTY",
                       "1002|15/12/2026|001123456789|P1|3|Widget|5.40|3", "|DATA"});
        const QList<QByteArray> reply = Client::request(site.base() + 1, block);
        ASSERT_EQ(reply.size(), 1);
        EXPECT_TRUE(reply[0].startsWith(bar("STAT|OK|"))) << reply[0].toStdString();
    }
    const QByteArray key = QByteArray("1002").leftJustified(16);
    EXPECT_EQ(ntxKeys(site.dataDir() + "/TRACKLOG.NTX"), key + "\t1\n" + key + "\t2\n");
    EXPECT_EQ(ntxKeys(site.dataDir() + "/TRAKHIST.NTX"), key + "20261215\t1\n" + key + "20261215\t2\n");
    const QList<QByteArray> other = Client::request(
        site.base() + 1, bars({"DBF|APPEND|TRACKER", "INDEX=TRACKLOG", "DATA", "ACCOUNTNUM", "1003", "|DATA"}));
    // The site server takes appended rows into the purchase log alone.
    EXPECT_EQ(other.value(0), bar("STAT|TDM.DBF_Append - Table TRACKER is not served here"));
    EXPECT_EQ(site.stop(), 0);
}

TEST(ShopperBesideServerTest, RunsOnTheSiteServersConfigFolder)
{
    ServerProcess site;
    ASSERT_TRUE(site.start());
    makeShopperTables(site.dataDir(), {{"1001", "Smith", "John", "", "0", "0", 41, 0}}, {});
    ServerProcess shopper(ServerProcess::Program::Shopper);
    // The settings are shared before the start, so the shopper server works on the site server's
    // tables: it finds purchase number 41 there and answers 42. The site server must go on
    // answering beside it.
    shopper.shareConfigOf(site);
    ASSERT_TRUE(shopper.start());
    EXPECT_EQ(Client::request(shopper.base() + 1, {bar("SHOPPER|SEQ|1001")}).value(0), bar("SEQ|42"));
    EXPECT_TRUE(Client::request(site.base() + 1, {bar("VERS|07.19.09")}).value(0).startsWith(bar("VERS|")));

    ServerProcess second(ServerProcess::Program::Shopper);
    second.shareConfigOf(site);
    // A second shopper server on the same settings must not come up while the first one runs; it
    // ends with exit code 3.
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.stop(), 3);
}

} // namespace
} // namespace norvik::test
