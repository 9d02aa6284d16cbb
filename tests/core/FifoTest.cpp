/*
 * Checks the in-memory queues TFifo and TKavFifo with one set of typed cases, then TFifo's
 * Reserve() and threaded use, and last TPipeFifo. The shared cases feed bytes through put() and
 * take() and look at the queue's counters too, because the read and write positions show when
 * waiting bytes move to the front of the block. Each test builds its own queue, so no state
 * carries over.
 */
#include "core/base/KavMiscFuncs.h"
#include "core/base/MiscFuncs.h"
#include "core/base/XRFifo.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>

using namespace norvik;

namespace {

// The same cases run on both memory queues.
template <class Q>
class MemoryQueue : public ::testing::Test {
protected:
    Q q;
    void put(const QByteArray &bytes) { ASSERT_EQ(q.Write(bytes.constData(), bytes.size()), bytes.size()); }
    // Read() returns how many bytes it delivered and the buffer is cut to that, so asking for 10
    // with 3 waiting yields 3 bytes and no zero padding.
    QByteArray take(int64_t n)
    {
        QByteArray out(qsizetype(n), '\0');
        out.resize(qsizetype(q.Read(out.data(), n)));
        return out;
    }
};

using QueueTypes = ::testing::Types<TFifo, TKavFifo>;
TYPED_TEST_SUITE(MemoryQueue, QueueTypes);

TYPED_TEST(MemoryQueue, ShortReadEmpties)
{
    this->put("abc");
    EXPECT_EQ(this->take(10), "abc");
    EXPECT_EQ(this->q.Available(), 0);
    EXPECT_EQ(this->q.ReadPos(), 0);
    EXPECT_EQ(this->q.WritePos(), 0);
    EXPECT_EQ(this->q.BlockSize(), 0);
    EXPECT_EQ(this->take(10), "");
}

TYPED_TEST(MemoryQueue, CompactsAfter1024)
{
    QByteArray data(2000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    this->put(data);
    // 1500 consumed bytes are past the 1024 mark, so the 500 left move to the front: read position
    // 0, write position 2000 - 1500 = 500.
    EXPECT_EQ(this->take(1500), data.left(1500));
    EXPECT_EQ(this->q.ReadPos(), 0);
    EXPECT_EQ(this->q.WritePos(), 500);
    EXPECT_EQ(this->q.Available(), 500);
    EXPECT_GE(this->q.BlockSize(), 2000);   // the block keeps its size
    // Reading past the waiting bytes never returns stale block contents.
    EXPECT_EQ(this->take(1000), data.mid(1500));

    this->put(data);
    EXPECT_EQ(this->take(1000), data.left(1000));   // 1000 consumed: not moved yet
    EXPECT_EQ(this->q.ReadPos(), 1000);
    EXPECT_EQ(this->take(25), data.mid(1000, 25));
    EXPECT_EQ(this->q.ReadPos(), 0);
    EXPECT_EQ(this->q.WritePos(), 975);
}

TYPED_TEST(MemoryQueue, ZeroReadKeepsBytes)
{
    this->put("xy");
    EXPECT_EQ(this->take(0), "");
    EXPECT_EQ(this->q.Available(), 2);
}

TYPED_TEST(MemoryQueue, FindByteAndPeek)
{
    this->put("AB\r\n");
    // The result is a 1-based distance from the next unread byte: the line feed is 4th here and
    // 2nd once "AB" has been read.
    EXPECT_EQ(this->q.FindByte('\n'), 4);
    EXPECT_EQ(this->q.FindByte('A'), 1);
    char a[8] = {}, b[8] = {};
    EXPECT_EQ(this->q.Peek(a, 3), 3);
    EXPECT_EQ(this->q.Peek(b, 8), 4);
    EXPECT_EQ(std::memcmp(a, "AB\r", 3), 0);
    EXPECT_EQ(std::memcmp(b, "AB\r\n", 4), 0);
    EXPECT_EQ(this->q.Available(), 4);
    EXPECT_EQ(this->take(2), "AB");
    EXPECT_EQ(this->q.FindByte('\n'), 2);
    EXPECT_EQ(this->q.FindByte('A'), -1);   // consumed bytes are not searched
    this->take(2);
    this->put("AB");
    // The earlier line feed has been read, so the search must end at the write position and not
    // run on into old block contents.
    EXPECT_EQ(this->q.FindByte('\n'), -1);
}

TYPED_TEST(MemoryQueue, LargeStreamInPieces)
{
    // Bytes come out in order across growth and compaction.
    QByteArray all;
    for (int i = 0; i < 300000; ++i)
        all += char(i % 251);
    QByteArray out;
    qsizetype in = 0;
    int step = 1;
    while (out.size() < all.size()) {
        // Writes run from 1 to 5000 bytes and reads from 1 to 4000, so a backlog can build up;
        // step 1 writes 38 bytes and asks for 54.
        qsizetype n = std::min<qsizetype>(step * 37 % 5000 + 1, all.size() - in);
        this->put(all.mid(in, n));
        in += n;
        out += this->take(step * 53 % 4000 + 1);
        if (in == all.size())
            out += this->take(all.size());
        ++step;
    }
    EXPECT_EQ(out, all);
    EXPECT_EQ(this->q.BlockSize(), 0);
    EXPECT_EQ(this->q.Capacity(), 0);   // a large emptied block goes back
    this->put("small");
    this->take(5);
    EXPECT_LE(this->q.Capacity(), FifoBuffer::KeepBlock);
}

TEST(Fifo, Reserve)
{
    TFifo q;
    q.Write("ab", 2);
    // Reserve() itself moves the write position, from 2 to 5; the caller then fills the space that
    // the pointer gives.
    char *at = q.Reserve(3);
    std::memcpy(at, "cde", 3);
    EXPECT_EQ(q.WritePos(), 5);
    EXPECT_EQ(q.BlockSize(), 7);   // two spare bytes past the data
    EXPECT_EQ(q.FindByte('e'), 5);
    char out[8];
    EXPECT_EQ(q.Read(out, 8), 5);
    EXPECT_EQ(std::memcmp(out, "abcde", 5), 0);
}

TEST(Fifo, WritersAndReaderKeepOrder)
{
    const int PerWriter = norvik::test::sanitized() ? 5000 : 50000;
    constexpr int Writers = 4;
    TFifo q;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([&q, w, PerWriter] {
            for (int i = 0; i < PerWriter; ++i) {
                // One record: writer id and a running number, written in one call.
                unsigned char rec[4] = {uint8_t(w), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
                q.Write(rec, 4);
            }
        });
    }
    std::vector<int> next(Writers, 0);
    int64_t total = 0;
    unsigned char buf[4096];
    bool ok = true;
    while (total < int64_t(Writers) * PerWriter * 4 && ok) {
        // Read whole records only.
        int64_t n = q.Read(buf, (std::min<int64_t>(q.Available(), sizeof buf) / 4) * 4);
        for (int64_t k = 0; k < n; k += 4) {
            int w = buf[k];
            int i = (buf[k + 1] << 16) | (buf[k + 2] << 8) | buf[k + 3];
            // Records of different writers may mix, but each writer's own numbers must arrive as
            // 0, 1, 2 and so on, so one counter per writer finds a loss, a repeat or a swap.
            if (w >= Writers || i != next[size_t(w)]) {
                ok = false;
                break;
            }
            ++next[size_t(w)];
        }
        total += n;
        if (n == 0)
            std::this_thread::yield();
    }
    // The writers are joined before the ASSERT below, because leaving the test with a joinable
    // std::thread would end the whole program.
    for (auto &t : writers)
        t.join();
    ASSERT_TRUE(ok) << "a record was lost or reordered";
    for (int w = 0; w < Writers; ++w)
        EXPECT_EQ(next[size_t(w)], PerWriter);
    EXPECT_EQ(q.Available(), 0);
}

TEST(PipeFifo, PeekAndRead)
{
    TPipeFifo p(100);
    EXPECT_EQ(p.Available(), 0);
    char buf[32] = {};
    EXPECT_EQ(p.Peek(buf, 17), 0);   // empty: no wait
    // The literal is split after the first A6 byte because the hex escape would otherwise take the
    // following A as another digit; 8 + 1 + 7 + 1 = 17 bytes.
    EXPECT_EQ(p.Write("12345678\xA6" "ABCDEFG\xA6", 17), 17);
    EXPECT_EQ(p.Available(), 17);
    EXPECT_EQ(p.Peek(buf, 17), 17);
    EXPECT_EQ(QByteArray(buf, 17), QByteArray("12345678\xA6" "ABCDEFG\xA6"));
    EXPECT_EQ(p.Available(), 17);
    EXPECT_EQ(p.Read(buf, 9), 9);
    EXPECT_EQ(p.Available(), 8);
    EXPECT_EQ(p.Read(buf, 32), 8);
    EXPECT_EQ(QByteArray(buf, 8), QByteArray("ABCDEFG\xA6"));
    EXPECT_EQ(p.Available(), 0);
}

TEST(PipeFifo, WriterBlocksUntilRead)
{
    TPipeFifo p(100);
    // 1 MiB is more than a pipe holds by default, so Write() needs a reader at work at the same
    // time and gets its own thread.
    QByteArray big(1 << 20, 'q');
    std::thread writer([&] { p.Write(big.constData(), big.size()); });
    QByteArray got;
    char buf[4096];
    while (got.size() < big.size())
        got.append(buf, qsizetype(p.Read(buf, sizeof buf)));
    writer.join();
    EXPECT_EQ(got, big);
}

TEST(PipeFifo, NoPipe)
{
    TPipeFifo p;
    char c = 0;
    EXPECT_EQ(p.Available(), 0);
    EXPECT_EQ(p.Peek(&c, 1), 0);
    EXPECT_EQ(p.Read(&c, 1), 0);
    EXPECT_EQ(p.Write(&c, 1), 0);
}

} // namespace
