#include "server/protocol/Framing.h"
#include "server/protocol/ReceiveBudget.h"
#include "server/protocol/ServerListeners.h"
#include "support/TestClient.h"
#include "support/TestWait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace norvik;
using norvik::test::Client;

namespace {

int localPort(const Client &c)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(c.fd(), reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Listeners on free ports whose handler answers "STAT¦OK¦" + field 1; "SLOW" waits until released;
// "SIGNON" marks the till known, as a clerk's sign-on does.
class Connections : public testing::Test {
protected:
    void start(TConnectionLimits limits = {})
    {
        for (int attempt = 0; attempt < 5 && !listeners; ++attempt) {
            base = test::freePortBase();
            auto l = std::make_unique<TServerListeners>(base, [this](TSvrRxTx &c) { handle(c); },
                                                        TServerListeners::ClientHooks{}, limits);
            l->List().SetOnChange([this] { changed.notify(); });
            try {
                l->SetActive(true);
                listeners = std::move(l);
            } catch (const EXRSocketError &) {
            }
        }
        ASSERT_TRUE(listeners);
    }

    void handle(TSvrRxTx &c)
    {
        c.BeginRequest();
        const QByteArray word = c.Field(1);
        if (word == "SLOW") {
            slowStarted = true;
            changed.notify();
            changed.waitUntil([this] { return release.load(); });
        }
        if (word == "THROW")
            throw std::runtime_error("handler failed");
        if (word == "SIGNON")
            c.MarkKnownTill();
        AddReply(&c, "STAT\xA6OK\xA6" + word);
        c.SendReply();
    }

    static QByteArray ok(const QByteArray &word) { return "STAT\xA6OK\xA6" + word + "\r\n"; }

    int base = 0;
    std::atomic<bool> slowStarted{false};
    std::atomic<bool> release{false};
    // Slots taken or freed, the slow request begun or released.
    test::Notice changed;
    std::unique_ptr<TServerListeners> listeners;
};

// The last ReserveSlots slots take only known addresses (signed on before, not merely answered), each
// holding fewer than ReserveShare connections.
TEST_F(Connections, TwoHundredSlotsThenRefusalAndReuse)
{
    start();
    constexpr int Open = TListenerList::SlotCount - TListenerList::ReserveSlots;
    auto reserveAddress = [](size_t i) {
        return "127.0.0." + QByteArray::number(100 + int(i) / TListenerList::ReserveShare);
    };
    for (size_t i = 0; i < size_t(TListenerList::ReserveSlots); i += TListenerList::ReserveShare) {
        Client known;
        ASSERT_TRUE(known.connectTo(base + 1, reserveAddress(i).constData()));
        ASSERT_TRUE(known.send("SIGNON\r\n"));
        ASSERT_EQ(known.receive(10000, ok("SIGNON").size()), ok("SIGNON"));
    }
    {
        // An address whose request was merely answered.
        Client answered;
        ASSERT_TRUE(answered.connectTo(base + 1, "127.0.0.51"));
        ASSERT_TRUE(answered.send("HELLO\r\n"));
        ASSERT_EQ(answered.receive(10000, ok("HELLO").size()), ok("HELLO"));
    }
    ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 0; }));
    std::vector<Client> clients(TListenerList::SlotCount);
    for (size_t i = 0; i < clients.size(); ++i) {
        // Spread over addresses: one address holds at most its share of the slots.
        const QByteArray from = i < size_t(Open) ? "127.0.0." + QByteArray::number(10 + int(i) / 25)
                                                 : reserveAddress(i - size_t(Open));
        if (i == size_t(Open)) {
            // Only the reserve is left: an address never signed on is turned away, answered or not.
            for (const char *stranger : {"127.0.0.50", "127.0.0.51"}) {
                Client c;
                ASSERT_TRUE(c.connectTo(base + 1, stranger));
                EXPECT_TRUE(c.closedWithin(5000)) << stranger;
            }
        }
        ASSERT_TRUE(clients[i].connectTo(base + 1, from.constData()));
        ASSERT_TRUE(clients[i].send("PING\r\n"));
        // Seated in order, so that the next one meets the slots as counted.
        ASSERT_EQ(clients[i].receive(10000, ok("PING").size()), ok("PING")) << i;
    }
    EXPECT_EQ(listeners->List().ConnectionsText(), QByteArray("200 / 200"));
    EXPECT_EQ(listeners->List().ActiveCount(), 200);

    // Every slot held: a stranger is turned away; this machine takes the place of the newest link of
    // the address holding the most (of equal holders, the newest link of all: 127.0.0.16's).
    Client stranger;
    ASSERT_TRUE(stranger.connectTo(base + 1, "127.0.0.52"));
    EXPECT_TRUE(stranger.closedWithin(5000));
    Client extra(base + 1);
    ASSERT_TRUE(extra.send("EXTRA\r\n"));
    EXPECT_EQ(extra.receive(10000, ok("EXTRA").size()), ok("EXTRA"));
    EXPECT_TRUE(clients[174].closedWithin(5000));
    extra.close();
    ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 199; }));

    // A freed slot serves the next connection; the listener kept accepting.
    clients[4].close();
    ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 198; }));
    Client next(base + 1);
    ASSERT_TRUE(next.send("AGAIN\r\n"));
    EXPECT_EQ(next.receive(10000, ok("AGAIN").size()), ok("AGAIN"));
    // One of the two freed slots (5, and the one this machine's link had) serves it; no thread is made.
    const int port = localPort(next);
    EXPECT_TRUE(listeners->List().Slot(5)->PeerPort() == port || listeners->List().Slot(175)->PeerPort() == port);
    EXPECT_EQ(listeners->List().ConnectionsText(), QByteArray("199 / 200"));
}

