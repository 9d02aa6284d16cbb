// Many terminals on one store at once, a second program booking into the same sales summary and two
// reindex runs: every table keeps its owner's last value, no amount is lost, nothing waits long.
#include "support/server/StoreFixture.h"

#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

using namespace norvik;
using namespace norvik::test;

namespace {

// Runs sixteen client threads, one child process and two reindex threads against the same store,
// then compares what the server and the table files hold with what was booked. The threads share
// one LoadRun, which sends their requests, collects unexpected replies and counts the bookings the
// server accepted. Those counts plus the ones the child prints give the expected sums, so they are
// read only after the threads are joined and the child has finished.
const int Rounds = norvik::test::sanitized() ? 12 : 30;
const int AdderBookings = norvik::test::sanitized() ? 60 : 200;
constexpr int AdderPauseMs = 40;
// Keep this even: a client's partner is (i + 1) % Clients and addresses alternate by parity, so an
// odd count would give the last client a partner on its own address.
constexpr int Clients = 16;
const QList<QByteArray> Sections{"1", "2", "3"};
const QByteArray NewSection = "77"; // made by whichever side books it first

class LoadRun {
public:
    explicit LoadRun(int port) : m_port(port) {}

    // One request; a reply that is not OK and not among `refusals` is a failure, so is one that
    // takes over 10 s.
    Reply request(const QByteArray &line, const char *source, const QList<QByteArray> &refusals = {})
    {
        // Sent before the mutex is taken; holding it during the call would make the clients run
        // one after another. An expected refusal is still returned as not OK, so callers that
        // count or remember something must test ok().
        const Reply r = ask(m_port, QList<QByteArray>{line}, source, 10000);
        std::lock_guard lock(m_mutex);
        ++m_requests;
        if (!r.ok() && !refusals.contains(r.status()))
            m_failures << line + " -> " + (r.timedOut ? QByteArray("time-out") : r.status());
        return r;
    }

    void fail(const QByteArray &text)
    {
        std::lock_guard lock(m_mutex);
        m_failures << text;
    }

    void countAdd(const QByteArray &section)
    {
        std::lock_guard lock(m_mutex);
        ++m_adds[section];
    }

