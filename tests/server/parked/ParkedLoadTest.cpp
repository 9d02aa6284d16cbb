// Four terminals park and resume two tables at once while a fifth user holds a parked row twice
// through a whole lock wait (the second time taken while every terminal waits halfway); afterwards
// every line is parked once and every table adds up.
#include "support/server/StoreFixture.h"

#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/TestWait.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace norvik;
using namespace norvik::test;

namespace {

class ParkedLoad : public StoreServer {
protected:
    static constexpr int Terminals = 4;
    static constexpr int Rounds = 50;

    std::string native(const QString &path) const { return QFile::encodeName(path).toStdString(); }

    Reply command(const QByteArray &line) { return ask(port(), QList<QByteArray>{bar(line)}); }

    // One terminal's rounds; the first error found, empty when none.
    QString terminal(int k)
    {
        for (int r = 1; r <= Rounds; ++r) {
            const QByteArray table = r % 2 ? "T1" : "T2";
            QByteArray file;
            while (file.isEmpty()) {
                const Reply got = command("TABLE|101|RESUME|" + table);
                if (got.ok())
                    file = got.lines.value(got.lines.size() - 2).mid(7);
                else if (!got.status().endsWith("locking failed."))
                    return "RESUME: " + QString::fromLatin1(got.status());
            }
            dbf::DbfTable t;
            t.open(native(file_(file)));
            t.append();
            t.setText("NAME", table.toStdString());
            t.setText("CODE", QString("%1-%2").arg(k).arg(r).toStdString());
            t.setText("QTY", "1");
            t.setText("PRICE", "1");
            t.post();
            t.close();
            for (;;) {
                const Reply parked = command("TABLE|101|SUSPEND|" + table + Bar + file);
                if (parked.ok())
                    break;
                if (!parked.status().endsWith("Server Lock Failed in SUSP_101.DBF"))
                    return "SUSPEND: " + QString::fromLatin1(parked.status());
                ++lockFailures;
                changed.notify();
            }
            if (k == 1 && r % 10 == 0) {
                for (;;) {
                    const Reply moved = command("TABLE|101|TRANSFER|T1|T2");
                    if (moved.ok())
                        break;
                    if (!moved.status().endsWith("locking failed.") &&
                        !moved.status().endsWith("Server Lock Failed in SUSP_101.DBF"))
                        return "TRANSFER: " + QString::fromLatin1(moved.status());
                }
            }
            ++roundsDone;
            changed.notify();
            // Halfway every terminal waits, idle, until the fifth user holds a row of T1.
            if (r == Rounds / 2) {
                ++halfway;
                changed.notify();
                changed.waitUntil([&] { return secondHeld.load(); });
            }
        }
        return {};
    }

    QString file_(const QByteArray &name) const { return file("Table") + "/" + QString::fromLatin1(name); }

    std::atomic<int> lockFailures{0};
    std::atomic<int> roundsDone{0};
    std::atomic<int> halfway{0};
    std::atomic<bool> secondHeld{false};
    Notice changed;
};

TEST_F(ParkedLoad, FourTerminalsOnTwoTables)
{
    makeSite(dir(), {"101"});
    makeStore101();
    addRows(file("SUSP_101.DBF"), {{{"NAME", ""}}});
    start();

    // The fifth user: a free row held until a park gave up on it, later a row of T1 likewise.
    dbf::DbfTable held;
    held.open(native(file("SUSP_101.DBF")));
    ASSERT_TRUE(held.tryLockRecord(1));
    std::thread holder([&] {
        changed.waitUntil([&] { return lockFailures >= 1; });
        held.unlockRecord(1);
        changed.waitUntil([&] { return halfway == Terminals; });
        // No request is under way, so the first row of T1 is free; the lock re-reads it.
        for (held.goTop(); !held.eof(); held.skip()) {
            if (QByteArray::fromStdString(held.text("NAME")).trimmed() != "T1" || !held.tryLockRecord())
                continue;
            if (QByteArray::fromStdString(held.text("NAME")).trimmed() == "T1")
                break;
            held.unlockRecord();
        }
        secondHeld = true;
        changed.notify();
        const std::uint32_t recNo = held.recNo();
        changed.waitUntil([&] { return lockFailures >= 2 || roundsDone == Terminals * Rounds; });
        if (recNo <= held.recordCount())
            held.unlockRecord(recNo);
    });
    std::vector<std::thread> terminals;
    QStringList errors(Terminals);
    for (int k = 1; k <= Terminals; ++k)
        terminals.emplace_back([&, k] { errors[k - 1] = terminal(k); });
    for (std::thread &t : terminals)
        t.join();
    changed.notify();
    holder.join();
    held.close();

    for (const QString &e : errors)
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    EXPECT_GE(lockFailures.load(), 2);

    QMap<QString, int> codes;
    QMap<QString, int> perTable;
    for (const auto &row : readDbfRows(file("SUSP_101.DBF"))) {
        const QString name = row.value("NAME").trimmed();
        if (name.isEmpty())
            continue;
        ++codes[row.value("CODE").trimmed()];
        ++perTable[name];
    }
    EXPECT_EQ(codes.size(), Terminals * Rounds);
    for (auto it = codes.begin(); it != codes.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    for (const char *table : {"T1", "T2"}) {
        const QList<QByteArray> f = getTable(table);
        EXPECT_NE(f.value(5), "B") << table;
        const Reply value = command(QByteArray("TABLE|101|VALUE|") + table);
        EXPECT_EQ(value.lines.value(0), "VALUE" + Bar + QByteArray::number(perTable.value(table))) << table;
    }
    EXPECT_EQ(QDir(file("Table")).entryList(QDir::Files), QStringList());
}

} // namespace
