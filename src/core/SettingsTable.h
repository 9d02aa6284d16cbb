#pragma once

#include "dbf/DbfTable.h"
#include "LockRetry.h"

#include <QString>
#include <string>
#include <vector>

namespace norvik {

// The settings tables of the programs (the data folder's shared Tillex.DBF, a terminal's
// TillexL.DBF): one row per key, SECTION (C 35) holding "Section:Ident" (letter case ignored) and
// VALUE (C 80), CP1252 text. Writers lock the row they change; a new key is appended.
namespace SettingsTable {

inline constexpr int KeyLength = 35;
inline constexpr int ValueLength = 80;
inline constexpr const char *SectionField = "SECTION";
inline constexpr const char *ValueField = "VALUE";

QString MakeKey(const QString &Section, const QString &Ident);

// Makes the table at MasterPath and fills it from the ini file IniPath when that exists (Windows
// profile rules). The table is built under a name of its own beside it ("<table>.<pid>-<n>.imp"),
// forced to disk and then put in place whole, so that an import stopped anywhere leaves no table
// and the next call imports again (removing what such an import left). False, changing nothing,
// when the table exists already (or another process put its import in place first).
// Fault points "settings:import-row" (before each key) and "settings:import-written" (imported,
// not yet in place). Throws dbf::DbfError when it cannot be made or written.
bool Create(const QString &MasterPath, const QString &IniPath, const LockRetry &Retry);

// Opens the table at Path for writing; an unreadable table or one without SECTION and VALUE throws
// dbf::DbfError naming it.
void Open(dbf::DbfTable &Table, const QString &Path);

// Puts the open table in edit state on the row of Key: the first row with that key, locked with
// Retry (dbf::DbfLockError naming the key when it stays locked), else a new row holding the key.
void EditKey(dbf::DbfTable &Table, const QString &Key, const LockRetry &Retry);

// Marks every row of Key deleted, each locked with Retry (dbf::DbfLockError naming the key when one
// stays locked; rows deleted before stay deleted). Releases the table's locks.
void DeleteKey(dbf::DbfTable &Table, const QString &Key, const LockRetry &Retry);

// Puts Value (cut to the field, CP1252) in the VALUE field of the row EditKey made current and
// posts it. On failure the edit is cancelled, the table's locks are released and the error rethrown;
// on success the row lock stays with the caller.
void PostValue(dbf::DbfTable &Table, const QString &Value);

// Writes Value under Key in the table at Path (made when missing, from IniPath): the row is posted
// and its lock released; the table is closed again. Throws dbf::DbfError or dbf::DbfLockError.
void Write(const QString &Path, const QString &IniPath, const QString &Key, const QString &Value,
           const LockRetry &Retry);

} // namespace SettingsTable

} // namespace norvik
