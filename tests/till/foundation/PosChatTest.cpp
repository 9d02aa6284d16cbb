/*
 * Drives a TPosChat link over real sockets against a FakeServer on loopback. LinkTest opens a kept
 * connection before each test; pushed notices arrive on it, while requests from SendQuery and Tx
 * go to the port one above. Callbacks from the link and its services write into the fixture's
 * lists and counters, and the tests compare these with what the server received. Those callbacks
 * run as events are handled, so a test waits on a condition before it checks them. The last group
 * runs the shopper server's version check over the same link.
 */
#include "core/base/RxTx.h"
#include "support/FakeServer.h"
#include "support/TestPaths.h"
#include "support/TestText.h"
#include "support/TestWait.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavDataRemote.h"
#include "till/foundation/PosChat.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace norvik;
using norvik::test::bar;
using norvik::test::FakeServer;

namespace {

// Latin-1 maps each byte to the code point of the same number, so the separator byte 0xA6 that the
// wire uses survives the trip into a QString.
QString s(const char *text)
{
    return QString::fromLatin1(bar(text));
}

// Runs events for ms, for what must not happen meanwhile.
void pumpFor(int ms)
{
    bool over = false;
    QTimer::singleShot(ms, [&over] { over = true; });
    test::EventWait([&over] { return over; }).run();
}

// Services whose user side records what the link asked for, and a link connected to a fake server.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
        // link.
        ASSERT_TRUE(dir.isValid());
        services.Ui.OnFired = [this](const QString &name, const QStringList &args) {
            if (name == u"YieldFor") {
                // At most ms, but wakes once the kept connection has settled.
                const auto settled = [this] { return chat.Connected() || chat.SocketError(); };
                test::yieldUntilSettled(chat.Socket(), settled, std::chrono::milliseconds(args.value(0).toInt()));
                // Counted so that a test can show that a reconnect asked for no wait at all.
                ++yields;
            } else if (name == u"BugTrack") {
                logged << args.value(0);
            } else if (name == u"PrintJob") {
                hooks << "print:" + args.value(0);
                // Print jobs and lost connections wake a waiter on heard; the update hooks below
                // do not, so a test can't wait on heard for those alone.
                heard.notify();
            } else if (name == u"MessageOk") {
                boxes << args.value(0) + "|" + args.value(1);
            } else if (name == u"Terminate") {
                ++terminated;
            }
        };
        services.Server.Shopper = &chat;
        chat.OnRxProgress = [this](const QString &t) {
            progress << t;
            // Kept beside the text to show on which thread progress is reported when a second
            // thread sends requests too.
            progressThreads << QThread::currentThread();
        };
        chat.OnEndProgress = [this] { ++ends; };
        chat.OnDisconnect = [this] {
            ++disconnects;
            heard.notify();
        };
        // The till's own store number. Pushed STORE lines naming another store, such as 101, must
        // cause no update.
        chat.OnGetStoreNumber = [] { return QStringLiteral("102"); };
        chat.OnUpdateAllFromServer = [this] { hooks << "all"; };
        chat.OnUpdatePLUFromServer = [this](const QString &item) { hooks << "one:" + item; };
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.port());
        // The hooks above have to be in place by now, since connecting may already ask for a
        // YieldFor.
        ASSERT_TRUE(chat.ConnectToServer());
        ASSERT_TRUE(server.waitForKept(1));
    }

    QTemporaryDir dir;
    FakeServer server;
    test::TestServices services;
    // Members are built in the order they are declared, so services must stay above the link that
    // is built from it.
    TPosChat chat{nullptr, services.Services()};
    QStringList logged, hooks, boxes, progress;
    QList<QThread *> progressThreads;
    int ends = 0, disconnects = 0, terminated = 0, yields = 0;
    // A print job or a lost connection was heard.
    test::Notice heard;
};

