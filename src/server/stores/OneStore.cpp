// A loaded store: its files, the load-time checks and the store reindex.
#include "server/stores/OneStore.h"

#include "core/base/AppLock.h"
#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "core/base/MiscFuncs.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"
#include "server/stores/StoreFields.h"
#include "server/tables/SrvDM.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <map>

namespace norvik {

namespace {

using dbf::DbfTable;
using dbf::NtxTable;
using namespace storefields;

} // namespace

// Cuts the store number to its first three characters, so m_store, the lock names and the file
// names built later agree. Any failure leaves as an exception, and then no store object exists.
TAStore::TAStore(const QByteArray &storeNumber, const QString &dataPath, TStoreLinks links)
    : TableLock(LockRank::Table, "TableLock " + storeNumber.left(3).toStdString()),
      SuspendLock(LockRank::Suspend, "SuspendLock " + storeNumber.left(3).toStdString()),
      ClerkLock(LockRank::Clerk, "ClerkLock " + storeNumber.left(3).toStdString()),
      HappyHourLock(LockRank::HappyHour, "HappyHourLock " + storeNumber.left(3).toStdString()),
      CountDownLock(LockRank::CountDown, "CountDownLock " + storeNumber.left(3).toStdString()),
      m_store(storeNumber.left(3)),
      m_links(std::move(links)),
      m_dataPath(dataPath)
{
    // Started before anything can add or look up a hold, because both read the elapsed time of
    // this clock.
    m_holdClock.start();
    QStringList pluIndexes;
    for (const IndexSpec &i : PluIndexes())
        pluIndexes << indexFile(i.stem);
    const QString s = QString::fromLatin1(m_store);

    // The loop ends only on a pass that finds nothing to change. When a table is made on pass 1,
    // the reindex builds its indexes and pass 2 confirms them. All five tables are checked before
    // the reindex, so one rebuild serves every change found.
    for (int pass = 1;; ++pass) {
        bool changed = false;
        QString lastChanged;
        auto prepare = [&](const char *component, const QString &file, const QStringList &indexes,
                           const QString &controlling) {
            if (prepareTable(component, file, indexes, controlling)) {
                changed = true;
                lastChanged = file;
            }
        };
        // For the summary, a missing or damaged TRNUM index is what forces a reindex here; its
        // other indexes are left to the stale check further down.
        prepare("tTrSum", TrSumFile(), {indexFile("TRNUM")}, "TRNUM" + s);
        // The next three tables have no indexes, so they count as changed only when CheckTable
        // says so.
        prepare("tTable", StatusFile(), {}, {});
        prepare("tClerk", ClerkFile(), {}, {});
        prepare("tSuspend", SuspendFile(), {}, {});
        prepare("tPLU__", PluFile(), pluIndexes, "PLNML" + s);
        if (!changed)
            break;
        // An index that cannot be built, or a table that changes on every check, would loop for ever.
        if (pass == MaxLoadPasses)
            throw EKAVServer("Failed to re-build index : " + lastChanged.toLatin1(), false);
        // Quiet, because no terminal is waiting for progress. Reindex reports failure as text,
        // which is turned into an exception here so that loading stops.
        const QByteArray error = Reindex(nullptr, true);
        if (!error.isEmpty())
            throw EKAVServer(error, false);
    }
    // Tills keep the indexes they know of; the store's indexes are checked against their tables.
    {
        // The block ends before freeLockedTables takes TableLock. Reindex takes TableLock first
        // and WorkLock second; holding WorkLock any longer here would reverse that order.
        std::lock_guard work(TSrvDM::WorkLock());
        auto check = [&](const QString &file, std::span<const IndexSpec> specs) {
            std::vector<std::string> indexes;
            for (const IndexSpec &i : specs)
                if (FileResolver::exists(DataPath(), indexFile(i.stem)))
                    indexes.push_back(nativePath(indexFile(i.stem)));
            RebuildStaleIndexes(nativePath(file), indexes);
        };
        check(TrSumFile(), TrSumIndexes());
        check(PluFile(), PluIndexes());
    }
    freeLockedTables();
}

TAStore::~TAStore() = default;

void TAStore::SetDataPath(const QString &dataPath)
{
    std::lock_guard lock(m_pathMutex);
    m_dataPath = dataPath;
}

QString TAStore::DataPath() const
{
    // The copy is made under the mutex, so a caller keeps a whole path even if SetDataPath runs
    // meanwhile.
    std::lock_guard lock(m_pathMutex);
    return m_dataPath;
}

QString TAStore::TrSumFile() const { return "TRSUM" + QString::fromLatin1(m_store) + ".DBF"; }
QString TAStore::StatusFile() const { return "TABLE" + QString::fromLatin1(m_store) + ".DBF"; }
QString TAStore::SuspendFile() const { return "SUSP_" + QString::fromLatin1(m_store) + ".DBF"; }
QString TAStore::ClerkFile() const { return "CLERK" + QString::fromLatin1(m_store) + ".DBF"; }
QString TAStore::PluFile() const { return "PLU__" + QString::fromLatin1(m_store) + ".DBF"; }
QString TAStore::PluUpdFile() const { return "PLUPD" + QString::fromLatin1(m_store) + ".DBF"; }

QString TAStore::TransferFolder() const
{
    return FileResolver::resolve(DataPath(), QStringLiteral("Table"));
}

namespace {

// Shortens the number as the constructor does, so a longer one yields the names that a loaded
// store uses. It needs no loaded store.
QStringList indexFiles(std::span<const IndexSpec> specs, const QByteArray &store)
{
    QStringList files;
    for (const IndexSpec &i : specs)
        files << QString::fromLatin1(i.stem) + QString::fromLatin1(store.left(3)) + ".NTX";
    return files;
}

} // namespace

QStringList TAStore::TrSumIndexFiles(const QByteArray &store)
{
    return indexFiles(TrSumIndexes(), store);
}

QStringList TAStore::PluIndexFiles(const QByteArray &store)
{
    return indexFiles(PluIndexes(), store);
}

QString TAStore::indexFile(const char *stem) const
{
    return QString::fromLatin1(stem) + QString::fromLatin1(m_store) + ".NTX";
}

QString TAStore::pathOf(const QString &file) const
{
    // The folder is looked up on each call, so a new data path applies from the next table that is
    // opened.
    return FileResolver::resolve(DataPath(), file);
}

std::string TAStore::nativePath(const QString &file) const
{
    return QFile::encodeName(pathOf(file)).toStdString();
}

// Checks and upgrades one table, then opens it with its indexes. True when something had to change
// (the table was made or rebuilt, or an index is missing or damaged).
bool TAStore::prepareTable(const char *component, const QString &file, const QStringList &indexes,
                           const QString &controlling)
{
    // The check works in the data module's folder: it must be this store's, or it would make tables
    // elsewhere.
    const QString folder = DataPath();
    // Canonical paths make two spellings of one folder compare equal. The path of a missing folder
    // is empty, hence the separate test: without it two missing folders would pass as the same.
    const QString checked = QFileInfo(m_links.tables.DataPath()).canonicalFilePath();
    if (checked.isEmpty() || checked != QFileInfo(folder).canonicalFilePath())
        throw EKAVServer("The table checks do not use the data folder " + folder.toLocal8Bit(), false);
    bool changed = false;
    try {
        changed = m_links.tables.CheckTable(file, component);
    } catch (const ETableCheck &e) {
        throw EKAVServer(e.what(), false);
    }
    if (!FileResolver::exists(DataPath(), file))
        throw EKAVServer("File " + file.toLatin1() + " does not exist for store " + m_store, false);
    NtxTable table;
    table.open(nativePath(file));
    // A failure to attach or order the indexes is reported as a change, which makes the
    // constructor reindex. The open above stands outside the try, so an unreadable table is an
    // error that stops the load.
    if (!indexes.isEmpty()) {
        std::vector<std::string> paths;
        for (const QString &i : indexes)
            paths.push_back(nativePath(i));
        try {
            table.attach(paths);
            table.setOrder(controlling.toStdString());
        } catch (const std::exception &) {
            changed = true;
        }
    }
    table.close();
    return changed;
}

// Tables left locked by terminals when the server stopped are free again, except a table that still
// has an order parked on it: drawn free, it would take a new order over the one it holds. It stays
// busy until a manager unlocks it, which puts the parked order back on it.
void TAStore::freeLockedTables()
{
    // The parked names are gathered, and their table closed, before TableLock is taken. They are
    // trimmed like the status names they are compared with below.
    QSet<QByteArray> parked;
    if (FileResolver::exists(DataPath(), SuspendFile())) {
        DbfTable susp;
        openSuspend(susp);
        for (susp.goTop(); !susp.eof(); susp.skip())
            parked.insert(trimmed(susp, "NAME"));
        susp.close();
    }
    std::lock_guard lock(TableLock);
    DbfTable table;
    openStatus(table);
    for (table.goTop(); !table.eof(); table.skip()) {
        if (table.text("STAT") != "B" || parked.contains(trimmed(table, "NAME")))
            continue;
        LockRecord(table);
        // The status is tested again under the record lock, since a terminal may have changed the
        // row after the first, unlocked test.
        if (table.text("STAT") == "B") {
            table.edit();
            table.setText("STAT", " ");
            table.post();
            OpenedBy.erase(trimmed(table, "NAME"));
        }
        table.unlockRecord();
    }
}

void TAStore::openStatus(DbfTable &table, bool exclusive)
{
    // Cleared before the open, so even an open that fails leaves no old reply behind.
    TableCache.Clear();
    table.open(nativePath(StatusFile()),
               exclusive ? DbfTable::OpenMode::Exclusive : DbfTable::OpenMode::Shared);
}

void TAStore::openClerk(DbfTable &table)
{
    ClerkCache.Clear();
    table.open(nativePath(ClerkFile()));
}

void TAStore::openTrSum(NtxTable &table)
{
    TrSumCache.Clear();
    table.open(nativePath(TrSumFile()));
    // Every index of the summary the server has is kept by its writes (the tills keep them too).
    std::vector<std::string> indexes;
    // An optional index joins only when its file exists; a required one is listed without that
    // test, leaving attach to deal with a missing file.
    for (const IndexSpec &i : TrSumIndexes())
        if (!i.optional || FileResolver::exists(DataPath(), indexFile(i.stem)))
            indexes.push_back(nativePath(indexFile(i.stem)));
    table.attach(indexes);
    table.setOrder("TRNUM" + m_store.toStdString());
}

void TAStore::openPlu(NtxTable &table)
{
    // Unlike the openers above, this clears no reply cache and lists every item index, whether its
    // file exists or not.
    table.open(nativePath(PluFile()));
    std::vector<std::string> paths;
    for (const IndexSpec &i : PluIndexes())
        paths.push_back(nativePath(indexFile(i.stem)));
    table.attach(paths);
    table.setOrder("PLNML" + m_store.toStdString());
}

QByteArray TAStore::HeldBy(const QByteArray &name) const
{
    const int at = HoldIndex(name);
    // Skips the name and the separator, which must be a single byte: for "T12¦POS3" the name has 3
    // bytes, so the peer starts at 4 and is "POS3".
    return at < 0 ? QByteArray() : HoldList[at].mid(name.size() + 1);
}

qint64 TAStore::HoldTimeoutMs()
{
    // The variable is read once, at the first call; later changes to it have no effect.
    static const qint64 timeout = [] {
        const char *text = std::getenv("NORVIK_HOLD_TIMEOUT_MS");
        char *end = nullptr;
        const long long value = text && *text ? std::strtoll(text, &end, 10) : -1;
        // The whole text must be a number of zero or more. "250" gives 250 ms; "250ms", "-5" and
        // an unset variable give 300 * 1000 = 300000 ms. With "0" a hold has expired by its next
        // lookup.
        return end && *end == '\0' && value >= 0 ? qint64(value) : qint64(DefaultHoldSeconds) * 1000;
    }();
    return timeout;
}

void TAStore::AddHold(const QByteArray &name, const QByteArray &peer)
{
    // The entry and its time go to the same place in two lists, which must stay in step. A name
    // already held is not looked for, so that is up to the caller.
    HoldList << name + Bar + peer;
    m_holdSince << m_holdClock.elapsed();
}

void TAStore::RemoveHold(int index)
{
    // The index must be a valid one from HoldIndex, used under the same TableLock. Another lookup
    // may drop expired entries and shift the places, so an index must not be kept across one.
    HoldList.removeAt(index);
    m_holdSince.removeAt(index);
}

void TAStore::dropExpiredHolds() const
{
    const qint64 now = m_holdClock.elapsed();
    // Goes backwards so that a removal does not shift the entries still to be visited. Nothing
    // runs on a timer: an expired hold stays in the list until the next lookup.
    for (qsizetype i = HoldList.size() - 1; i >= 0; --i) {
        if (i < m_holdSince.size() && now - m_holdSince[i] >= HoldTimeoutMs()) {
            HoldList.removeAt(i);
            m_holdSince.removeAt(i);
        }
    }
}

int TAStore::HoldIndex(const QByteArray &name) const
{
    dropExpiredHolds();
    // The separator belongs to the prefix, so that table "1" does not match the entry of table
    // "12".
    const QByteArray prefix = name + Bar;
    for (int i = 0; i < HoldList.size(); ++i)
        if (HoldList[i].startsWith(prefix))
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Reindex

QByteArray TAStore::Reindex(TSvrRxTx *request, bool quiet)
{
    if (!quiet)
        ReportProgress(request, "Reindex Store : " + m_store);
    std::lock_guard table(TableLock);
    std::lock_guard work(TSrvDM::WorkLock());
    TrSumCache.Clear();

    // Declared outside the try so that the handler can name the file that failed.
    QString working;
    // Only the sales summary keeps a blank row when the pack leaves it empty; an item table never
    // holds one (item walks and archives would take it for an item).
    auto buildAll = [&](const QString &file, std::span<const IndexSpec> specs, bool keepOneRow) {
        working = file;
        const QByteArray label = "\t" + file.toLatin1();
        if (!quiet)
            ReportProgress(request, label);
        if (InMainThread())
            MiscFuncs::AppLock.ProcessMessages();
        // The pack comes before the indexes because it can renumber the records that index entries
        // point to.
        DbfTable packer;
        SafePack(packer, pathOf(file), keepOneRow);
        NtxTable t;
        t.open(nativePath(file));
        t.table().setLockRetry(LockRetry::Server.tries, LockRetry::Server.gap);
        if (!quiet)
            t.setProgressHandler(IndexBuildProgress(label));
        // Optional indexes are built as well, so after a reindex openTrSum attaches the full set.
        for (const IndexSpec &i : specs)
            t.createIndex(nativePath(indexFile(i.stem)), i.key);
        t.close();
        if (!quiet)
            ShowProgress("+" + label + " - 100%");
    };

    try {
        buildAll(TrSumFile(), TrSumIndexes(), true);
        // Runs after the summary's pack, so the twins it deletes stay in the file, marked as
        // deleted, until a later pack. An error here is still reported against the summary file.
        mergeDuplicateSections();
        buildAll(PluFile(), PluIndexes(), false);
        const QString archive = "PLUSA" + QString::fromLatin1(m_store) + ".DBF";
        if (FileResolver::exists(DataPath(), archive)) {
            buildAll(archive, PluArchiveIndexes(), false);
        }
    } catch (const std::exception &e) {
        // The cause goes to the log, while the caller gets only the file name. The files after the
        // failed one are not rebuilt.
        StatusLog("Reindex Store " + m_store + " : " + working.toLatin1() + " : " + QByteArray(e.what()));
        return "Failed to re-build index : " + working.toLatin1();
    }
    return {};
}

// Sections that appear more than once (terminals append new sections without a lock) become one:
// every numeric column of a later twin is added into the first one, then the twin is deleted.
void TAStore::mergeDuplicateSections()
{
    DbfTable t;
    // Opened without an index, so records come in file order and the first one listed for a key
    // has the lowest record number.
    t.open(nativePath(TrSumFile()));
    std::map<QByteArray, std::vector<std::uint32_t>> byKey;
    for (t.goTop(); !t.eof(); t.skip()) {
        // Padding keeps the two parts apart: category 1 with number 23 and category 12 with number
        // 3 would otherwise both give "123".
        const QByteArray key = trimmed(t, "CATEG") + MiscFuncs::PadLeft(trimmed(t, "NUMBR"), 5);
        byKey[key].push_back(t.recNo());
    }
    std::vector<int> numeric;
    for (int i = 0; i < int(t.fields().size()); ++i)
        if (t.fields()[std::size_t(i)].type == 'N')
            numeric.push_back(i);

    for (const auto &[key, records] : byKey) {
        if (records.size() < 2)
            continue;
        const std::uint32_t kept = records.front();
        t.goTo(kept);
        LockRecord(t);
        // The scan held no record locks, so the first record may have been deleted since. The
        // group is then left as it is until another reindex.
        if (t.deleted()) {
            t.unlockRecord();
            continue;
        }
        try {
            for (std::size_t n = 1; n < records.size(); ++n) {
                t.goTo(records[n]);
                LockRecord(t);
                // A twin deleted since the scan must not be added in.
                if (t.deleted()) {
                    t.unlockRecord();
                    continue;
                }
                // The table has one current record, so the twin's amounts are copied before moving
                // back to the kept one.
                std::vector<dbf::DbfNumber> amounts;
                for (int i : numeric)
                    amounts.push_back(t.number(i));
                t.goTo(kept);
                t.edit();
                for (std::size_t k = 0; k < numeric.size(); ++k) {
                    const int i = numeric[k];
                    const int decimals = t.fields()[std::size_t(i)].decimals;
                    if (amounts[k].empty || amounts[k].invalid)
                        continue;
                    // Adds in units of the column's last decimal: with two decimals, 12.50 and
                    // 3.25 become 1250 + 325 = 1575, stored as 15.75.
                    t.setNumber(i, t.number(i).scaled(decimals) + amounts[k].scaled(decimals), decimals);
                }
                t.post();
                t.goTo(records[n]);
                // Both records are still locked, so a terminal that honours the locks cannot book
                // into the twin between the reading of its amounts and its deletion.
                t.deleteRecord();
                t.unlockRecord();
            }
        } catch (...) {
            t.close();
            throw;
        }
        // The kept record is named because the current record is by now one of the twins.
        t.unlockRecord(kept);
    }
    t.close();
}

} // namespace norvik
