#pragma once

// Helpers shared by the table's source files; not part of the public interface.

#include "DbfTable.h"
#include "DbfTestPoints.h"

#include <sys/types.h>
#include <unistd.h>

namespace norvik::dbf {

// An owned file descriptor, closed when reset or destroyed.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    void reset(int f = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool isCalendarDate(int year, int month, int day);

// Why a stored field descriptor breaks the rules of create() (C fields may be up to 255 long);
// empty when it is sound.
std::string storedFieldFault(const DbfField &field);

enum class LockResult { Granted, Busy, Failed };

// open(2) of a name others may put in a shared folder: no link is followed, a FIFO is never waited on
// (O_NONBLOCK stays set), and anything but a regular file is refused with errno EINVAL. -1 with
// errno on failure (ENOENT when nothing is there).
int openRegular(const std::string &path, int flags);
// Why openRegular just failed, from errno: "not a regular file" for EINVAL, else the system's text.
std::string openErrorText();

// Takes an open-file-description lock, waiting as `wait` says while others hold a conflicting one;
// the test point is called before each round. Failed leaves errno set.
LockResult waitForLock(int fd, short type, off_t start, off_t length, const LockWait &wait,
                       const char *roundPoint);

} // namespace norvik::dbf