// A request of several lines gets a block header with the byte count of its body; a single line
// goes out bare.
TEST_F(LinkTest, RequestFraming)
{
    TRxTx rx;
    rx.AddLine("A");
    rx.AddLine("BC");
    EXPECT_TRUE(chat.SendQuery(rx, 3));
    TRxTx one;
    one.AddLine("NOW");
    EXPECT_TRUE(chat.SendQuery(one, 3));
    ASSERT_TRUE(server.waitForRequests(2));
    // The count includes the line ends: "A" and CR LF make 3 bytes, "BC" and CR LF make 4, hence
    // 7.
    EXPECT_EQ(server.requests()[0].raw, bar("B|7|C\r\nA\r\nBC\r\n"));
    EXPECT_EQ(server.requests()[1].raw, QByteArray("NOW\r\n"));
    EXPECT_EQ(server.maxConcurrent(), 1);
}

// One scripted server answer and what SendQuery must make of it: its result, the progress shown
// and the lines left in the TRxTx.
struct ReplyCase {
    const char *name;
    QByteArray request;
    std::function<void(FakeServer::Conn &)> script;
    bool ok;
    QStringList progress;
    // Calls to OnEndProgress: one when progress was shown, none when the reply had no PROGRESS
    // line.
    int ends;
    QByteArrayList reply; // "|" for the bar
    bool waitsOut;        // the whole time-out passes without a complete reply
};

// gtest finds this by the argument's type and prints the case name instead of dumping the struct's
// bytes.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplyTest : public LinkTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, ReadsReply)
{
    const ReplyCase &c = GetParam();
    server.setScript([&c](FakeServer::Conn &conn, const FakeServer::Request &) { c.script(conn); });
    TRxTx rx;
    // The tables write '|' for legibility. The replacement works on a copy, since the parameter is
    // const, and puts in the real separator byte.
    rx.AddLine(QByteArray(c.request).replace('|', '\xA6'));
    // One second keeps the cases that wait out the whole time short.
    const bool ok = chat.SendQuery(rx, 1);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(ends, c.ends);
    QByteArrayList expected;
    for (const QByteArray &line : c.reply)
        expected << QByteArray(line).replace('|', '\xA6');
    EXPECT_EQ(rx.ReplyLines, expected);
    // The link counts the time-out in 10 ms rounds without a byte: 100 for one second.
    if (c.waitsOut)
        EXPECT_EQ(rx.IdleRounds, 100);
    else
        EXPECT_LT(rx.IdleRounds, 100);
}

// Sends bytes in pieces. The cuts are offsets from the start, not lengths, and must ascend; the
// total size is appended as the last one, so the tail is sent too. The list is taken by value, so
// appending leaves the caller's alone.
void sendPiecesOf(FakeServer::Conn &conn, const QByteArray &bytes, QList<int> cuts)
{
    int from = 0;
    cuts << bytes.size();
    for (int i = 0; i < cuts.size(); ++i) {
        // The pause makes it likely that each piece arrives in a read of its own. At 50 ms it is
        // about five idle rounds, far from the 100 that end the wait.
        if (i)
            QThread::msleep(50);
        conn.send(bytes.mid(from, cuts[i] - from));
        from = cuts[i];
    }
}

// The header's 21 counts the body with its line ends: 4 for L1, 6 for L2 and 11 for STAT. With the
// 8 bytes of header the block is 29 long, so cuts at 5 and 28 split the header before its "C" and
// leave the final LF alone in the last piece.
const QByteArray Block = bar("B|21|C\r\nL1\r\nL2|x\r\nSTAT|OK|3\r\n");

