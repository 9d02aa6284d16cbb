// Random bytes in random chunks through the request reader and the field splitter.
// Checks: the requests do not depend on how the bytes were chunked; every request consumes exactly
// the blank lines before it, its header line and the announced count; fields lie inside their line.
#include "core/base/MiniAwk.h"
#include "server/protocol/Framing.h"

#include <QList>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdexcept>
#include <vector>

using namespace norvik;

namespace {

// Aborts in every build, unlike assert, which NDEBUG removes.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// What the two runs are compared on. NeedMore is never stored, because how often it comes up
// depends on the chunking.
struct Event {
    FrameResult::Status status;
    QList<QByteArray> lines;
    bool operator==(const Event &o) const { return status == o.status && lines == o.lines; }
};

void checkFields(const QByteArray &line)
{
    TAwkParser parser(QByteArray("\xA6"), QByteArray());
    try {
        parser.Parse(line);
    } catch (const std::range_error &) {
        // The parser may refuse a line only for too many fields: n separators make n + 1 fields,
        // so MaxFields separators are already one field too many.
        check(line.count('\xA6') >= TAwkParser::MaxFields);
        return;
    }
    check(parser.Count() >= 0 && parser.Count() <= TAwkParser::MaxFields);
    check(parser.GetField(0) == line);
    for (int i = 1; i <= parser.Count(); ++i) {
        const int start = parser.Start(i);
        const int length = parser.Length(i);
        // Start counts from 1: in "ab\xA6c" field 2 has start 4 and length 1, which is mid(3, 1).
        check(length >= 0 && start >= 0 && start - 1 + length <= line.size());
        check(parser.GetField(i) == (length ? line.mid(start - 1, length) : QByteArray()));
        check(!parser.GetField(i).contains('\xA6'));
    }
    // One past the last field reads as empty instead of throwing.
    check(parser.GetField(parser.Count() + 1).isEmpty());
}

// The request consumed exactly what it should, judged from the bytes alone.
void checkConsumed(const QByteArray &bytes, const FrameResult &r)
{
    check(r.consumed > 0 && r.consumed <= bytes.size());
    // What is left of consumed after header and block is the blank lines: for "\nB\xA6" "5\nhello"
    // consumed is 10, header 4 and block 5, so blanks is 1. A plain line has no header and works
    // out its own start below.
    const qsizetype request = r.headerBytes + r.blockBytes;
    const qsizetype blanks = r.consumed - (request ? request : 0);
    if (r.headerBytes == 0) {
        // A line: the blank lines, then the line and its line feed.
        check(r.blockBytes == 0 && r.lines.size() == 1);
        check(bytes[r.consumed - 1] == '\n');
        const QByteArray &line = r.lines.front();
        check(!line.contains('\n'));
        // The size test also keeps the index from going below 0 when the input is a lone "\n". For
        // "\nab\r\n" consumed is 5 and the line has 2 bytes, so with the dropped CR lineStart is 5
        // - 1 - 2 - 1 = 1.
        const bool droppedCr = line.size() + 1 < r.consumed && bytes[r.consumed - 2] == '\r';
        const qsizetype lineStart = r.consumed - 1 - line.size() - (droppedCr ? 1 : 0);
        check(lineStart >= 0 && bytes.mid(lineStart, line.size()) == line);
        for (qsizetype i = 0; i < lineStart; ++i)
            check(static_cast<unsigned char>(bytes[i]) <= 0x20);
        return;
    }
    check(blanks >= 0);
    for (qsizetype i = 0; i < blanks; ++i)
        check(static_cast<unsigned char>(bytes[i]) <= 0x20);
    check(blanks == 0 || bytes[blanks - 1] == '\n');
    const QByteArray header = bytes.mid(blanks, r.headerBytes);
    check(header.startsWith("B\xA6") && header.endsWith('\n') && header.count('\n') == 1);
    // The search starts after "B\xA6"; the count ends at the next separator or, without one, at
    // the line end.
    qsizetype end = header.indexOf('\xA6', 2);
    if (end < 0)
        end = header.size() - (header.endsWith("\r\n") ? 2 : 1);
    // toLongLong gives 0 for text that is no number, which the lower bound of 1 then rejects.
    check(header.mid(2, end - 2).toLongLong() == r.blockBytes);
    check(r.blockBytes >= 1 && r.blockBytes <= MaxBlockBytes);
    qsizetype text = 0;
    for (const QByteArray &line : r.lines) {
        check(!line.contains('\n') && !line.contains('\r'));
        text += line.size();
    }
    // Line ends are not part of the lines, so the sum may fall short of the block size but never
    // exceed it.
    check(text <= r.blockBytes);
}

// Feeds the stream in chunks, reusing the sizes in turn; an empty list means one single chunk.
// Sizes must be at least 1, or pos would stop moving. Bytes after a Close are not looked at.
std::vector<Event> run(const QByteArray &stream, const std::vector<size_t> &chunks)
{
    std::vector<Event> events;
    TRequestReader reader;
    QByteArray pending;   // the bytes the reader holds, to check what each request consumed
    size_t pos = 0;
    size_t k = 0;
    while (pos < size_t(stream.size())) {
        const size_t size = chunks.empty() ? stream.size() : std::min(chunks[k++ % chunks.size()],
                                                                      size_t(stream.size()) - pos);
        const QByteArray chunk = stream.mid(qsizetype(pos), qsizetype(size));
        pos += size;
        reader.Append(chunk);
        pending += chunk;
        // One chunk may complete several requests, so Next is called until it asks for more.
        for (;;) {
            const qsizetype before = reader.Pending();
            check(before == pending.size());
            FrameResult r = reader.Next();
            check(reader.Pending() == before - r.consumed);
            if (r.status == FrameResult::Complete) {
                checkConsumed(pending, r);
                for (const QByteArray &line : r.lines)
                    checkFields(line);
            }
            // Done before the NeedMore exit, so that pending stays equal to the reader's buffer
            // even if Next consumed bytes without completing a request.
            pending.remove(0, r.consumed);
            if (r.status == FrameResult::NeedMore)
                break;
            events.push_back({r.status, r.lines});
            if (r.status == FrameResult::Close)
                return events;
        }
    }
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::vector<size_t> chunks(provider.ConsumeIntegralInRange<size_t>(0, 16));
    for (size_t &c : chunks)
        c = provider.ConsumeIntegralInRange<size_t>(1, 64);
    // Must come after the chunk sizes, since it takes all that is left.
    const std::vector<char> bytes = provider.ConsumeRemainingBytes<char>();
    const QByteArray stream(bytes.data(), qsizetype(bytes.size()));
    const std::vector<Event> whole = run(stream, {});
    const std::vector<Event> chunked = run(stream, chunks);
    check(whole == chunked);
    return 0;
}
