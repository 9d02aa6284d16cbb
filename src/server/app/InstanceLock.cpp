/*
 * Takes a write lock on a file in the config folder, retrying every 10 ms until it is granted or
 * the time is up. The open descriptor in m_fd carries the lock, and release() or the destructor
 * closes it.
 */
#include "server/app/InstanceLock.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace norvik {

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::acquire(const QString &configDir, int waitMs)
{
    release();
    QByteArray path = QFile::encodeName(configDir + u'/' + fileName());
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failed;

    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            m_fd = fd;
            return Acquired;
        }
        // These three mean held elsewhere or interrupted, so the loop tries again; another error
        // is final.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            ::close(fd);
            return Failed;
        }
        // Tested after the attempt, so a waitMs of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return Busy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace norvik
