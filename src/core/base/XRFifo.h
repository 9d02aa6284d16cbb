#pragma once

#include <cstdint>

namespace norvik {

// Byte queue over a connected pair of local stream sockets: one writer thread, one reader
// thread; a record smaller than the buffer arrives whole. Unlike a pipe it can be peeked.
// Failures throw std::system_error with errno.
class TPipeFifo {
public:
    // No queue: every operation gives 0.
    TPipeFifo() = default;
    // Buffer size in bytes for both directions (the kernel's minimum applies).
    explicit TPipeFifo(int size);
    ~TPipeFifo();
    TPipeFifo(const TPipeFifo &) = delete;
    TPipeFifo &operator=(const TPipeFifo &) = delete;

    // Bytes waiting, without consuming them.
    int64_t Available() const;
    // Copies up to size waiting bytes without consuming them; does not wait.
    int64_t Peek(void *buffer, int64_t size) const;
    // Blocking read of up to count bytes (at least one unless count is 0).
    int64_t Read(void *buffer, int64_t count);
    // Writes all count bytes, waiting while the buffer is full.
    int64_t Write(const void *buffer, int64_t count);

    int ReadHandle() const { return m_readHandle; }
    int WriteHandle() const { return m_writeHandle; }

private:
    int m_readHandle = -1;
    int m_writeHandle = -1;
};

} // namespace norvik
