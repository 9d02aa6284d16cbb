#pragma once

// saledrv against the real site server on loopback beside another terminal (127.0.0.2) that sends
// raw TABLE requests: the tables' process tests share it.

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
#include <functional>
#include <gtest/gtest.h>

namespace norvik::test {

inline const QString Driver = binaryDir() + QStringLiteral("/bin/saledrv");

// A driver's output lines up to and with the first that starts with prefix (print job notices
// left out); empty when the driver ended.
inline QStringList driverUntil(QProcess &driver, const QString &prefix)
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

// What a prompt of a driver started with --wait-answers is answered: its prompt and default in.
using DriverAnswer = std::function<QString(const QString &Prompt, const QString &Default)>;

// Each prompt answered with its default.
inline QString driverDefault(const QString &, const QString &Default)
{
    return Default;
}

// One command: what it wrote, its result line last. With answer set, each prompt
// ("ask|<prompt>|<default>") of a driver started with --wait-answers is answered at once; unset, the
// driver takes the answers queued before.
inline QStringList driverRun(QProcess &driver, const QString &command, const DriverAnswer &answer = {})
{
    driver.write((command + '\n').toUtf8());
    QStringList lines;
    for (;;) {
        const QStringList got = driverUntil(driver, QString());
        if (got.isEmpty())
            return lines << "saledrv ended";
        lines << got;
        const QString &last = got.last();
        if (answer && last.startsWith("ask|"))
            driver.write(("answer|" + answer(last.section('|', 1, 1), last.section('|', 2)) + '\n').toUtf8());
        if (last.startsWith('=') || last.startsWith('!'))
            return lines;
    }
}

// The real server on loopback over a copy of the till data (store 100), saledrv as terminal 001 and
// raw requests of another terminal from 127.0.0.2.
class TableProcess : public ::testing::Test {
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
    // A table the other terminal parks with one line per code sold at 14:05 ("SOUP": "Soup of the Day"),
    // each at 12.50 in PRICE only. asSold: with level 1 and its price too, as a till parks a line; a
    // till that resumes and parks again a line without them keeps its level-1 price of nothing.
    void parkedTable(const QByteArray &name, const QByteArray &id, const QList<QByteArray> &codes = {"SOUP"},
                     bool asSold = false)
    {
        ASSERT_TRUE(other("TABLE|100|NEW|" + name + "|" + id + "| | ||0|").last().startsWith("STAT|OK"));
        const QString file = valueOf(other("TABLE|100|RESUME|" + name), "RESUME");
        ASSERT_FALSE(file.isEmpty());
        dbf::DbfTable t;
        t.open(QFile::encodeName(data + "/Table/" + file).toStdString());
        for (const QByteArray &code : codes) {
            t.append();
            t.setText("NAME", name.toStdString());
            t.setText("CODE", code.toStdString());
            t.setText("DESCR", code == "SOUP" ? "Soup of the Day" : code.toStdString());
            t.setText("QTY", "1");
            t.setText("PRICE", "12.5");
            if (asSold) {
                t.setText("PRICE1", "12.5");
                t.setText("LEVEL", "1");
            }
            t.setText("TIME", "1405");
            t.setText("CLERK", "    7");
            t.setText("DATE", "20241214");
            t.post();
        }
        t.close();
        ASSERT_TRUE(other("TABLE|100|SUSPEND|" + name + "|" + file.toLatin1()).last().startsWith("STAT|OK"));
    }
    // The codes parked on a table, read through a preview of the other terminal.
    QStringList parkedCodes(const QByteArray &name)
    {
        const QString file = valueOf(other("TABLE|100|PREVIEW|" + name), "RESUME");
        QStringList codes;
        if (file.isEmpty())
            return codes;
        dbf::DbfTable t;
        t.open(QFile::encodeName(data + "/Table/" + file).toStdString());
        for (t.goTop(); !t.eof(); t.skip())
            codes << QString::fromStdString(t.text("CODE")).trimmed();
        t.close();
        QFile::remove(data + "/Table/" + file);
        return codes;
    }

    bool startDriver(const QString &now, const QHash<QString, QString> &extra = {})
    {
        return startTill(driver, state, now, extra);
    }
    // Starts a driver on a state folder against the server (extra overrides the environment, the
    // port base too); true once it is ready.
    bool startTill(QProcess &till, const QString &stateDir, const QString &now,
                   const QHash<QString, QString> &extra = {}, const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NORVIK_PORT_BASE", QString::number(server.base()));
        env.remove("NORVIK_HOME");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        till.setProcessEnvironment(env);
        till.start(Driver, QStringList{"--state-dir", stateDir, "--now", now} + args);
        return till.waitForStarted() && !driverUntil(till, "= ready").isEmpty();
    }
    // Output lines up to and with the first that starts with prefix; empty when the driver ended.
    QStringList until(const QString &prefix) { return driverUntil(driver, prefix); }
    // One command: what it wrote, its result line last.
    QStringList run(const QString &command) { return driverRun(driver, command); }
    QString result(const QString &command) { return run(command).last(); }

    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
    QProcess driver;
};

} // namespace norvik::test
