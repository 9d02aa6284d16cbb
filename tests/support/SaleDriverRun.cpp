/*
 * Drives saledrv through its standard streams and prepares the files it works on. A test writes
 * the state folder and any rows first, then either hands over all commands at once with
 * runSaleDriver() or runKillableSaleDriver(), or starts the driver and talks to it line by line.
 * In the second case the caller keeps one pending buffer for the life of the process, because a
 * read may bring more than the line asked for. The remaining functions add table rows, clerks and
 * their rights directly to the data folder.
 */
#include "SaleDriverRun.h"

#include "TestFiles.h"
#include "TestPaths.h"
#include "core/IniFile.h"
#include "core/LockRetry.h"
#include "core/SettingsTable.h"
#include "core/base/ClerkRights.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "dbf/NtxTable.h"

#include <QDir>
#include <QFile>

namespace norvik::test {

QProcessEnvironment saleDriverEnvironment(int base)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVIK_PORT_BASE"), QString::number(base));
    // The test's own environment is inherited, so a value set there would reach the driver.
    env.remove(QStringLiteral("NORVIK_HOME"));
    return env;
}

void startSaleDriver(QProcess &driver, const QString &stateDir, int base, const QStringList &args)
{
    driver.setProcessEnvironment(saleDriverEnvironment(base));
    driver.start(binaryDir() + QStringLiteral("/bin/saledrv"),
                 QStringList{QStringLiteral("--state-dir"), stateDir} + args);
}

QStringList afterReady(const QByteArray &out)
{
    QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    // Matches the whole line only. Output of "a", "= ready", "=" gives just "=".
    const qsizetype ready = lines.indexOf(QStringLiteral("= ready"));
    return ready < 0 ? QStringList{QStringLiteral("no \"= ready\" in:")} + lines : lines.mid(ready + 1);
}

// Takes full lines from pending first and reads more only when none is left. A result is "=" alone
// or a line starting with "= " or "! ", so "=x" counts as ordinary output.
QStringList saleDriverCommand(QProcess &driver, QByteArray &pending, const QString &line)
{
    driver.write((line + u'\n').toUtf8());
    QStringList out;
    for (;;) {
        const qsizetype end = pending.indexOf('\n');
        if (end < 0) {
            // The minute bounds each wait for output, not the whole command. The lines got so far
            // are returned with the note after them.
            if (!driver.waitForReadyRead(60000))
                return out << QStringLiteral("(no answer)");
            pending += driver.readAllStandardOutput();
            continue;
        }
        // Decoded only once the line is complete, so a UTF-8 character split over two reads stays
        // whole.
        const QString text = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        out << text;
        if (text == QLatin1String("=") || text.startsWith(QLatin1String("= ")) || text.startsWith(QLatin1String("! ")))
            return out;
    }
}

bool awaitSaleDriverLine(QProcess &driver, QByteArray &pending, const QByteArray &text)
{
    // The text must fill a line, either first in pending or after a line break: waiting for
    // "ready" does not stop at "not ready". A minute without output also gives false.
    while (!pending.startsWith(text + '\n') && !pending.contains('\n' + text + '\n')) {
        if (!driver.waitForReadyRead(60000))
            return false;
        pending += driver.readAllStandardOutput();
    }
    pending.remove(0, pending.indexOf(text + '\n') + text.size() + 1);
    return true;
}

SaleDriverRun runSaleDriver(const QString &stateDir, int base, const QStringList &commands,
                            const QStringList &args)
{
    QProcess driver;
    startSaleDriver(driver, stateDir, base, args);
    if (!driver.waitForStarted())
        return {{QStringLiteral("saledrv did not start")}, 0, {}};
    // The final line break completes the last command, and closing the channel tells the driver
    // that no more will come.
    driver.write((commands.join(u'\n') + u'\n').toUtf8());
    driver.closeWriteChannel();
    // The bound only guards against a hang.
    if (!driver.waitForFinished(120000))
        return {{QStringLiteral("saledrv did not end")}, 0, {}};
    return {afterReady(driver.readAllStandardOutput()), driver.exitCode(), driver.readAllStandardError()};
}

