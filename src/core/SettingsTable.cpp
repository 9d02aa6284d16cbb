/*
 * Keeps program settings as key and value rows in a DBF table, created on first use from an ini
 * file. Changing a value takes two steps: EditKey finds and locks the row or appends one, then
 * PostValue fills and posts it. Write runs the whole sequence for one value, from creating the
 * table to closing it, and Create uses the same two steps for each imported key.
 */
#include "SettingsTable.h"

#include "core/base/Cp1252.h"
#include "FileResolver.h"
#include "IniFile.h"

#include "dbf/DbfTestPoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvik::SettingsTable {

using FileResolver::nativePath;

namespace {

// The cut comes after the conversion, so length counts the bytes of the field and not characters
// of the QString.
std::string bytes(const QString &text, int length)
{
    const QByteArray b = Cp1252::fromUnicode(text).left(length);
    return std::string(b.constData(), size_t(b.size()));
}

// Trailing blanks are dropped before comparing, because a character field is padded to its full
// width. A field of blanks alone gives an empty text.
QString sectionText(const dbf::DbfTable &table)
{
    std::string raw = table.text(SectionField);
    const size_t end = raw.find_last_not_of(' ');
    raw.resize(end == std::string::npos ? 0 : end + 1);
    return Cp1252::toUnicode(QByteArrayView(raw.data(), qsizetype(raw.size())));
}

} // namespace

QString MakeKey(const QString &Section, const QString &Ident)
{
    return Section + u':' + Ident;
}

