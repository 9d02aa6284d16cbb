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

} // namespace norvik::test
