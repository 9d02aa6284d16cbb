// A peer that sends runaway or oversized SQL against the real Norvik_Server on loopback.
#include "server/protocol/ListenerList.h"
#include "support/TestClient.h"
#include "support/server/StoreTestUtil.h"
#include "support/TestFiles.h"
#include "support/TestWait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

using norvik::test::Client;
using norvik::test::ServerProcess;

namespace {

const QByteArray Bar("\xA6");
const QByteArray Runaway
    = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";

QByteArray sql(const QByteArray &rest)
{
    return "SQL" + Bar + rest;
}

bool isOk(const QList<QByteArray> &reply)
{
    return reply.size() == 1
        && QRegularExpression(QStringLiteral("^STAT\\x{A6}OK\\x{A6}\\d+$"))
               .match(QString::fromLatin1(reply[0]))
               .hasMatch();
}

void writeIni(const ServerProcess &server, const QByteArray &text)
{
    norvik::test::writeFile(server.dataDir() + "/Server.Ini", text);
}

class RunawaySql : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ServerProcess;
        writeIni(*server, "[SQL]\r\nMaxSeconds=2\r\n");
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(server->stop(), 0);
        delete server;
        server = nullptr;
    }
    static QList<QByteArray> ask(const QByteArray &line)
    {
        return Client::request(server->base() + 1, {line});
    }
    static ServerProcess *server;
};

ServerProcess *RunawaySql::server = nullptr;

} // namespace

TEST_F(RunawaySql, StatementStopsAtDeadlineWhileOthersAreServed)
{
    for (const QByteArray &verb : {QByteArray("QUERY"), QByteArray("EXEC")}) {
        Client runaway;
        ASSERT_TRUE(runaway.connectTo(server->base() + 1));
        ASSERT_TRUE(runaway.sendRequest({sql(verb + Bar + Runaway)}));
        // Another terminal's write is served meanwhile or right after the deadline.
        EXPECT_TRUE(isOk(ask(sql("EVENT" + Bar + "SET" + Bar + "x")))) << verb.toStdString();
        EXPECT_EQ(runaway.readReply(), QList<QByteArray>{"STAT" + Bar + "SQL - Statement stopped after 2 s"})
            << verb.toStdString();
    }
    // The pooled connections serve normally afterwards.
    const QList<QByteArray> reply = ask(sql("QUERY" + Bar + "select 1 as one"));
    ASSERT_EQ(reply.size(), 6);
    EXPECT_EQ(reply[2], "1");
}

TEST_F(RunawaySql, OversizedValuesAndEventNamesAreRefused)
{
    struct Case {
        QByteArray request;
        QByteArray reply;
    };
    const Case cases[] = {
        {sql("QUERY" + Bar + "select length(zeroblob(17000000))"),
         "STAT" + Bar + "TDMS.SQL_Query - string or blob too big"},
        {sql("EVENT" + Bar + "SET" + Bar + QByteArray(41, 'e')),
         "STAT" + Bar + "TDMS.SQL_Query - Event name longer than 40 characters : " + QByteArray(41, 'e')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.request), QList<QByteArray>{c.reply}) << c.request.left(60).toStdString();
    const QList<QByteArray> events
        = ask(sql("QUERY" + Bar + "select count(*) from Events where length(Event) > 40"));
    ASSERT_EQ(events.size(), 6);
    EXPECT_EQ(events[2], "0");
    EXPECT_TRUE(isOk(ask(sql("EVENT" + Bar + "SET" + Bar + QByteArray(40, 'e')))));
}

TEST(RunawaySqlShutdown, SigtermDuringStatementExitsCleanly)
{
    ServerProcess server;
    // A deadline far beyond the stop's patience: only the shutdown can end the statement.
    writeIni(server, "[SQL]\r\nMaxSeconds=3600\r\n");
    // The request trace says when the statement's request is taken up.
    server.setDebug(true);
    // The end waits a moment for the running statement before it stops it.
    server.setEnvironment(QStringLiteral("NORVIK_SHUTDOWN_WAIT_MS"), QStringLiteral("200"));
    ASSERT_TRUE(server.start());
    Client runaway;
    ASSERT_TRUE(runaway.connectTo(server.base() + 1));
    ASSERT_TRUE(runaway.sendRequest({sql("EXEC" + Bar + Runaway)}));
    ASSERT_TRUE(norvik::test::awaitFileText(server.dataDir() + "/Debug/STATUS.TXT", "RX:======="));
    EXPECT_EQ(server.stop(), 0);
}

