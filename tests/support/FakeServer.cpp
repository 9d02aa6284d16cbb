/*
 * Plays a server on two adjacent loopback ports for tests. One accept thread polls both listeners
 * and a wake pipe: sockets from the first port are stored for pushes, while each socket from the
 * second gets its own worker thread. The worker reads until one request is framed, answers it from
 * the reply table or else the script, drains the connection and files the request in accept order.
 * Tests and these threads share the lists, script and replies under m_mutex, and m_changed wakes
 * the waiting calls. Destruction stops the accept thread before it joins the workers.
 */
#include "FakeServer.h"

#include <QRegularExpression>

#include "LoopbackSocket.h"
#include "TestText.h"

#include <algorithm>
#include <QtGlobal>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace norvik::test {

namespace {

constexpr char Bar = '\xA6';

// Reads what is waiting (waiting at most ms); 0 at the peer's close or on an error, -1 on silence.
ssize_t readWithin(int fd, QByteArray &into, int ms)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    if (r == 0)
        return -1;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
    }
    if (n > 0)
        into.append(buf, n);
    return n < 0 ? 0 : n;
}

// Frames one request out of buf from offset pos; true when complete.
bool frame(const QByteArray &buf, QByteArrayList &lines)
{
    // Each call parses from the start of buf, since the caller keeps appending to the same buffer
    // until a request is complete.
    qsizetype pos = 0;
    for (;;) {
        qsizetype lf = buf.indexOf('\n', pos);
        if (lf < 0)
            return false;
        QByteArray line = buf.mid(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty()) {
            pos = lf + 1;
            continue;
        }
        if (!line.startsWith(QByteArray("B") + Bar)) {
            lines = {line};
            return true;
        }
        qsizetype second = line.indexOf(Bar, 2);
        // The byte count lies between the two bars: in B¦12¦C the second bar is at index 4, so
        // mid(2, 2) gives 12. With no second bar the rest of the line is taken.
        qsizetype n = line.mid(2, second < 0 ? -1 : second - 2).toLongLong();
        if (buf.size() - (lf + 1) < n)
            return false;
        lines = splitLines(buf.mid(lf + 1, n));
        return true;
    }
}

} // namespace

void FakeServer::Conn::send(const QByteArray &bytes)
{
    if (m_fd < 0)
        return;
    qsizetype off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a client that has gone into an error return, which ends the send
        // quietly, where SIGPIPE would end the test program.
        ssize_t n = ::send(m_fd, bytes.constData() + off, size_t(bytes.size() - off), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        off += n;
    }
}

void FakeServer::Conn::reply(const QByteArrayList &lines)
{
    QByteArray body;
    for (const QByteArray &l : lines)
        body += l + "\r\n";
    // The announced size includes each line's CR LF: AB and C make a body of 7 bytes, so the
    // header is B¦7¦C. An empty list sends nothing.
    if (lines.size() == 1)
        send(body);
    else if (lines.size() > 1)
        send("B" + QByteArray(1, Bar) + QByteArray::number(body.size()) + QByteArray(1, Bar) + "C\r\n" +
             body);
}

void FakeServer::Conn::close()
{
    // Only shuts the socket down. The descriptor stays allocated until serveRequest closes it, so
    // its number cannot pass to another connection while the worker still uses it.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    m_fd = -1;
}

bool FakeServer::listenPair(int &port, int &fd1, int &fd2)
{
    // Below the kernel's ephemeral range. A port the kernel hands out for listening is odd, and the
    // even one above it is the kind it gives outgoing connections: with many tests connecting at
    // once, closed connections in TIME_WAIT hold most even ports, and P + 1 is rarely free there.
    static std::mutex mutex;
    static std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int candidate;
        {
            std::lock_guard lock(mutex);
            // Gives 20000 to 31999, so the upper port of the pair is at most 32000.
            candidate = 20000 + int(random() % 12000);
        }
        fd1 = listenLoopback(candidate, 64);
        if (fd1 < 0)
            continue;
        if ((fd2 = listenLoopback(candidate + 1, 64)) >= 0) {
            port = candidate;
            return true;
        }
        ::close(fd1);
    }
    fd1 = fd2 = -1;
    return false;
}

