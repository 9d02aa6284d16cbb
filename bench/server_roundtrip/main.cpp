// Round trips against the real Norvik_Server on loopback.
// (a) NOW over a new connection against a raw connect-send-receive-close to an echo server in this
//     process: p50 ratio. (b) 200 kept connections x 1000 NOW each: errors, requests per second, p99.
//     The connections come from 127.0.1.1 to 127.0.1.20, ten each, as tills do from their own
//     addresses (one address may hold only 32).
#include "BenchTiming.h"
#include "support/TestClient.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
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
{
    QCoreApplication app(argc, argv);
    ServerProcess server;
    if (!server.start()) {
        std::fputs("server did not start\n", stderr);
        return 1;
    }
    EchoServer echo;

    // (a) New connection per request, as a till asks on the second port.
    constexpr int Warmup = 200;
    constexpr int Rounds = 3000;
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
    constexpr int Each = 1000;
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
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < Connections; ++t) {
        threads.emplace_back([&, t] {
            Client c;
            const std::string from = "127.0.1." + std::to_string(1 + t / 10);
            if (!c.connectTo(server.base(), from.c_str())) {
                failed("connection from " + from + " not made");
                return;
            }
            times[t].reserve(Each);
            for (int i = 0; i < Each; ++i) {
                auto t0 = Clock::now();
                if (!c.send(request)) {
                    failed("send " + std::to_string(i + 1) + " failed");
                    return;
                }
                const QList<QByteArray> reply = c.readReply(30000);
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
                "p50 %.1f us, p99 %.1f us (limit 5000)\n",
                Connections, Each, received.load(), failures.load(), double(received) / seconds,
                percentile(all, 0.5), percentile(all, 0.99));
    if (!why.empty())
        std::printf("first failure: %s\n", why.c_str());
    const bool ok = errors == 0 && failures == 0 && received == Connections * Each;
    const int exitCode = server.stop();
    if (exitCode != 0)
        std::printf("the server ended with %d\n", exitCode);
    return exitCode == 0 && ok ? 0 : 1;
}
