#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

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

} // namespace norvik
