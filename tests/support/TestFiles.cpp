#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

namespace norvik::test {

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
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && out.write(in.readAll()) == in.size();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        if (!copyFile(from + "/" + name, to + "/" + name))
            return false;
    return true;
}

bool setFileTime(const QString &path, const QDateTime &when)
{
    struct timespec times[2];
    times[0].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QStringList listTree(const QString &root)
{
    QStringList out;
    QDir base(root);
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
