#include "FifoBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace norvik {

namespace {

constexpr int64_t GrowStep = 8192;

} // namespace

namespace {

// Large blocks move in 64-byte vector steps rather than through memcpy: for a few KB the C library
// may use string moves, which on some CPUs are slower from uncached memory and write past the cache
// (the reader would then fetch the queue's block back from memory).
void moveBytes(char *to, const char *from, int64_t count)
{
    constexpr int64_t Step = 64;
    int64_t done = 0;
    if (count >= 512) {
        for (; done + Step <= count; done += Step)
            __builtin_memcpy(to + done, from + done, Step);
    }
    if (done < count)
        std::memcpy(to + done, from + done, size_t(count - done));
}

} // namespace

FifoBuffer::~FifoBuffer()
{
    std::free(m_data);
}

void FifoBuffer::ensureCapacity(int64_t needed)
{
    if (needed <= m_capacity)
        return;
    // Doubling in 8 KB steps: a long burst of writes does not copy the block for each one.
    int64_t capacity = std::max(needed, m_capacity * 2);
    capacity = (capacity + GrowStep - 1) / GrowStep * GrowStep;
    char *data = static_cast<char *>(std::realloc(m_data, size_t(capacity)));
    if (!data)
        throw std::bad_alloc();
    m_data = data;
    m_capacity = capacity;
}

void FifoBuffer::release()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_readPos = 0;
    m_writePos = 0;
}

int64_t FifoBuffer::Write(const void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    ensureCapacity(m_writePos + count);
    moveBytes(m_data + m_writePos, static_cast<const char *>(buffer), count);
    m_writePos += count;
    m_size = std::max(m_size, m_writePos);
    return count;
}

int64_t FifoBuffer::Read(void *buffer, int64_t count)
{
    // Only waiting bytes are read, never stale bytes past WritePos.
    int64_t n = std::clamp<int64_t>(count, 0, Available());
    if (n > 0) {
        moveBytes(static_cast<char *>(buffer), m_data + m_readPos, n);
        m_readPos += n;
    }
    // A read of 0 with bytes waiting keeps them; an empty queue gives its memory back, all but
    // a small block that the next write would allocate again at once.
    if (m_readPos >= m_writePos) {
        if (m_capacity > KeepBlock)
            release();
        m_size = 0;
        m_readPos = 0;
        m_writePos = 0;
    } else if (m_readPos > CompactAfter) {
        std::memmove(m_data, m_data + m_readPos, size_t(m_writePos - m_readPos));
        m_writePos -= m_readPos;
        m_readPos = 0;
    }
    return n;
}

int64_t FifoBuffer::Peek(void *buffer, int64_t count) const
{
    int64_t n = std::clamp<int64_t>(count, 0, Available());
    if (n > 0)
        std::memcpy(buffer, m_data + m_readPos, size_t(n));
    return n;
}

int64_t FifoBuffer::FindByte(uint8_t value) const
{
    if (Available() <= 0)
        return -1;
    const void *hit = std::memchr(m_data + m_readPos, value, size_t(Available()));
    if (!hit)
        return -1;
    return static_cast<const char *>(hit) - (m_data + m_readPos) + 1;
}

char *FifoBuffer::Reserve(int64_t size)
{
    if (size < 0)
        throw std::invalid_argument("FifoBuffer::Reserve of a negative size");
    ensureCapacity(m_writePos + size + 2);
    char *at = m_data + m_writePos;
    m_writePos += size;
    m_size = m_writePos + 2;
    m_data[m_writePos] = 0;
    m_data[m_writePos + 1] = 0;
    return at;
}

} // namespace norvik