DriverRun runKillableSaleDriver(const QString &stateDir, int base, const QByteArray &input,
                                const QStringList &args)
{
    QProcess driver;
    startSaleDriver(driver, stateDir, base, args);
    DriverRun r;
    if (!driver.waitForStarted())
        return {{QStringLiteral("saledrv did not start")}, false, 1, {}};
    // Sent byte for byte: unlike runSaleDriver(), no line break is added, so the input must carry
    // its own.
    driver.write(input);
    driver.closeWriteChannel();
    // The bound only guards against a hang.
    if (!driver.waitForFinished(120000))
        return {{QStringLiteral("saledrv did not end")}, false, 1, {}};
    // Qt reports a process ended by a signal as CrashExit. Its exit code then has no meaning, so
    // ExitCode stays 0 and Killed must be looked at first.
    r.Killed = driver.exitStatus() == QProcess::CrashExit;
    r.Lines = QString::fromUtf8(driver.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.ExitCode = r.Killed ? 0 : driver.exitCode();
    r.Errors = driver.readAllStandardError();
    return r;
}

void writeTerminalState(const QString &stateDir, const QString &dataDir, const char *terminal)
{
    QDir().mkpath(stateDir);
    // The alias gets a closing slash here, so dataDir is passed without one: "/tmp/d" gives
    // "POSPATH=/tmp/d/".
    writeFile(stateDir + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(dataDir) + "/\r\n");
    writeFile(stateDir + "/Server.INI",
              QByteArray("[Store]\r\nServer=127.0.0.1\r\nTermID=") + terminal + "\r\n");
}

void addDbfRows(const QString &Folder, const char *Table, const std::vector<std::string> &Indexes,
                const std::vector<DbfFieldTexts> &Rows)
{
    dbf::NtxTable t;
    t.open(QString(Folder + "/" + Table).toStdString());
    std::vector<std::string> files;
    for (const std::string &i : Indexes)
        files.push_back(QString(Folder + "/" + QString::fromStdString(i)).toStdString());
    // Attached before the first append, so that the rows posted below reach these indexes. An
    // index left out of the list is not attached.
    t.attach(files);
    for (const auto &row : Rows) {
        t.table().append();
        for (const auto &[field, value] : row)
            t.table().setText(field, value);
        t.table().post();
    }
    t.close();
}

void addClerkRow(const QString &dataDir, const QString &code, const QString &name, const QString &store)
{
    dbf::DbfTable trsum;
    trsum.open(QString(dataDir + "/TRSUM" + store + ".DBF").toStdString());
    const auto index = dbf::NtxIndex::open(trsum, QString(dataDir + "/TRNUM" + store + ".NTX").toStdString());
    // Hooked before the append, so that post() can bring the new row to the number index.
    trsum.addIndexHook(index.get());
    trsum.append();
    trsum.setText("CATEG", "5");
    // Padded with spaces on the left to five characters: "12" is stored as three spaces and "12".
    // A longer code is not cut.
    trsum.setText("NUMBR", code.rightJustified(5).toStdString());
    trsum.setText("DESCRIP", name.toStdString());
    trsum.post();
    // The table was given a plain pointer, and the index, declared later, is destroyed first.
    // Unhooking keeps the table from holding a dead pointer.
    trsum.removeIndexHook(index.get());
    addOlderClerkRights(dataDir, code, store);
}

namespace {

// A clerk's rights string in the site's settings: Tillex.DBF once it exists, else its seed Tillex.INI.
void writeClerkRights(const QString &dataDir, const char *section, const QString &key, const QString &rights)
{
    // Checked on every call, so rights written before the table exists go to the seed and later
    // ones to the table.
    const QString master = dataDir + "/Tillex.DBF", seed = dataDir + "/Tillex.INI";
    if (QFile::exists(master))
        SettingsTable::Write(master, seed, SettingsTable::MakeKey(QLatin1String(section), key), rights,
                             LockRetry::Till);
    else
        writeProfileString(seed, QLatin1String(section), key, rights);
}

} // namespace

void addOlderClerkRights(const QString &dataDir, const QString &code, const QString &store)
{
    // Stored short, brought up to date when read.
    const QString key = ClerkRights::Key(store, code);
    // One key serves both sections: ClerkS takes the options and ClerkR the reports.
    for (const auto &[section, rights] : {std::pair{"ClerkS", ClerkRights::OlderOptions}, {"ClerkR", ClerkRights::OlderReports}})
        writeClerkRights(dataDir, section, key, QLatin1String(rights));
}

void setClerkOptions(const QString &dataDir, const QString &code, const QString &options, const QString &store)
{
    // Writes ClerkS alone, so a clerk's report rights need addOlderClerkRights().
    writeClerkRights(dataDir, "ClerkS", ClerkRights::Key(store, code), options);
}

} // namespace norvik::test