namespace {

// The suffix of a table being imported: "<table>.<process>-<count>.imp" beside it.
const QLatin1StringView ImportSuffix(".imp");

// Removes imports of MasterPath left by a process that stopped in the middle: those nobody has
// open (a builder keeps its table open until it is in place).
void removeCutImports(const QString &MasterPath)
{
    const QFileInfo master(MasterPath);
    const QDir folder = master.dir();
    const QStringList left = folder.entryList({master.fileName() + QStringLiteral(".*") + ImportSuffix},
                                              QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : left) {
        const QString path = folder.filePath(name);
        try {
            dbf::DbfTable t;
            // An exclusive open fails while a builder still has its table open, so success shows
            // that the file was left behind.
            t.open(nativePath(path), dbf::DbfTable::OpenMode::Exclusive);
            t.close();
        } catch (const dbf::DbfError &) {
            continue; // being built, or not a table this engine opens: left alone
        }
        QFile::remove(path);
    }
}

// Forces the folder's entries to disk, so that the new name outlasts a crash and not just the
// file's contents. A failure here is ignored.
void syncFolder(const QString &Folder)
{
    const int dir = ::open(nativePath(Folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

bool Create(const QString &MasterPath, const QString &IniPath, const LockRetry &Retry)
{
    if (QFileInfo::exists(MasterPath))
        return false;
    removeCutImports(MasterPath);
    // Built under a name of its own, forced to disk and linked in under the final name: a start
    // stopped in the middle leaves no table, and the next start imports again.
    static std::atomic<int> made{0};
    // The process number separates programs and the counter separates calls within one, so two
    // imports running at once do not share a file.
    const QString temporary = QStringLiteral("%1.%2-%3%4")
                                  .arg(MasterPath)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++made)
                                  .arg(ImportSuffix);
    // A stopped process with the same number may have left this very name.
    QFile::remove(temporary);
    dbf::DbfTable::create(nativePath(temporary), {"SECTION;C;35;0", "VALUE;C;80;0"}, false);
    bool placed = false;
    try {
        dbf::DbfTable table;
        Open(table, temporary);
        const QFileInfo info(IniPath);
        if (!IniPath.isEmpty() && FileResolver::exists(info.path(), info.fileName())) {
            const IniFile ini(FileResolver::resolve(info.path(), info.fileName()));
            for (const QString &section : ini.sections()) {
                for (const QString &ident : ini.keys(section)) {
                    dbf::testPoint("settings:import-row");
                    // Goes through the key search even in a new table, so a key met twice ends in
                    // one row with the later value.
                    EditKey(table, MakeKey(section, ident), Retry);
                    PostValue(table, ini.readString(section, ident));
                }
            }
        }
        // The rows must be written out before the link below makes the table visible to others.
        table.flush();
        dbf::testPoint("settings:import-written");
        // Another process that made the table first wins: this one is dropped.
        if (::link(nativePath(temporary).c_str(), nativePath(MasterPath).c_str()) == 0) {
            placed = true;
        } else if (errno != EEXIST) {
            // Any other error than an existing table fails the import; the handler below then
            // removes the temporary file.
            throw dbf::DbfError("Cannot create " + nativePath(MasterPath) + ": " + std::strerror(errno));
        }
        table.close();
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // After a successful link the file has two names, and removing this one leaves the table under
    // its final name. When another process won, it deletes the unused import.
    QFile::remove(temporary);
    syncFolder(QFileInfo(MasterPath).absolutePath());
    return placed;
}

void Open(dbf::DbfTable &Table, const QString &Path)
{
    try {
        // A lock error passes through with its own type, so a caller can tell a busy table from an
        // unreadable one.
        Table.open(nativePath(Path));
    } catch (const dbf::DbfLockError &) {
        throw;
    } catch (const dbf::DbfError &e) {
        throw dbf::DbfError("Settings table " + nativePath(Path) + " cannot be read: " + e.what());
    }
    if (Table.fieldIndex(SectionField) < 0 || Table.fieldIndex(ValueField) < 0) {
        Table.close();
        throw dbf::DbfError("Settings table " + nativePath(Path) + " has no SECTION and VALUE fields");
    }
}

void EditKey(dbf::DbfTable &Table, const QString &Key, const LockRetry &Retry)
{
    // Searches from the top, row by row, and stops at the first match; later rows with the same
    // key are left untouched.
    for (Table.goTop(); !Table.eof(); Table.skip()) {
        if (sectionText(Table).compare(Key, Qt::CaseInsensitive) != 0)
            continue;
        if (!Retry.run([&Table] { return Table.tryLockRecord(); }))
            throw dbf::DbfLockError("Settings record " + bytes(Key, KeyLength) + " of " + Table.path() +
                                    " is locked");
        Table.edit();
        return;
    }
    // No row has the key: the appended one gets it now and its value in PostValue, which also
    // posts it.
    Table.append();
    Table.setText(SectionField, bytes(Key, KeyLength));
}

void DeleteKey(dbf::DbfTable &Table, const QString &Key, const LockRetry &Retry)
{
    for (Table.goTop(); !Table.eof(); Table.skip()) {
        if (sectionText(Table).compare(Key, Qt::CaseInsensitive) != 0)
            continue;
        if (!Retry.run([&Table] { return Table.tryLockRecord(); })) {
            Table.unlockAll();
            throw dbf::DbfLockError("Settings record " + bytes(Key, KeyLength) + " of " + Table.path() +
                                    " is locked");
        }
        Table.deleteRecord();
        // Each row is unlocked before the next is tried, so no more than one record lock is held
        // here at a time.
        Table.unlockRecord();
    }
    Table.unlockAll();
}

void PostValue(dbf::DbfTable &Table, const QString &Value)
{
    try {
        Table.setText(ValueField, bytes(Value, ValueLength));
        Table.post();
    } catch (...) {
        // An error during the clean-up is swallowed, so that the caller gets the one that made the
        // post fail.
        try {
            Table.cancel();
            Table.unlockAll();
        } catch (...) {
        }
        throw;
    }
}

void Write(const QString &Path, const QString &IniPath, const QString &Key, const QString &Value,
           const LockRetry &Retry)
{
    if (!QFileInfo::exists(Path))
        Create(Path, IniPath, Retry);
    dbf::DbfTable table;
    Open(table, Path);
    EditKey(table, Key, Retry);
    PostValue(table, Value);
    // PostValue leaves the row locked after success, so the lock is released here.
    table.unlockAll();
    table.close();
}

} // namespace norvik::SettingsTable