// Whatever goes wrong, the link ends ReplyLines with a STAT line of its own that says why, after
// the complete lines that did arrive. A negative or huge block count is refused at the header,
// with no wait for a body.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::Values(
    ReplyCase{"progress", "NOW",
              [](FakeServer::Conn &c) {
                  // A PROGRESS line goes to OnRxProgress and is left out of ReplyLines.
                  c.sendLine(bar("PROGRESS|50%"));
                  c.sendLine(bar("STAT|OK|12"));
              },
              true, {"50%"}, 1, {"STAT|OK|12"}, false},
    ReplyCase{"error status", "NOW",
              [](FakeServer::Conn &c) { c.sendLine(bar("STAT|Store number needed")); },
              false, {}, 0, {"STAT|Store number needed"}, false},
    ReplyCase{"block in three pieces", "NOW",
              [](FakeServer::Conn &c) { sendPiecesOf(c, Block, {5, int(Block.size()) - 1}); },
              true, {}, 0, {"L1", "L2|x", "STAT|OK|3"}, false},
    ReplyCase{"empty status goes on", "NOW",
              [](FakeServer::Conn &c) {
                  // A STAT line with nothing after the bar is kept but does not complete the
                  // reply, and the good status after it does not rescue the request.
                  c.sendLine(bar("STAT|"));
                  c.sendLine(bar("STAT|OK|1"));
              },
              false, {}, 0, {"STAT|", "STAT|OK|1", "STAT|\"NOW\" : Server timed out."}, false},
    ReplyCase{"no reply", "NOW", [](FakeServer::Conn &) {},
              false, {}, 0, {"STAT|\"NOW\" : Server timed out."}, true},
    ReplyCase{"closed early, card masked", "PAY|4111111111111111",
              [](FakeServer::Conn &c) {
                  // Text without a line end is dropped from the reply. The request quoted in the
                  // status shows the card number as twelve stars and its last four digits.
                  c.send("PARTIAL");
                  c.close();
              },
              false, {}, 0, {"STAT|\"PAY|************1111\" : Server timed out."}, false},
    ReplyCase{"garbage", "NOW",
              [](FakeServer::Conn &c) { c.send(QByteArray("\x01\xff\x00\x80\r\n\xfe garbage \x00", 17)); },
              false, {}, 0, {QByteArray("\x01\xff\x00\x80", 4), "STAT|\"NOW\" : Server timed out."},
              true},
    ReplyCase{"negative block count", "NOW", [](FakeServer::Conn &c) { c.sendLine(bar("B|-5|C")); },
              false, {}, 0, {"STAT|Bad block header from server : B|-5|C"}, false},
    ReplyCase{"huge block count", "NOW", [](FakeServer::Conn &c) { c.sendLine(bar("B|1000000000000|C")); },
              false, {}, 0, {"STAT|Bad block header from server : B|1000000000000|C"}, false},
    ReplyCase{"line without end", "NOW", [](FakeServer::Conn &c) { c.send(bar("STAT|OK|1")); },
              false, {}, 0, {"STAT|\"NOW\" : Server timed out."}, true},
    ReplyCase{"endless line", "NOW",
              [](FakeServer::Conn &c) {
                  // 40 pieces of 65536 bytes are 2621440 bytes without a line end; the link must
                  // give up on size instead of buffering on until the time-out.
                  for (int i = 0; i < 40; ++i)
                      c.send(QByteArray(65536, 'x'));
              },
              false, {}, 0, {"STAT|Reply too large from server"}, false}));