    // The getters take no lock, so call them only when no thread is using this object.
    QList<QByteArray> failures() const { return m_failures; }
    int adds(const QByteArray &section) const { return m_adds.value(section); }
    int requests() const { return m_requests; }

private:
    int m_port;
    std::mutex m_mutex;
    QList<QByteArray> m_failures;
    QMap<QByteArray, int> m_adds;
    int m_requests = 0;
};

TEST_F(StoreServer, ManyTerminalsAndASecondProgram)
{
    makeSite(dir(), {"101"});
    QList<Row> tables;
    QList<Row> sections;
    for (int i = 0; i < Clients; ++i) {
        const QByteArray n = QByteArray::number(i);
        tables << Row{{"ID", QByteArray::number(100 + i)}, {"NAME", "L" + n}}
               << Row{{"ID", QByteArray::number(300 + i)}, {"NAME", "H" + n + "A"}}
               << Row{{"ID", QByteArray::number(400 + i)}, {"NAME", "H" + n + "B"}};
        // Numbers are padded to width five, so clerk 100 is stored as "  100".
        sections << Row{{"CATEG", "5"}, {"NUMBR", QByteArray::number(100 + i).rightJustified(5, ' ')},
                        {"DESCRIP", "CLERK " + n}, {"ACTIVE", "T"}};
    }
    for (const QByteArray &s : Sections)
        sections << Row{{"CATEG", "2"}, {"NUMBR", s.rightJustified(5, ' ')}, {"DESCRIP", "SHARED " + s}};
    addRows(file("TABLE101.DBF"), tables);
    addRows(file("TRSUM101.DBF"), sections);
    writeFile(dir() + "/PreLoad.Txt", "101\r\n");
    start();

    LoadRun run(port());
    // Loads the store before the child and the clients start on its files.
    ASSERT_TRUE(run.request(bar("TABLE|101|INIT"), "127.0.0.1").ok());

    // The second program books into the shared sections and the new one directly.
    QProcess adder;
    QStringList args{dir(), "101", QString::number(AdderBookings), QString::number(AdderPauseMs)};
    for (const QByteArray &s : Sections + QList<QByteArray>{NewSection})
        args << "2:" + QString::fromLatin1(s);
    // Keeps error text out of standard output, which is parsed for the booking counts below.
    adder.setProcessChannelMode(QProcess::SeparateChannels);
    adder.start(norvik::test::binaryDir() + QStringLiteral("/tests/trsum_adder"), args);
    ASSERT_TRUE(adder.waitForStarted(10000));

    std::atomic<int> progress{0};
    test::Notice progressed;
    // Sized up front and written by one thread per slot, so it needs no lock; the main thread
    // reads it after the joins.
    std::vector<QByteArray> lastValue(Clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back([&, i] {
            const char *source = i % 2 ? "127.0.0.2" : "127.0.0.1";
            const QByteArray n = QByteArray::number(i);
            const QByteArray own = "L" + n;
            const QByteArray a = "H" + n + "A", b = "H" + n + "B";
            // A partner on the other address whose held tables this client tries to change.
            const QByteArray partner = "H" + QByteArray::number((i + 1) % Clients) + "A";
            const QByteArray clerk = QByteArray::number(100 + i);
            for (int k = 0; k < Rounds; ++k) {
                // Client 3 in round 7 sets "3.07", so a value left from an earlier round or
                // another client shows up.
                const QByteArray value = n + "." + QByteArray::number(k).rightJustified(2, '0');
                if (run.request(bar("TABLE|101|SET|") + own + bar("||P|||") + value + bar("|"), source).ok())
                    lastValue[std::size_t(i)] = value;
                const Reply got = run.request(bar("TABLE|101|GET|") + own, source);
                // Compared as amounts, since the server may format the number differently from the
                // text sent.
                if (got.ok() && Currency::parse(got.lines.value(0).split('\xA6').value(8).toStdString())
                                    != Currency::parse(lastValue[std::size_t(i)].toStdString()))
                    run.fail("GET of " + own + " gave " + got.lines.value(0) + " after setting " + value);
                run.request(bar("TABLE|101|HOLD|") + a + Bar + b, source);
                // Whether the partner holds its table at this moment is a matter of timing, so
                // both OK and this one refusal are accepted. Only "H" tables are touched, which
                // leaves the expected values of the "L" tables intact.
                run.request(bar("TABLE|101|SET|") + partner + bar("||P|||1|"), source,
                            {bar("STAT|TABLE_SetOne - \"") + partner + "\" is being held."});
                run.request(bar("TABLE|101|GROUP|") + QByteArray::number(3 + k % 2), source);
                // Must follow in the same round: a HOLD on a table that is already held is
                // refused, even from the same address.
                run.request(bar("TABLE|101|UNHOLD|") + a + Bar + b, source);
                run.request(bar("CLERK|101|ON|") + clerk + Bar + QByteArray::number(k % 9 + 1), source);
                if (k % 3 == 2)
                    run.request(bar("CLERK|101|OFF|") + clerk, source);
                run.request(bar("CLERK|101|ALL"), source);
                // Rotates the shared sections so that clients collide on them: client 4 in round 5
                // gets index 9 % 3 = 0, section "1".
                const QByteArray &section = Sections[(i + k) % Sections.size()];
                if (run.request(bar("TRSUM|101|ONE|2|") + section + bar("||1|0.01"), source).ok())
                    run.countAdd(section);
                // Round 0 qualifies, so the clients race to create the section from the start.
                if (k % 5 == 0
                    && run.request(bar("TRSUM|101|ONE|2|") + NewSection + bar("||1|0.01"), source).ok())
                    run.countAdd(NewSection);
                ++progress;
                progressed.notify();
            }
            // Repeats the OFF of the last round while Rounds is a multiple of three; with another
            // count it is what signs the clerk off.
            run.request(bar("CLERK|101|OFF|") + clerk, source);
        });
    }
    // Two reindex runs while the terminals work.
    for (int part : {3, 2}) {
        threads.emplace_back([&, part] {
            // With 480 rounds in total, the runs start at 160 and 240 finished rounds. The result
            // of the wait is not checked.
            progressed.waitUntil([&] { return progress >= Clients * Rounds / part; }, 5 * test::HangGuard);
            run.request("REINDEX", "127.0.0.1");
        });
    }
    for (std::thread &t : threads)
        t.join();
    ASSERT_TRUE(adder.waitForFinished(120000));
    EXPECT_EQ(adder.exitCode(), 0) << adder.readAllStandardError().toStdString();
    std::map<QByteArray, int> adderAdds;
    for (const QByteArray &line : adder.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A line such as "2:77 50" becomes 50 bookings for "77"; the empty piece after the last
        // newline is skipped.
        if (parts.size() == 2)
            adderAdds[parts[0].mid(2)] = parts[1].toInt();
    }

    EXPECT_TRUE(run.failures().isEmpty()) << run.failures().join('\n').toStdString();
    // Each round sends at least nine requests, so eight per round is a floor that shows the loops
    // ran through.
    EXPECT_GT(run.requests(), Clients * Rounds * 8);

    // Every table holds its owner's last value; no hold and no clerk is left.
    const Reply all = run.request(bar("TABLE|101|ALL"), "127.0.0.1");
    for (int i = 0; i < Clients; ++i) {
        const QByteArray own = "L" + QByteArray::number(i);
        bool found = false;
        for (const QByteArray &row : all.rows()) {
            const QList<QByteArray> f = row.split('\xA6');
            if (f.value(1) == own) {
                found = true;
                EXPECT_EQ(Currency::parse(f.value(5).toStdString()),
                          Currency::parse(lastValue[std::size_t(i)].toStdString()))
                    << own.toStdString();
            }
        }
        EXPECT_TRUE(found) << own.toStdString();
    }
    // Two lines are the heading and the closing status, so no hold is listed.
    EXPECT_EQ(run.request(bar("TABLE|101|HOLDLIST"), "127.0.0.1").lines.size(), 2);
    EXPECT_TRUE(run.request(bar("CLERK|101|ALL"), "127.0.0.1").rows().isEmpty());

    // A last reindex merges twins of the new section; each section holds the adds of both sides.
    ASSERT_TRUE(run.request("REINDEX", "127.0.0.1").ok());
    const XbTable t = readWithXBase(file("TRSUM101.DBF"));
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    for (const QByteArray &s : Sections + QList<QByteArray>{NewSection}) {
        QList<int> rows;
        for (int r : t.live())
            if (t.value(r, "CATEG") == "2" && t.value(r, "NUMBR").trimmed() == s)
                rows << r;
        // Stops here on a missing or doubled section, because rows[0] is read below.
        ASSERT_EQ(rows.size(), 1) << "section " << s.toStdString();
        const int adds = run.adds(s) + adderAdds[s];
        // Without this, the sums could match although the child never booked into the section.
        EXPECT_GT(adderAdds[s], 0) << s.toStdString();
        EXPECT_EQ(t.amount(rows[0], "QYTD"), Currency::fromInt(adds)) << s.toStdString();
        // Each booking adds 0.01, which is 100 raw units: 250 bookings give 25000 raw, or 2.50.
        EXPECT_EQ(t.amount(rows[0], "DYES"), Currency::fromRaw(100 * qint64(adds))) << s.toStdString();
    }
    EXPECT_FALSE(statusLog(dir()).contains("Lock wait over")) << statusLog(dir()).toStdString();
    EXPECT_FALSE(statusLog(dir()).contains("Lock order broken")) << statusLog(dir()).toStdString();
}

} // namespace
