/*
 * Builds the text and bytes of server commands, masks text, compares versions, and carries one
 * request exchange over a TCP socket. A RequestSocket is connected first, sendAll writes the
 * request, and receiveReply alternates between parsing what its queue holds and calling readSome
 * for more, until a reply is complete, breaks a limit, or the connection closes or stays silent.
 * Socket failures travel as errno up to the RequestSocket methods, which turn them into text.
 * PushLineBuffer separately cuts a byte stream into lines and keeps the unfinished rest between
 * calls.
 */
#include "ChatWire.h"

#include "core/base/Cp1252.h"
#include "core/base/KavMiscFuncs.h"
#include "core/base/RxTx.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace norvik {

namespace {

constexpr QChar BrokenBar = QChar(0x00A6);
constexpr int MaxTraceChars = 200;

QString systemErrorText(int err)
{
    return QString::fromStdString(std::system_category().message(err));
}

// The digit runs of a version text, or nothing when it is not one.
std::optional<QList<qint64>> versionParts(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QList<qint64> parts;
    for (const QString &part : t.split(QLatin1Char('.'))) {
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        parts.append(part.toLongLong());
    }
    return parts;
}

} // namespace

QString commandLine(const QStringList &fields)
{
    // One field with a separator or line end inside would shift the fields after it or start a
    // second command, so the whole command is given up for RefusedCommand. The fields "CLERK",
    // "001" and "ON" become "CLERK¦001¦ON".
    for (const QString &field : fields) {
        if (field.contains(BrokenBar) || field.contains(QLatin1Char('\r')) ||
            field.contains(QLatin1Char('\n')))
            return QString::fromLatin1(RefusedCommand);
    }
    return fields.join(BrokenBar);
}

QByteArray commandBytes(const QStringList &fields)
{
    return Cp1252::fromUnicode(commandLine(fields));
}

