// Plain POSIX file descriptors: an owner that closes once, a write that finishes or fails, and an
// open that outlasts signals. For code that works below QFile (locks, fsync, exact system calls).
// WriteAll touches nothing but write(2), so a crash handler may use it.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

struct stat;

namespace norvik {

// Owns one descriptor and closes it on every way out.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the one held (its result ignored) and takes fd.
    void reset(int fd = -1);
    // Closes now; close(2)'s result, 0 when none was held.
    int close();

private:
    int m_fd;
};

// Writes all size bytes; false with errno set when the system fails or stops short (a full disk, a
// size limit: EIO).
bool WriteAll(int fd, const char *data, std::size_t size);

// open(2) with O_CLOEXEC added, again when a signal interrupts it; -1 with errno on failure.
int OpenRetrying(const char *path, int flags, mode_t mode = 0666);

// Opens a file that others may put in a shared folder (print jobs, transfer files): no symbolic
// link is followed, a FIFO is never waited on (O_NONBLOCK stays set; reads of a regular file do not
// mind it), and anything but a regular file (a link too) is refused with errno EINVAL. flags are
// the access flags (O_RDONLY...). On success, *st (when given) holds the file's status. The same
// open as OpenSharedForWrite below.
int OpenRegularFile(const char *path, int flags, struct stat *st = nullptr);
// The whole of a regular file that others may put in a shared folder, opened as OpenRegularFile
// does (no link followed, no FIFO waited on). False with errno set: ENOENT when nothing is there,
// EINVAL for anything but a regular file, EFBIG when it holds more than limit bytes (nothing is
// read then).
constexpr std::size_t SharedReadLimit = std::size_t(64) << 20;
bool ReadRegularFile(const char *path, std::string &bytes, std::size_t limit = SharedReadLimit);
// The whole of the regular file open on fd from its start (or from the offset from), bounded as
// ReadRegularFile is; a file that grows while it is read is refused at the bound too.
bool ReadWholeFile(int fd, std::string &bytes, std::size_t limit = SharedReadLimit, off_t from = 0);
// True when path itself (a link not followed) is the file open on fd: the same device and inode.
// For a second use of a name whose file was opened and checked before.
bool SameFile(int fd, const char *path);

// Creating or rewriting a file in a folder that others can write to (the data folder and its
// PENDING and Debug folders). Every call is async-signal-safe, so a crash handler may use them.
// A name that is there but is no regular file (a symbolic link, a FIFO, a folder, a device) is
// refused with errno EINVAL and left as it is; nothing ever waits on a FIFO.

// open(2) of path for writing: flags are O_WRONLY or O_RDWR with any of O_CREAT, O_APPEND, O_TRUNC;
// O_NOFOLLOW, O_NONBLOCK (kept set; writes of a regular file do not mind it), O_NOCTTY and
// O_CLOEXEC are added. -1 with errno on failure.
int OpenSharedForWrite(const char *path, int flags, mode_t mode = 0644);
// OpenSharedForWrite (flags may also be O_RDONLY) of a file in a subfolder of the shared folder
// (Print, Debug, PENDING): that subfolder is opened O_DIRECTORY|O_NOFOLLOW and the file inside it by
// openat, so a link planted at the subfolder moves nothing elsewhere (errno ENOTDIR). The folders
// above it are followed as usual. Not async-signal-safe.
int OpenSharedInFolder(const char *path, int flags, mode_t mode = 0644);
// unlink(2) of a file in a subfolder of the shared folder (Table, Print, Debug), by name inside
// the subfolder held as OpenSharedInFolder holds it: a link planted at the subfolder removes nothing
// elsewhere (errno ENOTDIR); a link at the name itself is removed, never what it points at.
int RemoveSharedInFolder(const char *path);

// A subfolder of the shared folder held open as OpenSharedInFolder opens it (O_DIRECTORY|O_NOFOLLOW,
// the folders above followed), for a caller that lists, opens, renames and removes several names in
// it: every call works by name inside the folder held, never through a link planted at its path.
// Names are plain file names (no "/"). Calls return -1 (false) with errno set on failure; a folder
// that could not be opened fails every call with the errno of its open. Not async-signal-safe.
class SharedFolder {
public:
    // followLink: the folder's own name may be a link (the data folder the settings name); the files
    // and folders inside are still never reached through one.
    explicit SharedFolder(const std::string &path, bool followLink = false);
    bool valid() const { return m_fd.valid(); }
    // errno of the folder's open; 0 when it is open.
    int error() const { return m_error; }
    // OpenSharedInFolder of the name.
    int open(const std::string &name, int flags, mode_t mode = 0644) const;
    // The names in the folder (not "." and ".."), in no order; empty when it cannot be read.
    std::vector<std::string> names() const;
    // The whole of the regular file name in the folder, opened as open() does, at most limit bytes
    // (ReadRegularFile's errors).
    bool read(const std::string &name, std::string &bytes, std::size_t limit) const;
    // lstat of the name: a link is not followed.
    int status(const std::string &name, struct stat *st) const;
    // True when the name is a regular file itself.
    bool isRegular(const std::string &name) const;
    int remove(const std::string &name) const;
    // Removes the name only while it is still the file open on fd (errno ESTALE when not).
    int removeSame(const std::string &name, int fd) const;
    // A path that reaches the name inside the folder held (through /proc/self/fd), for code that
    // opens by path (the DBF engine): a link put at the folder's own path since it was opened is
    // never followed. Valid while this object lives.
    std::string pathOf(const std::string &name) const;
    // Renames within the folder unless the target exists (errno EEXIST).
    int renameNoReplace(const std::string &from, const std::string &to) const;
    // Moves the name from this folder to toName in the folder to (replacing a regular file there),
    // both held: a link planted at either folder's path moves nothing elsewhere.
    int moveTo(const std::string &from, const SharedFolder &to, const std::string &toName) const;

private:
    UniqueFd m_fd;
    int m_error = 0;
};
// A new file path opened for writing with O_EXCL: a regular file of that name (left by a write that
// was stopped) is removed first; anything else there is refused (EINVAL).
int CreateSharedTemporary(const char *path, mode_t mode = 0644);
// 0 when path is missing or a regular file (so a file renamed onto it replaces nothing else); -1
// with errno EINVAL otherwise.
int CheckReplaceable(const char *path);
// Copies the regular file from (opened as OpenRegularFile does) to a new file to made as
// CreateSharedTemporary makes it, written through to the disk. -1 with errno on failure (ENOENT when
// from is missing); a partial copy is removed.
int CopySharedFile(const char *from, const char *to);
// Removes the name itself: a link goes, never what it points at; a folder stays (errno EISDIR).
int RemoveSharedName(const char *path);
// The text for a failure of these calls: "<path> is not a regular file" for EINVAL, "<folder of
// path> is not a folder of its own" for ENOTDIR (a link planted at a subfolder), else
// "<path>: <system text>". Not async-signal-safe.
std::string SharedFileError(const std::string &path, int error);

} // namespace norvik
