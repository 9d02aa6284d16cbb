#pragma once

#include <cstddef>
#include <cstdint>

namespace norvik {

// The memory block and read/write positions shared by TFifo and TKavFifo; no lock.
// Waiting bytes lie between ReadPos and WritePos. A read that empties the queue releases the
// block (a small one is kept for reuse); once more than 1024 bytes were consumed the rest moves
// to the front.
class FifoBuffer {
public:
    static constexpr int64_t CompactAfter = 1024;
    // An emptied queue keeps a block up to this size.
    static constexpr int64_t KeepBlock = 16 * 1024;

    FifoBuffer() = default;
    ~FifoBuffer();
    FifoBuffer(const FifoBuffer &) = delete;
    FifoBuffer &operator=(const FifoBuffer &) = delete;

    int64_t Available() const { return m_writePos - m_readPos; }
    int64_t Write(const void *buffer, int64_t count);
    int64_t Read(void *buffer, int64_t count);
    int64_t Peek(void *buffer, int64_t count) const;
    int64_t FindByte(uint8_t value) const;
    // Room for size bytes at WritePos, which moves past them; the block ends two spare bytes later.
    char *Reserve(int64_t size);

    int64_t ReadPos() const { return m_readPos; }
    int64_t WritePos() const { return m_writePos; }
    // Bytes in the block (the stream size), 0 once emptied.
    int64_t BlockSize() const { return m_size; }
    // Bytes allocated for the block.
    int64_t Capacity() const { return m_capacity; }

private:
    void ensureCapacity(int64_t needed);
    void release();

    char *m_data = nullptr;
    int64_t m_capacity = 0;
    int64_t m_size = 0;
    int64_t m_readPos = 0;
    int64_t m_writePos = 0;
};

} // namespace norvik