namespace {

// Replaces the clerk number of every "CLERK¦<store>¦ON¦<number>" and "CLERK¦<store>¦OFF¦<number>"
// by five stars: the number doubles as the clerk's password.
QString maskClerkNumbers(const QString &text)
{
    static const QRegularExpression signOn(
        QStringLiteral("CLERK\\x{00A6}[^\\x{00A6}\\r\\n]*\\x{00A6}(?:ON|OFF)\\x{00A6}"
                       "([^\\x{00A6}\\r\\n\"]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the captured number is replaced; the text around it is copied unchanged. The star count
    // is fixed, so it does not show the number's length.
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = signOn.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart(1) - from);
        out += QStringLiteral("*****");
        from = m.capturedEnd(1);
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString maskedText(const QString &text)
{
    // Clerk numbers are masked by their place in the command, since the digit-run rule below
    // passes over runs shorter than 13.
    QString out = maskClerkNumbers(text);
    qsizetype i = 0;
    while (i < out.size()) {
        if (out[i] < QLatin1Char('0') || out[i] > QLatin1Char('9')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < out.size() && out[end] >= QLatin1Char('0') && out[end] <= QLatin1Char('9'))
            ++end;
        qsizetype run = end - i;
        // Runs of 13 to 19 digits may be card numbers: one of 16 becomes 12 stars and its last
        // four digits. Shorter and longer runs stay readable.
        if (run >= 13 && run <= 19) {
            for (qsizetype k = i; k < end - 4; ++k)
                out[k] = QLatin1Char('*');
        }
        i = end;
    }
    // Cut last: cut first, a card number across the limit could shrink below 13 digits and escape
    // the stars.
    if (out.size() > MaxTraceChars)
        out.truncate(MaxTraceChars);
    return out;
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    auto pa = versionParts(a);
    auto pb = versionParts(b);
    if (!pa || !pb)
        return std::nullopt;
    // Missing parts count as 0 and parts compare as numbers: "1.2" equals "1.2.0", and "1.10" is
    // above "1.9".
    qsizetype n = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < n; ++i) {
        qint64 x = i < pa->size() ? pa->at(i) : 0;
        qint64 y = i < pb->size() ? pb->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool versionAtLeast(const QString &found, const QString &needed)
{
    auto c = compareVersions(found, needed);
    return c && *c >= 0;
}

namespace ChatWire {

QByteArray frameRequest(const QByteArrayList &lines)
{
    QByteArray body;
    for (const QByteArray &line : lines) {
        body += line;
        body += "\r\n";
    }
    // A single line goes without a header; an empty list still gets one with count 0.
    if (lines.size() == 1)
        return body;
    // The count covers the body with its line ends: "AB" and "C" make 4 + 3 bytes, so "B¦7¦C" goes
    // in front.
    QByteArray framed =
        "B" + QByteArray(FieldSepText) + QByteArray::number(body.size()) + FieldSepText + "C\r\n";
    return framed + body;
}

QByteArrayList splitLines(const QByteArray &text)
{
    QByteArrayList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // CR LF, a lone CR and a lone LF each end one line, so "a\r\n\nb" gives "a", "" and "b". A
    // line end at the very end adds no empty line.
    for (qsizetype i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// ---- RequestSocket ----

RequestSocket::~RequestSocket()
{
    close();
}

void RequestSocket::close()
{
    // Forgetting the descriptor keeps a second close, from connectTo or the destructor, from
    // closing a number the system has since given to another file.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QString SourceAddress(QString *Error)
{
    const QString value = qEnvironmentVariable("NORVIK_SOURCE_ADDRESS").trimmed();
    if (value.isEmpty())
        return value;
    const QByteArray node = value.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, node.constData(), &v4) != 1 && ::inet_pton(AF_INET6, node.constData(), &v6) != 1 &&
        Error)
        *Error = QStringLiteral("NORVIK_SOURCE_ADDRESS is not a numeric address: ") + value;
    return value;
}

namespace {

// Binds fd to the source address when one is set; false with errno set when it is not numeric or
// not of the family.
bool bindSource(int fd, int family)
{
    const QByteArray node = SourceAddress().toLatin1();
    if (node.isEmpty())
        return true;
    // The port stays 0, so the system picks one. An address of the other family falls through to
    // EADDRNOTAVAIL, which lets resolveAndConnect go on to its next address.
    if (family == AF_INET) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (::inet_pton(AF_INET, node.constData(), &a.sin_addr) == 1)
            return ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    } else if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        if (::inet_pton(AF_INET6, node.constData(), &a.sin6_addr) == 1)
            return ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    errno = EADDRNOTAVAIL;
    return false;
}

// How long a request connection may take to be accepted.
constexpr int ConnectLimitMs = 5000;

// A connected socket to the address, or -1 with errno set (ETIMEDOUT past ConnectLimitMs).
int connectSocket(int family, int type, int protocol, const sockaddr *address, socklen_t length)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd < 0)
        return -1;
    if (!bindSource(fd, family)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // A peer that never answers the handshake (a host gone from the network) would hold the caller
    // for the system's minutes-long time-out: the connect is waited for ConnectLimitMs at most.
    int r = ::connect(fd, address, length);
    if (r != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        using Clock = std::chrono::steady_clock;
        // The end time is fixed once, so signals that interrupt poll do not lengthen the wait.
        const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectLimitMs);
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            r = ::poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
            if (r >= 0 || errno != EINTR)
                break;
        }
        // poll also wakes when the connect failed, so SO_ERROR has to say whether it succeeded.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (r == 0)
            errno = ETIMEDOUT, r = -1;
        else if (r > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
            r = 0;
        else
            errno = soError ? soError : errno, r = -1;
    }
    if (r == 0) {
        // The exchange itself reads and writes blocking, with its own waits.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
            r = -1;
    }
    if (r == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

bool RequestSocket::connectTo(const QString &host, int port, QString *error)
{
    close();
    QString sourceError;
    // A source address that is not numeric is refused here, with its own text, before a connection
    // is tried; bindSource alone would yield only a general errno.
    SourceAddress(&sourceError);
    if (!sourceError.isEmpty()) {
        if (error)
            *error = sourceError;
        return false;
    }
    const QByteArray node = host.toUtf8();
    // A numeric address needs no resolver.
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    // The range test comes before the cast to uint16_t, which would turn 65616 into 80.
    if (port >= 0 && port <= 65535 && ::inet_pton(AF_INET, node.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(uint16_t(port));
        m_fd = connectSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, reinterpret_cast<sockaddr *>(&v4), sizeof v4);
    } else if (port >= 0 && port <= 65535 && ::inet_pton(AF_INET6, node.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(uint16_t(port));
        m_fd = connectSocket(AF_INET6, SOCK_STREAM, IPPROTO_TCP, reinterpret_cast<sockaddr *>(&v6),
                             sizeof v6);
    } else {
        return resolveAndConnect(node, port, error);
    }
    if (m_fd >= 0)
        return true;
    if (error)
        *error = systemErrorText(errno);
    return false;
}

bool RequestSocket::resolveAndConnect(const QByteArray &node, int port, QString *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    QByteArray service = QByteArray::number(port);
    int rc = ::getaddrinfo(node.constData(), service.constData(), &hints, &list);
    if (rc != 0) {
        if (error)
            *error = rc == EAI_SYSTEM ? systemErrorText(errno) : QString::fromLocal8Bit(gai_strerror(rc));
        return false;
    }
    int lastError = ECONNREFUSED;
    // Addresses are tried in the resolver's order until one connects. Each may use the full
    // ConnectLimitMs, so two silent ones take 10 seconds.
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        const int fd
            = connectSocket(ai->ai_family, ai->ai_socktype, ai->ai_protocol, ai->ai_addr, ai->ai_addrlen);
        if (fd >= 0) {
            m_fd = fd;
            ::freeaddrinfo(list);
            return true;
        }
        lastError = errno;
    }
    ::freeaddrinfo(list);
    if (error)
        *error = systemErrorText(lastError);
    return false;
}

bool RequestSocket::sendAll(const QByteArray &bytes, QString *error)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would by default end the program. send may take only part of the bytes; the next
        // round sends the rest.
        ssize_t n = ::send(m_fd, p, size_t(left), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = systemErrorText(errno);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Waits up to waitMs for bytes, moves what has come into queue and returns its size. closed is set
// here but not cleared, so the caller starts it as false. With waitMs 0 it returns 0 without
// looking at the socket.
int64_t RequestSocket::readSome(TKavFifo &queue, int waitMs, bool *closed)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    pollfd p{m_fd, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        timespec wait{time_t(left.count() / 1000000000), long(left.count() % 1000000000)};
        int r = ::ppoll(&p, 1, &wait, nullptr);
        if (r > 0)
            break;
        if (r < 0 && errno != EINTR) {
            *closed = true;
            return 0;
        }
    }
    // Bounds one call at 16 full buffers, so a fast sender cannot keep the parser from checking
    // its limits.
    constexpr int64_t MaxPerCall = 1024 * 1024;
    char buffer[65536];
    int64_t total = 0;
    while (total < MaxPerCall) {
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            queue.Write(buffer, n);
            total += n;
            // A short read took all that was waiting.
            if (size_t(n) < sizeof buffer)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            *closed = true;
        break;
    }
    return total;
}

// ---- reading a reply ----

bool isStatusLine(const QByteArray &line)
{
    if (!line.startsWith("STAT"))
        return false;
    qsizetype bar = line.indexOf(FieldSep);
    // "STAT" and "STAT¦OK" qualify, "STAT¦" with nothing after the bar does not.
    return bar < 0 || bar + 1 < line.size();
}

namespace {

enum class Step { NeedMore, Complete, BadHeader, TooLarge };

// The block count of a header line "B¦n¦C": decimal digits only, 0 to MaxBlock.
std::optional<int64_t> blockCount(const QByteArray &line)
{
    // The caller has checked that the line starts with "B¦", so the digits begin at 2. A missing
    // second bar is accepted: the count then runs to the end of the line.
    qsizetype from = 2;
    qsizetype to = line.indexOf(FieldSep, from);
    QByteArray digits = line.mid(from, to < 0 ? -1 : to - from);
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    int64_t n = digits.toLongLong();
    if (n > MaxBlock)
        return std::nullopt;
    return n;
}

struct ReplyParser {
    TRxTx &rx;
    const std::function<void(const QByteArray &)> &progress;
    ReplyResult &result;
    int64_t lineBytes = 0;
    // Time spent in rounds without a byte since the start or the last progress line.
    std::chrono::nanoseconds idle{0};

    // Takes complete lines off the queue until the reply ends or more bytes are needed. Loose
    // lines are collected up to a status line, which is kept as the last one; a block header
    // instead ends the reply with its block.
    Step consume(TKavFifo &queue)
    {
        for (;;) {
            int64_t d = queue.FindByte('\n');
            if (d < 0)
                return queue.Available() > MaxLine ? Step::TooLarge : Step::NeedMore;
            if (d > MaxLine + 2)
                return Step::TooLarge;
            QByteArray line(qsizetype(d), Qt::Uninitialized);
            // Peeked, not read: a block header has to stay queued until its whole block is there,
            // as the next call starts again from it.
            queue.Peek(line.data(), d);
            line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty()) {
                queue.Read(line.data(), d);
                continue;
            }
            if (!line.startsWith(QByteArray("B") + FieldSep)) {
                QByteArray scratch(qsizetype(d), Qt::Uninitialized);
                queue.Read(scratch.data(), d);
                if (line.startsWith(QByteArray("PROGRESS") + FieldSep)) {
                    result.progressSeen = true;
                    // receiveReply stops on IdleRounds, so both counters restart here and a long
                    // job that reports progress is not timed out.
                    rx.IdleRounds = 0;
                    idle = {};
                    if (progress)
                        progress(line.mid(9));
                    continue;
                }
                lineBytes += line.size();
                if (lineBytes > MaxLines)
                    return Step::TooLarge;
                rx.ReplyLines.append(line);
                if (isStatusLine(line))
                    return Step::Complete;
                continue;
            }
            std::optional<int64_t> n = blockCount(line);
            if (!n) {
                result.badHeader = line;
                return Step::BadHeader;
            }
            // "B¦7¦C" with CR LF is 7 bytes, so with its 7-byte body 14 must be queued before
            // either is taken.
            if (queue.Available() < d + *n)
                return Step::NeedMore;
            QByteArray scratch(qsizetype(d), Qt::Uninitialized);
            queue.Read(scratch.data(), d);
            QByteArray text(qsizetype(*n), Qt::Uninitialized);
            queue.Read(text.data(), *n);
            rx.ReplyLines.append(splitLines(text));
            return Step::Complete;
        }
    }
};

} // namespace

ReplyResult receiveReply(RequestSocket &socket, TRxTx &rx, int timeOut,
                         const std::function<void(const QByteArray &)> &progress)
{
    ReplyResult result;
    rx.ReplyLines.clear();
    rx.IdleRounds = 0;
    TKavFifo queue;
    ReplyParser parser{rx, progress, result};
    // Counts in rounds of 10 ms: 5 seconds give 500. The clamp keeps the product within int; 0 or
    // less ends as Silent without reading.
    const int limit = std::clamp(timeOut, 0, 1000000) * 100;
    bool closed = false;
    while (rx.IdleRounds < limit) {
        // Parsing comes before the closed check below, so a reply whose last bytes arrived
        // together with the close still counts as complete.
        switch (parser.consume(queue)) {
        case Step::Complete:
            result.end = ReplyEnd::Complete;
            return result;
        case Step::BadHeader:
            result.end = ReplyEnd::BadHeader;
            return result;
        case Step::TooLarge:
            result.end = ReplyEnd::TooLarge;
            // An oversized reply leaves no lines behind; the other failures keep those received so
            // far.
            rx.ReplyLines.clear();
            return result;
        case Step::NeedMore:
            break;
        }
        if (closed) {
            result.end = ReplyEnd::Closed;
            return result;
        }
        // A round without a byte counts by the time it took, so that a busy machine, which wakes
        // the round late, does not stretch the time-out.
        const auto start = std::chrono::steady_clock::now();
        if (socket.readSome(queue, 10, &closed) == 0 && !closed) {
            parser.idle += std::chrono::steady_clock::now() - start;
            // Ordinary bytes pause the count but do not reset it: quiet spells of 2 and 3 seconds
            // use up a time-out of 5 unless a progress line comes between.
            rx.IdleRounds = int(std::min<int64_t>(parser.idle / std::chrono::milliseconds(10), limit));
        }
    }
    result.end = ReplyEnd::Silent;
    return result;
}

// ---- pushes ----

QByteArrayList PushLineBuffer::feed(const QByteArray &bytes, int *dropped)
{
    QByteArrayList lines;
    // The unfinished rest of the last call is put in front, so "AB\r\nC" gives "AB", and "D\r\n"
    // next gives "CD". A line end split between two calls is found the same way.
    m_buffer += bytes;
    qsizetype from = 0;
    for (;;) {
        qsizetype at = m_buffer.indexOf("\r\n", from);
        if (at < 0)
            break;
        // This line end closes an oversized line whose start was thrown away, so its tail is not
        // passed on.
        if (m_skipping)
            m_skipping = false;
        else if (at > from)
            lines.append(m_buffer.mid(from, at - from));
        from = at + 2;
    }
    m_buffer.remove(0, from);
    if (m_buffer.size() > MaxPushLine) {
        if (!m_skipping && dropped)
            ++*dropped;
        m_skipping = true;
        // A CR at the end may be the first half of the line end.
        m_buffer = m_buffer.endsWith('\r') ? QByteArray("\r") : QByteArray();
    }
    return lines;
}

void PushLineBuffer::clear()
{
    // Leaving skip mode matters too: otherwise the first line fed afterwards would be lost.
    m_buffer.clear();
    m_skipping = false;
}

} // namespace ChatWire

} // namespace norvik
