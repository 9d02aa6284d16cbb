// posreq HOST PORT LINE...: sends one request to a Norvik server (several lines as one block) and
// prints the progress and reply lines. Arguments and output are UTF-8; the wire is CP1252.
// Exit status: 0 on "STAT¦OK", 1 on any other status, 2 when no reply came.
#include "core/base/Cp1252.h"
#include "server/protocol/Framing.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace norvik;

namespace {

// Limits the whole wait for the reply, not each read: progress lines do not extend it.
constexpr int TimeoutMs = 60000;

// Flushes after each line, so progress shows at once even when the output is a pipe.
void print(const QByteArray &line)
{
    const QByteArray text = Cp1252::toUnicode(line).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Tries each address the name resolves to until one connects, closing the sockets that failed.
// Returns -1 if the name does not resolve or no address answers; otherwise the caller closes the
// socket.
int connectTo(const char *host, const char *port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host, port, &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // May take only part of the bytes, so the loop goes on from what was sent. MSG_NOSIGNAL
        // makes a closed connection an error here instead of a signal that ends the program.
        ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Ends the reply on its status line: 0 for "STAT¦OK", else 1.
int statusOf(const QByteArray &line)
{
    return line.startsWith("STAT\xA6OK") ? 0 : 1;
}

bool isStatus(const QByteArray &line)
{
    // Something must follow the bar: "STAT¦" alone is no status and does not end the reply.
    const qsizetype bar = line.indexOf('\xA6');
    return line.startsWith("STAT") && bar >= 0 && bar + 1 < line.size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fputs("usage: posreq HOST PORT LINE...\n", stderr);
        return 2;
    }
    QList<QByteArray> lines;
    for (int i = 3; i < argc; ++i)
        lines << Cp1252::fromUnicode(QString::fromUtf8(argv[i]));
    QByteArray request;
    if (lines.size() == 1) {
        request = lines.front() + "\r\n";
    } else {
        QByteArray body;
        for (const QByteArray &line : lines)
            body += line + "\r\n";
        // The size counts the body's bytes with their line ends: the lines AB and CDE make 4 + 5,
        // so the header is "B¦9¦C". The literal is split before C because the hex escape would
        // otherwise take it in as a digit.
        request = "B\xA6" + QByteArray::number(body.size()) + "\xA6" "C\r\n" + body;
    }

    const int fd = connectTo(argv[1], argv[2]);
    if (fd < 0 || !sendAll(fd, request)) {
        std::fprintf(stderr, "posreq: cannot send to %s port %s\n", argv[1], argv[2]);
        return 2;
    }
    QByteArray buffer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        const qsizetype lf = buffer.indexOf('\n');
        if (lf >= 0) {
            QByteArray line = buffer.left(lf);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith("B\xA6")) {
                const qsizetype end = line.indexOf('\xA6', 2);
                // Takes the digits between the first and second bar, or all the rest without a
                // second one: "B¦9¦C" gives 9.
                const qsizetype n = line.mid(2, end < 0 ? -1 : end - 2).toLongLong();
                // Until the whole body is in, the header stays in the buffer and is read again
                // after the next receive.
                if (buffer.size() >= lf + 1 + n) {
                    const QList<QByteArray> reply = SplitLines(QByteArrayView(buffer).sliced(lf + 1, n));
                    // A block without a status line counts as a failure; with several, the last
                    // one decides.
                    int result = 1;
                    for (const QByteArray &r : reply) {
                        print(r);
                        if (isStatus(r))
                            result = statusOf(r);
                    }
                    ::close(fd);
                    return result;
                }
            } else {
                buffer.remove(0, lf + 1);
                print(line);
                if (!line.startsWith("PROGRESS\xA6") && isStatus(line)) {
                    ::close(fd);
                    return statusOf(line);
                }
                // Looks for another full line before waiting, since one receive can bring several.
                continue;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // Time run out, a failed poll and a closed connection all end in exit status 2.
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char chunk[65536];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        buffer.append(chunk, got);
    }
    ::close(fd);
    std::fputs("posreq: no reply\n", stderr);
    return 2;
}
