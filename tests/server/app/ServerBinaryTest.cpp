// The real Norvik_Server on free loopback ports.
#include "core/base/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "support/TestClient.h"
#include "support/TestPaths.h"
#include "support/server/StoreTestUtil.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace norvik;
using norvik::test::Client;
using norvik::test::ServerProcess;

namespace {

// The field separator of the protocol, one Latin-1 byte and not the two bytes UTF-8 would use.
const QByteArray Bar("\xA6");

std::string nextTransPath(const QString &folder)
{
    return QFile::encodeName(folder + QStringLiteral("/NEXTRANS.DBF")).toStdString();
}

void writeNextTrans(const QString &folder, qint64 number, qint64 pizza)
{
    // NUMBER is nine digits wide and PIZZA three; the roll-over checks below rest on these widths.
    dbf::DbfTable::create(nextTransPath(folder), std::vector<std::string>{"NUMBER;N;9;0", "PIZZA;N;3;0"},
                          true);
    dbf::DbfTable table;
    table.open(nextTransPath(folder));
    table.append();
    table.setNumber("NUMBER", number);
    table.setNumber("PIZZA", pizza);
    table.post();
}

// NUMBER and PIZZA of the first record, read by an independent DBF reader.
QString readNextTrans(const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import dbf,sys\n"
                            "t=dbf.Table(sys.argv[1]); t.open()\n"
                            "r=t[0]; print('%d %d' % (r.number, r.pizza))"),
             QString::fromStdString(nextTransPath(folder))});
    // If the script fails before it prints, the result is empty and the caller's comparison fails
    // instead of passing unnoticed.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray ok(const QList<QByteArray> &reply)
{
    // "STAT¦OK¦" is exactly 8 bytes; what follows it on the last line varies and is left out. No
    // reply gives an empty array, which does not equal the expected text.
    return reply.isEmpty() ? QByteArray() : reply.back().left(8);
}

class Server : public testing::Test {
protected:
    // googletest makes a new fixture object for each test, so each one has its own ServerProcess;
    // if the start fails, the test body is skipped.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // An orderly stop: also fails on a crash or a sanitizer report at exit.
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }
    QList<QByteArray> ask(const QList<QByteArray> &lines)
    {
        return Client::request(server.base() + 1, lines);
    }

    ServerProcess server;
};

TEST_F(Server, UnknownCommandIsOneBareLine)
{
    Client c(server.base() + 1);
    ASSERT_TRUE(c.send("FOO\r\n"));
    // This reply has no "B¦...¦C" header in front, unlike the answer to NOW below; the second
    // receive makes sure nothing follows.
    const QByteArray expected("STAT\xA6Unknown Command - \"FOO\"\r\n");
    EXPECT_EQ(c.receive(10000, expected.size()), expected);
    EXPECT_EQ(c.receive(200), QByteArray());
}

TEST_F(Server, NowIsOneBlockCountingItsBytes)
{
    Client c(server.base() + 1);
    // Blank lines ahead of the command are passed over, and the command is accepted in lower case.
    ASSERT_TRUE(c.send("\r\n  \r\nnow\r\n"));
    const QByteArray bytes = c.receive(10000, 50);
    const QString text = QString::fromLatin1(bytes);
    static const QRegularExpression shape(QStringLiteral(
        "^B\u00A6(\\d+)\u00A6C\r\nTIME\u00A6(\\d\\d):(\\d\\d):(\\d\\d)\r\n"
        "DATE\u00A6(\\d\\d)/(\\d\\d)/(\\d{4})\r\n"
        "STAT\u00A6OK\u00A6\\d+\r\n$"));
    const QRegularExpressionMatch m = shape.match(text);
    ASSERT_TRUE(m.hasMatch()) << bytes.constData();
    EXPECT_EQ(m.captured(1).toInt(), bytes.size() - bytes.indexOf('\n') - 1);
    const QDate date(m.captured(7).toInt(), m.captured(6).toInt(), m.captured(5).toInt());
    // One day of difference is allowed, as midnight may pass between the answer and this check.
    EXPECT_LE(std::abs(date.daysTo(QDate::currentDate())), 1);
}

