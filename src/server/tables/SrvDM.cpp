// The server's DBF data module: table checks and the automatic upgrade of old tables.
#include "server/tables/SrvDM.h"

#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "dbf/DbfTable.h"
#include "server/protocol/DataType.h"
#include "server/protocol/ServerUi.h"

#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace norvik {

using FileResolver::nativePath;

namespace {

using dbf::DbfField;
using dbf::DbfTable;

// Guards the hook, which one thread may set while another is rebuilding a table.
std::mutex g_testPointMutex;
TSrvDM::TestPoint g_testPoint;

void testPoint(const char *point)
{
    // The hook is copied under the lock and called after it is released, so a hook may itself call
    // SetTestPoint without deadlocking.
    TSrvDM::TestPoint tp;
    {
        std::lock_guard lock(g_testPointMutex);
        tp = g_testPoint;
    }
    if (tp)
        tp(point);
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool fileExists(const std::string &path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// The result of unlink is ignored because callers also pass names that may not exist.
void removeQuietly(const std::string &path)
{
    ::unlink(path.c_str());
}

// Failure throws, because rebuild must not swap in a file whose contents may not have reached the
// disk.
void syncFile(const std::string &path)
{
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("Cannot flush " + SharedFileError(path, errno));
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw std::runtime_error("Cannot flush " + path);
}

// Makes the renames themselves durable, which syncing the files does not. Failures are ignored: by
// then the new table is already in place.
void syncFolder(const std::string &file)
{
    const std::size_t slash = file.find_last_of('/');
    // The slash is kept so that a file in the root gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY); // a folder: never waited on
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameText(std::string_view a, std::string_view b)
{
    // The casts matter: toupper is undefined for negative values, which a plain char above 127 can
    // have.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x))
                      == std::toupper(static_cast<unsigned char>(y));
           });
}
// The decimal point takes one place of the length: length 8 with 2 decimals leaves 5 integer
// digits, length 8 with none leaves 8.
int integerDigits(const DbfField &f)
{
    return f.length - f.decimals - (f.decimals > 0 ? 1 : 0);
}

// The existing field holds every value of the wanted one: same type, no shorter, no fewer decimals
// and no fewer integer digits.
bool atLeastAsWide(const DbfField &have, const DbfField &want)
{
    // Length and decimals alone are not enough. Against a wanted 8;2, an existing 8;3 passes both
    // but holds only 4 integer digits where 5 are needed; 10;4 holds 5 and passes.
    return have.type == want.type && have.length >= want.length && have.decimals >= want.decimals
           && integerDigits(have) >= integerDigits(want);
}

// The result points into the caller's vector and is valid only while that vector is unchanged;
// null when no field has the name.
const DbfField *findField(const std::vector<DbfField> &fields, std::string_view name)
{
    for (const DbfField &f : fields)
        if (sameText(f.name, name))
            return &f;
    return nullptr;
}

// A journal of renames, so that a swap of several files can be reversed as one step.
struct Moves {
    std::vector<std::pair<std::string, std::string>> done;

    void move(const std::string &from, const std::string &to)
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw std::runtime_error("Cannot rename " + baseName(from) + " to " + baseName(to));
        // Recorded only after the rename succeeded, so undo never touches a file that was not
        // moved.
        done.emplace_back(from, to);
    }
    void undo()
    {
        // Newest first, because a later move may have taken a name an earlier one freed: the table
        // must leave ".old.dbf" before the previous backup can return there.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            ::rename(it->second.c_str(), it->first.c_str());
        done.clear();
    }
};

} // namespace

TSrvDM::TSrvDM(const ServerSettings *settings) : m_settings(settings) {}

// One lock for all TSrvDM objects of the process. CheckTable can reach CreateFromSite with it
// already held, and that takes it again, so the lock has to admit its own holder.
TRankedMutex &TSrvDM::WorkLock()
{
    static TRankedMutex lock(LockRank::WorkTable, "work-table lock");
    return lock;
}

void TSrvDM::SetTestPoint(TestPoint point)
{
    std::lock_guard lock(g_testPointMutex);
    g_testPoint = std::move(point);
}

void TSrvDM::SetDataPath(const QString &folder)
{
    std::lock_guard lock(m_pathMutex);
    m_dataPath = folder;
}

// Returns a copy made under the lock, so the caller's path stays the same if SetDataPath runs
// meanwhile.
QString TSrvDM::DataPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_dataPath;
}

QString TSrvDM::pathOf(const QString &fileName) const
{
    return FileResolver::resolve(DataPath(), fileName);
}

