/*
 * Turns the outcome of two file locks into exit statuses and sentences for the user. lockConfig()
 * first makes sure that its folder exists and is writable; lockData() also leaves the holder's
 * process id in the lock file, which a second server reads when it finds the lock busy. The error
 * text is set only when the status is not ExitNormal.
 */
#include "server/app/ServerLocks.h"

#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "server/app/ServerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace norvik {

namespace {

// For messages only: "/srv/data//x/" is shown as "/srv/data/x", and an empty result falls back to
// the text as given.
QString shownFolder(const QString &folder)
{
    QString f = QDir::cleanPath(folder);
    return f.isEmpty() ? folder : f;
}

} // namespace

int ServerLocks::lockConfig(const QString &configDir, QString &error)
{
    const QString shown = shownFolder(configDir);
    if (!QFileInfo(configDir).isDir() && !QDir().mkpath(configDir)) {
        error = QStringLiteral("The config folder %1 cannot be created").arg(shown);
        return ExitConfigFolder;
    }
    // ServerConfig.ini and the window-message socket are made there.
    if (!QFileInfo(configDir).isWritable()) {
        error = QStringLiteral("The config folder %1 cannot be written").arg(shown);
        return ExitConfigFolder;
    }
    QString why;
    switch (m_config.acquire(configDir, LockRetry::Instance, &why)) {
    case InstanceLock::Acquired:
        return ExitNormal;
    case InstanceLock::Busy:
        error = QStringLiteral("POSServer is already running.");
        return ExitAlreadyRunning;
    case InstanceLock::Failed:
        break;
    }
    error = QStringLiteral("The config folder %1 cannot be written: %2").arg(shown, why);
    return ExitConfigFolder;
}

int ServerLocks::lockData(const QString &dataPath, QString &error)
{
    const QString shown = shownFolder(dataPath);
    const QString file = FileResolver::join(dataPath, dataFileName());
    QString why;
    switch (m_data.acquire(dataPath, LockRetry::Instance, &why)) {
    case InstanceLock::Acquired: {
        // A second descriptor: closing it leaves the lock of the first in place.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        // A failed open or write is ignored: the lock is already held, and the id only serves the
        // message of a server turned away. O_TRUNC removes the id of an earlier holder.
        UniqueFd f(OpenSharedForWrite(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC));
        if (f.valid())
            WriteAll(f.get(), pid.constData(), size_t(pid.size()));
        return ExitNormal;
    }
    case InstanceLock::Busy: {
        std::string text;
        // The first line is the id: "4711\n" gives "4711". An unreadable or still empty file, as
        // between the holder's truncation and its write, gives "unknown".
        QByteArray pid = ReadRegularFile(QFile::encodeName(file).constData(), text, 32)
                             ? QByteArray::fromStdString(text).split('\n').value(0).trimmed()
                             : QByteArray();
        if (pid.isEmpty())
            pid = "unknown";
        error = QStringLiteral("The data folder %1 is already served by another Norvik_Server (process %2)")
                    .arg(shown, QString::fromLatin1(pid));
        return ExitAlreadyRunning;
    }
    case InstanceLock::Failed:
        break;
    }
    error = QStringLiteral("The data folder %1 cannot be locked: %2").arg(shown, why);
    return ExitCannotServe;
}

void ServerLocks::release()
{
    m_data.release();
    m_config.release();
}

} // namespace norvik
