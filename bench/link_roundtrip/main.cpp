// One-line requests through the till's server link (TPosChat::SendQuery) against the real server,
// alternated with raw blocking connect/send/receive/close of the same request on the same server.
// Prints both medians and their ratio (link / raw).
#include "BenchServices.h"
#include "BenchTiming.h"
#include "core/base/RxTx.h"
#include "support/TestClient.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace norvik;
using namespace norvik::bench;

namespace {

// True once buffer holds a whole reply: a "B¦n¦C" block, or lines up to one beginning "STAT".
bool replyComplete(const QByteArray &buffer)
{
    // Nothing can be judged before the first line end has arrived, because both reply forms start
    // with a complete line.
    const qsizetype eol = buffer.indexOf("\r\n");
    if (eol < 0)
        return false;
    // A block counts as whole once the header line, its two end bytes and n more bytes are in. For
    // "B¦5¦C\r\nhello", eol is 5 and n is 5, so the buffer must reach 5 + 2 + 5 = 12 bytes.
    if (buffer.startsWith("B\xA6")) {
        const qsizetype bar = buffer.indexOf('\xA6', 2);
        const qsizetype n = buffer.mid(2, bar - 2).toLongLong();
        return buffer.size() >= eol + 2 + n;
    }
    // The other form is walked line by line. In "OK\r\nSTAT¦OK\r\n" the first line ends at 2, so
    // the next starts at 4 and matches. The STAT line must itself be terminated, since a missing
    // line end returns false before the comparison.
    for (qsizetype at = 0; at < buffer.size();) {
        const qsizetype end = buffer.indexOf("\r\n", at);
        if (end < 0)
            return false;
        if (buffer.mid(at, 4) == "STAT")
            return true;
        at = end + 2;
    }
    return false;
}

// The plain way: connect, send, read the reply, close.
bool rawRequest(int port, const QByteArray &line)
{
    // The descriptor lives for one request only, so every raw sample pays for a full connection,
    // unlike the link, which is connected once before timing starts.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    const QByteArray request = line + "\r\n";
    // A failed connect skips the send and the receive loop through ok, yet still reaches the
    // close. A send that takes fewer bytes than the request also counts as failure.
    ok = ok && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    QByteArray reply;
    char buffer[4096];
    while (ok && !replyComplete(reply)) {
        // A reply may come in several pieces, so the loop appends until replyComplete is
        // satisfied. An end of stream or an error before that point makes the request fail.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            ok = false;
        else
            reply.append(buffer, n);
    }
    ::close(fd);
    return ok;
}

} // namespace

namespace {

// A yield waits a little for the link's replies.
class YieldingUi : public UnattendedUi {
public:
    void YieldFor(int ms) override
    {
        // The sleep is capped, so a yield of 5 ms sleeps 5 and one of 500 sleeps 20. Events are
        // handled after the sleep, which picks up whatever arrived meanwhile.
        QThread::msleep(ulong(std::min(ms, 20)));
        QCoreApplication::processEvents();
    }
};

} // namespace

int main(int argc, char *argv[])
try {
    QCoreApplication app(argc, argv);
    // An argument that is 0 or not a number still gives one request, because atoi yields 0 and the
    // lower bound lifts it to 1.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : sized(1000, 20);

    QTemporaryDir programFolder;
    SetProgramFolder(programFolder.path());
    test::ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "link_roundtrip: the server did not start\n");
        return 1;
    }

    BenchServices pieces;
    // The link is timed alone: no server service behind it.
    TillLinkServer noLinks([] { return TillLinks{}; });
    YieldingUi ui;
    TPosChat chat(nullptr, pieces.With(noLinks, ui));
    chat.OnRxProgress = [](const QString &) {};
    chat.OnEndProgress = [] {};
    chat.OnDisconnect = [] {};
    chat.ServerName = QStringLiteral("127.0.0.1");
    chat.SetClientPort(server.base());
    if (!chat.ConnectToServer()) {
        std::fprintf(stderr, "link_roundtrip: the link did not connect\n");
        return 1;
    }

    std::vector<double> link, raw;
    int errors = 0;
    auto viaLink = [&] {
        const auto t0 = Clock::now();
        TRxTx rx;
        rx.AddLine("NOW");
        // A failed query is counted but its time is still recorded, so the medians cover failed
        // requests too and mean little unless the error count is 0.
        if (!chat.SendQuery(rx, 3))
            ++errors;
        link.push_back(micros(Clock::now() - t0));
    };
    auto viaRaw = [&] {
        const auto t0 = Clock::now();
        if (!rawRequest(server.base() + 1, "NOW"))
            ++errors;
        raw.push_back(micros(Clock::now() - t0));
    };
    // The last lambda empties both sample lists together, keeping whatever was timed before it out
    // of the medians. The error count is not reset, so an early failure still decides the exit
    // code.
    alternate(sized(20, 2), n, viaLink, viaRaw, [&] {
        link.clear();
        raw.clear();
    });
    const double linkMedian = median(link);
    const double rawMedian = median(raw);
    std::printf("link_roundtrip: %d NOW requests each way, %d errors\n", n, errors);
    std::printf("  TPosChat::SendQuery median %.1f us\n", linkMedian);
    std::printf("  raw connect/send/receive/close median %.1f us\n", rawMedian);
    // A raw median of 0 prints a ratio of 0.00 instead of dividing by it. The ratio is only
    // reported; the exit code depends on errors alone.
    std::printf("  ratio %.2f (target at most 2.0)\n", rawMedian > 0 ? linkMedian / rawMedian : 0.0);
    server.stop();
    return errors ? 1 : 0;
} catch (...) {
    return norvik::bench::endedBy();
}
