/*
 * Puts a mutex around a byte buffer, so that threads can share one queue. Each operation locks,
 * forwards to the buffer and unlocks on return.
 */
#include "MiscFuncs.h"

namespace norvik {

// The number can be out of date once the lock is released, as another thread may read or write
// before the caller acts on it.
int64_t TFifo::Available() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Available();
}

int64_t TFifo::Write(const void *buffer, int64_t count)
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Write(buffer, count);
}

int64_t TFifo::Read(void *buffer, int64_t count)
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Read(buffer, count);
}

int64_t TFifo::Peek(void *buffer, int64_t count) const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Peek(buffer, count);
}

int64_t TFifo::FindByte(uint8_t value) const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.FindByte(value);
}

// The lock ends with this call, so the caller fills the returned bytes without it.
char *TFifo::Reserve(int64_t size)
{
    std::lock_guard lock(m_mutex);
    return m_buffer.Reserve(size);
}

int64_t TFifo::ReadPos() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.ReadPos();
}

int64_t TFifo::WritePos() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.WritePos();
}

int64_t TFifo::BlockSize() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.BlockSize();
}

namespace MiscFuncs {

TAppLock AppLock;
TStopWatch StopWatch;

} // namespace MiscFuncs

} // namespace norvik
