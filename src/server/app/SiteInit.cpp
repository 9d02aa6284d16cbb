// Preparation of a new site's data folder.
#include "server/app/SiteInit.h"

#include "core/base/ClerkRights.h"
#include "core/base/Cp1252.h"
#include "core/AtomicFile.h"
#include "core/FileResolver.h"
#include "core/Folders.h"
#include "core/SettingsTable.h"
#include "core/UnixFile.h"
#include "dbf/NtxTable.h"
#include "server/app/ServerLocks.h"
#include "server/app/ServerRun.h"
#include "server/stores/OneStore.h"
#include "server/tables/DataPath.h"
#include "server/tables/SrvDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <memory>
#include <vector>

namespace norvik {

using FileResolver::nativePath;

namespace {

// Accepts exactly three ASCII digits or capitals, as the number becomes part of table file names:
// "1A0" passes, "10" and "a10" do not. Callers turn letters into capitals first.
bool validStore(const QString &store)
{
    if (store.size() != 3)
        return false;
    // isDigit() is also true for digits of other scripts, which the test against 127 shuts out.
    for (QChar c : store)
        if (!(c.isDigit() || (c >= u'A' && c <= u'Z')) || c.unicode() > 127)
            return false;
    return true;
}

// Store numbers already listed in PreLoad.Txt (the first three characters of each line); none when
// it is missing or no regular file (a link or a FIFO is neither followed nor waited on).
QStringList preloadStores(const QString &file)
{
    QStringList stores;
    std::string bytes;
    if (!ReadRegularFile(FileResolver::nativePath(file).c_str(), bytes))
        return stores;
    // Trimming also removes the carriage return of a CRLF line, so "100 Main\r" yields "100".
    // Lines are not checked with validStore, and a shorter one is returned as it stands.
    for (QByteArray line : QByteArray::fromStdString(bytes).split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            stores << QString::fromLatin1(line.left(3)).toUpper();
    }
    return stores;
}

// Returns a field without the spaces on either side, so that a number stored with padding compares
// equal to the plain code: "    7" gives "7". A blank field gives an empty string.
std::string fieldText(const dbf::DbfTable &table, const char *name)
{
    std::string raw = table.text(name);
    const size_t end = raw.find_last_not_of(' ');
    raw.resize(end == std::string::npos ? 0 : end + 1);
    const size_t start = raw.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : raw.substr(start);
}

// A store's sales-summary table opened with the indexes it has, for adding a clerk.
struct TrSumTable {
    QString store;
    QString path;
    // Stays open from the search for duplicates until the clerk's row is posted.
    dbf::NtxTable table;
};

void fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

// Returns the reason a manager is refused, or an empty string when code and name can be stored. It
// touches no file, so callers run it before they make or write anything.
QString CheckFirstManager(const FirstManager &manager)
{
    // "7" and "99999" pass, "007" and "100000" do not. Leading zeros are refused because
    // AddFirstManager compares codes as text, where "007" would not be found to equal a stored
    // "7".
    static const QRegularExpression code(QStringLiteral("^[1-9][0-9]{0,4}$"));
    if (!code.match(manager.code).hasMatch())
        return QStringLiteral("The first manager's code \"%1\" must be a whole number from 1 to 99999 "
                              "without leading zeros")
            .arg(manager.code);
    const QString name = manager.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("The first manager needs a name");
    // The broken bar (0xA6) stands between the parts of server commands such as
    // STORE¦<store>¦UPDATE. Tabs and other control characters are refused as well as line breaks.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0xA6))
            return QStringLiteral("The first manager's name must not hold \"%1\" or a line break")
                .arg(QChar(0xA6));
    bool lossy = false;
    const QByteArray bytes = Cp1252::fromUnicode(name, &lossy);
    if (lossy)
        return QStringLiteral("The first manager's name holds a character outside Windows-1252");
    // Windows-1252 uses one byte for each character, so the byte count is also the number of
    // characters.
    if (bytes.size() > 20)
        return QStringLiteral("The first manager's name has more than 20 characters");
    return QString();
}

// Adds one clerk to the sales-summary table of each store listed in PreLoad.Txt and returns a
// ServerExit status. A first pass opens and searches the tables, then the rights are written, then
// the rows. The caller must hold the lock on the data folder, as none is taken here.
int AddFirstManager(const QString &dataPath, const FirstManager &manager,
                    const std::function<void(const QString &)> &report)
{
    if (const QString bad = CheckFirstManager(manager); !bad.isEmpty()) {
        fail(bad + QStringLiteral("; nothing was written."));
        return ExitBadCommandLine;
    }
    const QStringList stores = preloadStores(FileResolver::resolve(dataPath, QStringLiteral("PreLoad.Txt")));
    if (stores.isEmpty()) {
        fail(QStringLiteral("PreLoad.Txt of %1 lists no store; prepare the site with --init-site first")
                 .arg(dataPath));
        return ExitNoDataPath;
    }
    const std::string number = manager.code.toStdString();
    const QByteArray name = Cp1252::fromUnicode(manager.name.trimmed());

    // Every table is opened and looked through before anything is written.
    std::vector<std::unique_ptr<TrSumTable>> tables;
    for (const QString &store : stores) {
        // Held by pointer, so the open table stays where it is while the vector grows.
        auto t = std::make_unique<TrSumTable>();
        t->store = store;
        t->path = FileResolver::resolve(dataPath, QStringLiteral("TRSUM%1.DBF").arg(store));
        try {
            t->table.open(nativePath(t->path));
            std::vector<std::string> indexes;
            // Only indexes that exist are attached; a missing one does not stop the work.
            for (const QString &file : TAStore::TrSumIndexFiles(store.toLatin1()))
                if (FileResolver::exists(dataPath, file))
                    indexes.push_back(nativePath(FileResolver::resolve(dataPath, file)));
            t->table.attach(indexes);
            for (t->table.goTop(); !t->table.eof(); t->table.skip()) {
                const dbf::DbfTable &row = t->table.table();
                // Rows of category 5 are the clerks. A match in one store refuses the code for all
                // of them, before the first write.
                if (fieldText(row, "CATEG") == "5" && fieldText(row, "NUMBR") == number) {
                    fail(QStringLiteral("Store %1 has a clerk with the code %2 already; nothing was written.")
                             .arg(store, manager.code));
                    return ExitBadCommandLine;
                }
            }
        } catch (const std::exception &e) {
            fail(QStringLiteral("The sales-summary table %1 cannot be read (%2); nothing was written.")
                     .arg(t->path, QString::fromLocal8Bit(e.what())));
            return ExitNoDataPath;
        }
        tables.push_back(std::move(t));
    }

    const QString settings = FileResolver::resolve(dataPath, QStringLiteral("Tillex.DBF"));
    const QString settingsIni = FileResolver::resolve(dataPath, QStringLiteral("Tillex.INI"));
    // Every option right a manager runs the shop with; not "Training Mode" (1) nor "Compulsory
    // Tender" (6), which restrict.
    QString options(ClerkRights::OptionCount, u'1');
    // Options are numbered from 1 and the string from 0, so index 0 is option 1 and index 5 is
    // option 6. The result starts with "011110" and goes on with ones.
    options[0] = u'0';
    options[5] = u'0';
    const QString reports(ClerkRights::ReportCount, u'1');
    try {
        // The rights of all stores go in before the first clerk row: if one cannot be written, the
        // call ends with no clerk added, as the message says. Each store has its own pair of
        // entries, ClerkS for the options and ClerkR for the reports.
        for (const auto &t : tables) {
            const QString key = ClerkRights::Key(t->store, manager.code);
            SettingsTable::Write(settings, settingsIni, SettingsTable::MakeKey(QStringLiteral("ClerkS"), key),
                                 options, LockRetry::Server);
            SettingsTable::Write(settings, settingsIni, SettingsTable::MakeKey(QStringLiteral("ClerkR"), key),
                                 reports, LockRetry::Server);
        }
    } catch (const std::exception &e) {
        fail(QStringLiteral("%1; no clerk was added.").arg(QString::fromLocal8Bit(e.what())));
        return ExitNoDataPath;
    }
    report(QStringLiteral("Wrote the rights of clerk %1 (every manager right and every report) to %2")
               .arg(manager.code, QFileInfo(settings).fileName()));

    const std::string padded = ClerkRights::PaddedCode(manager.code).toStdString();
    for (const auto &t : tables) {
        dbf::DbfTable &row = t->table.table();
        try {
            row.append();
            // Gives the numeric fields a zero whatever append() left in them. This comes before
            // the clerk's own values, which it could otherwise overwrite.
            for (const dbf::DbfField &f : row.fields())
                if (f.type == 'N')
                    row.setNumber(f.name, 0);
            row.setText("CATEG", "5");
            row.setText("NUMBR", padded);
            row.setText("DESCRIP", std::string(name.constData(), size_t(name.size())));
            row.setLogical("ACTIVE", true);
            row.post();
            // Closed inside the try, so an error on closing is reported as a failure too and not
            // as an added clerk.
            t->table.close();
        } catch (const std::exception &e) {
            fail(QStringLiteral("The clerk row could not be added to %1: %2")
                     .arg(t->path, QString::fromLocal8Bit(e.what())));
            return ExitNoDataPath;
        }
        report(QStringLiteral("Added clerk %1 %2 to %3")
                   .arg(manager.code, manager.name.trimmed(), QFileInfo(t->path).fileName()));
    }
    return ExitNormal;
}

namespace {

// True when some store of PreLoad.Txt has a clerk row; a table that cannot be read counts as none.
bool siteHasClerk(const QString &dataPath)
{
    const QString preload = FileResolver::resolve(dataPath, QStringLiteral("PreLoad.Txt"));
    for (const QString &store : preloadStores(preload)) {
        try {
            dbf::DbfTable t;
            t.open(nativePath(FileResolver::resolve(dataPath, QStringLiteral("TRSUM%1.DBF").arg(store))),
                   dbf::DbfTable::OpenMode::ReadOnly);
            // The table is read without its indexes and deleted rows are passed over here; the
            // first clerk found ends the search.
            for (t.goTop(); !t.eof(); t.skip())
                if (!t.deleted() && fieldText(t, "CATEG") == "5")
                    return true;
        } catch (const std::exception &) {
        }
    }
    return false;
}

} // namespace

// Makes what a site lacks: the data folder, general and store tables, entries in PreLoad.Txt and
// the general indexes, then the first manager if one is given. What exists is kept, so it can be
// run again to add stores or finish a broken-off run. The steps report through the callback, while
// errors go to standard error and end the call with a ServerExit status.
int InitSite(const QString &configDir, const QStringList &storesGiven,
             const std::function<void(const QString &)> &report, const FirstManager *manager)
{
    // Checked before the first folder or table is made; AddFirstManager would find a bad code or
    // name only at the very end.
    if (manager) {
        if (const QString bad = CheckFirstManager(*manager); !bad.isEmpty()) {
            fail(bad + QStringLiteral("; nothing was made."));
            return ExitBadCommandLine;
        }
    }
    QStringList stores;
    // With no store given, the site gets store 100.
    for (const QString &s : storesGiven.isEmpty() ? QStringList{QStringLiteral("100")} : storesGiven) {
        const QString store = s.trimmed().toUpper();
        if (!validStore(store)) {
            std::fprintf(stderr, "Store number \"%s\" must be three letters or digits\n", qPrintable(s));
            return ExitBadCommandLine;
        }
        // Compared after trimming and capitals, so "a10" and " A10" count as one store.
        if (!stores.contains(store))
            stores << store;
    }

    const QString dataPath = DataPath::readDataPath(configDir);
    if (dataPath.isEmpty()) {
        std::fprintf(stderr, "%s names no data folder ([Alias] POSPATH)\n",
                     qPrintable(Halcyon::file(configDir)));
        return ExitNoDataPath;
    }
    int made = 0;
    // Made before the lock is taken, because the lock is on this folder.
    if (!QFileInfo(dataPath).isDir()) {
        // The data folder the administrator names: its path may be reached through links.
        if (!QDir().mkpath(dataPath)) {
            std::fprintf(stderr, "Could not make the data folder %s\n", qPrintable(dataPath));
            return ExitNoDataPath;
        }
        report(QStringLiteral("Made the data folder ") + dataPath);
        ++made;
    }

    // No table is made while a server serves the folder.
    ServerLocks dataLock;
    QString error;
    if (const int status = dataLock.lockData(dataPath, error); status != ExitNormal) {
        std::fprintf(stderr, "%s; the site was not prepared.\n", qPrintable(error));
        return status;
    }

    TSrvDM dm;
    dm.SetDataPath(dataPath);
    bool generalMade = false;
    try {
        for (const TableDef &def : GeneralTableDefs()) {
            // Only a true result is reported and counted, and a new general table also calls for
            // the index build below.
            if (dm.CreateFromSite(def, QString::fromStdString(def.file))) {
                report(QStringLiteral("Created ") + QString::fromStdString(def.file));
                generalMade = true;
                ++made;
            }
        }
        for (const QString &store : stores) {
            for (const TableDef &def : StoreTableDefs()) {
                // Each definition names its file from the store number, so every store gets its
                // own set of tables.
                const QString file = QString::fromStdString(def.fileFor(store.toStdString()));
                if (dm.CreateFromSite(def, file)) {
                    report(QStringLiteral("Created ") + file);
                    ++made;
                }
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return ExitNoDataPath;
    }

    const QString preload = FileResolver::resolve(dataPath, QStringLiteral("PreLoad.Txt"));
    const QStringList listed = preloadStores(preload);
    QByteArray add;
    // Only stores not yet listed are added: with 100 in the file and 100 and 200 given, add
    // becomes "200\r\n".
    for (const QString &store : stores)
        if (!listed.contains(store))
            add += store.toLatin1() + "\r\n";
    if (!add.isEmpty()) {
        // Rewritten whole by a rename: a link or a FIFO at the name is refused, never written through.
        const std::string native = FileResolver::nativePath(preload);
        std::string kept;
        // A missing file is simply started empty. Any other read error ends here, because the
        // rewrite below would replace contents that were not read. preloadStores returns an empty
        // list for such a file, so its stores look unlisted and lead to this check.
        if (!ReadRegularFile(native.c_str(), kept) && errno != ENOENT) {
            std::fprintf(stderr, "Could not write %s\n", SharedFileError(native, errno).c_str());
            return ExitNoDataPath;
        }
        QByteArray before = QByteArray::fromStdString(kept);
        // Closes an unfinished last line, without which "100" and "200" would run together as
        // "100200" and the new store would be lost.
        if (!before.isEmpty() && !before.endsWith('\n'))
            before += "\r\n";
        QString why;
        if (!writeFileAtomically(preload, before + add, &why)) {
            std::fprintf(stderr, "Could not write %s: %s\n", qPrintable(preload), qPrintable(why));
            return ExitNoDataPath;
        }
        report(QStringLiteral("Added to PreLoad.Txt: ")
               + QString::fromLatin1(add).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(u' '));
        ++made;
    }

    bool indexMissing = false;
    for (const std::string &ntx : GeneralIndexFiles())
        indexMissing = indexMissing || !FileResolver::exists(dataPath, QString::fromStdString(ntx));
    // Built when a general table is new, or when one index file is missing though its table was
    // there.
    if (generalMade || indexMissing) {
        const QByteArray reindexError = dm.ReindexGeneral(nullptr, true);
        if (!reindexError.isEmpty()) {
            std::fprintf(stderr, "%s\n", reindexError.constData());
            return ExitNoDataPath;
        }
        report(QStringLiteral("Built the general indexes"));
        ++made;
    }
    // Counts only the preparation: with a manager given, a clerk may still be added below.
    if (made == 0)
        report(QStringLiteral("Nothing created: the site is complete"));
    if (manager)
        return AddFirstManager(dataPath, *manager, report);
    // Only a hint; the preparation has succeeded and the status stays ExitNormal.
    if (!siteHasClerk(dataPath))
        report(QStringLiteral("No clerk can log on yet: add the first manager with "
                              "Norvik_Server --config-dir %1 --first-manager CODE NAME")
                   .arg(configDir));
    return ExitNormal;
}

namespace {

// Takes the config folder's lock as a server would; an exit status other than ExitNormal when it
// cannot (already said on standard error).
int lockConfig(ServerLocks &locks, const QString &configDir, const char *what)
{
    QString error;
    // A folder in use gets a message with what, the caller's words for the work left undone; other
    // failures show the text from ServerLocks.
    switch (const int status = locks.lockConfig(configDir, error)) {
    case ExitNormal:
        return status;
    case ExitAlreadyRunning:
        std::fprintf(stderr, "A server is running with the config folder %s; %s.\n", qPrintable(configDir),
                     what);
        return status;
    default:
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return status;
    }
}

void printLine(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe is held back in blocks, so each line is flushed to show progress as it
    // happens.
    std::fflush(stdout);
}

} // namespace

// Adds the first manager to a site that is already prepared. It takes the config lock and then the
// data lock, the same order as the server, and holds both until the clerk is written.
int RunFirstManager(const QString &configArg, const FirstManager &manager)
{
    const QString configDir = Folders::serverConfigDir(configArg);
    ServerLocks locks;
    if (const int status = lockConfig(locks, configDir, "no clerk was added"); status != ExitNormal)
        return status;
    const QString dataPath = DataPath::readDataPath(configDir);
    // Unlike InitSite, this does not make a missing folder, as there would be no tables in it to
    // add a clerk to.
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir()) {
        fail(QStringLiteral("%1 names no data folder that exists ([Alias] POSPATH); prepare the site with "
                            "--init-site first")
                 .arg(Halcyon::file(configDir)));
        return ExitNoDataPath;
    }
    QString error;
    if (const int status = locks.lockData(dataPath, error); status != ExitNormal) {
        fail(error + QStringLiteral("; no clerk was added."));
        return status;
    }
    return AddFirstManager(dataPath, manager, printLine);
}

// Locks only the config folder here. InitSite takes the data lock itself, because it may first
// have to make the folder.
int RunInitSite(const QString &configArg, const QStringList &stores, const FirstManager *manager)
{
    const QString configDir = Folders::serverConfigDir(configArg);
    ServerLocks locks;
    if (const int status = lockConfig(locks, configDir, "the site was not prepared"); status != ExitNormal)
        return status;
    return InitSite(configDir, stores, printLine, manager);
}

} // namespace norvik
