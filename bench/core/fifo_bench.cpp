// Moving 1 GB through a TFifo in 4 KB writes and reads against memcpy of the same amount.
// The source is 256 MB, well beyond the caches. The run is cut into 8 MB slices that alternate
// between the two sides (each on cold data), so a busy machine slows both alike.
// First figure: the consumer takes each read into its own 4 KB buffer, as framing code does;
// second figure: into a 256 MB destination.
#include "BenchTiming.h"
#include "core/base/MiscFuncs.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace norvik;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t Block = 4096;
const size_t Buffer = bench::sized(size_t(256) << 20, size_t(8) << 20);
const size_t Slice = bench::sized(size_t(8) << 20, size_t(1) << 20);
const size_t Total = bench::sized(size_t(1) << 30, size_t(16) << 20);
const size_t Regions = Buffer / Slice;

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void report(const char *title, double viaFifo, double viaMemcpy)
{
    std::printf("%s\n", title);
    std::printf("  TFifo Write/Read  %8.1f ms\n", viaFifo);
    std::printf("  memcpy            %8.1f ms\n", viaMemcpy);
    std::printf("  ratio             %8.2f\n", viaFifo / viaMemcpy);
}

} // namespace

int main()
try {
    std::vector<char> src(Buffer), dst(Buffer);
    for (size_t i = 0; i < Buffer; ++i)
        src[i] = char(i * 131 + (i >> 12));
    std::memset(dst.data(), 0, Buffer);   // mapped before timing
    alignas(64) static char consumer[Block];
    bool ok = true;
    unsigned long long sumFifo = 0, sumCopy = 0;

    TFifo fifo;
    auto viaFifo = [&](size_t region, char *out, size_t outStep) {
        const char *from = src.data() + region * Slice;
        char *to = out + (outStep ? region * Slice : 0);
        for (size_t off = 0; off < Slice; off += Block) {
            fifo.Write(from + off, Block);
            ok = ok && fifo.Read(to + (outStep ? off : 0), Block) == int64_t(Block);
            sumFifo += uint8_t(to[(outStep ? off : 0) + off % Block]);
        }
    };
    auto viaMemcpy = [&](size_t region, char *out, size_t outStep) {
        const char *from = src.data() + region * Slice;
        char *to = out + (outStep ? region * Slice : 0);
        for (size_t off = 0; off < Slice; off += Block) {
            std::memcpy(to + (outStep ? off : 0), from + off, Block);
            sumCopy += uint8_t(to[(outStep ? off : 0) + off % Block]);
        }
    };

    double times[2][2] = {};   // [case][fifo, memcpy]
    for (int c = 0; c < 2; ++c) {
        char *out = c == 0 ? consumer : dst.data();
        size_t outStep = c == 0 ? 0 : 1;
        for (size_t s = 0; s < Total / Slice; ++s) {
            // Each side works on a region the other touched half a buffer ago: cold for both.
            size_t regionFifo = s % Regions;
            size_t regionCopy = (s + Regions / 2) % Regions;
            bool fifoFirst = s % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                bool fifoNow = (side == 0) == fifoFirst;
                auto t0 = Clock::now();
                if (fifoNow)
                    viaFifo(regionFifo, out, outStep);
                else
                    viaMemcpy(regionCopy, out, outStep);
                times[c][fifoNow ? 0 : 1] += ms(t0, Clock::now());
            }
        }
    }
    ok = ok && sumFifo == sumCopy && std::memcmp(src.data(), dst.data(), Buffer) == 0;

    std::printf("%zu bytes each side in %zu-byte writes and reads, %zu MB slices\n", Total, Block,
                Slice >> 20);
    report("into the consumer's 4 KB buffer:", times[0][0], times[0][1]);
    const std::string destination = "into a " + std::to_string(Buffer >> 20) + " MB destination:";
    report(destination.c_str(), times[1][0], times[1][1]);
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
