#pragma once

#include "core/base/MiscFuncs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>

namespace norvik {

// Cuts one request out of the bytes a connection received: a single line, or a block
// "B¦n¦C" CR LF followed by n bytes of lines. Blank lines before a request are dropped.
struct FrameResult {
    enum Status {
        NeedMore,   // no complete request yet
        Complete,   // lines hold the request
        Close       // bad input: the connection is closed without a reply
    };
    Status status = NeedMore;
    // Bytes to take off the front of the buffer now: the request with the blank lines before it,
    // or (NeedMore) only the blank lines.
    qsizetype consumed = 0;
    // NeedMore after a block header: buffer size, counted after `consumed`, that completes the block.
    // 0 when a line feed is still awaited.
    qsizetype needed = 0;
    // Complete: byte count of the block's header line (0 for a one-line request) and of its text.
    qsizetype headerBytes = 0;
    qsizetype blockBytes = 0;
    QList<QByteArray> lines;
};

// Largest block a peer may announce, and the longest line outside a block.
inline constexpr qsizetype MaxBlockBytes = 16777216;
inline constexpr qsizetype MaxLineBytes = 1048576;

FrameResult ReadRequest(QByteArrayView buffer);

// Splits text at CR LF, lone LF or lone CR; a break at the end adds no empty line.
QList<QByteArray> SplitLines(QByteArrayView text);

// The received bytes of one connection and the requests cut out of them. Framing is tried again only
// when new bytes can complete a request (a line feed arrived, or the awaited block is complete), so a
// peer that trickles a long line costs one scan per line feed, not one per receive.
class TRequestReader {
public:
    // Room for count bytes at the end of the queue; fill them, then call Received with the same count.
    char *Reserve(int64_t count) { return m_queue.Reserve(count); }
    void Received(const char *bytes, int64_t count);
    // Appends a copy of the bytes (Reserve and Received in one).
    void Append(QByteArrayView bytes);
    // The next request, or NeedMore, or Close for bad input. Blank lines are consumed on the way.
    FrameResult Next();
    int64_t Pending() const { return m_queue.Available(); }

private:
    TFifo m_queue;
    bool m_mayFrame = false;
    int64_t m_blockNeed = 0;
};

} // namespace norvik
