#include "ExportFile.h"

#include "UnixFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace norvik::ExportFile {

namespace {

// How often a file renamed away under us is opened again before giving up.
constexpr int MaxReopens = 100;

std::string nameOf(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

std::string systemText(int error)
{
    return std::strerror(error);
}

// Whole-file write lock of the open file description; EAGAIN/EACCES while someone else holds it.
bool tryLock(int fd)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void lockWithRetries(int fd, const QString &path, const LockRetry &policy)
{
    for (int attempt = 1;; ++attempt) {
        if (tryLock(fd))
            return;
        const int error = errno;
        if (error != EAGAIN && error != EACCES && error != EINTR)
            throw ExportFileError("Cannot lock " + nameOf(path) + ": " + systemText(error), false);
        if (attempt >= policy.tries)
            throw ExportFileError(nameOf(path) + " is locked by another user", true);
        std::this_thread::sleep_for(policy.gap);
    }
}

// True when fd is still the file that path names.
bool stillNamed(int fd, const std::string &path)
{
    return SameFile(fd, path.c_str());
}

// Opens path with flags and takes its lock, again as long as the locked file was renamed away.
// An unset fd (no error thrown) means the file does not exist and flags do not create it.
void openLocked(UniqueFd &fd, const QString &path, int flags, const LockRetry &policy)
{
    const std::string name = nameOf(path);
    for (int reopen = 0; reopen < MaxReopens; ++reopen) {
        fd.reset(OpenSharedForWrite(name.c_str(), flags, 0644));
        if (fd.get() < 0) {
            const int error = errno;
            if (error == ENOENT && !(flags & O_CREAT))
                return;
            throw ExportFileError(error == EINVAL ? SharedFileError(name, error)
                                                  : "Cannot open " + name + ": " + systemText(error),
                                  false);
        }
        lockWithRetries(fd.get(), path, policy);
        if (stillNamed(fd.get(), name))
            return;
    }
    fd.reset();
    throw ExportFileError(name + " keeps being replaced", false);
}

off_t sizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

} // namespace

void appendBytes(const QString &path, QByteArrayView bytes, const LockRetry &policy)
{
    UniqueFd fd;
    openLocked(fd, path, O_WRONLY | O_APPEND | O_CREAT, policy);
    const off_t before = sizeOf(fd.get());
    if (before < 0 || !WriteAll(fd.get(), bytes.data(), size_t(bytes.size()))) {
        const int error = errno;
        if (before >= 0 && ::ftruncate(fd.get(), before) != 0) {
            // Nothing more can be done: the part written stays.
        }
        throw ExportFileError("Cannot write " + nameOf(path) + ": " + systemText(error), false);
    }
}

bool takeForSending(const QString &path, const QString &sendingPath, const LockRetry &policy)
{
    // The file left from a failed send is opened once, before the lock is taken: a link, a FIFO or a
    // folder under its name is refused at once, and nothing is ever written through its name.
    const std::string sending = nameOf(sendingPath);
    UniqueFd out(OpenSharedForWrite(sending.c_str(), O_WRONLY | O_APPEND));
    if (!out.valid() && errno != ENOENT)
        throw ExportFileError(errno == EINVAL ? SharedFileError(sending, errno)
                                              : "Cannot open " + sending + ": " + systemText(errno),
                              false);
    const bool leftOver = out.valid();
    const off_t leftSize = leftOver ? sizeOf(out.get()) : 0;

    UniqueFd fd;
    openLocked(fd, path, O_RDWR, policy);
    if (fd.get() < 0)
        return leftSize > 0;
    const off_t size = sizeOf(fd.get());
    if (size < 0)
        throw ExportFileError("Cannot read " + nameOf(path) + ": " + systemText(errno), false);
    if (size == 0)
        return leftSize > 0;

    if (!leftOver) {
        // Whatever was put under the sending name meanwhile is replaced, never written through.
        if (::rename(nameOf(path).c_str(), sending.c_str()) != 0)
            throw ExportFileError(
                "Cannot rename " + nameOf(path) + " to " + sending + ": " + systemText(errno), false);
        return true;
    }

    // A file left from a failed send: add this file's bytes to it, then empty this one.
    const off_t outBefore = leftSize;
    bool ok = outBefore >= 0;
    char buffer[65536];
    off_t offset = 0;
    while (ok && offset < size) {
        const ssize_t n = ::pread(fd.get(), buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && WriteAll(out.get(), buffer, size_t(n));
        offset += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(out.get()) == 0;
    if (!ok) {
        const int error = errno;
        if (outBefore >= 0 && ::ftruncate(out.get(), outBefore) != 0) {
            // The sending file keeps a partial copy; this file still holds everything.
        }
        throw ExportFileError("Cannot add " + nameOf(path) + " to " + sending + ": " + systemText(error),
                              false);
    }
    if (::ftruncate(fd.get(), 0) != 0) {
        const int error = errno;
        if (::ftruncate(out.get(), outBefore) != 0) {
            // As above.
        }
        throw ExportFileError("Cannot empty " + nameOf(path) + ": " + systemText(error), false);
    }
    return true;
}

} // namespace norvik::ExportFile
