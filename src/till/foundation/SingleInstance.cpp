/*
 * Holds an exclusive flock on a file in the state folder by keeping its descriptor open. acquire()
 * checks the folder, opens and checks the file, then polls for the lock until the wait runs out.
 * m_fd is set only once the lock is held, so held() and the destructor need no other flag. The
 * file stays on disk afterwards; only the lock counts.
 */
#include "SingleInstance.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace norvik {

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SingleInstance::Result SingleInstance::acquire(const QString &folder, int waitMs, QString *errorText)
{
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        return Result::Failed;
    };
    if (m_fd >= 0)
        return Result::Obtained;

    const QByteArray dir = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(QStringLiteral("State folder %1 does not exist").arg(folder));
    if (st.st_mode & S_IWOTH)
        return fail(QStringLiteral("State folder %1 is writable by every user").arg(folder));

    const QByteArray path = dir + "/KAV_Tillex.lock";
    // O_CLOEXEC stops programs the till starts from inheriting the descriptor, which would keep
    // the lock after the till ends.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("Cannot open %1: %2")
                        .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail(QStringLiteral("%1 is not a lock file of this user").arg(QFile::decodeName(path)));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Non-blocking, so the deadline can be kept; it is checked after a try, so a waitMs of 0
        // still tries once.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return Result::Obtained;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // Saved first because close() may overwrite errno.
            int e = errno;
            ::close(fd);
            return fail(QStringLiteral("Cannot lock %1: %2")
                            .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(e))));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return Result::Running;
}

} // namespace norvik