namespace {

// What recv said of a socket: the server closed it (an end of stream, or a reset when it closed
// with the peer's bytes unread).
bool endedByServer(ssize_t received)
{
    return received == 0 || (received < 0 && errno == ECONNRESET);
}

// The server closed the connection.
bool closedByServer(const Client &c)
{
    char byte = 0;
    return endedByServer(::recv(c.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT));
}

// Sleeps on all the sockets at once until count of them were closed by the server. Bytes on a
// socket are what the server sends its kept links (a broadcast to the push port): read and
// waited on further.
bool awaitClosedByServer(const std::vector<Client> &clients, size_t count)
{
    std::vector<pollfd> open;
    for (const Client &c : clients)
        open.push_back({c.fd(), POLLIN, 0});
    size_t closed = 0;
    const QDeadlineTimer bound(norvik::test::HangGuard);
    while (closed < count) {
        if (open.empty() || ::poll(open.data(), nfds_t(open.size()), int(bound.remainingTime())) <= 0)
            return false;
        std::erase_if(open, [&](const pollfd &p) {
            if (p.revents == 0)
                return false;
            char bytes[256];
            const ssize_t received = ::recv(p.fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (received > 0 || (received < 0 && errno == EAGAIN))
                return false;
            closed += endedByServer(received);
            return true;
        });
    }
    return true;
}

} // namespace

TEST(PeerSlots, OneAddressHoldsAtMostItsShareAcrossBothPorts)
{
    ServerProcess server;
    writeIni(server, "[Network]\r\nMaxPerPeer=32\r\n");
    ASSERT_TRUE(server.start());
    std::vector<Client> clients(40);
    for (size_t i = 0; i < clients.size(); ++i)
        ASSERT_TRUE(clients[i].connectTo(server.base() + int(i % 2), "127.0.0.2")) << i;
    auto closedCount = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const Client &c) { return closedByServer(c); });
    };
    ASSERT_TRUE(awaitClosedByServer(clients, 8));
    EXPECT_EQ(closedCount(), 8);
    // Another address is served, and so is a connection 127.0.0.2 holds.
    const QList<QByteArray> now = Client::request(server.base() + 1, {"NOW"});
    ASSERT_FALSE(now.isEmpty());
    EXPECT_TRUE(now.back().startsWith("STAT" + Bar + "OK")) << now.back().toStdString();
    Client *held = nullptr;
    for (size_t i = 1; i < clients.size() && !held; i += 2) {
        if (!closedByServer(clients[i]))
            held = &clients[i]; // on the request port
    }
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->sendRequest({"NOW"}));
    EXPECT_FALSE(held->readReply().isEmpty());
    EXPECT_EQ(server.stop(), 0);
}

// Seven addresses fill the push port with idle connections: a till's push connection still gets a
// slot (one of theirs gives way) and its requests are served.
TEST(PeerSlots, PushPortFilledFromSeveralAddressesStillServesATill)
{
    ServerProcess server;
    ASSERT_TRUE(server.start());
    std::vector<Client> idle(7 * 32);
    for (size_t i = 0; i < idle.size(); ++i) {
        const QByteArray from = "127.0.0." + QByteArray::number(20 + int(i / 32));
        ASSERT_TRUE(idle[i].connectTo(server.base(), from.constData())) << i;
    }
    const size_t overPushShare = idle.size() - norvik::TListenerList::PushSlotCount;
    ASSERT_TRUE(awaitClosedByServer(idle, overPushShare));

    Client till;
    ASSERT_TRUE(till.connectTo(server.base(), "127.0.0.9"));
    ASSERT_TRUE(till.sendRequest({"NOW"}));
    const QList<QByteArray> pushReply = till.readReply();
    ASSERT_FALSE(pushReply.isEmpty());
    EXPECT_TRUE(pushReply.back().startsWith("STAT" + Bar + "OK")) << pushReply.back().toStdString();
    ASSERT_TRUE(awaitClosedByServer(idle, overPushShare + 1));

    const QList<QByteArray> now = Client::request(server.base() + 1, {"NOW"});
    ASSERT_FALSE(now.isEmpty());
    EXPECT_TRUE(now.back().startsWith("STAT" + Bar + "OK")) << now.back().toStdString();
    EXPECT_EQ(server.stop(), 0);
}

