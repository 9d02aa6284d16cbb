// The table plan as saledrv runs it against the real server on loopback, beside another terminal
// (127.0.0.2) that holds tables between the plan's poll and its actions.

#include "core/IniFile.h"
#include "dbf/DbfTable.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestText.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Driver = binaryDir() + QStringLiteral("/bin/saledrv");

class TablePlanProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        QDir().mkpath(state);
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
    }
    void TearDown() override
    {
        if (driver.state() != QProcess::NotRunning) {
            driver.closeWriteChannel();
            if (!driver.waitForFinished(30000))
                driver.kill();
        }
        EXPECT_EQ(server.stop(), 0);
    }

    // A request of the other terminal; its reply lines with "|" for the broken bar.
    QStringList other(const QByteArray &line)
    {
        Client c;
        if (!c.connectTo(server.base() + 1, "127.0.0.2"))
            return {"no connection"};
        c.sendRequest({bar(line)});
        QStringList out;
        for (const QByteArray &l : c.readReply())
            out << piped(l);
        return out;
    }
    static QString valueOf(const QStringList &reply, const QString &name)
    {
        for (const QString &l : reply)
            if (l.startsWith(name + '|'))
                return l.section('|', 1, 1);
        return {};
    }
    // A table the other terminal parks with one line sold at 14:05.
    void parkedTable(const QByteArray &name, const QByteArray &id)
    {
        ASSERT_TRUE(other("TABLE|100|NEW|" + name + "|" + id + "| | ||0|").last().startsWith("STAT|OK"));
        const QString file = valueOf(other("TABLE|100|RESUME|" + name), "RESUME");
        ASSERT_FALSE(file.isEmpty());
        dbf::DbfTable t;
        t.open(QFile::encodeName(data + "/Table/" + file).toStdString());
        t.append();
        t.setText("NAME", name.toStdString());
        t.setText("CODE", "SOUP");
        t.setText("DESCR", "Soup of the Day");
        t.setText("QTY", "1");
        t.setText("PRICE", "12.5");
        t.setText("TIME", "1405");
        t.setText("CLERK", "    7");
        t.setText("DATE", "20241214");
        t.post();
        t.close();
        ASSERT_TRUE(other("TABLE|100|SUSPEND|" + name + "|" + file.toLatin1()).last().startsWith("STAT|OK"));
    }

    bool startDriver(const QString &now)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NORVIK_PORT_BASE", QString::number(server.base()));
        env.remove("NORVIK_HOME");
        driver.setProcessEnvironment(env);
        driver.start(Driver, {"--state-dir", state, "--now", now});
        return driver.waitForStarted() && !until("= ready").isEmpty();
    }
    // Output lines up to and with the first that starts with prefix; empty when the driver ended.
    QStringList until(const QString &prefix)
    {
        QStringList lines;
        for (;;) {
            while (driver.canReadLine()) {
                const QString line = QString::fromUtf8(driver.readLine()).chopped(1);
                if (line.startsWith("event|PrintJob|"))
                    continue;
                lines << line;
                if (line.startsWith(prefix))
                    return lines;
            }
            if (!driver.waitForReadyRead(60000))
                return {};
        }
    }
    // One command: what it wrote, its result line last.
    QStringList run(const QString &command)
    {
        driver.write((command + '\n').toUtf8());
        QStringList lines;
        for (;;) {
            const QStringList got = until(QString());
            if (got.isEmpty())
                return lines << "saledrv ended";
            lines << got;
            if (got.last().startsWith('=') || got.last().startsWith('!'))
                return lines;
        }
    }
    QString result(const QString &command) { return run(command).last(); }

    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
    QProcess driver;
};

TEST_F(TablePlanProcess, ATableOpenedElsewhereAfterThePollIsNotBilled)
{
    parkedTable("T1", "1");
    ASSERT_TRUE(startDriver("2024-12-14 15:20:00"));
    EXPECT_EQ(result("TTablePlan.SelectTable|false"), "=");
    EXPECT_EQ(result("TTablePlan.Slot|1"), "= T1|U|");

    // The other terminal opens the table after the poll.
    const QString held = valueOf(other("TABLE|100|RESUME|T1"), "RESUME");
    ASSERT_FALSE(held.isEmpty());
    EXPECT_EQ(result("TTablePlan.Tap|246|440"), "=");
    const QStringList bill = run("TTablePlan.Tap|162|30");
    EXPECT_EQ(bill.last(), "=");
    EXPECT_TRUE(bill.filter("PrintBill").isEmpty()) << bill.join('\n').toStdString();
    EXPECT_EQ(result("TTablePlan.Closed"), "= false");
    EXPECT_EQ(result("TTablePlan.Slot|1"), "= T1|B|") << "the plan refreshed";
    EXPECT_EQ(result("hub?|TableName"), "=");
    // Its park is not refused.
    EXPECT_TRUE(other("TABLE|100|SUSPEND|T1|" + held.toLatin1()).last().startsWith("STAT|OK"));
    const QStringList get = other("TABLE|100|GET|T1");
    EXPECT_EQ(get.value(0).section('|', 5, 5), "U") << get.join('\n').toStdString();
}

TEST_F(TablePlanProcess, WaitingTimesReadTheServersPreview)
{
    parkedTable("T1", "1");
    ASSERT_TRUE(startDriver("2024-12-14 15:20:00"));
    EXPECT_EQ(result("TTablePlan.SelectTable|false"), "=");
    // Times, then the table.
    EXPECT_EQ(result("TTablePlan.Tap|540|440"), "=");
    EXPECT_EQ(result("TTablePlan.Tap|162|30"), "=");
    EXPECT_EQ(result("TTablePlan.TimeOfSale"), "= Soup of the Day\t01:15\t");
    EXPECT_TRUE(QDir(data + "/Table").entryList({"SUS_*"}).size() <= 1) << "the preview file is gone";

    // A drag of the table onto the Bill cell prints its bill.
    const QStringList bill = run("TTablePlan.Drag|162|30|246|440");
    EXPECT_EQ(bill.last(), "= drag");
    EXPECT_FALSE(bill.filter("event|PrintBill|T1|1").isEmpty()) << bill.join('\n').toStdString();
    EXPECT_EQ(result("TTablePlan.Closed"), "= true");
    const QStringList get = other("TABLE|100|GET|T1");
    EXPECT_EQ(get.value(0).section('|', 5, 5), "P") << get.join('\n').toStdString();
}

} // namespace
