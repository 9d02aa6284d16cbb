// The print form's receipts and reports (layby, refund and deposit receipts; shift, open-sales
// and attendance reports) as saledrv runs them with the real print-job component against the
// real server, on a copy of the till's fixture data (store 100, terminal 001, clerk 7 JOHN).

#include "core/IniFile.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "support/DbfRows.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Driver = binaryDir() + QStringLiteral("/bin/saledrv");
const QString Now = QStringLiteral("2024-12-14 10:30:00");

[[maybe_unused]] QByteArray golden(const char *name)
{
    return readFile(QStringLiteral(NORVIK_TEST_DIR "/golden/") + QLatin1String(name));
}

class ReceiptReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        // The receipt printer belongs to another terminal: its jobs stay in the print folder.
        append("PRNTPORT.DBF", {{"FILENAME=RECEIPT|PORTDESC=RECEIPT|PORTID=100999"}});
        // New transaction numbers from 501.
        {
            dbf::DbfTable next;
            next.open(QString(data + "/NEXTRANS.DBF").toStdString());
            next.goTop();
            next.edit();
            next.setText("NUMBER", "500");
            next.post();
        }
        QDir().mkpath(state);
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI",
                  "[Store]\r\nNumber=100\r\nTermID=001\r\n[Print]\r\nPort1=RECEIPT\r\nOutput1=Printer\r\n");
        shared = "[Message]\r\nInvMsg1=My Cafe\r\n";
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
    }

    void TearDown() override
    {
        if (started)
            EXPECT_EQ(server.stop(), 0);
    }

    // Appends rows ("FIELD=value|...") to a table of the data folder with python3-dbf, then
    // rebuilds the table's general indexes.
    void append(const char *table, const QStringList &rows)
    {
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(NORVIK_TEST_DIR "/dbf_append.py"), data + '/' + table} + rows);
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
        for (const TableIndexes &t : GeneralIndexes())
            if (t.table == table) {
                dbf::NtxTable nt;
                nt.open(QString(data + '/' + table).toStdString());
                for (const IndexDef &i : t.indexes)
                    nt.createIndex(QString(data + '/' + QString::fromStdString(i.file)).toStdString(), i.key,
                                   i.forCondition);
            }
    }

    // Runs the commands on a driver started at the fixed time (the server started first); what
    // it printed after its start-up.
    QStringList run(const QStringList &commands)
    {
        if (!started) {
            writeFile(data + "/Tillex.INI", shared);
            started = server.start();
            if (!started)
                return {"the server did not start"};
        }
        QProcess driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NORVIK_PORT_BASE", QString::number(server.base()));
        env.remove("NORVIK_HOME");
        driver.setProcessEnvironment(env);
        driver.start(Driver, {"--state-dir", state, "--now", Now});
        if (!driver.waitForStarted())
            return {"saledrv did not start"};
        driver.write((commands.join(u'\n') + u'\n').toUtf8());
        driver.closeWriteChannel();
        if (!driver.waitForFinished(120000))
            return {"saledrv did not end"};
        EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().constData();
        QStringList lines = QString::fromUtf8(driver.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const qsizetype ready = lines.indexOf("= ready");
        // The server's job notices come when they come.
        lines = ready < 0 ? QStringList{"no \"= ready\" in:"} + lines : lines.mid(ready + 1);
        lines.removeIf([](const QString &l) { return l.startsWith("event|PrintJob|"); });
        return lines;
    }

    // The receipt printer's spooled jobs, oldest first, as their bytes.
    QList<QByteArray> jobs() const
    {
        const QDir folder(data + "/Print");
        QStringList names = folder.entryList({"RECEIPT.*"}, QDir::Files, QDir::Name);
        const auto written = [&folder](const QString &name) {
            return std::filesystem::last_write_time(QFile::encodeName(folder.filePath(name)).toStdString());
        };
        std::stable_sort(names.begin(), names.end(),
                         [&](const QString &a, const QString &b) { return written(a) < written(b); });
        QList<QByteArray> out;
        for (const QString &name : names)
            out << readFile(folder.filePath(name));
        return out;
    }

    static QString shown(const QByteArray &job) { return QString::fromLatin1(job); }

    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    QByteArray shared;
    ServerProcess server;
    bool started = false;
};

TEST_F(ReceiptReportTest, Explore)
{
    const QStringList out = run({"TPosClerk.SetClerk|7", "TfPrinter.PrintShiftReport", "answer|no"});
    std::cerr << out.join('\n').toStdString() << "\n";
    for (const QByteArray &job : jobs())
        std::cerr << "JOB\n" << job.toStdString() << "\n";
}

} // namespace
