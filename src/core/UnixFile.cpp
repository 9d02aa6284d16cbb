#include "UnixFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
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

namespace {

// fd when it is open on a regular file (its status in *st when given); else fd is closed and -1
// returned with errno EINVAL.
int regularOnly(int fd, struct stat *st = nullptr)
{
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

// errno EINVAL when something other than a regular file stands at path; 0 when it is one or missing.
int notRegular(const char *path)
{
    struct stat st {};
    if (::lstat(path, &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// The one no-follow, no-FIFO open of a name in a folder others can write to.
int openShared(const char *path, int flags, mode_t mode, struct stat *st)
{
    const int fd = OpenRetrying(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        // A link (ELOOP), a folder (EISDIR) or a FIFO without a reader (ENXIO): say what it is.
        const int saved = errno;
        const int other = notRegular(path);
        errno = other ? other : saved;
        return -1;
    }
    return regularOnly(fd, st);
}

} // namespace

int OpenRegularFile(const char *path, int flags, struct stat *st)
{
    return openShared(path, flags, 0, st);
}

bool ReadRegularFile(const char *path, std::string &bytes)
{
    return ReadRegularFile(path, bytes, std::string().max_size());
}

bool ReadRegularFile(const char *path, std::string &bytes, std::size_t limit)
{
    bytes.clear();
    UniqueFd fd(OpenRegularFile(path, O_RDONLY));
    return fd.valid() && ReadOpenFile(fd.get(), bytes, limit);
}

bool ReadOpenFile(int fd, std::string &bytes, std::size_t limit)
{
    bytes.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const off_t remaining = st.st_size - (at > 0 ? at : 0);
    if (remaining > 0 && std::uintmax_t(remaining) > limit) {
        errno = EFBIG;
        return false;
    }
    if (remaining > 0)
        bytes.reserve(std::size_t(remaining));
    char block[65536];
    for (;;) {
        // One byte past the bound is asked for, so a file that outgrew it is seen.
        const std::size_t left = limit - bytes.size();
        const std::size_t room = left >= sizeof block ? sizeof block : left + 1;
        const ssize_t n = ::read(fd, block, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (std::size_t(n) > limit - bytes.size()) {
            bytes.clear();
            errno = EFBIG;
            return false;
        }
        bytes.append(block, std::size_t(n));
    }
}

int OpenSharedForWrite(const char *path, int flags, mode_t mode)
{
    return openShared(path, flags, mode, nullptr);
}

int OpenSharedInFolder(const char *path, int flags, mode_t mode)
{
    const std::string p(path);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return OpenSharedForWrite(path, flags, mode);
    return SharedFolder(p.substr(0, slash)).open(p.substr(slash + 1), flags, mode);
}

int RemoveSharedInFolder(const char *path)
{
    const std::string p(path);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return ::unlink(path);
    return SharedFolder(p.substr(0, slash)).remove(p.substr(slash + 1));
}

SharedFolder::SharedFolder(const std::string &path)
{
    // "Media/" names the folder "Media".
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::size_t up = folder.rfind('/');
    const std::string parent = up == std::string::npos ? std::string(".") : up == 0 ? std::string("/")
                                                                                   : folder.substr(0, up);
    const std::string sub = up == std::string::npos ? folder : folder.substr(up + 1);
    UniqueFd above(OpenRetrying(parent.c_str(), O_RDONLY | O_DIRECTORY));
    if (!above.valid()) {
        m_error = errno;
        return;
    }
    int dir;
    do
        dir = ::openat(above.get(), sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (dir < 0 && errno == EINTR);
    if (dir < 0)
        m_error = errno == ELOOP ? ENOTDIR : errno;
    m_fd.reset(dir);
}

int SharedFolder::open(const std::string &name, int flags, mode_t mode) const
{
    if (!valid()) {
        errno = m_error;
        return -1;
    }
    int fd;
    do
        fd = ::openat(m_fd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int saved = errno;
        struct stat st {};
        errno = status(name, &st) == 0 && !S_ISREG(st.st_mode) ? EINVAL : saved;
        return -1;
    }
    return regularOnly(fd);
}

std::vector<std::string> SharedFolder::names() const
{
    std::vector<std::string> out;
    if (!valid())
        return out;
    // The stream takes a descriptor of its own: the held one stays for the other calls.
    const int copy = ::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return out;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return out;
    }
    while (const dirent *e = ::readdir(dir)) {
        const std::string name(e->d_name);
        if (name != "." && name != "..")
            out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

bool SharedFolder::read(const std::string &name, std::string &bytes, std::size_t limit) const
{
    bytes.clear();
    UniqueFd fd(open(name, O_RDONLY));
    return fd.valid() && ReadOpenFile(fd.get(), bytes, limit);
}

int SharedFolder::status(const std::string &name, struct stat *st) const
{
    if (!valid()) {
        errno = m_error;
        return -1;
    }
    return ::fstatat(m_fd.get(), name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

bool SharedFolder::isRegular(const std::string &name) const
{
    struct stat st {};
    return status(name, &st) == 0 && S_ISREG(st.st_mode);
}

int SharedFolder::remove(const std::string &name) const
{
    if (!valid()) {
        errno = m_error;
        return -1;
    }
    return ::unlinkat(m_fd.get(), name.c_str(), 0);
}

int SharedFolder::renameNoReplace(const std::string &from, const std::string &to) const
{
    if (!valid()) {
        errno = m_error;
        return -1;
    }
    if (::renameat2(m_fd.get(), from.c_str(), m_fd.get(), to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: the test, then the rename (callers hold their own lock).
    struct stat st {};
    if (status(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(m_fd.get(), from.c_str(), m_fd.get(), to.c_str());
}

int SharedFolder::moveTo(const std::string &from, const SharedFolder &to, const std::string &toName) const
{
    if (!valid() || !to.valid()) {
        errno = valid() ? to.m_error : m_error;
        return -1;
    }
    struct stat st {};
    if (to.status(toName, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat(m_fd.get(), from.c_str(), to.m_fd.get(), toName.c_str());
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
    // A link (or a file) planted where a subfolder belongs: the subfolder is named.
    if (const std::size_t slash = path.rfind('/'); error == ENOTDIR && slash != std::string::npos && slash > 0)
        return path.substr(0, slash) + " is not a folder of its own";
    return path + ": " + std::strerror(error);
}

} // namespace norvik