TEST_F(LinkTest, RefusedAndFailedRequests)
{
    // A separator inside a field would read as two fields on the wire, so the request is refused
    // and logged.
    EXPECT_FALSE(chat.Tx(commandLine({"TABLE", s("a|b")}), 3, true));
    EXPECT_EQ(logged, QStringList{"Bad character in request field"});

    // Closes just the port for requests; the kept connection stays up, so the failure comes from
    // the request's own connect.
    server.closeRequestPort();
    TRxTx rx;
    rx.AddLine("NOW");
    EXPECT_FALSE(chat.SendQuery(rx, 3));
    // The port in the message shows that requests go to the kept connection's port plus one.
    EXPECT_EQ(QString::fromLatin1(rx.GetStat()),
              QStringLiteral("Cannot connect to server 127.0.0.1:%1 : Connection refused")
                  .arg(server.port() + 1));
    // Covers both requests above: neither the refused nor the failed one reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LinkTest, NotConnected)
{
    chat.Disconnect();
    // Closing on purpose does not call OnDisconnect; that is for connections that were lost.
    EXPECT_EQ(disconnects, 0);
    EXPECT_FALSE(chat.Tx("NOW", 3, true));
    EXPECT_FALSE(chat.Tx("NOW", 3, false));
    // The two failed Tx calls, which differ in their last argument, leave one log line between
    // them.
    EXPECT_EQ(logged, QStringList{"TPosChat.Tx:Server not connected"});
    TRxTx rx;
    rx.AddLine("NOW");
    EXPECT_FALSE(chat.SendQuery(rx, 3));
    // SendQuery puts the reason into the reply as a STAT line, so callers read it as they would a
    // server's error.
    EXPECT_EQ(rx.ReplyLines, QByteArrayList{bar("STAT|Server not connected")});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LinkTest, LostKeptConnection)
{
    server.dropKept();
    ASSERT_TRUE(heard.waitUntilEvents([&] { return disconnects == 1; }));
    EXPECT_FALSE(chat.Connected());
    EXPECT_TRUE(chat.CurrentHost().isEmpty());
    // Gives a second OnDisconnect time to show up; one loss must be told once.
    pumpFor(50);
    EXPECT_EQ(disconnects, 1);
}

// A lost kept connection is brought back by the link itself when it retries (silently), and left
// alone when it does not; an hour's base holds the retry still until the test fires it.
class ReconnectTest : public LinkTest, public ::testing::WithParamInterface<TPosChat::TReconnect> {};

TEST_P(ReconnectTest, LostKeptConnectionIsRetriedByTheLink)
{
    const bool retry = GetParam() == TPosChat::TReconnect::Retry;
    chat.SetReconnect(GetParam());
    // Must be set before the connection drops, since the drop starts the timer from this base.
    chat.SetReconnectBase(std::chrono::hours(1));
    QTimer *timer = chat.ReconnectTimer();
    server.dropKept();
    ASSERT_TRUE(heard.waitUntilEvents([&] { return disconnects == 1; }));
    EXPECT_EQ(timer->isActive(), retry);
    if (!retry)
        return;
    // The first retry waits three bases: 3 times 3600000 ms.
    EXPECT_EQ(timer->interval(), 3 * 3600 * 1000);
    // Restarts the timer with no delay, so the retry runs on the next turn of the event loop
    // instead of hours later.
    timer->start(0);
    ASSERT_TRUE(test::EventWait([&] { return chat.Connected(); }).on(timer, &QTimer::timeout).run());
    EXPECT_TRUE(server.waitForKept(1));
    EXPECT_FALSE(timer->isActive());
    // No message box on the way: the retry is silent to the clerk.
    EXPECT_TRUE(boxes.isEmpty());
    // Closed on purpose: nothing is retried.
    chat.Disconnect();
    EXPECT_FALSE(timer->isActive());
}

// A retry while the server is away never waits on the main thread (the till takes taps
// meanwhile): it fails by the socket's error, is tried again 10 bases later, and connects once the
// server is back, telling the owner.
TEST_F(LinkTest, RetryNeverWaitsOnTheMainThread)
{
    int reconnects = 0;
    chat.OnReconnect = [&reconnects] { ++reconnects; };
    chat.SetReconnect(TPosChat::TReconnect::Retry);
    chat.SetReconnectBase(std::chrono::hours(1));
    QTimer *timer = chat.ReconnectTimer();
    server.dropKept();
    ASSERT_TRUE(heard.waitUntilEvents([&] { return disconnects == 1; }));
    int away = 0, fd1 = -1, fd2 = -1;
    // Listens on free ports and closes both at once, which leaves a port number where a connect is
    // refused.
    ASSERT_TRUE(FakeServer::listenPair(away, fd1, fd2));
    ::close(fd1);
    ::close(fd2);
    chat.SetClientPort(away);
    // Connecting in SetUp may have yielded already, so only the change from here on counts.
    const int yieldsBefore = yields;
    timer->start(0);
    // Waits for the new interval as well as the error, because start(0) set the interval to 0 and
    // only the link's rearming can make it ten bases. The error signal alone could be seen before
    // that was done.
    ASSERT_TRUE(test::EventWait([&] { return chat.SocketError() && timer->interval() == 10 * 3600 * 1000; })
                    .on(chat.Socket(), &QAbstractSocket::errorOccurred)
                    .run());
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(chat.Connected());
    EXPECT_EQ(yields, yieldsBefore);
    EXPECT_EQ(reconnects, 0);

    chat.SetClientPort(server.port());
    timer->start(0);
    // Waits for the owner's callback, not just for the socket, which may report connected before
    // OnReconnect has run.
    ASSERT_TRUE(test::EventWait([&] { return reconnects == 1; }).on(chat.Socket(), &QAbstractSocket::connected).run());
    EXPECT_TRUE(chat.Connected());
    EXPECT_TRUE(server.waitForKept(1));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(yields, yieldsBefore);
    EXPECT_TRUE(boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReconnectTest,
                         ::testing::Values(TPosChat::TReconnect::Off, TPosChat::TReconnect::Retry));

TEST_F(LinkTest, ConnectErrorLoggedWithValidDataFolder)
{
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(dir.path() + "/posSETUP.dbf").open(QIODevice::WriteOnly);
    services.Paths.DataPath = dir.path() + "/";
    int port = 0, fd1 = -1, fd2 = -1;
    ASSERT_TRUE(FakeServer::listenPair(port, fd1, fd2));
    ::close(fd1);
    ::close(fd2);
    // Nobody listens on this port any more, so the connect below is refused instead of running
    // into a time-out.
    chat.SetClientPort(port);
    EXPECT_FALSE(chat.ConnectToServer());
    EXPECT_TRUE(chat.SocketError());
    // A failed connect leaves no host behind, though the fixture was connected before it.
    EXPECT_TRUE(chat.CurrentHost().isEmpty());
    EXPECT_EQ(logged, QStringList{"TPosChat.ClientSocketError:Error connecting to : 127.0.0.1"});
}

struct PushCase {
    const char *name;
    QList<QByteArray> pieces; // each read before the next is sent
    QStringList hooks;
};

void PrintTo(const PushCase &c, std::ostream *os)
{
    *os << c.name;
}

class PushTest : public LinkTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PushTest, ActsOnNotice)
{
    // Each piece is read before the next is sent, so the link sees them in separate reads.
    int reads = 0;
    // Context object for the connection: declared after reads, it is destroyed first, which ends
    // the connection while the counter still exists.
    QObject counter;
    QObject::connect(chat.Socket(), &QIODevice::readyRead, &counter, [&reads] { ++reads; });
    for (const QByteArray &piece : GetParam().pieces) {
        // Taken before the push, or a quick read could be counted already and the wait would never
        // see a change.
        const int before = reads;
        server.push(QByteArray(piece).replace('|', '\xA6'));
        ASSERT_TRUE(test::EventWait([&] { return reads > before; })
                        .on(chat.Socket(), &QIODevice::readyRead)
                        .run());
    }
    // A closing mark. Notices are handled in order, so once this job is heard the earlier ones
    // have been dealt with, which also lets the cases that expect no hook finish without a fixed
    // delay.
    server.push(bar("PRINT|END\r\n"));
    ASSERT_TRUE(heard.waitUntilEvents([&] { return hooks.contains("print:END"); }));
    hooks.removeAll("print:END");
    EXPECT_EQ(hooks, GetParam().hooks);
}

// TIME, a PRINT without a job and an unknown STORE code do nothing, and spaces around a line are
// dropped. A notice split over two reads is joined before it is acted on.
INSTANTIATE_TEST_SUITE_P(Pushes, PushTest, ::testing::Values(
    PushCase{"other store", {"STORE|101|PLU_MANY\r\n"}, {}},
    PushCase{"all items", {"STORE|102|PLU_MANY\r\n"}, {"all"}},
    PushCase{"one item", {"STORE|102|PLU|A1\r\n"}, {"one:A1"}},
    PushCase{"print job", {"PRINT|JOB1\r\n"}, {"print:JOB1"}},
    PushCase{"cut by TCP", {"STORE|102|PLU_", "MANY\r\n"}, {"all"}},
    PushCase{"several in one read", {"TIME|12:00:00\r\nPRINT\r\nSTORE|102|OTHER\r\n  PRINT|J2  \r\n"},
             {"print:J2"}}));

TEST_F(LinkTest, TwoThreadsNeverOverlap)
{
    // Echoes the request's first line, so each sender can tell whether it got its own reply or the
    // other thread's.
    server.setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        c.sendLine(bar("PROGRESS|") + r.lines.value(0));
        c.reply({bar("ECHO|") + r.lines.value(0), bar("STAT|OK|0")});
    });
    const int n = norvik::test::sanitized() ? 50 : 200;
    std::atomic<int> workerMismatches{0};
    std::thread worker([&] {
        for (int i = 0; i < n; ++i) {
            TRxTx rx;
            QByteArray line = "W" + QByteArray::number(i);
            rx.AddLine(line);
            if (!chat.SendQuery(rx, 3) || rx.GetValue("ECHO") != line)
                ++workerMismatches;
        }
    });
    int mainMismatches = 0;
    for (int i = 0; i < n; ++i) {
        TRxTx rx;
        QByteArray line = "M" + QByteArray::number(i);
        rx.AddLine(line);
        if (!chat.SendQuery(rx, 3) || rx.GetValue("ECHO") != line)
            ++mainMismatches;
    }
    // Joined before the checks, so that the worker's count is final and no request is still under
    // way.
    worker.join();
    EXPECT_EQ(mainMismatches, 0);
    EXPECT_EQ(workerMismatches, 0);
    EXPECT_EQ(server.maxConcurrent(), 1);
    // n and not 2n: progress for the worker's requests is not reported, so the callbacks run on
    // the main thread alone.
    EXPECT_EQ(progress.size(), n);
    EXPECT_EQ(ends, n);
    for (QThread *t : progressThreads)
        EXPECT_EQ(t, QThread::currentThread());
    for (const QString &p : progress)
        EXPECT_TRUE(p.startsWith('M'));
}

