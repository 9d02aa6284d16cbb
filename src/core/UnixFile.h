// Plain POSIX file descriptors: an owner that closes once, a write that finishes or fails, and an
// open that outlasts signals. For code that works below QFile (locks, fsync, exact system calls).
// WriteAll touches nothing but write(2), so a crash handler may use it.
#pragma once

#include <cstddef>
#include <sys/types.h>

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
// mind it), and anything but a regular file is closed again and refused with errno EINVAL. flags
// are the access flags (O_RDONLY...). On success, *st (when given) holds the file's status.
int OpenRegularFile(const char *path, int flags, struct stat *st = nullptr);

} // namespace norvik