TEST_F(Connections, LowestIdleSlotIsReusedWithoutBroadcastFlag)
{
    start();
    Client push(base);
    ASSERT_TRUE(push.send("HELLO\r\n"));
    ASSERT_EQ(push.receive(10000, ok("HELLO").size()), ok("HELLO"));
    ASSERT_TRUE(listeners->List().Slot(1)->Broadcast());
    push.close();
    ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 0; }));

    Client second(base + 1);
    ASSERT_TRUE(second.send("X\r\n"));
    ASSERT_EQ(second.receive(10000, ok("X").size()), ok("X"));
    EXPECT_EQ(listeners->List().Slot(1)->PeerPort(), localPort(second));
    EXPECT_FALSE(listeners->List().Slot(1)->Broadcast());
    EXPECT_EQ(listeners->List().Slot(2), nullptr);

    Client pushAgain(base);
    ASSERT_TRUE(pushAgain.send("Y\r\n"));
    ASSERT_EQ(pushAgain.receive(10000, ok("Y").size()), ok("Y"));
    listeners->PushToClients("TIME\xA6" "10:11:12");
    listeners->PushToClients("PRINT\xA6KITCHEN");
    const QByteArray pushes = "TIME\xA6" "10:11:12\r\nPRINT\xA6KITCHEN\r\n";
    EXPECT_EQ(pushAgain.receive(10000, pushes.size()), pushes);
    EXPECT_EQ(second.receive(300), QByteArray());
}

TEST_F(Connections, PushDuringSlowReplyFollowsTheReply)
{
    start();
    Client push(base);
    ASSERT_TRUE(push.send("SLOW\r\n"));
    ASSERT_TRUE(changed.waitUntil([&] { return slowStarted.load(); }));
    listeners->PushToClients("TIME\xA6" "01:02:03");
    // The push waits in the connection's queue until the reply is sent.
    EXPECT_GT(listeners->List().Slot(1)->PendingPushBytes(), 0);
    release = true;
    changed.notify();
    const QByteArray expected = ok("SLOW") + "TIME\xA6" "01:02:03\r\n";
    EXPECT_EQ(push.receive(10000, expected.size()), expected);
}

TEST_F(Connections, TooManyUnsentPushesCloseOnlyThatConnection)
{
    TConnectionLimits limits;
    limits.maxPendingPush = 100;
    start(limits);
    Client busy(base);
    ASSERT_TRUE(busy.send("SLOW\r\n"));
    ASSERT_TRUE(changed.waitUntil([&] { return slowStarted.load(); }));
    for (int i = 0; i < 10; ++i)
        listeners->PushToClients("TIME\xA6" "01:02:03");
    release = true;
    changed.notify();
    EXPECT_EQ(busy.receive(10000, ok("SLOW").size()), ok("SLOW"));
    EXPECT_TRUE(busy.closedWithin(5000));
    Client other(base);
    ASSERT_TRUE(other.send("NEXT\r\n"));
    EXPECT_EQ(other.receive(10000, ok("NEXT").size()), ok("NEXT"));
}

TEST_F(Connections, IdleRequestConnectionIsClosedPushConnectionKept)
{
    TConnectionLimits limits;
    limits.idleTimeoutMs = 400;
    start(limits);
    Client push(base);
    Client idle(base + 1);
    Client active(base + 1);
    ASSERT_TRUE(active.send("A\r\n"));
    ASSERT_EQ(active.receive(10000, ok("A").size()), ok("A"));
    // A partial request does not count as activity.
    ASSERT_TRUE(active.send("NO"));
    EXPECT_TRUE(idle.closedWithin(5000));
    EXPECT_TRUE(active.closedWithin(5000));
    EXPECT_FALSE(push.closedWithin(300));
    ASSERT_TRUE(push.send("STILL\r\n"));
    EXPECT_EQ(push.receive(10000, ok("STILL").size()), ok("STILL"));
}