struct VersionCase {
    const char *name;
    QByteArrayList reply;
    bool passes;
    QStringList boxes;
};

void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShopperVersionTest : public LinkTest, public ::testing::WithParamInterface<VersionCase> {};

// The check finds the link through services.Server.Shopper, which SetUp pointed at chat.
TEST_P(ShopperVersionTest, Checks)
{
    services.Paths.VersionText = QStringLiteral("Client Software Version 07.19.09");
    QByteArrayList reply;
    for (const QByteArray &line : GetParam().reply)
        reply << QByteArray(line).replace('|', '\xA6');
    server.setScript([reply](FakeServer::Conn &c, const FakeServer::Request &) { c.reply(reply); });
    EXPECT_EQ(CheckShopperServerVersion(services.Services()), GetParam().passes);
    ASSERT_TRUE(server.waitForRequests(1));
    // Just the number from the version text is sent, without the words before it.
    EXPECT_EQ(server.requests()[0].lines, QByteArrayList{bar("VERS|07.19.09")});
    EXPECT_EQ(boxes, GetParam().boxes);
    // A failed check terminates once and logs once; a passed one does neither.
    EXPECT_EQ(terminated, GetParam().passes ? 0 : 1);
    EXPECT_EQ(logged.size(), GetParam().passes ? 0 : 1);
}

// The version needed is itself accepted. A reply without VERS counts as too old, with nothing
// after "Found V", while a failed request shows the server's own status text.
INSTANTIATE_TEST_SUITE_P(Versions, ShopperVersionTest, ::testing::Values(
    VersionCase{"too old", {"VERS|07.01.28", "STAT|OK|1"}, false,
                {"Program Exception|Shopper Server : Need V07.01.29, Found V07.01.28\r\n"
                 "Please use updated server."}},
    VersionCase{"equal", {"VERS|07.01.29", "STAT|OK|1"}, true, {}},
    VersionCase{"newer", {"VERS|07.10.00", "STAT|OK|1"}, true, {}},
    VersionCase{"no value", {"STAT|OK|1"}, false,
                {"Program Exception|Shopper Server : Need V07.01.29, Found V\r\n"
                 "Please use updated server."}},
    VersionCase{"request fails", {"STAT|VEDEvivov version number not known"}, false,
                {"Program Exception|Initialise FS server : VEDEvivov version number not known"}}));

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the tests run, since the sockets and timers depend on its event handling.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