TEST_F(Server, BlockWaitsForItsLastByte)
{
    Client c(server.base() + 1);
    // The header announces 5 bytes, "NOW\r\n", but one is held back, so the server has to stay
    // silent until it comes. The literal is split because 5 and C are hex digits and would be read
    // as part of the escape.
    ASSERT_TRUE(c.send("B\xA6" "5\xA6" "C\r\nNOW\r"));
    EXPECT_EQ(c.receive(300), QByteArray());
    ASSERT_TRUE(c.send("\n"));
    const QList<QByteArray> reply = c.readReply();
    ASSERT_EQ(reply.size(), 3);
    EXPECT_TRUE(reply[0].startsWith("TIME" + Bar));
    // A bare line feed ends a line without eating its last character.
    ASSERT_TRUE(c.send("NAME\n"));
    EXPECT_EQ(c.readReply().value(0), "NAME" + Bar + MiscFuncs::ComputerName());
}

TEST_F(Server, HelpText)
{
    const QList<QByteArray> reply = ask({"HELP"});
    ASSERT_GT(reply.size(), 4);
    EXPECT_EQ(reply.front(), QByteArray("TEXT"));
    EXPECT_EQ(reply[reply.size() - 2], QByteArray("\xA6TEXT"));
    EXPECT_EQ(ok(reply), "STAT" + Bar + "OK" + Bar);
    const qsizetype at = reply.indexOf("GLOBAL\xA6TRANS");
    ASSERT_GE(at, 0);
    EXPECT_EQ(reply[at + 1], QByteArray("    Get the next transaction number - 9 digits"));
}

TEST_F(Server, TransactionAndOrderNumbers)
{
    // Each request adds one and stores the result: 41 gives 42, then 43. PIZZA 999 has no room for
    // a fourth digit and starts again at 0, without touching NUMBER.
    writeNextTrans(server.dataDir(), 41, 999);
    EXPECT_EQ(ask({"GLOBAL\xA6TRANS"}).value(0), "NUMBER" + Bar + "42");
    EXPECT_EQ(ask({"global\xA6trans"}).value(0), "NUMBER" + Bar + "43");
    const QList<QByteArray> pizza = ask({"GLOBAL\xA6PIZZA"});
    EXPECT_EQ(pizza.value(0), "NUMBER" + Bar + "0");
    EXPECT_EQ(ok(pizza), "STAT" + Bar + "OK" + Bar);
    EXPECT_EQ(readNextTrans(server.dataDir()), QStringLiteral("43 0"));

    // The running server picks up the newly written table, and 999999999 rolls over to 0 in the
    // same way.
    writeNextTrans(server.dataDir(), 999999999, 5);
    EXPECT_EQ(ask({"GLOBAL\xA6TRANS"}).value(0), "NUMBER" + Bar + "0");
    EXPECT_EQ(ask({"GLOBAL\xA6TRANS"}).value(0), "NUMBER" + Bar + "1");
    EXPECT_EQ(readNextTrans(server.dataDir()), QStringLiteral("1 5"));

    QFile::remove(QString::fromStdString(nextTransPath(server.dataDir())));
    const QList<QByteArray> missing = ask({"GLOBAL\xA6PIZZA"});
    // Without the table the reply is a single status line with the error in place of OK.
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing[0].startsWith("STAT" + Bar + "fMain.Global_Pizza - ")) << missing[0].constData();
}

