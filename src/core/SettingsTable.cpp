#include "SettingsTable.h"

#include "Cp1252.h"
#include "FileResolver.h"
#include "IniFile.h"

#include <QFileInfo>

namespace norvik::SettingsTable {

using FileResolver::nativePath;

namespace {

std::string bytes(const QString &text, int length)
{
    const QByteArray b = Cp1252::fromUnicode(text).left(length);
    return std::string(b.constData(), size_t(b.size()));
}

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

bool Create(const QString &MasterPath, const QString &IniPath, const LockRetry &Retry)
{
    try {
        dbf::DbfTable::create(nativePath(MasterPath), {"SECTION;C;35;0", "VALUE;C;80;0"}, false);
    } catch (const dbf::DbfError &) {
        if (QFileInfo::exists(MasterPath))
            return false;
        throw;
    }
    const QFileInfo info(IniPath);
    if (IniPath.isEmpty() || !FileResolver::exists(info.path(), info.fileName()))
        return true;
    const IniFile ini(FileResolver::resolve(info.path(), info.fileName()));
    dbf::DbfTable table;
    Open(table, MasterPath);
    for (const QString &section : ini.sections()) {
        for (const QString &ident : ini.keys(section)) {
            EditKey(table, MakeKey(section, ident), Retry);
            PostValue(table, ini.readString(section, ident));
        }
    }
    table.unlockAll();
    table.close();
    return true;
}

void Open(dbf::DbfTable &Table, const QString &Path)
{
    try {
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
    for (Table.goTop(); !Table.eof(); Table.skip()) {
        if (sectionText(Table).compare(Key, Qt::CaseInsensitive) != 0)
            continue;
        if (!Retry.run([&Table] { return Table.tryLockRecord(); }))
            throw dbf::DbfLockError("Settings record " + bytes(Key, KeyLength) + " of " + Table.path() +
                                    " is locked");
        Table.edit();
        return;
    }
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
    table.unlockAll();
    table.close();
}

} // namespace norvik::SettingsTable
