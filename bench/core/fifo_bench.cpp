// Moving 1 GB through a TFifo in 4 KB writes and reads against memcpy of the same bytes.
#include "MiscFuncs.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace norvik;
using Clock = std::chrono::steady_clock;

int main()
{
    constexpr size_t Block = 4096;
    constexpr size_t Buffer = size_t(256) << 20;   // source and destination, 4 passes = 1 GB
    constexpr int Passes = 4;
    std::vector<char> src(Buffer), dst(Buffer);
    for (size_t i = 0; i < Buffer; ++i)
        src[i] = char(i * 131 + (i >> 12));
    std::memset(dst.data(), 0, Buffer);   // both buffers are mapped before timing

    auto t0 = Clock::now();
    TFifo fifo;
    size_t moved = 0;
    for (int pass = 0; pass < Passes; ++pass) {
        for (size_t off = 0; off < Buffer; off += Block) {
            fifo.Write(src.data() + off, Block);
            moved += size_t(fifo.Read(dst.data() + off, Block));
        }
    }
    auto t1 = Clock::now();
    bool same = std::memcmp(src.data(), dst.data(), Buffer) == 0;
    std::memset(dst.data(), 0, Buffer);

    auto t2 = Clock::now();
    for (int pass = 0; pass < Passes; ++pass)
        for (size_t off = 0; off < Buffer; off += Block)
            std::memcpy(dst.data() + off, src.data() + off, Block);
    auto t3 = Clock::now();
    same = same && std::memcmp(src.data(), dst.data(), Buffer) == 0;

    double viaFifo = std::chrono::duration<double, std::milli>(t1 - t0).count();
    double viaMemcpy = std::chrono::duration<double, std::milli>(t3 - t2).count();
    std::printf("bytes %zu in %zu-byte pieces\n", moved, Block);
    std::printf("TFifo Write/Read    %8.1f ms\n", viaFifo);
    std::printf("memcpy              %8.1f ms\n", viaMemcpy);
    std::printf("ratio               %8.2f\n", viaFifo / viaMemcpy);
    return same && moved == Buffer * Passes ? 0 : 1;
}