TEST_F(Server, ConcurrentClientsGetDistinctConsecutiveNumbers)
{
    writeNextTrans(server.dataDir(), 5000, 0);
    constexpr int Clients = 20;
    constexpr int Each = 50;
    std::vector<std::vector<qint64>> got(Clients);
    std::vector<std::thread> threads;
    for (int t = 0; t < Clients; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                // Each thread appends to its own list, and got is sized before the threads start,
                // so no lock is needed. A reply without a number is stored as -1.
                const QList<QByteArray> reply = Client::request(server.base() + 1, {"GLOBAL\xA6TRANS"});
                const bool number = reply.value(0).startsWith("NUMBER\xA6");
                got[t].push_back(number ? reply[0].mid(7).toLongLong() : -1);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    std::set<qint64> numbers;
    for (const auto &list : got)
        numbers.insert(list.begin(), list.end());
    // With 20 times 50 requests there must be 1000 different numbers; as the lowest is 5001 and
    // the highest 6000, none is missing. A single -1 would still leave 1000 values but would fail
    // as the lowest.
    ASSERT_EQ(numbers.size(), size_t(Clients * Each));
    EXPECT_EQ(*numbers.begin(), 5001);
    EXPECT_EQ(*numbers.rbegin(), 5000 + Clients * Each);
    EXPECT_EQ(readNextTrans(server.dataDir()), QStringLiteral("6000 0"));
}

// The last 20 slots go to addresses that signed a clerk on before, four connections at most each;
// with every slot held a stranger is closed, and this machine takes the place of a link of the
// address that holds the most.
TEST_F(Server, TwoHundredConnectionsThenTheNextIsClosed)
{
    norvik::test::makeStoreTables(server.dataDir(), QStringLiteral("101"));
    norvik::test::addClerks(server.dataDir(), QStringLiteral("101"), {"1", "2", "3", "4", "5", "6", "7"});
    constexpr size_t Known = 7;
    std::vector<Client> clients(200);
    auto from = [](size_t i) {
        // Spread over addresses: one address holds at most its share of the slots.
        return i < Known ? "127.0.0." + QByteArray::number(100 + int(i))
             : i < 180   ? "127.0.0." + QByteArray::number(10 + int(i - Known) / 25)
                         : "127.0.0." + QByteArray::number(100 + int(i - 180) % int(Known));
    };
    // In three rounds, each answered before the next: the addresses that will use the reserve, the
    // other addresses up to the reserve, the reserve.
    for (const auto &[first, end] : {std::pair<size_t, size_t>{0, Known}, {Known, 180}, {180, clients.size()}}) {
        for (size_t i = first; i < end; ++i) {
            ASSERT_TRUE(clients[i].connectTo(server.base() + 1, from(i).constData()));
            ASSERT_TRUE(clients[i].sendRequest(
                {i < Known ? "CLERK" + Bar + "101" + Bar + "ON" + Bar + QByteArray::number(int(i) + 1) + Bar + "1"
                           : QByteArray("NAME")}));
        }
        // Waiting here makes sure the clerks of the first round are signed on before the last
        // round uses the reserve.
        for (size_t i = first; i < end; ++i)
            ASSERT_EQ(ok(clients[i].readReply()), "STAT" + Bar + "OK" + Bar) << i;
    }
    Client stranger;
    ASSERT_TRUE(stranger.connectTo(server.base(), "127.0.0.60"));
    EXPECT_TRUE(stranger.closedWithin(5000));
    Client extra(server.base());
    ASSERT_TRUE(extra.sendRequest({"NOW"}));
    EXPECT_EQ(ok(extra.readReply()), "STAT" + Bar + "OK" + Bar);
    clients[17].close();
    QList<QByteArray> reply;
    QElapsedTimer timer;
    timer.start();
    // The server may take a moment to notice the closed link, so the request is repeated for up to
    // ten seconds.
    while (reply.isEmpty() && timer.elapsed() < 10000)
        reply = ask({"NAME"});
    EXPECT_EQ(ok(reply), "STAT" + Bar + "OK" + Bar);
}

TEST_F(Server, RequestToolAndOrderlyStop)
{
    const QString tool = norvik::test::binaryDir() + QStringLiteral("/tests/posreq");
    const QString port = QString::number(server.base() + 1);
    QProcess p;
    p.start(tool, {QStringLiteral("127.0.0.1"), port, QStringLiteral("NOW")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // posreq exits with 0 for an OK reply, 1 when the server refuses the request, as with VERS
    // below, and 2 when no server answers.
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("TIME¦")));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("STAT¦OK¦")));

    p.start(tool, {QStringLiteral("localhost"), port, QStringLiteral("VERS¦06.01.18"), QStringLiteral("")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString tooOld = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(tooOld.contains(QStringLiteral("needs to be at least"))) << qPrintable(tooOld);

    const QString socket = server.configDir() + QStringLiteral("/pos-server-messages.sock");
    EXPECT_TRUE(QFile::exists(socket));
    // TearDown stops the server again and expects 0 from that call as well.
    EXPECT_EQ(server.stop(), 0);
    EXPECT_FALSE(QFile::exists(socket));
    p.start(tool, {QStringLiteral("127.0.0.1"), port, QStringLiteral("NOW")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
}

TEST(ServerStart, NeedsADataFolder)
{
    QTemporaryDir config;
    QProcess p;
    // The configuration folder is empty, so no data path can be found; headless, the program ends
    // with 2 and does not ask. An unknown option ends it with 1.
    p.start(test::serverProgram(),
            {QStringLiteral("--headless"), QStringLiteral("--config-dir"), config.path()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("A valid data path has not been found."));
    p.start(test::serverProgram(), {QStringLiteral("--bogus")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
}

} // namespace
