/*
 * Takes and gives up a lock that lets one holder at a time use a folder. Acquiring checks a
 * private folder, opens or creates the lock file, then tries for the lock under the caller's retry
 * rule. The open descriptor is the whole state: it is kept on success and closed on every other
 * way out, and releasing closes it.
 */
#include "InstanceLock.h"

#include "UnixFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The whole-file write lock of the open file description; false while another holder has it.
bool tryLock(int fd)
{
    // Zeroing matters: an OFD lock call requires l_pid to be 0. Length 0 covers the file to its
    // end, however long, so an empty file can be locked.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

InstanceLock::InstanceLock(QString fileName, bool privateFolder)
    : m_fileName(std::move(fileName)), m_privateFolder(privateFolder)
{
}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::acquire(const QString &folder, const LockRetry &wait, QString *errorText)
{
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        return Failed;
    };
    // While held, folder is not looked at: a lock on another folder needs release() first or a
    // second object.
    if (m_fd >= 0)
        return Acquired;

    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray path = dir + '/' + QFile::encodeName(m_fileName);
    const QString shown = QFile::decodeName(path);
    struct stat st {};
    if (m_privateFolder) {
        if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(QStringLiteral("State folder %1 does not exist").arg(folder));
        if (st.st_mode & S_IWOTH)
            return fail(QStringLiteral("State folder %1 is writable by every user").arg(folder));
    }
    // In a shared folder (the data folder) a link, FIFO or folder under the name is refused.
    int fd = m_privateFolder ? ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                             : OpenSharedForWrite(path.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        // Saved at once, since building the message can change errno.
        const int failure = errno;
        return fail(failure == EINVAL && !m_privateFolder
                        ? QString::fromStdString(SharedFileError(path.toStdString(), failure))
                        : QStringLiteral("Cannot open %1: %2").arg(shown, systemText(failure)));
    }
    // O_NOFOLLOW stops only links, so the type and owner are checked on the opened file itself.
    if (m_privateFolder && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        ::close(fd);
        return fail(QStringLiteral("%1 is not a lock file of this user").arg(shown));
    }

    int error = 0;
    // The attempt returns true to stop trying, both with the lock and on a hard error; error tells
    // the two apart. A lock still held elsewhere after the last try leaves locked false, which is
    // Busy.
    const bool locked = wait.run([&] {
        error = 0;
        if (tryLock(fd))
            return true;
        error = errno;
        // Anything but a lock held elsewhere ends the tries.
        return error != EAGAIN && error != EACCES && error != EINTR;
    });
    if (locked && error == 0) {
        m_fd = fd;
        return Acquired;
    }
    ::close(fd);
    if (locked)
        return fail(QStringLiteral("Cannot lock %1: %2").arg(shown, systemText(error)));
    return Busy;
}

void InstanceLock::release()
{
    // The lock file stays in the folder; deleting it could let two programs lock two different
    // files under one name.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace norvik