TEST_F(Connections, BadInputAndVanishingPeersEndOnlyTheirConnection)
{
    start();
    Client badHeader(base + 1);
    ASSERT_TRUE(badHeader.send("B\xA6-3\xA6" "C\r\nNOW"));
    EXPECT_TRUE(badHeader.closedWithin(5000));

    Client noLineFeed(base + 1);
    ASSERT_TRUE(noLineFeed.send(QByteArray(MaxLineBytes, 'x')));
    EXPECT_TRUE(noLineFeed.closedWithin(5000));

    // Throws out of the handler: closed without a reply.
    Client throwing(base + 1);
    ASSERT_TRUE(throwing.send("THROW\r\n"));
    EXPECT_TRUE(throwing.closedWithin(5000));

    // Peers that leave before their reply is sent.
    for (int i = 0; i < 20; ++i) {
        Client gone(base + 1);
        gone.send(QByteArray(200000, 'y') + "\r\n");
    }
    Client block(base + 1);
    ASSERT_TRUE(block.send("B\xA6" "6\xA6" "C\r\nBL"));
    EXPECT_EQ(block.receive(200), QByteArray());
    ASSERT_TRUE(block.send("OCK\r\n"));
    EXPECT_EQ(block.receive(10000, ok("BLOCK").size()), ok("BLOCK"));
}

// Idle slots wait for request connections themselves; stopping the port ends that and a restart
// brings it back, with one slot serving one connection after another.
TEST_F(Connections, RequestPortStopsAndRestartsWithIdleSlotsWaiting)
{
    start();
    for (int round = 0; round < 3; ++round) {
        for (const char *word : {"A", "B"}) {
            Client c(base + 1);
            ASSERT_TRUE(c.send(QByteArray(word) + "\r\n"));
            ASSERT_EQ(c.receive(10000, ok(word).size()), ok(word));
            c.close();
            ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 0; }));
        }
        EXPECT_EQ(listeners->List().ConnectionsText(), QByteArray("0 / 1"));
        listeners->SetActive(false);
        EXPECT_FALSE(Client().connectTo(base + 1));
        listeners->SetActive(true);
    }
}

// An idle slot that takes a connection itself keeps the share of one address like the listener does.
TEST_F(Connections, IdleSlotRefusesAnAddressOverItsShare)
{
    start();
    listeners->List().SetMaxPerPeer(2);
    std::vector<Client> held(2);
    for (Client &c : held) {
        ASSERT_TRUE(c.connectTo(base + 1, "127.0.0.5"));
        ASSERT_TRUE(c.send("HOLD\r\n"));
        ASSERT_EQ(c.receive(10000, ok("HOLD").size()), ok("HOLD"));
    }
    // The third slot serves a connection from another address, twice: idle, it waits for the next.
    for (int i = 0; i < 2; ++i) {
        Client other;
        ASSERT_TRUE(other.connectTo(base + 1, "127.0.0.6"));
        ASSERT_TRUE(other.send("X\r\n"));
        ASSERT_EQ(other.receive(10000, ok("X").size()), ok("X"));
        other.close();
        ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 2; }));
    }

    Client third;
    ASSERT_TRUE(third.connectTo(base + 1, "127.0.0.5"));
    EXPECT_TRUE(third.closedWithin(5000));
    Client next;
    ASSERT_TRUE(next.connectTo(base + 1, "127.0.0.6"));
    ASSERT_TRUE(next.send("Y\r\n"));
    EXPECT_EQ(next.receive(10000, ok("Y").size()), ok("Y"));
    EXPECT_EQ(listeners->List().Slot(3)->PeerPort(), localPort(next));
}

