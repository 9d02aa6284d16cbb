// SQL¦QUERY of one item by store and item number over a new connection to the second port of the real
// Norvik_Server (median of 2,000), against the same query through SQLite in this process plus a raw
// loopback connect-send-receive-close to an echo server (medians added).
#include "BenchTiming.h"
#include "support/TestClient.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using norvik::test::Client;
using norvik::test::EchoServer;
using norvik::test::ServerProcess;
using namespace norvik::bench;

namespace {

// The broken bar that separates the fields of requests and replies, as a single byte.
const QByteArray Bar("\xA6");
const int Items = sized(20000, 500);
// Warm-up rounds do the full work and their errors count, but their times are dropped.
const int Warmup = sized(200, 10);
const int Rounds = sized(2000, 20);

} // namespace

int main(int argc, char *argv[])
try {
    QCoreApplication app(argc, argv);
    ServerProcess server;
    if (!server.start()) {
        std::fputs("server did not start\n", stderr);
        return 1;
    }
    // Items of store 101, numbers padded on the left to 16 as the loader stores them.
    const QByteArray fill = "SQL" + Bar + "EXEC" + Bar
                            + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                            + QByteArray::number(Items)
                            + ") INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption, Price1) "
                              "SELECT '101', '2026-05-04 10:00:00', substr('                ' || i, -16), "
                              "'Item ' || i, i / 100.0 FROM n";
    // No reply within the minute leaves an empty list, for which value(0) gives an empty text, so
    // a timeout fails here as well as a refusal.
    if (!Client::request(server.base() + 1, {fill}, 60000).value(0).startsWith("STAT" + Bar + "OK")) {
        std::fputs("fill failed\n", stderr);
        return 1;
    }
    // Must be padded exactly as the fill pads, since the numbers are compared as text: item 10000
    // becomes eleven blanks and five digits.
    const QByteArray key = QByteArray::number(Items / 2).rightJustified(16, ' ');
    const QByteArray select = "SELECT * FROM PLU_Item WHERE Store='101' AND PLU_NUM='" + key + "'";
    const QByteArray request = "SQL" + Bar + "QUERY" + Bar + select;

    sqlite3 *db = nullptr;
    // Opened after the fill, read-only, on the very file the server answers from.
    sqlite3_open_v2(QFile::encodeName(server.dataDir() + QStringLiteral("/POS_SQL.sqd")).constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    EchoServer echo;
    std::vector<double> served, local, raw;
    int errors = 0;
    const QByteArray line = request + "\r\n";
    for (int i = 0; i < Warmup + Rounds; ++i) {
        // Each leg starts at the stamp that ended the one before. The inner blocks destroy their
        // client before the next stamp, so closing the connection is part of the time.
        const auto t0 = Clock::now();
        {
            Client c(server.base() + 1);
            c.send(line);
            const QList<QByteArray> reply = c.readReply(5000);
            if (reply.size() != 6)
                ++errors;
        }
        const auto t1 = Clock::now();
        {
            sqlite3_stmt *st = nullptr;
            // Prepared anew in each round, so the local figure includes parsing the SQL text.
            sqlite3_prepare_v2(db, select.constData(), int(select.size()), &st, nullptr);
            int rows = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                // Reading each column as text makes SQLite fetch and convert the values, which
                // stepping alone would leave out.
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    sqlite3_column_text(st, c);
                ++rows;
            }
            sqlite3_finalize(st);
            if (rows != 1)
                ++errors;
        }
        const auto t2 = Clock::now();
        {
            Client c(echo.port());
            c.send(line);
            // The echo returns the request itself, so this leg carries the request's bytes both
            // ways, not the size of the real reply.
            if (c.receive(5000, line.size()) != line)
                ++errors;
        }
        const auto t3 = Clock::now();
        if (i >= Warmup) {
            served.push_back(micros(t1 - t0));
            local.push_back(micros(t2 - t1));
            raw.push_back(micros(t3 - t2));
        }
    }
    sqlite3_close(db);
    const double s = median(served), l = median(local), r = median(raw);
    std::printf(
        "QUERY over a new connection: median %.1f us; sqlite3 locally %.1f us + raw loopback %.1f us = "
        "%.1f us; ratio %.2f (limit 1.5); errors %d\n",
        s, l, r, l + r, s / (l + r), errors);
    // The server is stopped first, whatever the error count. One error in any round fails the run;
    // the ratio is only printed and does not affect the exit code.
    return server.stop() == 0 && errors == 0 ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
