#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>

namespace norvik {

// Finds data-folder files whatever the letter case they were written in. One spelling per file is
// canonical (the one its creator uses); new files take it, else the spelling asked for.
namespace FileResolver {

// Throws FileNameError for names with "/", "\", "..", a NUL or nothing at all.
void checkName(const QString &name);
// The canonical spelling of name, or name itself when it has none.
QString canonicalName(const QString &name);
// Full path of the file name in folder: the canonical spelling when present, then the given one,
// then any spelling found by a case-blind scan. When none exists: the path a new file takes.
QString resolve(const QString &folder, const QString &name);
// Full path of the sub-folder name of folder: the given spelling when present, else any spelling
// found by a case-blind scan, else the given one (for a new folder).
QString resolveFolder(const QString &folder, const QString &name);
// True when a file of that name exists in folder in any letter case.
bool exists(const QString &folder, const QString &name);
// Names in folder matching a mask with "*" and "?", ignoring case; sorted.
QStringList match(const QString &folder, const QString &mask);
// Joins a folder and a name with exactly one "/".
QString join(const QString &folder, const QString &name);
// The bytes that name path to the file system (for the DBF engine and POSIX calls).
std::string nativePath(const QString &path);
// The whole of the file at path, a file in a subfolder of the shared folder (Media...), read into
// memory as SharedFolder reads: the subfolder held without following a link, the file a regular
// file (no link followed, no FIFO waited on) of at most limit bytes. False with error naming the
// path when it is missing (errno ENOENT) or refused (errno kept from the refusal).
bool readInSubfolder(const QString &path, std::size_t limit, QByteArray &bytes, QString &error);
// Removes the file at path in a subfolder of the shared folder (Table, Print) as
// RemoveSharedInFolder does: nothing through a link planted at the subfolder. False when nothing
// was removed.
bool removeInSubfolder(const QString &path);

} // namespace FileResolver

} // namespace norvik
