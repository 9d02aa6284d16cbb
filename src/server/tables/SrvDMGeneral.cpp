// The general tables at start-up, the one-time conversion of the offers table and the general
// reindex.
#include "server/tables/SrvDM.h"

#include "core/base/AppLock.h"
#include "core/base/ByteText.h"
#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "core/UnixFile.h"
#include "core/base/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "server/protocol/DataType.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/ServerUi.h"
#include "server/protocol/StatusLog.h"

#include <QFile>
#include <QFileInfo>

namespace norvik {

using FileResolver::nativePath;

namespace {

using dbf::DbfTable;

// Visible rows of a table whose field is blank, or every visible row when it has no such field.
int blankRows(const std::string &path, const char *field)
{
    // A table without the field counts every visible row: an old table of 12 rows and no STORE
    // column gives 12, an empty one gives 0. The caller can so tell "nothing to fill in" from
    // "needs a value" without looking at the structure itself.
    DbfTable table;
    table.open(path);
    const bool has = table.fieldIndex(field) >= 0;
    int n = 0;
    for (table.goTop(); !table.eof(); table.skip())
        if (!has || isBlankBytes(QByteArray::fromStdString(table.text(field))))
            ++n;
    return n;
}

// The order matters. CheckGeneralTables walks this list first, and convertOffers appends to
// OFF_NAME.DBF while tOffers is being handled, so that table has to be in place by then.
// completeReports opens REPORTS.DBF right after this list. Each name must be one FindTableDef
// knows, because its result is used directly.
const char *const FirstChecks[] = {"tAutoText",  "tDebtors",  "tHappyHour", "tInvHead", "tNexTrans",
                                   "tOfferName", "tOffers",   "tPosHead",   "tPosLine", "tPosSetup",
                                   "tPrntCode",  "tPrntPort", "tReports"};
const char *const SecondChecks[] = {"tRepPLU",   "tRepTrSum", "tSerials", "tSurcharge", "tTracker",
                                    "tTrackLog", "tTLEXMenu", "tBanking", "tPayLog"};

} // namespace

// The text up to the first line feed is taken, or the whole file when there is none, since find
// then gives npos. After trimming it must be exactly three bytes: "001" followed by more lines
// gives "001", while "01" or an empty file gives nullopt.
std::optional<QByteArray> TSrvDM::PreloadDefaultStore(const QString &dataPath)
{
    // A link, a FIFO or a folder at the name names no store.
    const QString path = FileResolver::resolve(dataPath, QStringLiteral("PreLoad.Txt"));
    std::string bytes;
    if (!ReadRegularFile(FileResolver::nativePath(path).c_str(), bytes))
        return std::nullopt;
    const QByteArray line = trimBytes(QByteArray::fromStdString(bytes.substr(0, bytes.find('\n'))));
    if (line.size() != 3)
        return std::nullopt;
    return line;
}

void TSrvDM::CheckGeneralTables()
{
    // The general reindex below takes the main lock, which ranks before the work-table lock.
    std::lock_guard main(TRequestDispatcher::MainLock());
    // Both locks stay held to the end, and ReindexGeneral takes them again on this same thread, so
    // they must allow re-entry by their owner.
    std::lock_guard lock(WorkLock());
    bool changed = false;
    for (const char *component : FirstChecks) {
        const TableDef *def = FindTableDef(component);
        if (QByteArrayView(component) == "tOffers")
            checkOffers();
        else
            changed = CheckTable(QString::fromStdString(def->file), component) || changed;
    }
    completeReports();
    for (const char *component : SecondChecks)
        changed = CheckTable(QString::fromStdString(FindTableDef(component)->file), component) || changed;
    // Tables the server keeps no definition of are still needed by the reindex.
    for (const TableDef &def : GeneralTableDefs()) {
        if (def.kind != TableDef::Kind::None)
            continue;
        ShowProgress("Check Table : " + QByteArray::fromStdString(def.file));
        changed = CreateFromSite(def, QString::fromStdString(def.file)) || changed;
    }
    // A full reindex makes the check for stale indexes needless, so this branch returns. A reindex
    // error is shown and not thrown, unlike a failed table check, which leaves this method as an
    // exception.
    if (changed || indexFileMissing()) {
        const QByteArray error = ReindexGeneral(nullptr, false);
        if (!error.isEmpty())
            ServerMessage(error, "Reindex General Data");
        return;
    }
    // Reached only when no table changed and every index file exists. The files may still disagree
    // with their records, so each table is handed over with its full index paths.
    for (const TableIndexes &table : GeneralIndexes()) {
        std::vector<std::string> files;
        for (const IndexDef &i : table.indexes)
            files.push_back(nativePath(FileResolver::resolve(DataPath(), QString::fromStdString(i.file))));
        const QString file = FileResolver::resolve(DataPath(), QString::fromStdString(table.table));
        RebuildStaleIndexes(nativePath(file), files);
    }
}

void RebuildStaleIndexes(const std::string &Table, const std::vector<std::string> &Indexes)
{
    // Writers that died between a record and its index entries, or programs that keep only some
    // of a table's indexes, leave an index out of step: rebuilt, with a line in the status log.
    try {
        // Everything from the open onwards is inside the try, so a table that cannot be opened
        // costs one log line and the caller's loop goes on to the next table.
        dbf::NtxTable t;
        t.open(Table);
        t.table().setLockRetry(LockRetry::Server.tries, LockRetry::Server.gap);
        t.attach(Indexes);
        for (const auto &[file, fault] : t.rebuildStale())
            StatusLog("Index " + QByteArray::fromStdString(file) + " was out of step with its table (" +
                      QByteArray::fromStdString(fault) + "): rebuilt");
    } catch (const std::exception &e) {
        StatusLog("Index check of " + QByteArray::fromStdString(Table) + " failed : " + QByteArray(e.what()));
    }
}

bool TSrvDM::indexFileMissing() const
{
    const QString folder = DataPath();
    for (const std::string &file : GeneralIndexFiles())
        if (!FileResolver::exists(folder, QString::fromStdString(file)))
            return true;
    return false;
}

// OFFERS.DBF: a rebuild of a table whose offers have no store needs the default store number
// first; without it the table stays as it was and the check fails.
void TSrvDM::checkOffers()
{
    const TableDef *def = FindTableDef("tOffers");
    const QString path = pathOf(QString::fromStdString(def->file));
    std::optional<QByteArray> store;
    bool convert = false;
    // Handed to checkWith to run ahead of a rebuild. It settles the store number while the old
    // table is still untouched; throwing from here is what stops the rebuild. With no blank store
    // to fill, it returns and leaves convert false.
    auto beforeRebuild = [&] {
        if (blankRows(nativePath(path), "STORE") == 0)
            return;
        convert = true;
        const std::optional<QByteArray> proposed = PreloadDefaultStore(DataPath());
        if (!m_storeQuestion) {
            store = proposed;
        } else {
            // Asks again until the trimmed answer has three characters: "01" is asked again, "001
            // " is accepted and cut to "001" below. A nullopt ends the loop at once and leads to
            // the throw.
            do
                store = m_storeQuestion(proposed.value_or(QByteArray()));
            while (store && trimBytes(*store).size() != 3);
            if (store)
                store = trimBytes(*store);
        }
        if (!store)
            throw ETableCheck("The default store number is needed to convert OFFERS.DBF; "
                              "put it on the first line of PreLoad.Txt");
    };
    // convert is set only in the callback, which throws unless store was filled, so store holds a
    // value whenever convert is true. The rows are converted after the rebuild, as a table without
    // the STORE column cannot take the number earlier.
    if (checkWith(path, def->server, def->kind, def, true, beforeRebuild) && convert)
        convertOffers(*store);
}

// Gives each offer without a store the default one and a matching name row. With store "001", an
// offer whose OFFERID is "17" gets STORE "001" and MIX1 "17", and OFF_NAME.DBF gains a row with
// STORE "001" and MIXID "17". Offers that already have a store are passed over and get no name
// row.
void TSrvDM::convertOffers(const QByteArray &store)
{
    DbfTable offers;
    DbfTable names;
    offers.open(nativePath(pathOf(QStringLiteral("OFFERS.DBF"))));
    names.open(nativePath(pathOf(QStringLiteral("OFF_NAME.DBF"))));
    for (offers.goTop(); !offers.eof(); offers.skip()) {
        if (!isBlankBytes(QByteArray::fromStdString(offers.text("STORE"))))
            continue;
        // Read once up front, because the same id goes into MIX1 here and MIXID in the names
        // table; the two must stay equal for the rows to match.
        const std::string id = offers.text("OFFERID");
        LockRecord(offers);
        offers.edit();
        offers.setText("STORE", store.toStdString());
        offers.setText("MIX1", id);
        offers.post();
        offers.unlockRecord();
        names.append();
        names.setText("OFFERNAME", offers.text("OFFERNAME"));
        names.setText("STORE", store.toStdString());
        names.setText("MIXID", id);
        names.post();
    }
}

// A REPORTS.DBF of five rows gets the date-to-date report as its sixth.
void TSrvDM::completeReports()
{
    DbfTable reports;
    reports.open(nativePath(pathOf(QStringLiteral("REPORTS.DBF"))));
    int rows = 0;
    for (reports.goTop(); !reports.eof(); reports.skip())
        ++rows;
    // Exactly five rows are needed. Once the sixth is added the count is 6, so the next start adds
    // nothing, and a table with fewer or more rows is left alone.
    if (rows == 5) {
        reports.append();
        reports.setText("RNAME", "Date To Date");
        reports.post();
    }
}

// Failures come back as text and are logged, not thrown. The first one ends the run: tables before
// it keep their new indexes, those after it are not touched. The locks are taken in the same order
// as in CheckGeneralTables, main before work.
QByteArray TSrvDM::ReindexGeneral(TSvrRxTx *request, bool quiet)
{
    if (!quiet)
        ReportProgress(request, "Reindex General Data");
    std::lock_guard main(TRequestDispatcher::MainLock());
    std::lock_guard work(WorkLock());
    // Filled by reindexTable before it touches the table, so the handler can still name the table
    // at fault after the exception has left that method.
    std::string working;
    try {
        for (const TableIndexes &table : GeneralIndexes())
            reindexTable(table, request, quiet, working);
    } catch (const std::exception &e) {
        StatusLog("Reindex General Data : " + QByteArray::fromStdString(working) + " : " + QByteArray(e.what()));
        return "Failed to re-build index : " + QByteArray::fromStdString(working);
    }
    return {};
}

void TSrvDM::reindexTable(const TableIndexes &table, TSvrRxTx *request, bool quiet, std::string &working)
{
    const QString folder = DataPath();
    const QString path = FileResolver::resolve(folder, QString::fromStdString(table.table));
    working = QFileInfo(path).fileName().toStdString();
    const QByteArray label = "\t" + QByteArray::fromStdString(working);
    if (!quiet)
        ReportProgress(request, label);
    if (InMainThread())
        MiscFuncs::AppLock.ProcessMessages();

    // Packing comes before indexing because it drops deleted rows and moves the others up, which
    // would make record numbers in an existing index wrong.
    DbfTable packer;
    if (!request) {
        SafePack(packer, path, true);
    } else {
        // On behalf of a request nothing is shown: a table that cannot be packed is logged.
        try {
            packer.open(nativePath(path), DbfTable::OpenMode::Exclusive);
            packer.pack();
            // A table left with no records gets one blank row here.
            if (packer.recordCount() == 0) {
                packer.append();
                packer.post();
            }
            packer.close();
        } catch (const dbf::DbfLockError &) {
            // The exclusive hold must be given up before the same file is opened again below. A
            // failed pack does not stop the method: the indexes are then built over the table as
            // it stands.
            packer.close();
            StatusLog("Safe Pack Failed : Could not get exclusive access to "
                      + QByteArray::fromStdString(working));
        } catch (const std::exception &e) {
            packer.close();
            StatusLog("Safe Pack Failed : " + QByteArray(e.what()));
        }
    }

    dbf::NtxTable work;
    work.open(nativePath(path));
    work.table().setLockRetry(LockRetry::Server.tries, LockRetry::Server.gap);
    if (table.table == "LAYBYHED.DBF") {
        // Lay-by numbers right-aligned in nine characters, as the sale engine writes them.
        DbfTable &t = work.table();
        // In a ten-character field, "123" followed by seven blanks becomes six blanks and "123";
        // padding that to the stored length allows a fair comparison, so rows already aligned are
        // neither locked nor written. This pass has to precede createIndex, so that the keys are
        // built from the aligned numbers.
        for (t.goTop(); !t.eof(); t.skip()) {
            const QByteArray stored = QByteArray::fromStdString(t.text("NUMBER"));
            const QByteArray padded = MiscFuncs::PadLeft(trimBytes(stored), 9);
            if (MiscFuncs::PadRight(padded, int(stored.size())) == stored)
                continue;
            LockRecord(t);
            t.edit();
            t.setText("NUMBER", padded.toStdString());
            t.post();
            t.unlockRecord();
        }
    }
    if (!quiet)
        work.setProgressHandler(IndexBuildProgress(label));
    for (const IndexDef &index : table.indexes)
        work.createIndex(nativePath(FileResolver::resolve(folder, QString::fromStdString(index.file))),
                         index.key, index.forCondition);
    work.close();
    if (!quiet)
        ShowProgress("+" + label + " - 100%");
}

} // namespace norvik
