#pragma once

#include "AppLock.h"
#include "FifoBuffer.h"
#include "LockSection.h"
#include "StopWatch.h"

#include <cstdint>
#include <mutex>

namespace norvik {

// Growing memory byte queue; every operation runs under the queue's own lock, so any thread
// may call any of them.
class TFifo {
public:
    int64_t Available() const;
    int64_t Write(const void *buffer, int64_t count);
    // Up to count waiting bytes; an emptied queue releases its memory, and after more than
    // 1024 consumed bytes the rest moves to the front.
    int64_t Read(void *buffer, int64_t count);
    int64_t Peek(void *buffer, int64_t count) const;
    // Length of the waiting bytes up to and including the first byte equal to value; -1 if none.
    int64_t FindByte(uint8_t value) const;
    // Advances WritePos by size and returns where those bytes go (a receive call fills them).
    // Only the queue's single writer may use it, and must fill the bytes before any other call.
    char *Reserve(int64_t size);

    int64_t ReadPos() const;
    int64_t WritePos() const;
    int64_t BlockSize() const;

private:
    mutable std::mutex m_mutex;
    FifoBuffer m_buffer;
};

namespace MiscFuncs {

// The pump of the hub's yield, the splash messages and the server.
extern TAppLock AppLock;
extern TStopWatch StopWatch;

} // namespace MiscFuncs

} // namespace norvik
