#pragma once

// Files in tests' temporary folders: read, write, copy, date and list them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace norvik::test {

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Writes bytes as the whole file, making its folder first; throws std::runtime_error naming the
// path when it cannot (the test then fails there).
void writeFile(const QString &path, const QByteArray &bytes = {});
// A plain copy (QFile::copy syncs every file to disk, which makes a folder of them slow).
bool copyFile(const QString &from, const QString &to);
// The files (not the subfolders) of one folder into another, made when missing.
bool copyFolder(const QString &from, const QString &to);
// Sets the file's access and modification times.
bool setFileTime(const QString &path, const QDateTime &when);
// Every file and folder under root, relative, sorted; folders end with "/".
QStringList listTree(const QString &root);

// Something other than a regular file put under a name another program writes in a shared folder.
enum class Planted { Link, Fifo, Folder, LinkToZero };
const char *plantedName(Planted kind);
// Puts it under path (its folder made first): a symbolic link to outside (a file holding
// OutsideBytes, made here), a FIFO, a folder or a symbolic link to /dev/zero (endless bytes). False
// when it could not.
bool plant(Planted kind, const QString &path, const QString &outside);
inline const QByteArray OutsideBytes = "outside, untouched\n";
// True when path is still what plant put there and outside still holds OutsideBytes alone.
bool plantedIntact(Planted kind, const QString &path, const QString &outside);

} // namespace norvik::test
