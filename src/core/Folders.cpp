/*
 * Finds the folders and ports a program starts with and can have a folder deleted after the
 * process ends. Both folder lookups go through one helper that takes the first non-empty choice,
 * makes it absolute and creates it. The port lookups accept an environment value within a range,
 * else a fixed default.
 */
#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik::Folders {

namespace {

QString pick(const QString &fromCommandLine, const QString &fallbackUnderHome)
{
    QString dir = fromCommandLine;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("NORVIK_HOME");
    if (dir.isEmpty())
        dir = QDir::homePath() + u'/' + fallbackUnderHome;
    // A relative path is fixed against the current directory here, so a later change of directory
    // does not move the folder.
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    ensureDir(dir);
    return dir;
}

} // namespace

bool ensureDir(const QString &path)
{
    QDir d(path);
    if (d.exists())
        return true;
    if (!QDir().mkpath(path))
        return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

QString withSlash(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

QString tillStateDir(const QString &fromCommandLine)
{
    return pick(fromCommandLine, QStringLiteral(".local/share/norvik/till"));
}

QString serverConfigDir(const QString &fromCommandLine)
{
    return pick(fromCommandLine, QStringLiteral(".config/norvik"));
}

int portBase()
{
    bool ok = false;
    int base = qEnvironmentVariable("NORVIK_PORT_BASE").toInt(&ok);
    // An unset or non-numeric variable leaves ok false. 65535 is refused because the next port,
    // base + 1, would be 65536.
    if (ok && base >= 1024 && base <= 65534)
        return base;
    return 7524;
}

int shopperPortBase()
{
    bool ok = false;
    const int base = qEnvironmentVariable("NORVIK_SHOPPER_PORT_BASE").toInt(&ok);
    if (ok && base >= 1024 && base <= 65534)
        return base;
    return 7522;
}

bool removeWhenThisProcessEnds(const QString &path)
{
    // Nothing is ever written to ends: the watcher's read returns 0 once the last writing end
    // closes. O_CLOEXEC keeps a program started later from holding that end open.
    int ends[2];
    int ready[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    const pid_t watcher = ::fork();
    if (watcher != 0) {
        ::close(ends[0]);
        ::close(ready[1]);
        if (watcher < 0) {
            ::close(ends[1]);
            ::close(ready[0]);
            return false;
        }
        // Back once the watcher has left this process's group (it closes its end of ready then): a
        // signal to the group, or a kill of it, no longer reaches the watcher.
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        return true; // the writing end of ends stays open until this process ends
    }
    ::close(ready[0]);
    ::close(ends[1]);
    ::setsid();
    ::close(ready[1]);
    // The watcher outlives this process, so it must not keep the inherited terminal or output
    // pipes open.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2})
        ::dup2(null, fd);
    char byte;
    while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    // The error_code form does not throw, and _exit skips the exit handlers and static destructors
    // copied from the parent.
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ignored);
    ::_exit(0);
}

} // namespace norvik::Folders