bool TSrvDM::CheckTable(const QString &fileName, const std::string &component)
{
    const TableDef *def = FindTableDef(component);
    if (!def || def->kind == TableDef::Kind::None)
        return false;
    // Held over both the check and the rebuild, so no other check can change the table in between.
    // The rows are copied unless the definition sets rebuildEmpty.
    std::lock_guard lock(WorkLock());
    return checkWith(pathOf(fileName), def->server, def->kind, def, !def->rebuildEmpty, {});
}

bool TSrvDM::CheckTableSpecs(const QString &fileName, const std::vector<std::string> &specs,
                             TableDef::Kind kind, bool copyRows)
{
    std::lock_guard lock(WorkLock());
    return checkWith(pathOf(fileName), specs, kind, nullptr, copyRows, {});
}

// True when the table was created or rebuilt, false when it could stay as it is. The callers hold
// WorkLock. Failures to read or build the table surface as ETableCheck, and beforeRebuild runs
// only once a rebuild is certain.
bool TSrvDM::checkWith(const QString &path, const std::vector<std::string> &listed, TableDef::Kind kind,
                       const TableDef *siteDef, bool copyRows, const std::function<void()> &beforeRebuild)
{
    const std::string file = nativePath(path);
    const QByteArray name = QFileInfo(path).fileName().toLocal8Bit();
    ShowProgress("Check Table : " + name);

    if (!fileExists(file)) {
        if (siteDef)
            return CreateFromSite(*siteDef, QFileInfo(path).fileName());
        try {
            DbfTable::create(file, listed, false);
        } catch (const std::exception &e) {
            throw ETableCheck("Cannot create " + name.toStdString() + ": " + e.what());
        }
        return true;
    }

    // The create list and whether the table needs it.
    CreateList list;
    bool missing = false;
    try {
        DbfTable table;
        table.open(file);
        const std::vector<DbfField> have = table.fields();
        // Closed here because rebuild opens the same file exclusively.
        table.close();

        // For a full definition the new structure follows the listed order, and fields not listed
        // are left out. A field that is already wide enough keeps its own spec, so its values are
        // not cut.
        if (kind == TableDef::Kind::Full) {
            for (const std::string &spec : listed) {
                const DbfField want = dbf::parseFieldSpec(spec);
                const DbfField *old = findField(have, want.name);
                if (!old)
                    missing = true;
                list.specs.push_back(old && atLeastAsWide(*old, want) ? old->spec() : want.spec());
            }
        } else {
            // Otherwise the table's own fields all stay in their order, and missing ones are added
            // at the end.
            for (const DbfField &f : have)
                list.specs.push_back(f.spec());
            for (const std::string &spec : listed) {
                const DbfField want = dbf::parseFieldSpec(spec);
                auto at = std::find_if(have.begin(), have.end(),
                                       [&](const DbfField &f) { return sameText(f.name, want.name); });
                if (at == have.end()) {
                    list.specs.push_back(want.spec());
                    missing = true;
                } else if (!sameText(at->spec(), want.spec()) && !atLeastAsWide(*at, want)) {
                    // The existing fields were pushed first, one spec each, so a position in have
                    // is the same position in list.specs; later additions only go behind them.
                    list.specs[std::size_t(at - have.begin())] = want.spec();
                    list.changed = true;
                }
            }
        }
    } catch (const std::exception &e) {
        throw ETableCheck("Cannot check " + name.toStdString() + ": " + e.what());
    }

    if (!list.changed && !missing)
        return false;
    if (beforeRebuild)
        beforeRebuild();
    rebuild(file, list.specs, copyRows);
    return true;
}