TEST(ClientList, PushConnectionsAreListedAndRemoved)
{
    std::mutex mutex;
    std::vector<std::string> events;
    TServerListeners::ClientHooks hooks;
    test::Notice changed;
    hooks.connected = [&](const std::string &peer) {
        {
            std::lock_guard lock(mutex);
            events.push_back("+" + peer);
        }
        changed.notify();
    };
    hooks.disconnected = [&](const std::string &peer) {
        {
            std::lock_guard lock(mutex);
            events.push_back("-" + peer);
        }
        changed.notify();
    };
    const int base = test::freePortBase();
    TServerListeners listeners(base, [](TSvrRxTx &) {}, hooks);
    listeners.List().SetOnChange([&] { changed.notify(); });
    listeners.SetActive(true);
    {
        Client push(base);
        Client request(base + 1);
        ASSERT_TRUE(changed.waitUntil([&] {
            std::lock_guard lock(mutex);
            return listeners.List().ActiveCount() == 2 && events.size() == 1;
        }));
    }
    ASSERT_TRUE(changed.waitUntil([&] { return listeners.List().ActiveCount() == 0; }));
    ASSERT_TRUE(changed.waitUntil([&] {
        std::lock_guard lock(mutex);
        return events.size() >= 2;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::string>{"+127.0.0.1", "-127.0.0.1"}));
}

// The plain connection thread echoes what arrives and notices when its peer leaves.
TEST(Listener, PlainConnectionThreadEchoes)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    test::Notice ended;
    TXRListenThread thread("Echo");
    thread.SetOnEnded([&] { ended.notify(); });
    thread.Start();
    sockaddr_in peer{};
    ASSERT_TRUE(thread.Attach(pair[0], peer));
    EXPECT_FALSE(thread.Attach(pair[0], peer));
    ASSERT_EQ(::send(pair[1], "abc", 3, 0), 3);
    char back[3] = {};
    ASSERT_EQ(::recv(pair[1], back, 3, MSG_WAITALL), 3);
    EXPECT_EQ(QByteArray(back, 3), QByteArray("abc"));
    ::close(pair[1]);
    EXPECT_TRUE(ended.waitUntil([&] { return !thread.Connected(); }));
    EXPECT_EQ(thread.Socket(), -1);
}

TEST(Listener, PortInUseRaisesWithItsPlace)
{
    const int base = test::freePortBase();
    TXRTCPServer first("First");
    first.SetPort(base);
    first.SetOnAccept([](int, const sockaddr_in &) { return false; });
    first.SetActive(true);
    TXRTCPServer second("Second");
    second.SetPort(base);
    second.SetOnAccept([](int, const sockaddr_in &) { return false; });
    try {
        second.SetActive(true);
        FAIL() << "no exception";
    } catch (const EXRSocketError &e) {
        EXPECT_TRUE(QByteArray(e.what()).startsWith("Windows socket error: ")) << e.what();
        EXPECT_TRUE(QByteArray(e.what()).endsWith("), in 'TXRTCPServer.StartServer'")) << e.what();
        EXPECT_EQ(e.code(), EADDRINUSE);
    }
    EXPECT_FALSE(second.Active());
    second.SetActive(false);

    TXRTCPServer noHandler("None");
    noHandler.SetPort(base + 1);
    try {
        noHandler.SetActive(true);
        FAIL() << "no exception";
    } catch (const EXRSocketError &e) {
        EXPECT_STREQ(e.what(), "An OnAccept method has not been given");
    }
}

TEST(Listener, RestartsOnTheSamePortAtOnce)
{
    const int base = test::freePortBase();
    std::atomic<int> accepted{0};
    TXRTCPServer server("Server");
    server.SetPort(base);
    server.SetOnAccept([&](int, const sockaddr_in &) {
        ++accepted;
        return false;
    });
    for (int round = 0; round < 3; ++round) {
        server.SetActive(true);
        Client c(base);
        ASSERT_TRUE(c.isOpen());
        EXPECT_TRUE(c.closedWithin(5000));
        server.SetActive(false);
        EXPECT_FALSE(Client().connectTo(base));
    }
    EXPECT_EQ(accepted.load(), 3);
}

// Blocks announced and not yet whole count against the address's share of the receive budget: past
// it the connection is closed, and every byte counted comes back when the connections end.
TEST_F(Connections, PartBlocksPastTheAddressShareAreClosedAndGivenBack)
{
    start();
    const qint64 before = ReceiveBudget::Server().Total();
    const QByteArray part = "B\xA6" "16000000\xA6" "C\r\n" + QByteArray(12 * 1024 * 1024, 'x');
    Client a, b;
    ASSERT_TRUE(a.connectTo(base + 1, "127.0.0.61"));
    ASSERT_TRUE(b.connectTo(base + 1, "127.0.0.61"));
    a.send(part);
    b.send(part);
    EXPECT_TRUE(a.closedWithin(10000) || b.closedWithin(10000));
    // Another address is served meanwhile.
    Client other;
    ASSERT_TRUE(other.connectTo(base + 1, "127.0.0.62"));
    ASSERT_TRUE(other.send("PING\r\n"));
    EXPECT_EQ(other.receive(10000, ok("PING").size()), ok("PING"));
    other.close();
    a.close();
    b.close();
    ASSERT_TRUE(changed.waitUntil([&] { return listeners->List().ActiveCount() == 0; }));
    EXPECT_EQ(ReceiveBudget::Server().Total(), before);
}

} // namespace
