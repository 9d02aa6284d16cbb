#include "UnixFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int UniqueFd::close()
{
    const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
    m_fd = -1;
    return rc;
}

bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int OpenRetrying(const char *path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenRegularFile(const char *path, int flags, struct stat *st)
{
    const int fd = OpenRetrying(path, flags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (st)
        *st = own;
    return fd;
}

namespace {

// errno EINVAL when something other than a regular file stands at path; 0 when it is one or missing.
int notRegular(const char *path)
{
    struct stat st {};
    if (::lstat(path, &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

} // namespace

int OpenSharedForWrite(const char *path, int flags, mode_t mode)
{
    const int fd = OpenRetrying(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        // A link (ELOOP), a folder (EISDIR) or a FIFO without a reader (ENXIO): say what it is.
        const int saved = errno;
        const int other = notRegular(path);
        errno = other ? other : saved;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int CreateSharedTemporary(const char *path, mode_t mode)
{
    struct stat st {};
    if (::lstat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        if (::unlink(path) != 0 && errno != ENOENT)
            return -1;
    }
    return OpenSharedForWrite(path, O_WRONLY | O_CREAT | O_EXCL, mode);
}

int CheckReplaceable(const char *path)
{
    if (const int error = notRegular(path)) {
        errno = error;
        return -1;
    }
    return 0;
}

std::string SharedFileError(const std::string &path, int error)
{
    if (error == EINVAL)
        return path + " is not a regular file";
    return path + ": " + std::strerror(error);
}

} // namespace norvik
