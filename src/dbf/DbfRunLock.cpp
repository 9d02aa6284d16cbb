/*
 * Holds byte-range locks on a table file so that programs sharing it can take turns: one lock for
 * a whole run, and a gate that many bookings may pass together while a cut shuts them all out. The
 * locks belong to open file descriptions, so closing the descriptor is the release. Bookings of
 * one process on the same path share a single description, counted in a map under a mutex, while a
 * cut keeps a descriptor of its own.
 */
#include "DbfTable.h"
#include "DbfInternal.h"
#include "DbfTestPoints.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace norvik::dbf {

namespace {
constexpr off_t runLockByte = 999'999'997;
constexpr off_t cutEntryByte = 999'999'993;
constexpr off_t cutByte = 999'999'995;

// One try for a lock of type Type on Byte (F_UNLCK releases it); false when another holds it.
bool lockByte(int fd, short type, off_t byte, const std::string &path)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &fl) == -1) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EACCES)
            return false;
        throw DbfError("Cannot lock " + path + ": " + std::strerror(error));
    }
    return true;
}

// The bookings of this process inside the cut byte, by file: the description holding it and how
// many are inside.
struct Inside {
    int fd = -1;
    int depth = 0;
};
std::mutex bookingsMutex;
std::map<std::string, Inside> bookingsInside;
} // namespace

DbfRunLock::~DbfRunLock()
{
    release();
}

bool DbfRunLock::tryAcquire(const std::string &path)
{
    release();
    const int fd = openRegular(path, O_RDWR);
    if (fd < 0)
        throw DbfError("Cannot open " + path + ": " + openErrorText());
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = runLockByte;
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &fl) == -1) {
        // Copied before the close() below, which may change errno.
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

DbfBookingGate::~DbfBookingGate()
{
    release();
}

bool DbfBookingGate::acquire(const std::string &path, Mode mode, int tries, std::chrono::milliseconds gap)
{
    release();
    // The first booking of a path keeps this mutex through its retries, so other bookings of the
    // process wait for its outcome; a cut does not take it.
    std::unique_lock lock(bookingsMutex, std::defer_lock);
    if (mode == Mode::Booking) {
        lock.lock();
        if (auto it = bookingsInside.find(path); it != bookingsInside.end()) {
            ++it->second.depth;
            m_path = path;
            m_mode = mode;
            m_held = true;
            return true;
        }
    }
    const int fd = openRegular(path, O_RDWR);
    if (fd < 0)
        throw DbfError("Cannot open " + path + ": " + openErrorText());
    bool ok = false;
    try {
        if (mode == Mode::Booking) {
            ok = retry(tries, gap, [&] {
                // The entry byte is held just long enough to take the cut byte. A waiting cut
                // holds it exclusively, so new bookings are turned away here while those inside
                // finish.
                if (!lockByte(fd, F_RDLCK, cutEntryByte, path))
                    return false;
                const bool in = lockByte(fd, F_RDLCK, cutByte, path);
                lockByte(fd, F_UNLCK, cutEntryByte, path);
                return in;
            });
        } else if (retry(tries, gap, [&] { return lockByte(fd, F_WRLCK, cutEntryByte, path); })) {
            // The entry byte stays locked between these rounds. If they run out, closing fd below
            // drops it and bookings may enter again.
            ok = retry(tries, gap, [&] {
                if (lockByte(fd, F_WRLCK, cutByte, path))
                    return true;
                testPoint("gate:cut-wait-round");
                return false;
            });
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (!ok) {
        ::close(fd);
        return false;
    }
    // The map owns the descriptor from here on, so release() clears m_fd for a booking without
    // closing it.
    if (mode == Mode::Booking)
        bookingsInside[path] = {fd, 1};
    m_fd = fd;
    m_path = path;
    m_mode = mode;
    m_held = true;
    return true;
}

void DbfBookingGate::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (m_mode == Mode::Booking) {
        std::lock_guard lock(bookingsMutex);
        auto it = bookingsInside.find(m_path);
        // With two bookings inside, the first to leave takes depth from 2 to 1 and the lock stays;
        // the second reaches 0 and closes the descriptor.
        if (it != bookingsInside.end() && --it->second.depth == 0) {
            ::close(it->second.fd);
            bookingsInside.erase(it);
        }
        m_fd = -1;
        return;
    }
    // Closing the only descriptor of the description drops both bytes.
    ::close(m_fd);
    m_fd = -1;
}

} // namespace norvik::dbf
