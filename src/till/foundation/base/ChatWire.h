#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace norvik {

class TRxTx;
class TKavFifo;

// The request line of a command: the fields joined with the broken bar. A field holding the
// broken bar, CR or LF would shift fields or lines on the server; then the result is
// RefusedCommand, a line the link refuses to send ("STAT¦Bad character in request field").
QString commandLine(const QStringList &fields);
// The same line in CP1252, for TRxTx::AddLine.
QByteArray commandBytes(const QStringList &fields);
// Holds a line feed, so no request can carry it.
inline constexpr const char *RefusedCommand = "\n";

// A text for trace and log lines: every run of 13 to 19 digits (a card number) keeps its last
// four digits and shows "*" for each other one; the clerk number of a CLERK ON or OFF request
// shows as "*****"; the result is cut at 200 characters.
QString maskedText(const QString &text);

// Version texts compared by their numeric parts: "07.10.00" > "07.01.29", "7.1.29" == "07.01.29",
// missing parts count 0. Empty or not made of dot-separated digit runs: nullopt.
std::optional<int> compareVersions(const QString &a, const QString &b);
// True when found parses and is at least needed.
bool versionAtLeast(const QString &found, const QString &needed);

namespace ChatWire {

// The address the till's sockets bind to before they connect (a second terminal on one machine):
// NORVIK_SOURCE_ADDRESS, empty when unset. Error gets the failure when it is set to anything but a
// numeric IPv4 or IPv6 address (the connects then fail).
QString SourceAddress(QString *Error = nullptr);

// Largest block a reply may announce.
inline constexpr int64_t MaxBlock = 64 * 1024 * 1024;
// Largest reply line outside a block, and largest sum of such lines in one reply.
inline constexpr int64_t MaxLine = 1024 * 1024;
inline constexpr int64_t MaxLines = MaxBlock;
// Largest push line kept while its end has not arrived.
inline constexpr int MaxPushLine = 64 * 1024;

// One line: the line and CR LF. More: "B¦n¦C" CR LF, then every line and CR LF, where n counts
// the bytes after the header.
QByteArray frameRequest(const QByteArrayList &lines);

// A reply block's text as lines, split at CR LF, lone LF or lone CR; a final break adds no line.
QByteArrayList splitLines(const QByteArray &text);

// A blocking client connection used for one request in the calling thread; closed with the object.
class RequestSocket {
public:
    RequestSocket() = default;
    ~RequestSocket();
    RequestSocket(const RequestSocket &) = delete;
    RequestSocket &operator=(const RequestSocket &) = delete;

    // Resolves host and connects (the system's connect time-out); on failure the system's text.
    bool connectTo(const QString &host, int port, QString *error);
    bool sendAll(const QByteArray &bytes, QString *error);
    // Waits at most waitMs for bytes and moves what is waiting (up to 1 MiB) into the queue.
    // Returns the bytes moved; *closed is set once the peer closed or the connection failed.
    int64_t readSome(TKavFifo &queue, int waitMs, bool *closed);
    void close();
    int handle() const { return m_fd; }

private:
    bool resolveAndConnect(const QByteArray &node, int port, QString *error);

    int m_fd = -1;
};

// How reading a reply ended.
enum class ReplyEnd {
    Complete,  // a status line or a whole block arrived
    Silent,    // TimeOut x 100 rounds of 10 ms without a byte
    Closed,    // the peer closed (or reset) the connection first
    BadHeader, // a block header whose count is not 0 to MaxBlock in decimal
    TooLarge,  // more than the limits above
};

struct ReplyResult {
    ReplyEnd end = ReplyEnd::Silent;
    bool progressSeen = false;
    QByteArray badHeader;
};

// True for a line that ends a reply: it begins "STAT" and its value is not empty.
bool isStatusLine(const QByteArray &line);

// Reads one reply into rx.ReplyLines (emptied first). A round waits at most 10 ms for bytes;
// rx.IdleRounds counts the 10 ms spent in rounds without a byte and restarts at every progress
// line; after timeOut x 100 the wait ends. progress gets the text of each "PROGRESS¦" line.
ReplyResult receiveReply(RequestSocket &socket, TRxTx &rx, int timeOut,
                         const std::function<void(const QByteArray &)> &progress);

// Cuts the pushed byte stream of the kept connection into lines at CR LF. A line cut by TCP is
// kept until its end arrives; one that grows past MaxPushLine is dropped up to its end.
class PushLineBuffer {
public:
    // The lines completed by these bytes, without empty ones. *dropped counts lines given up.
    QByteArrayList feed(const QByteArray &bytes, int *dropped = nullptr);
    void clear();
    qsizetype pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    bool m_skipping = false;
};

} // namespace ChatWire

} // namespace norvik
