/*
 * File helpers for tests: whole-file reads and writes, copies, time stamps and a recursive
 * listing, plus obstacles set where a program under test will write. plant first fills a file
 * outside with known bytes and then puts a link, pipe or folder at the path; plantedIntact checks
 * afterwards that both are unchanged.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik::test {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

bool copyFile(const QString &from, const QString &to)
{
    QFile in(from);
    QFile out(to);
    // The source is opened first, so a missing one leaves an existing target untouched instead of
    // truncating it.
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && out.write(in.readAll()) == in.size();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Copies only the files directly in the folder, without subfolders or hidden files. A failure
    // stops the loop and leaves the earlier copies in place.
    for (const QString &name : QDir(from).entryList(QDir::Files))
        if (!copyFile(from + "/" + name, to + "/" + name))
            return false;
    return true;
}

bool setFileTime(const QString &path, const QDateTime &when)
{
    struct timespec times[2];
    // Sets access and modification time alike, in whole seconds; milliseconds in when are dropped.
    times[0].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QStringList listTree(const QString &root)
{
    QStringList out;
    QDir base(root);
    // A std::function, because the lambda has to call itself by name. Each folder comes before its
    // contents, names sorted: "a/", "a/b.txt", "c".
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

const char *plantedName(Planted kind)
{
    switch (kind) {
    case Planted::Link:
        return "Link";
    case Planted::Fifo:
        return "Fifo";
    case Planted::Folder:
        return "Folder";
    case Planted::LinkToZero:
        return "LinkToZero";
    }
    return "";
}

bool plant(Planted kind, const QString &path, const QString &outside)
{
    writeFile(outside, OutsideBytes);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Planted::Link:
        // Fails when something already exists at path, as the fifo and folder calls do, so nothing
        // there is replaced.
        return ::symlink(QFile::encodeName(outside).constData(), name.constData()) == 0;
    case Planted::Fifo:
        return ::mkfifo(name.constData(), 0666) == 0;
    case Planted::Folder:
        return ::mkdir(name.constData(), 0755) == 0;
    case Planted::LinkToZero:
        return ::symlink("/dev/zero", name.constData()) == 0;
    }
    return false;
}

bool plantedIntact(Planted kind, const QString &path, const QString &outside)
{
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report its target's type,
    // hiding whether the link is still there.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const bool same = ((kind == Planted::Link || kind == Planted::LinkToZero) && S_ISLNK(st.st_mode)) || (kind == Planted::Fifo && S_ISFIFO(st.st_mode))
                      || (kind == Planted::Folder && S_ISDIR(st.st_mode));
    // A write that followed the link would have changed the bytes outside, and one into the
    // planted folder would have left an entry, hidden ones included.
    return same && readFile(outside) == OutsideBytes
           && (kind != Planted::Folder || QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace norvik::test
