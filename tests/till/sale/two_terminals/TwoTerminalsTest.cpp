// Two tills of one fine-dining store against the real server. Till B (terminal 002, speaking from
// 127.0.0.2) keeps resuming T1 or T2, adding a line and parking, each retried while refused; till A
// (terminal 001) meanwhile moves a line of T1 onto T2 and all of T2 onto T3, resumes T3, adds a
// line, books that line split off the bill and parks the rest, round after round. Whatever
// interleaves, every line ends up parked once or booked once, each table's value is its rows' sum,
// and no table, hold or transfer file is left behind.

#include "support/DbfRows.h"
#include "support/TestWait.h"
#include "support/till/TableProcessFixture.h"

#include "core/base/Currency.h"

#include <QDir>
#include <QMap>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

using namespace norvik;
using namespace norvik::test;

namespace {

constexpr int Rounds = 30;
const QString Now = QStringLiteral("2024-12-14 15:20:00");

// A command on a till started with --wait-answers: its prompts take their defaults.
QStringList command(QProcess &till, const QString &line)
{
    return driverRun(till, line, driverDefault);
}

// Adds one of code at price at the end of a driver's sale; the results of its two commands.
QStringList addLine(QProcess &till, const QString &code, const QString &price)
{
    const int n = command(till, "TSell.LineCount").last().mid(2).toInt() + 1;
    const QString fields =
        QStringLiteral("CODE=%1|DESCR=%1|QTY=1|LEVEL=1|Prices[0]=%2|Prices[1]=%2|LINETOT=%2").arg(code, price);
    return {command(till, QStringLiteral("line|%1|").arg(n) + fields).last(),
            command(till, QStringLiteral("TSell.LineCount=%1").arg(n)).last()};
}

class TwoTerminals : public TableProcess {
protected:
    void SetUp() override
    {
        TableProcess::SetUp();
        // A fine-dining outlet: a cleared table stays on the plan.
        writeFile(data + "/Tillex.INI", "[Reg]\r\nIndustry=1\r\n");
        QDir().mkpath(stateB);
        writeFile(stateB + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(stateB + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(stateB + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=002\r\n");
        parkedTable("T1", "1", {"SOUP", "BREAD"}, true);
        for (const char *t : {"T2|2", "T3|3"})
            ASSERT_TRUE(other(QByteArray("TABLE|100|NEW|") + t + "| | ||0|").last().startsWith("STAT|OK"));
    }

    // Till B's loop until stop: the codes it parked and what went wrong.
    void runB(const std::atomic<bool> &stop)
    {
        QProcess b;
        const bool started = startTill(b, stateB, Now, {{"NORVIK_SOURCE_ADDRESS", "127.0.0.2"}}, {"--wait-answers"});
        {
            std::lock_guard lock(m_mutex);
            m_bStarted = true;
            if (!started)
                m_bFaults << "till B did not start";
        }
        m_bChanged.notify();
        if (!started)
            return;
        for (int n = 1; !stop;) {
            const QString table = n % 2 ? "T1" : "T2";
            command(b, "hub|TableName=" + table);
            if (command(b, "TPosMain.ResumeTable|false|false").last() != "= true") {
                ++m_bRefused;
                continue;
            }
            const QString code = QStringLiteral("B-%1").arg(n++);
            const QStringList added = addLine(b, code, "2.00");
            // A's hold on the table refuses the park for a while: the lines stay on screen, and
            // the clerk parks them again.
            QString parked = command(b, "TPosMain.SuspendTable").last();
            for (int late = 0; parked != "= true" && late < 3; late += stop ? 1 : 0) {
                ++m_bRefused;
                parked = command(b, "TPosMain.SuspendTable").last();
            }
            {
                std::lock_guard lock(m_mutex);
                if (added != QStringList{"=", "="} || parked != "= true")
                    m_bFaults << code + " on " + table + ": " + added.join(',') + " " + parked;
                else
                    m_bParked << code;
            }
            m_bChanged.notify();
        }
        b.closeWriteChannel();
        if (!b.waitForFinished(60000))
            b.kill();
    }

    // Till A's round n: what did not go as it must.
    QStringList roundA(int n)
    {
        QStringList faults;
        const auto items = [](const QString &choice) {
            return [choice](const QString &prompt, const QString &given) {
                return prompt == "Transfer Items" ? choice : given;
            };
        };
        // Refusals are fine while B holds a table; anything else is a fault.
        for (const auto &[from, to, choice] : {std::tuple{"T1", "T2", "1"}, std::tuple{"T2", "T3", "all"}}) {
            const QString moved =
                driverRun(driver, QStringLiteral("TTableTransfer.TransferTable|%1|%2").arg(from, to), items(choice))
                    .last();
            if (!QStringList{"= Moved", "= NotStarted", "= HoldRefused", "= Cancelled", "= Failed"}.contains(moved))
                faults << QStringLiteral("%1>%2 %3").arg(from, to, moved);
            ++m_aMoves[moved];
        }
        const QString code = QStringLiteral("A-%1").arg(n);
        command(driver, "hub|TableName=T3");
        const QString resumed = command(driver, "TPosMain.ResumeTable|false|false").last();
        if (resumed != "= true")
            return faults << "resume T3: " + resumed;
        if (addLine(driver, code, "1.00") != QStringList{"=", "="})
            faults << "add " + code;
        // The new line alone onto the "Now" side, paid and booked.
        command(driver, "TSplitLists.SplitItems|true");
        const QStringList later = command(driver, "TSplitLists.Rows|Later").last().mid(2).split(';');
        qsizetype row = 0;
        while (row < later.size() && later[row].section(',', 2, 2) != code)
            ++row;
        command(driver, QStringLiteral("TSplitLists.Select|Later|%1").arg(row));
        const QString dropped = command(driver, "TSplitLists.Drop|Later|Now").last();
        const QString now = command(driver, "TSplitLists.Rows|Now").last();
        if (dropped != "= false" || now.section(',', 2, 2) != code)
            faults << code + " split: " + dropped + " " + now;
        for (const QString &line : {QStringLiteral("TSplitLists.ApplyNowList"), QStringLiteral("hub|GrossTotal=1.00"),
                                    QStringLiteral("TPosMoney.SetSaleTotal|1.00"), QStringLiteral("TPosMoney.SetCash|1.00")})
            command(driver, line);
        const QString booked = command(driver, "TCalc.FinaliseSale|1").last();
        if (booked != "= Booked")
            faults << code + " booked: " + booked;
        // The rest back onto T3.
        command(driver, "TSplitLists.ApplyLaterList");
        command(driver, "hub|TableName=T3");
        const QString parked = command(driver, "TPosMain.SuspendTable").last();
        if (parked != "= true")
            faults << code + " rest parked: " + parked;
        return faults;
    }

    QString stateB = dir.path() + "/stateB";
    std::mutex m_mutex;
    // B started (or failed to), parked a line or went wrong.
    Notice m_bChanged;
    bool m_bStarted = false;
    QStringList m_bParked;
    QStringList m_bFaults;
    std::atomic<int> m_bRefused{0};
    QMap<QString, int> m_aMoves;
};

TEST_F(TwoTerminals, MovesSplitsAndParksRacingKeepEveryLineOnce)
{
    ASSERT_TRUE(startTill(driver, state, Now, {}, {"--wait-answers"}));
    std::atomic<bool> stop{false};
    // B's process lives in a thread of Qt's own, with its event dispatcher.
    std::unique_ptr<QThread> b(QThread::create([&] { runB(stop); }));
    b->start();
    // The race needs both: A's rounds begin once B runs, and end no sooner than B's first park.
    const auto bSays = [this](const std::function<bool()> &what) {
        return m_bChanged.waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return what() || !m_bFaults.isEmpty();
        });
    };
    EXPECT_TRUE(bSays([this] { return m_bStarted; }));
    QStringList aFaults;
    for (int n = 1; n <= Rounds; ++n)
        aFaults << roundA(n);
    EXPECT_TRUE(bSays([this] { return !m_bParked.isEmpty(); }));
    stop = true;
    b->wait();
    EXPECT_TRUE(aFaults.isEmpty()) << aFaults.join('\n').toStdString();
    EXPECT_TRUE(m_bFaults.isEmpty()) << m_bFaults.join('\n').toStdString();
    EXPECT_FALSE(m_bParked.isEmpty());
    std::printf("A's moves:");
    for (auto it = m_aMoves.begin(); it != m_aMoves.end(); ++it)
        std::printf(" %s x%d;", qPrintable(it.key()), it.value());
    std::printf(" B parked %d lines, refused %d times\n", int(m_bParked.size()), int(m_bRefused));

    // Every line parked once or booked once: nothing lost, nothing doubled.
    const QList<DbfRows> tables = readDbfTables({data + "/SUSP_100.DBF", data + "/POSLINE.DBF"});
    ASSERT_EQ(tables.size(), 2);
    QMap<QString, int> seen;
    QMap<QString, QStringList> where;
    QMap<QString, qint64> parkedValue;
    for (const auto &row : tables[0]) {
        // A row with no name is free for reuse.
        const QString table = row.value("NAME").trimmed();
        if (table.isEmpty())
            continue;
        ++seen[row.value("CODE").trimmed()];
        where[row.value("CODE").trimmed()] << table;
        const Currency qty = Currency::parse(row.value("QTY").trimmed().toStdString());
        const Currency price = Currency::parse(row.value("PRICE").trimmed().toStdString());
        parkedValue[table] += qty.raw() * price.raw() / Currency::Scale;
    }
    QStringList booked;
    for (const auto &row : tables[1]) {
        ++seen[row.value("CODE").trimmed()];
        where[row.value("CODE").trimmed()] << "booked";
        booked << row.value("CODE").trimmed();
    }
    QStringList expected{"SOUP", "BREAD"};
    for (int n = 1; n <= Rounds; ++n)
        expected << QStringLiteral("A-%1").arg(n);
    expected << m_bParked;
    QStringList wrong;
    for (const QString &code : expected)
        if (seen.value(code) != 1)
            wrong << QStringLiteral("%1 x%2 (%3)").arg(code).arg(seen.value(code)).arg(where.value(code).join(' '));
    for (auto it = seen.begin(); it != seen.end(); ++it)
        if (!expected.contains(it.key()))
            wrong << QStringLiteral("unknown %1 x%2").arg(it.key()).arg(it.value());
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
    for (int n = 1; n <= Rounds; ++n)
        EXPECT_TRUE(booked.contains(QStringLiteral("A-%1").arg(n))) << n;

    // Each table's value is its rows' sum; none is left busy.
    for (const char *name : {"T1", "T2", "T3"}) {
        const QStringList got = other(QByteArray("TABLE|100|GET|") + name).value(0).split('|');
        EXPECT_NE(got.value(5), "B") << name;
        const qint64 value = Currency::parse(got.value(8).trimmed().toStdString()).raw();
        EXPECT_EQ(value, parkedValue.value(name)) << name << " " << got.join('|').toStdString();
    }
    const QStringList holds = other("TABLE|100|HOLDLIST");
    EXPECT_EQ(holds.size(), 2) << holds.join('\n').toStdString();
    QStringList left;
    for (const QString &f : QDir(data + "/Table").entryList(QDir::Files)) {
        dbf::DbfTable t;
        t.open(QFile::encodeName(data + "/Table/" + f).toStdString());
        QStringList codes;
        for (t.goTop(); !t.eof(); t.skip())
            codes << QString::fromStdString(t.text("NAME")).trimmed() + ":" + QString::fromStdString(t.text("CODE")).trimmed();
        left << f + "[" + codes.join(',') + "]";
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();

}

} // namespace
