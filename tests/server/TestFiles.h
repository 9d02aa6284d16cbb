/*
 * Lets a test lay out a folder tree, read a file back, give a file a chosen age and list what is
 * there afterwards. writeFile makes missing parent folders first, so a test can name a nested path
 * straight away, and listTree gives one list that can be compared whole.
 */
#pragma once

// Small helpers for tests that lay out data folders.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>

namespace norvik::test {

inline void writeFile(const QString &path, const QByteArray &bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty bytes as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the file's access and modification times.
inline bool setFileTime(const QString &path, const QDateTime &when)
{
    struct timespec times[2];
    times[0].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Every file and folder under root, relative, sorted.
inline QStringList listTree(const QString &root)
{
    QStringList out;
    QDir base(root);
    // A std::function, since the lambda has to call itself by name; a folder comes out as "Debug/"
    // directly before its contents, such as "Debug/keep".
    std::function<void(const QString &)> walk = [&](const QString &dir) {
        const auto entries =
            QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo &e : entries) {
            out << base.relativeFilePath(e.filePath()) + (e.isDir() ? QStringLiteral("/") : QString());
            if (e.isDir())
                walk(e.filePath());
        }
    };
    walk(root);
    return out;
}

} // namespace norvik::test
