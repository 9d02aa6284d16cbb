// Splitting 1,000,000 protocol lines of 20 fields against a memchr loop over the same bytes.
#include "BenchTiming.h"
#include "core/base/MiniAwk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace norvik;
using Clock = std::chrono::steady_clock;

int main()
try {
    const int Lines = bench::sized(1000000, 5000);
    constexpr int Fields = 20;
    const char *words[] = {"DBF", "READ", "000123", "12.50", "Flat White", "1", "", "PLU0000000042",
                           "2024-03-05 09:07:03", "N", "Y", "SUSP_100", "-3.2500", "Coffee & Cake"};
    constexpr int WordCount = int(sizeof words / sizeof *words);
    QByteArray text;
    // Offset and length are kept instead of pointers, because text may move in memory while it
    // grows.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.reserve(size_t(Lines));
    unsigned seed = 12345;
    for (int l = 0; l < Lines; ++l) {
        qsizetype start = text.size();
        for (int f = 0; f < Fields; ++f) {
            // Separators stand only between fields, so a line has 19 of them for 20 fields.
            // Nothing separates the lines themselves; only the spans tell where one ends.
            if (f)
                text += '\xA6';
            // A fixed seed makes the same text on every run. The unsigned product wraps by
            // definition, and the word is picked from the upper bits, as the low bits of such a
            // generator repeat quickly.
            seed = seed * 1103515245 + 12345;
            text += words[(seed >> 16) % WordCount];
        }
        spans.emplace_back(start, text.size() - start);
    }
    const char *base = text.constData();
    // Touch every byte once so that neither timed pass pays the first reads from memory.
    unsigned long long sum = 0;
    for (qsizetype i = 0; i < text.size(); i += 64)
        sum += uint8_t(base[i]);
    // Printing a digit of the sum keeps the compiler from dropping the loop that touches the
    // bytes.
    std::printf("warm %llu\n", sum % 10);

    // Best of a few rounds of each, alternating, so that a noisy neighbour hurts neither side.
    const int Rounds = bench::sized(5, 1);
    double split = 1e300, scan = 1e300;
    long long fieldsSeen = 0, sepsSeen = 0;
    TAwkParser parser("\xA6", QByteArray());
    for (int round = 0; round < Rounds; ++round) {
        fieldsSeen = 0;
        auto t0 = Clock::now();
        for (const auto &[start, len] : spans) {
            // fromRawData wraps the bytes without copying them, so text must stay alive and
            // unchanged while the parser works on it.
            parser.Parse(QByteArray::fromRawData(base + start, len));
            fieldsSeen += parser.Count();
        }
        auto t1 = Clock::now();

        sepsSeen = 0;
        for (const auto &[start, len] : spans) {
            const char *p = base + start;
            const char *end = p + len;
            while (const void *hit = std::memchr(p, '\xA6', size_t(end - p))) {
                ++sepsSeen;
                p = static_cast<const char *>(hit) + 1;
            }
            // The last field has no separator after it: 19 hits and this one make 20. An empty
            // line would count as one field.
            ++sepsSeen;
        }
        auto t2 = Clock::now();
        split = std::min(split, std::chrono::duration<double, std::milli>(t1 - t0).count());
        scan = std::min(scan, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }

    std::printf("lines %d, fields %d, bytes %lld, best of %d rounds\n", Lines, Fields, (long long)text.size(),
                Rounds);
    std::printf("TAwkParser::Parse   %8.1f ms (%lld fields)\n", split, fieldsSeen);
    std::printf("memchr loop         %8.1f ms (%lld fields)\n", scan, sepsSeen);
    std::printf("ratio               %8.2f\n", split / scan);
    // Only the counts decide the exit status, not the ratio. At full size both sides must see
    // 20,000,000 fields.
    return fieldsSeen == sepsSeen ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
