/*
 * Opens, reads, copies, moves and removes files in folders that others can write to. Opens go
 * through a common pattern: links are not followed, FIFOs are not waited on, and the opened
 * descriptor is tested to be a regular file. SharedFolder holds a folder open and resolves names
 * against that descriptor, so its calls stay with the same folder even if its path is renamed.
 * Failures come back as -1, false or an empty list, mostly with the reason in errno, which
 * SharedFileError turns into text.
 */
#include "UnixFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik {

// Closes the held descriptor before taking over fd, so fd must not be the one already held.
void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int UniqueFd::close()
{
    const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
    // Forgotten even when close fails: the number may soon belong to another file, and a second
    // close would hit that one.
    m_fd = -1;
    return rc;
}

// Repeats until the last byte is out, since write may take only a part. After a failure the bytes
// already taken stay in the file.
bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller and the loop
            // cannot run forever.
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
    // Tests the open descriptor and not the path, so the answer holds for the very file that will
    // be used.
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
    // O_NONBLOCK keeps the open of a FIFO from waiting for its other end. O_NOFOLLOW covers only
    // the last part of the path; links in the folders before it are still followed.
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
    // The mode is 0, so flags must not contain O_CREAT.
    return openShared(path, flags, 0, st);
}

bool ReadRegularFile(const char *path, std::string &bytes, std::size_t limit)
{
    bytes.clear();
    UniqueFd fd(OpenRegularFile(path, O_RDONLY));
    return fd.valid() && ReadWholeFile(fd.get(), bytes, limit);
}

bool ReadWholeFile(int fd, std::string &bytes, std::size_t limit, off_t from)
{
    bytes.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // The size is compared with from first, so the difference cannot be negative. With from 100,
    // size 1100 and limit 500, the 1000 bytes left are too many and nothing is read.
    if (st.st_size > from && std::uint64_t(st.st_size - from) > limit) {
        errno = EFBIG;
        return false;
    }
    char block[65536];
    for (off_t offset = from;;) {
        // pread takes its offset as an argument, so the descriptor's own position neither matters
        // nor changes.
        const ssize_t n = ::pread(fd, block, sizeof block, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return false;
        }
        if (n == 0)
            return true;
        // A file that grows while it is read stops at the bound as well.
        if (bytes.size() + std::size_t(n) > limit) {
            bytes.clear();
            errno = EFBIG;
            return false;
        }
        bytes.append(block, std::size_t(n));
        offset += n;
    }
}

// Device and inode together identify a file. A link at path is compared as itself, so it does not
// match the file it points to.
bool SameFile(int fd, const char *path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path, &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

int OpenSharedForWrite(const char *path, int flags, mode_t mode)
{
    return openShared(path, flags, mode, nullptr);
}

int OpenSharedInFolder(const char *path, int flags, mode_t mode)
{
    const std::string p(path);
    const std::size_t slash = p.rfind('/');
    // A bare name or one directly under the root has no subfolder to check: "a.log" and "/a.log"
    // are opened as they are, while "x/y/a.log" goes through the folder "x/y".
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

SharedFolder::SharedFolder(const std::string &path, bool followLink)
{
    // "Media/" names the folder "Media".
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (followLink) {
        m_fd.reset(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
        if (!m_fd.valid())
            m_error = errno;
        return;
    }
    // The parent is opened first and the folder then by name inside it, so a link in the folder's
    // place is refused. "data/Media" splits into "data" and "Media", "/Media" into "/" and
    // "Media", and "Media" alone is looked up in ".".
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
        // The reason is replaced when something other than a regular file stands there; the saved
        // value is needed because the status call can change errno.
        errno = status(name, &st) == 0 && !S_ISREG(st.st_mode) ? EINVAL : saved;
        return -1;
    }
    return regularOnly(fd);
}

// Returns the names in the order the system gives them. An unusable folder yields an empty list,
// just as an empty one does.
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
    // Until fdopendir succeeds the descriptor is ours to close; afterwards closedir does it.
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
    return fd.valid() && ReadWholeFile(fd.get(), bytes, limit);
}

int SharedFolder::status(const std::string &name, struct stat *st) const
{
    if (!valid()) {
        errno = m_error;
        return -1;
    }
    // A link is described as itself and not as its target, which is what lets isRegular turn it
    // down.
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
    // With flags 0 this removes files and links but no folders.
    return ::unlinkat(m_fd.get(), name.c_str(), 0);
}

int SharedFolder::removeSame(const std::string &name, int fd) const
{
    struct stat open {};
    struct stat named {};
    if (status(name, &named) != 0)
        return -1;
    if (::fstat(fd, &open) != 0)
        return -1;
    // The name now belongs to another file than the one open on fd, so it is left alone and ESTALE
    // tells the caller.
    if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
        errno = ESTALE;
        return -1;
    }
    return remove(name);
}

std::string SharedFolder::pathOf(const std::string &name) const
{
    // The path leads through this process's descriptor table, so it works only while this object
    // keeps the folder open.
    return "/proc/self/fd/" + std::to_string(m_fd.get()) + "/" + name;
}

int SharedFolder::renameNoReplace(const std::string &from, const std::string &to) const
{
    if (!valid()) {
        errno = m_error;
        return -1;
    }
    if (::renameat2(m_fd.get(), from.c_str(), m_fd.get(), to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only a missing feature leads to the fallback; other errors, such as EEXIST for a taken name,
    // go back to the caller.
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

// Replaces a regular file that already has the target name. Both folders must lie on one file
// system, as rename does not copy.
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
        // A file that vanished since the test is fine, since it was to be removed anyway.
        if (::unlink(path) != 0 && errno != ENOENT)
            return -1;
    }
    // O_EXCL makes the open fail if the name has been taken again in the meantime.
    return OpenSharedForWrite(path, O_WRONLY | O_CREAT | O_EXCL, mode);
}

int CopySharedFile(const char *from, const char *to)
{
    UniqueFd in(OpenRegularFile(from, O_RDONLY));
    if (!in.valid())
        return -1;
    UniqueFd out(CreateSharedTemporary(to));
    if (!out.valid())
        return -1;
    char block[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(in.get(), block, sizeof block, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the source the copy counts only once it is synced and closed. If either
        // fails, n is still 0 and the branch below cleans up.
        if (n == 0 && ::fsync(out.get()) == 0 && out.close() == 0)
            return 0;
        if (n <= 0 || !WriteAll(out.get(), block, std::size_t(n))) {
            // Kept aside because close and unlink may overwrite errno.
            const int error = errno;
            out.close();
            ::unlink(to);
            errno = error;
            return -1;
        }
        offset += n;
    }
}

int RemoveSharedName(const char *path)
{
    return ::unlink(path);
}

// A missing file passes as well: only something other than a regular file stands in the way of a
// replacement.
int CheckReplaceable(const char *path)
{
    if (const int error = notRegular(path)) {
        errno = error;
        return -1;
    }
    return 0;
}

// Expects the errno values set by the opens above. For ENOTDIR and "shared/Media/a.dbf" the text
// names "shared/Media", as the folder is at fault and not the file.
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