TEST(PeerLimits, BadValuesFallBackToTheDefaultWithALogLine)
{
    ServerProcess server;
    QDir(server.dataDir()).mkpath(QStringLiteral("Debug"));
    writeIni(server, "[SQL]\r\nMaxSeconds=abc\r\n[Network]\r\nMaxPerPeer=-3\r\nRequestSeconds=2147484\r\n");
    ASSERT_TRUE(server.start());
    EXPECT_EQ(Client::request(server.base() + 1, {"NOW"}).size(), 3);
    EXPECT_EQ(server.stop(), 0);
    const QByteArray log = norvik::test::readFile(server.dataDir() + "/Debug/STATUS.TXT");
    for (const char *line : {"Server.Ini [SQL] MaxSeconds=abc is not a positive whole number; using 10",
                             "Server.Ini [Network] MaxPerPeer=-3 is not a positive whole number; using 32",
                             "Server.Ini [Network] RequestSeconds=2147484 is more than 3600; using 3600",
                             "Allowed peers: 127.0.0.0/8"})
        EXPECT_TRUE(log.contains(line)) << line;
}

namespace {

// NOW from a connection of its own from the address given: answered with success.
bool nowAnswered(const ServerProcess &server, const char *from)
{
    Client c;
    if (!c.connectTo(server.base() + 1, from) || !c.sendRequest({"NOW"}))
        return false;
    const QList<QByteArray> reply = c.readReply();
    return !reply.isEmpty() && reply.back().startsWith("STAT" + Bar + "OK");
}

// Seven addresses open 32 connections each on the request port, each sending the start of a request.
std::vector<Client> halfRequests(const ServerProcess &server)
{
    std::vector<Client> half(7 * 32);
    for (size_t i = 0; i < half.size(); ++i) {
        const QByteArray from = "127.0.0." + QByteArray::number(2 + int(i / 32));
        if (half[i].connectTo(server.base() + 1, from.constData()))
            half[i].send("NO");
    }
    return half;
}

} // namespace

