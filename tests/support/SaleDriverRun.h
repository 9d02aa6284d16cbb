#pragma once

// saledrv as the tests run it: one process over a till's state folder against a server on
// loopback, fed its commands on standard input.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace norvik::test {

// The driver's environment against the server whose ports start at base (NORVIK_HOME unset).
QProcessEnvironment saleDriverEnvironment(int base);
// Starts saledrv on stateDir against that server, with args after its state folder.
void startSaleDriver(QProcess &driver, const QString &stateDir, int base, const QStringList &args = {});
// What a driver printed after its start-up ("= ready"); without that line, all of it after one that
// says so.
QStringList afterReady(const QByteArray &out);

struct SaleDriverRun {
    // After its start-up; or one line saying why it did not start or end.
    QStringList lines;
    // 0 also when it did not start or end (the line says so).
    int exitCode = 0;
    QByteArray errors;
};
// One command on a running driver: what it printed up to its result line ("=", "= ..." or
// "! ..."); pending holds what was read past it.
QStringList saleDriverCommand(QProcess &driver, QByteArray &pending, const QString &line);
// Reads the driver's output until a line equal to text came (what followed it stays in pending);
// false when the driver ended first.
bool awaitSaleDriverLine(QProcess &driver, QByteArray &pending, const QByteArray &text);

// Runs saledrv to the end of the commands.
SaleDriverRun runSaleDriver(const QString &stateDir, int base, const QStringList &commands,
                            const QStringList &args = {});

// A run that may end at a kill point: every line it printed (start-up included), whether a signal
// ended it, and else its exit status and standard error; a line says so when it did not start or end.
struct DriverRun {
    QStringList Lines;
    bool Killed = false;
    int ExitCode = 0;
    QByteArray Errors;
};
DriverRun runKillableSaleDriver(const QString &stateDir, int base, const QByteArray &input,
                                const QStringList &args = {});

// A terminal's state folder for saledrv: Halcyon.cfg with the data folder's alias, Server.INI with
// the server on loopback and TermID. The till's number is TillexL.INI's (imported at the first
// start, a few appends more): a test that needs it distinct writes that file too.
void writeTerminalState(const QString &stateDir, const QString &dataDir, const char *terminal);

// Rows of text fields appended to Table of Folder through the engine, keeping the listed indexes
// (file names in Folder).
using DbfFieldTexts = std::vector<std::pair<const char *, const char *>>;
void addDbfRows(const QString &Folder, const char *Table, const std::vector<std::string> &Indexes,
                const std::vector<DbfFieldTexts> &Rows);

// Clerk code named name in store's summary table (category 5) and its number index, with the rights
// an older version gave (stored short in the site's settings, Tillex.DBF or its seed Tillex.INI).
void addClerkRow(const QString &dataDir, const QString &code, const QString &name,
                 const QString &store = QStringLiteral("100"));
// The rights an older version gave clerk code of store (a manager's among them), as addClerkRow
// writes them.
void addOlderClerkRights(const QString &dataDir, const QString &code, const QString &store = QStringLiteral("100"));
// Clerk code's option rights of store ("1" at position n: right n held), where addClerkRow writes them.
void setClerkOptions(const QString &dataDir, const QString &code, const QString &options,
                     const QString &store = QStringLiteral("100"));

} // namespace norvik::test