// Builds the new table beside the old one under the old one's exclusive lock, then moves the old
// files to ".old.dbf"/".old.dbt" and the new ones into place. Until the last rename every failure
// puts back what was moved and removes the new files.
void TSrvDM::rebuild(const std::string &path, const std::vector<std::string> &specs, bool copyRows)
{
    const std::string name = baseName(path);
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: "/data.d/STOCK" has no extension. STOCK.DBF gives
    // STOCK.new.dbf, STOCK.old.dbf and STOCK.prv.dbf.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const std::string memo = DbfTable::memoPath(path);
    const std::string oldDbf = base + ".old.dbf", oldDbt = DbfTable::memoPath(oldDbf);
    const std::string newDbf = base + ".new.dbf", newDbt = DbfTable::memoPath(newDbf);
    // Holds the backup of an earlier upgrade during the swap, so that a failure can put it back.
    const std::string prvDbf = base + ".prv.dbf", prvDbt = DbfTable::memoPath(prvDbf);
    const QByteArray label = "Updating Table : " + QByteArray::fromStdString(name);

    DbfTable old;
    try {
        old.open(path, DbfTable::OpenMode::Exclusive);
    } catch (const dbf::DbfLockError &) {
        throw ETableCheck("Cannot upgrade " + name + ": the table is in use");
    } catch (const std::exception &e) {
        throw ETableCheck("Cannot upgrade " + name + ": " + e.what());
    }
    ShowProgress(label);

    auto dropNew = [&] {
        removeQuietly(newDbf);
        removeQuietly(newDbt);
    };
    // Clears what an interrupted run may have left under these names.
    dropNew();
    try {
        DbfTable::create(newDbf, specs, false);
        if (copyRows) {
            DbfTable fresh;
            fresh.open(newDbf, DbfTable::OpenMode::Exclusive);
            // Deleted rows are copied as well and marked again below, so every row keeps its
            // record number: record 7 of the old table is record 7 of the new one.
            old.setShowDeleted(true);
            const std::uint32_t count = old.recordCount();
            for (std::uint32_t rec = 1; rec <= count; ++rec) {
                testPoint("copy");
                old.goTo(rec);
                fresh.append();
                old.copyRecord(fresh);
                fresh.post();
                if (old.deleted())
                    fresh.deleteRecord();
                if (rec % 100 == 0)
                    ShowProgress("+" + label + " - " + QByteArray::number(qint64(rec) * 100 / count) + "%");
            }
            fresh.close();
        }
        // The contents must be on disk before the renames; otherwise a crash could leave the
        // table's name on a file not fully written.
        syncFile(newDbf);
        if (fileExists(newDbt))
            syncFile(newDbt);
    } catch (const std::exception &e) {
        dropNew();
        throw ETableCheck("Cannot upgrade " + name + ": " + e.what());
    }

    Moves moves;
    try {
        testPoint("swap");
        // The order frees each name before it is needed: the earlier backup steps aside, the
        // current files become the backup, and the new memo goes in before the new table. The
        // table comes last, so it never appears under its name without its memo.
        if (fileExists(oldDbf))
            moves.move(oldDbf, prvDbf);
        if (fileExists(oldDbt))
            moves.move(oldDbt, prvDbt);
        if (fileExists(memo))
            moves.move(memo, oldDbt);
        moves.move(path, oldDbf);
        if (fileExists(newDbt))
            moves.move(newDbt, memo);
        testPoint("moved");
        moves.move(newDbf, path);
    } catch (const std::exception &e) {
        // Undo has to come first: it moves a new memo already in place back to its ".new" name,
        // where dropNew then removes it.
        moves.undo();
        dropNew();
        throw ETableCheck("Cannot upgrade " + name + ": " + e.what());
    }
    // The earlier backup is given up only now that the swap has succeeded.
    removeQuietly(prvDbf);
    removeQuietly(prvDbt);
    syncFolder(path);
    old.close();
    if (copyRows)
        ShowProgress("+" + label + " - 100%");
}

bool TSrvDM::CreateFromSite(const TableDef &def, const QString &fileName)
{
    std::lock_guard lock(WorkLock());
    const QString path = pathOf(fileName);
    const std::string file = nativePath(path);
    // Tested under the lock, so of two callers wanting the same table only one creates it and the
    // other gets false.
    if (fileExists(file))
        return false;
    const std::string name = QFileInfo(path).fileName().toStdString();
    try {
        CreateTable(def, file, false);
    } catch (const std::exception &e) {
        // A half-made file would pass the existence test next time and be taken for the table, so
        // both files are removed before the error goes on.
        removeQuietly(file);
        removeQuietly(DbfTable::memoPath(file));
        throw ETableCheck("Cannot create " + name + ": " + e.what());
    }
    return true;
}

// Reads the structure from the file at each call and throws when the table cannot be opened.
std::vector<std::string> TSrvDM::TableFieldSpecs(const QString &fileName)
{
    DbfTable table;
    table.open(nativePath(pathOf(fileName)));
    return table.fieldSpecs();
}

QByteArray TSrvDM::FieldSpecs(const QString &fileName)
{
    QByteArray out;
    for (const std::string &spec : TableFieldSpecs(fileName)) {
        if (!out.isEmpty())
            out += "\xA6";
        out += QByteArray::fromStdString(spec);
    }
    return out;
}

} // namespace norvik
