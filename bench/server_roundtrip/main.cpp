// Round trips against the real Norvik_Server on loopback.
// (a) NOW over a new connection against a raw connect-send-receive-close to an echo server in this
//     process: p50 ratio. (b) 200 kept connections x 1000 NOW each: errors, requests per second, p99.
//     Each connection comes from an address of its own, 127.0.0.2 to 127.0.0.201, as each till does,
//     and each address signed a clerk on before over a short connection, as a till does at its start:
//     the server keeps its last slots for tills that signed on or booked, each holding a few. The till
//     port holds at most the server's push share of the slots (TListenerList::PushSlotCount); the
//     connections beyond it are kept on the request port. All 200 are connected before the first NOW.
#include "BenchTiming.h"
#include "server/protocol/ListenerList.h"
#include "support/TestClient.h"
#include "support/server/StoreTestUtil.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <string>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using norvik::test::Client;
using norvik::test::EchoServer;
using norvik::test::ServerProcess;
using namespace norvik::bench;

namespace {

} // namespace

int main(int argc, char *argv[])
try {
    QCoreApplication app(argc, argv);
    ServerProcess server;
    norvik::test::makeSite(server.dataDir(), {"101"});
    norvik::test::addClerks(server.dataDir(), QStringLiteral("101"), {"7"});
    if (!server.start()) {
        std::fputs("server did not start\n", stderr);
        return 1;
    }
    EchoServer echo;

    // (a) New connection per request, as a till asks on the second port.
    const int Warmup = sized(200, 20);
    const int Rounds = sized(3000, 100);
    std::vector<double> nowTimes, echoTimes;
    int errors = 0;
    const QByteArray request = "NOW\r\n";
    for (int i = 0; i < Warmup + Rounds; ++i) {
        auto t0 = Clock::now();
        {
            Client c(echo.port());
            c.send(request);
            if (c.receive(5000, request.size()) != request)
                ++errors;
        }
        auto t1 = Clock::now();
        {
            Client c(server.base() + 1);
            c.send(request);
            if (c.readReply(5000).size() != 3)
                ++errors;
        }
        auto t2 = Clock::now();
        if (i >= Warmup) {
            echoTimes.push_back(micros(t1 - t0));
            nowTimes.push_back(micros(t2 - t1));
        }
    }
    const double nowP50 = percentile(nowTimes, 0.5);
    const double echoP50 = percentile(echoTimes, 0.5);
    std::printf("(a) new connection: NOW p50 %.1f us, echo p50 %.1f us, ratio %.2f (limit 1.25), errors %d\n",
                nowP50, echoP50, nowP50 / echoP50, errors);

    // (b) 200 kept connections, 1000 NOW each.
    constexpr int Connections = 200;
    const int Each = sized(1000, 5);
    const auto address = [](int t) { return "127.0.0." + std::to_string(2 + t); };
    const QByteArray Bar("\xA6");
    const QList<QByteArray> signOn{"CLERK" + Bar + "101" + Bar + "ON" + Bar + "7" + Bar + "1"};
    for (int t = 0; t < Connections; ++t) {
        Client c;
        const bool answered = c.connectTo(server.base() + 1, address(t).c_str()) && c.sendRequest(signOn)
                              && c.readReply(5000).value(0).startsWith("STAT" + Bar + "OK");
        errors += answered ? 0 : 1;
    }
    std::vector<std::vector<double>> times(Connections);
    std::atomic<int> failures{0};
    std::mutex whyMutex;
    std::string why;
    auto failed = [&](const std::string &text) {
        ++failures;
        std::lock_guard lock(whyMutex);
        if (why.empty())
            why = text;
    };
    std::atomic<int> received{0};
    std::latch connected(Connections);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < Connections; ++t) {
        threads.emplace_back([&, t] {
            Client c;
            const std::string from = address(t);
            const int port = t < norvik::TListenerList::PushSlotCount ? server.base() : server.base() + 1;
            const bool made = c.connectTo(port, from.c_str());
            connected.count_down();
            if (!made) {
                failed("connection from " + from + " not made");
                return;
            }
            connected.wait();
            times[t].reserve(size_t(Each));
            for (int i = 0; i < Each; ++i) {
                auto t0 = Clock::now();
                if (!c.send(request)) {
                    failed("send " + std::to_string(i + 1) + " failed");
                    return;
                }
                QList<QByteArray> reply = c.readReply(30000);
                // The server's clock, pushed once a second on the till port, may come first.
                while (port == server.base() && reply.size() > 3 && reply.front().startsWith("TIME" + Bar))
                    reply.removeFirst();
                if (reply.size() != 3) {
                    failed("reply " + std::to_string(i + 1) + " had " + std::to_string(reply.size()) + " lines: "
                           + reply.join('|').toStdString());
                    return;
                }
                ++received;
                times[t].push_back(micros(Clock::now() - t0));
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto &v : times)
        all.insert(all.end(), v.begin(), v.end());
    std::printf("(b) %d kept connections x %d NOW: %d replies, %d failed connections, %.0f requests/s, "
                "p50 %.1f us, p99 %.1f us (limit 5000), errors before %d\n",
                Connections, Each, received.load(), failures.load(), double(received) / seconds,
                percentile(all, 0.5), percentile(all, 0.99), errors);
    if (!why.empty())
        std::printf("first failure: %s\n", why.c_str());
    const bool ok = errors == 0 && failures == 0 && received == Connections * Each;
    const int exitCode = server.stop();
    if (exitCode != 0)
        std::printf("the server ended with %d\n", exitCode);
    return exitCode == 0 && ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