// Half-finished requests from a group of addresses hold every slot they may, and this machine's till
// and the tills that made themselves known (a clerk signed on, a sale booked to one) are still served; an
// address whose NOW alone was answered is not known for that and gets no reserved slot.
TEST(PeerSlots, HalfRequestsLeaveTheLastSlotsToKnownTills)
{
    ServerProcess server;
    norvik::test::makeSite(server.dataDir(), {"101"});
    norvik::test::addClerks(server.dataDir(), QStringLiteral("101"), {"7"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(nowAnswered(server, "127.0.0.8"));
    const std::pair<const char *, QList<QByteArray>> knownTills[] = {
        {"127.0.0.9", {"CLERK" + Bar + "101" + Bar + "ON" + Bar + "7" + Bar + "1"}},
        {"127.0.0.10", {"TRSUM" + Bar + "101" + Bar + "ONE" + Bar + "5" + Bar + "7" + Bar + Bar + "1" + Bar + "2.50"}},
    };
    for (const auto &[till, request] : knownTills) {
        Client known;
        ASSERT_TRUE(known.connectTo(server.base() + 1, till));
        ASSERT_TRUE(known.sendRequest(request));
        ASSERT_TRUE(isOk(known.readReply())) << till;
    }
    std::vector<Client> half = halfRequests(server);
    const size_t overReserve = half.size()
        - size_t(norvik::TListenerList::SlotCount - norvik::TListenerList::ReserveSlots);
    ASSERT_TRUE(awaitClosedByServer(half, overReserve));
    for (const char *till : {"127.0.0.1", "127.0.0.9", "127.0.0.10", "127.0.0.1"})
        EXPECT_TRUE(nowAnswered(server, till)) << till;
    EXPECT_FALSE(nowAnswered(server, "127.0.0.8"));
    // The flood held its slots all the while: only the ones over the reserve were turned away.
    EXPECT_EQ(size_t(std::count_if(half.begin(), half.end(), [](const Client &c) { return closedByServer(c); })),
              overReserve);
    EXPECT_EQ(server.stop(), 0);
}

namespace {

// What each flooding address sent before the flood: a NOW, a sign-on of a code that is no clerk,
// or a booking of nothing to a clerk that is one. None of them makes a till known.
enum class Priming { Answered, ClerkOn, ZeroBooking };

// A flood an audit met: primed addresses, each then holding links on one port. For keptMs the
// links the server closes come back at once, and this machine's push link is watched that long.
struct Flood {
    const char *name;
    int addresses;
    int linksEach;
    bool push;
    Priming priming = Priming::Answered;
    int keptMs = 0;
};

// The request that primes the n-th flooding address and the start of its answer.
std::pair<QList<QByteArray>, QByteArray> priming(Priming p, int n)
{
    switch (p) {
    case Priming::ClerkOn: {
        const QByteArray code = QByteArray::number(100 + n);
        return {{"CLERK" + Bar + "101" + Bar + "ON" + Bar + code + Bar + "1"},
                "STAT" + Bar + "CLERK_On - Clerk " + code + " is not set up"};
    }
    case Priming::ZeroBooking:
        return {{"TRSUM" + Bar + "101" + Bar + "ONE" + Bar + "5" + Bar + "7" + Bar + Bar + "0"}, "STAT" + Bar + "OK"};
    case Priming::Answered:
        break;
    }
    return {{"NOW"}, "STAT" + Bar + "OK"};
}

// The n-th flooding address, 127.1.x.y.
QByteArray floodAddress(int n)
{
    return "127.1." + QByteArray::number(n / 250) + "." + QByteArray::number(n % 250 + 1);
}

// Every open link of the flood asks NOW again (a till's poll) and reads its answer; links the server
// closed meanwhile are passed over.
void floodAsks(std::vector<Client> &flood)
{
    std::vector<bool> asked(flood.size());
    for (size_t i = 0; i < flood.size(); ++i)
        asked[i] = flood[i].isOpen() && !closedByServer(flood[i]) && flood[i].sendRequest({"NOW"});
    for (size_t i = 0; i < flood.size(); ++i)
        if (asked[i])
            flood[i].readReply();
}

class PeerFloods : public testing::TestWithParam<Flood> {};

} // namespace

// While primed addresses hold links on either port, NOW from this machine and from a till that
// signed a clerk on is answered at every probe, and a push link this machine opens during the flood
// is seated and kept, also while the flood's closed links come back at once.
TEST_P(PeerFloods, LoopbackAndASignedOnTillAreAnswered)
{
    const Flood f = GetParam();
    ServerProcess server;
    norvik::test::makeSite(server.dataDir(), {"101"});
    norvik::test::addClerks(server.dataDir(), QStringLiteral("101"), {"7"});
    ASSERT_TRUE(server.start());
    const char *till = "127.0.0.9";
    {
        Client signOn;
        ASSERT_TRUE(signOn.connectTo(server.base() + 1, till));
        ASSERT_TRUE(signOn.sendRequest({"CLERK" + Bar + "101" + Bar + "ON" + Bar + "7" + Bar + "1"}));
        ASSERT_TRUE(isOk(signOn.readReply()));
    }
    for (int a = 0; a < f.addresses; ++a) {
        const auto [request, answer] = priming(f.priming, a);
        Client primer;
        ASSERT_TRUE(primer.connectTo(server.base() + 1, floodAddress(a).constData()));
        ASSERT_TRUE(primer.sendRequest(request));
        const QList<QByteArray> reply = primer.readReply();
        ASSERT_TRUE(!reply.isEmpty() && reply.back().startsWith(answer)) << floodAddress(a).toStdString();
    }
    std::vector<Client> flood(size_t(f.addresses) * size_t(f.linksEach));
    const int floodPort = server.base() + (f.push ? 0 : 1);
    for (size_t i = 0; i < flood.size(); ++i)
        flood[i].connectTo(floodPort, floodAddress(int(i) / f.linksEach).constData());
    floodAsks(flood);
    // A new push link from this machine, met by the flood.
    Client push;
    ASSERT_TRUE(push.connectTo(server.base(), "127.0.0.1"));
    ASSERT_TRUE(push.awaitPushSeated(int(norvik::test::HangGuard.count()))) << f.name;
    const QDeadlineTimer watched(f.keptMs);
    for (int probe = 0; probe < 3 || !watched.hasExpired(); ++probe) {
        EXPECT_TRUE(nowAnswered(server, "127.0.0.1")) << f.name << " probe " << probe;
        EXPECT_TRUE(nowAnswered(server, till)) << f.name << " probe " << probe;
        if (f.keptMs > 0) {
            // The links the server closed connect again at once, each asking for a slot.
            for (size_t i = 0; i < flood.size(); ++i)
                if (!flood[i].isOpen() || closedByServer(flood[i])) {
                    flood[i] = Client();
                    flood[i].connectTo(floodPort, floodAddress(int(i) / f.linksEach).constData());
                }
        }
        floodAsks(flood);
        // The push link is kept through the flood.
        ASSERT_FALSE(closedByServer(push)) << f.name << " probe " << probe;
        ASSERT_TRUE(push.sendRequest({"NOW"}));
        const QList<QByteArray> reply = push.readReply();
        ASSERT_TRUE(!reply.isEmpty() && reply.back().startsWith("STAT" + Bar + "OK")) << f.name << " probe " << probe;
        // Paces the rounds: wakes at once when the server closes the push link.
        if (f.keptMs > 0) {
            ASSERT_FALSE(push.closedWithin(100)) << f.name << " probe " << probe;
        }
    }
    EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Audit, PeerFloods,
                         testing::Values(Flood{"answered_13x30_request", 13, 30, false},
                                         Flood{"answered_13x3_request", 13, 3, false},
                                         Flood{"answered_200x1_request", 200, 1, false},
                                         Flood{"answered_13x30_push", 13, 30, true},
                                         Flood{"answered_13x3_push", 13, 3, true},
                                         Flood{"answered_200x1_push", 200, 1, true},
                                         Flood{"clerk_on_200x1_push", 200, 1, true, Priming::ClerkOn, 3000},
                                         Flood{"zero_booking_200x1_push", 200, 1, true, Priming::ZeroBooking, 3000},
                                         Flood{"clerk_on_200x1_request", 200, 1, false, Priming::ClerkOn, 3000}),
                         [](const auto &p) { return std::string(p.param.name); });

// A request that does not arrive whole within [Network] RequestSeconds is closed, however its bytes
// trickle in, on either port; whole requests go on being answered meanwhile.
TEST(PeerSlots, RequestsNotCompleteInTimeAreClosed)
{
    ServerProcess server;
    writeIni(server, "[Network]\r\nRequestSeconds=1\r\n");
    ASSERT_TRUE(server.start());
    std::vector<Client> slow(4);
    for (size_t i = 0; i < slow.size(); ++i)
        ASSERT_TRUE(slow[i].connectTo(server.base() + int(i % 2), "127.0.0.3"));
    // A silent push connection is a till's and stays.
    Client push;
    ASSERT_TRUE(push.connectTo(server.base(), "127.0.0.4"));
    // One byte a round, a round being a till's answered request, until the server closes them.
    const QByteArray request = "NOW";
    for (int round = 0; round < 20; ++round) {
        for (Client &c : slow)
            if (!closedByServer(c))
                c.send(request.mid(round % 3, 1));
        ASSERT_TRUE(nowAnswered(server, "127.0.0.1"));
        if (std::all_of(slow.begin(), slow.end(), [](const Client &c) { return closedByServer(c); }))
            break;
    }
    EXPECT_TRUE(awaitClosedByServer(slow, slow.size()));
    EXPECT_FALSE(closedByServer(push));
    ASSERT_TRUE(push.sendRequest({"NOW"}));
    EXPECT_FALSE(push.readReply().isEmpty());
    EXPECT_EQ(server.stop(), 0);
}
