/*
 * Cuts client requests out of a connection's byte stream. ReadRequest works on a view of the
 * buffered bytes and keeps nothing between calls: it skips blank lines, then returns one plain
 * line or the split text of an announced block, with the number of bytes to drop. TRequestReader
 * holds the queue between receives: Received judges whether the new bytes can finish a request,
 * and Next then copies the queue, runs ReadRequest and removes what was consumed. Bytes written
 * through Reserve need a following Received, otherwise a waiting reader keeps answering NeedMore.
 */
#include "server/protocol/Framing.h"

#include "core/base/ByteText.h"

#include <cstring>

namespace norvik {

namespace {

constexpr char Sep = '\xA6';

// The block count: decimal digits only, 1 to MaxBlockBytes; -1 otherwise.
qsizetype blockCount(QByteArrayView header)
{
    // header starts with "B¦"; the count runs to the next "¦" or the end of the line.
    QByteArrayView rest = header.sliced(2);
    // For "B¦12¦C" rest is "12¦C" and the digits are "12"; what stands after the second bar is not
    // looked at.
    const qsizetype bar = rest.indexOf(Sep);
    QByteArrayView digits = bar < 0 ? rest : rest.first(bar);
    // Nine digits keep n below 1,000,000,000, so the sum cannot overflow before the range check.
    // Leading zeros count as digits.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    qsizetype n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > MaxBlockBytes)
        return -1;
    return n;
}

} // namespace

QList<QByteArray> SplitLines(QByteArrayView text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(text.sliced(start, i - start).toByteArray());
            // CR LF is one break, so the LF is skipped here; "a\r\n\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < size)
        lines.append(text.sliced(start).toByteArray());
    return lines;
}

FrameResult ReadRequest(QByteArrayView buffer)
{
    FrameResult r;
    qsizetype pos = 0;
    for (;;) {
        QByteArrayView rest = buffer.sliced(pos);
        const void *hit = rest.isEmpty() ? nullptr : std::memchr(rest.data(), '\n', size_t(rest.size()));
        const qsizetype lf = hit ? static_cast<const char *>(hit) - rest.data() : -1;
        if (lf < 0) {
            r.consumed = pos;
            // With this many bytes and no line feed, the line is already too long, so waiting for
            // more is pointless.
            if (rest.size() >= MaxLineBytes)
                r.status = FrameResult::Close;
            return r;
        }
        if (lf >= MaxLineBytes) {
            r.status = FrameResult::Close;
            r.consumed = pos;
            return r;
        }
        // The line without its LF, and without a CR before it when there is one.
        QByteArrayView line = rest.first(lf);
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (isBlankBytes(line)) {
            pos += lf + 1;
            continue;
        }
        if (!line.startsWith(QByteArrayView("B\xA6", 2))) {
            r.status = FrameResult::Complete;
            r.consumed = pos + lf + 1;
            r.lines.append(line.toByteArray());
            return r;
        }
        const qsizetype n = blockCount(line);
        if (n < 0) {
            r.status = FrameResult::Close;
            r.consumed = pos;
            return r;
        }
        const qsizetype header = lf + 1;
        // The header stays in the buffer and is parsed again later. "B¦5¦C" CR LF is 7 bytes, so
        // needed becomes 12.
        if (rest.size() < header + n) {
            r.consumed = pos;
            r.needed = header + n;
            return r;
        }
        r.status = FrameResult::Complete;
        r.consumed = pos + header + n;
        r.headerBytes = header;
        r.blockBytes = n;
        r.lines = SplitLines(rest.sliced(header, n));
        return r;
    }
}

void TRequestReader::Received(const char *bytes, int64_t count)
{
    const int64_t available = m_queue.Available();
    // Inside an awaited block line feeds are ordinary text, so the byte count alone decides.
    if (m_blockNeed > 0)
        m_mayFrame = available >= m_blockNeed;
    else
        m_mayFrame = m_mayFrame || std::memchr(bytes, '\n', size_t(count)) != nullptr
                     || available >= MaxLineBytes;
}

void TRequestReader::Append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    char *target = Reserve(bytes.size());
    std::memcpy(target, bytes.data(), size_t(bytes.size()));
    Received(target, bytes.size());
}

FrameResult TRequestReader::Next()
{
    if (!m_mayFrame)
        return {};
    const int64_t available = m_queue.Available();
    QByteArray bytes(available, Qt::Uninitialized);
    m_queue.Peek(bytes.data(), available);
    FrameResult r = ReadRequest(bytes);
    // Peek took a copy for framing; Read now removes the consumed front. The lines in r are copies
    // of their own, so reusing the buffer does not touch them.
    if (r.consumed > 0)
        m_queue.Read(bytes.data(), r.consumed);
    if (r.status == FrameResult::NeedMore) {
        m_mayFrame = false;
        m_blockNeed = r.needed;
    } else {
        // Another request may follow in the bytes already here.
        m_mayFrame = r.status == FrameResult::Complete;
        m_blockNeed = 0;
    }
    return r;
}

} // namespace norvik