FakeServer::FakeServer()
{
    if (!listenPair(m_port, m_keptListen, m_requestListen))
        qFatal("FakeServer: no free pair of loopback ports: %s", std::strerror(errno));
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        qFatal("FakeServer: pipe");
    m_script = [](Conn &c, const Request &) { c.sendLine(QByteArray("STAT") + Bar + "OK" + Bar + "0"); };
    // Started last, because the loop uses the listeners and the pipe at once and its workers copy
    // m_script.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

FakeServer::~FakeServer()
{
    char x = 0;
    (void)!::write(m_wakePipe[1], &x, 1);
    // With the accept thread gone nothing else changes m_workers, so it can be walked without the
    // lock. A worker drains its connection until the client closes or is silent for 10 seconds, so
    // the joins can take that long.
    m_acceptThread.join();
    for (auto &w : m_workers)
        w.first.join();
    for (int fd : m_kept)
        ::close(fd);
    ::close(m_keptListen);
    ::close(m_requestListen);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

void FakeServer::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void FakeServer::addReply(const QByteArray &pattern, const QByteArrayList &lines)
{
    std::lock_guard lock(m_mutex);
    m_replies.append({pattern, lines});
}

void FakeServer::clearReplies()
{
    std::lock_guard lock(m_mutex);
    m_replies.clear();
}

void FakeServer::acceptLoop()
{
    bool requestOpen = true;
    for (;;) {
        // poll skips a negative descriptor. Without that, a listener that was shut down would
        // report a hang-up on every pass and keep the loop spinning.
        pollfd p[3] = {{m_keptListen, POLLIN, 0},
                       {requestOpen ? m_requestListen : -1, POLLIN, 0},
                       {m_wakePipe[0], POLLIN, 0}};
        if (::poll(p, 3, -1) < 0)
            continue;
        if (p[2].revents)
            return;
        if (p[0].revents & POLLIN) {
            int fd = ::accept4(m_keptListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(m_mutex);
                m_kept.push_back(fd);
                m_changed.notify_all();
            }
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            int fd = ::accept4(m_requestListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINVAL)
                    requestOpen = false; // closeRequestPort
                continue;
            }
            std::lock_guard lock(m_mutex);
            // Connections whose client has already closed do not count as open.
            std::erase_if(m_activeRequests, [](int other) {
                char c;
                // A peek leaves the data for the worker; 0 means an orderly close with nothing
                // left to read, while an open idle connection gives -1.
                return ::recv(other, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
            });
            m_activeRequests.push_back(fd);
            int open = int(m_activeRequests.size());
            if (open > m_maxConcurrent)
                m_maxConcurrent = open;
            std::erase_if(m_workers, [](auto &w) {
                if (!*w.second)
                    return false;
                // Joining under m_mutex cannot deadlock: a worker sets its flag after its last use
                // of the mutex.
                w.first.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            const int order = ++m_accepted;
            m_workers.emplace_back(std::thread([this, fd, order, done] { serveRequest(fd, order, done); }),
                                   done);
        }
    }
}

void FakeServer::serveRequest(int fd, int order, std::shared_ptr<std::atomic<bool>> done)
{
    Request request;
    request.order = order;
    bool framed = false;
    while (!framed) {
        ssize_t n = readWithin(fd, request.raw, 10000);
        if (n <= 0)
            break;
        framed = frame(request.raw, request.lines);
    }
    Conn conn(fd);
    if (framed) {
        Script script;
        QList<QPair<QByteArray, QByteArrayList>> replies;
        {
            // Copied so that matching and the script run without the lock, and a script may itself
            // call methods that take m_mutex.
            std::lock_guard lock(m_mutex);
            script = m_script;
            replies = m_replies;
        }
        QByteArray first = request.lines.value(0);
        first.replace(Bar, '|');
        const QString line = QString::fromLatin1(first);
        bool answered = false;
        for (const auto &row : replies) {
            // The whole line has to match. A bar meant literally needs a backslash, since a plain
            // one separates alternatives: STAT\|.* matches STAT|1.
            const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(row.first)));
            if (re.match(line).hasMatch()) {
                QByteArrayList lines;
                for (QByteArray l : row.second)
                    lines << l.replace('|', Bar);
                conn.reply(lines);
                answered = true;
                break;
            }
        }
        if (!answered)
            script(conn, request);
    }
    if (!conn.closed()) {
        // Keep the connection until the client closes it; record what else it sends.
        while (readWithin(fd, request.raw, 10000) > 0) {
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // Leaves the list before the descriptor is closed, all under one lock, because the kernel
        // may give the same number to the next accepted connection.
        std::erase(m_activeRequests, fd);
        ::close(fd);
        // Keeps the list sorted by accept order: if connection 2 ends before 1, 1 is still
        // inserted ahead of it.
        auto at = std::upper_bound(m_requests.begin(), m_requests.end(), order,
                                   [](int o, const Request &r) { return o < r.order; });
        m_requests.insert(at, request);
        m_changed.notify_all();
    }
    *done = true;
}

bool FakeServer::waitForKept(int count, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return int(m_kept.size()) >= count; });
}

int FakeServer::keptCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_kept.size());
}

void FakeServer::push(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    for (int fd : m_kept)
        (void)!::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

void FakeServer::dropKept()
{
    std::lock_guard lock(m_mutex);
    for (int fd : m_kept)
        ::close(fd);
    // Emptied so that neither push nor the destructor touches the closed descriptors again.
    m_kept.clear();
}

void FakeServer::closeRequestPort()
{
    // The accept thread stops watching a listener that no longer listens.
    ::shutdown(m_requestListen, SHUT_RDWR);
}

QList<FakeServer::Request> FakeServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Counts connections that have ended, so one the client keeps open is not included until it closes
// or 10 silent seconds pass.
bool FakeServer::waitForRequests(int count, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return int(m_requests.size()) >= count; });
}

} // namespace norvik::test
