/*
 * Implements a byte queue on a Unix stream socket pair, writing to one end and reading from the
 * other. The object owns both handles and closes them in its destructor; a handle of -1 marks an
 * object without a queue. Calls broken off by a signal are repeated, and other errors are thrown.
 */
#include "XRFifo.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace norvik {

namespace {

// Reads errno, so nothing that may change it can run between the failed call and this one.
[[noreturn]] void raiseLastError(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

TPipeFifo::TPipeFifo(int size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        raiseLastError("TPipeFifo: socketpair");
    // A size of 0 or less keeps the system's default buffers.
    if (size > 0) {
        if (::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0
            || ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
            // The destructor does not run when a constructor throws, so both ends are closed here;
            // errno is kept across the closes for the exception.
            int saved = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            errno = saved;
            raiseLastError("TPipeFifo: buffer size");
        }
    }
    m_readHandle = fds[0];
    m_writeHandle = fds[1];
}

TPipeFifo::~TPipeFifo()
{
    if (m_readHandle >= 0)
        ::close(m_readHandle);
    if (m_writeHandle >= 0)
        ::close(m_writeHandle);
}

int64_t TPipeFifo::Available() const
{
    if (m_readHandle < 0)
        return 0;
    int n = 0;
    if (::ioctl(m_readHandle, FIONREAD, &n) != 0)
        raiseLastError("TPipeFifo: available");
    return n;
}

int64_t TPipeFifo::Peek(void *buffer, int64_t size) const
{
    if (m_readHandle < 0 || size <= 0)
        return 0;
    for (;;) {
        ssize_t n = ::recv(m_readHandle, buffer, size_t(size), MSG_PEEK | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // An empty queue is no error here: MSG_DONTWAIT reports it at once and the caller gets 0.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        raiseLastError("TPipeFifo: peek");
    }
}

int64_t TPipeFifo::Read(void *buffer, int64_t count)
{
    if (m_readHandle < 0 || count <= 0)
        return 0;
    for (;;) {
        // Returns what is waiting, perhaps fewer than count bytes; a caller that needs an exact
        // length must loop.
        ssize_t n = ::recv(m_readHandle, buffer, size_t(count), 0);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            raiseLastError("TPipeFifo: read");
    }
}

int64_t TPipeFifo::Write(const void *buffer, int64_t count)
{
    if (m_writeHandle < 0 || count <= 0)
        return 0;
    const char *p = static_cast<const char *>(buffer);
    int64_t done = 0;
    while (done < count) {
        // A send may take only part: if 60 of 100 bytes go, the next round sends 40 from p + 60.
        // MSG_NOSIGNAL turns a closed reader into an EPIPE error instead of a SIGPIPE signal.
        ssize_t n = ::send(m_writeHandle, p + done, size_t(count - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseLastError("TPipeFifo: write");
        }
        done += n;
    }
    return done;
}

} // namespace norvik
