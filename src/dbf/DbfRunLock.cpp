#include "DbfTable.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvik::dbf {

namespace {
constexpr off_t runLockByte = 999'999'997;
}

DbfRunLock::~DbfRunLock()
{
    release();
}

bool DbfRunLock::tryAcquire(const std::string &path)
{
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw DbfError("Cannot open " + path + ": " + std::strerror(errno));
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = runLockByte;
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &fl) == -1) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EAGAIN || error == EACCES)
            return false;
        throw DbfError("Cannot lock " + path + ": " + std::strerror(error));
    }
    m_fd = fd;
    return true;
}

void DbfRunLock::release()
{
    if (m_fd < 0)
        return;
    // Closing the only descriptor of the description drops its lock.
    ::close(m_fd);
    m_fd = -1;
}

} // namespace norvik::dbf
