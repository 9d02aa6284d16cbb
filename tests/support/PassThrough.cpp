/*
 * Relays bytes between tills and a server on one background thread. The constructor claims two
 * ports and a stop pipe before it starts run(), which polls the pipe, both listeners and each open
 * connection. What a till sends is passed on and kept, and once it holds the withheld bytes, the
 * next data from the server ends that connection instead of reaching the till. The destructor
 * stops the thread and then closes what it used.
 */
#include "PassThrough.h"

#include "LoopbackSocket.h"
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace norvik::test {

namespace {

// One send may take only part of the bytes, so the rest is sent again from where it stopped.
// MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end the test process.
bool sendAll(int fd, const char *bytes, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, bytes, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        bytes += w;
        n -= w;
    }
    return true;
}

// One forwarded connection: the till's side, the server's side and what the till sent.
struct Pair {
    int till = -1;
    int server = -1;
    bool tillDone = false;
    // Stays set until the pair is dropped.
    bool withheld = false;
    QByteArray request;
};

} // namespace

PassThrough::PassThrough(int serverBase, QByteArray withhold)
    : m_serverBase(serverBase), m_withhold(std::move(withhold))
{
    for (int attempt = 0; attempt < 20 && m_base == 0; ++attempt) {
        const int base = freePortBase();
        m_listen[0] = listenLoopback(base);
        m_listen[1] = listenLoopback(base + 1);
        if (m_listen[0] >= 0 && m_listen[1] >= 0) {
            m_base = base;
            break;
        }
        // Both ports are needed, so when one is taken the other is given back before the next base
        // is tried.
        for (int &fd : m_listen) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    if (m_base == 0 || ::pipe(m_stop) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

PassThrough::~PassThrough()
{
    if (m_thread.joinable()) {
        (void)!::write(m_stop[1], "x", 1);
        // The byte wakes a poll that has no timeout. The join comes before the closes because
        // run() still uses these descriptors.
        m_thread.join();
    }
    for (int fd : {m_listen[0], m_listen[1], m_stop[0], m_stop[1]})
        if (fd >= 0)
            ::close(fd);
}

void PassThrough::run()
{
    std::vector<Pair> pairs;
    const auto drop = [](Pair &p) {
        ::close(p.till);
        ::close(p.server);
        p.till = p.server = -1;
    };
    for (;;) {
        // Entries 0 to 2 are fixed, and pair i follows at 3 + 2i (till) and 4 + 2i (server).
        std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listen[0], POLLIN, 0}, {m_listen[1], POLLIN, 0}};
        for (const Pair &p : pairs) {
            // poll skips a descriptor of -1. The entry keeps the layout, while a till that has
            // finished sending no longer wakes the loop.
            fds.push_back({p.tillDone ? -1 : p.till, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN))
            break;
        for (int side = 0; side < 2; ++side) {
            if (!(fds[size_t(1 + side)].revents & POLLIN))
                continue;
            const int till = ::accept4(m_listen[side], nullptr, nullptr, SOCK_CLOEXEC);
            if (till < 0)
                continue;
            const int server = connectLoopback(m_serverBase + side);
            if (server < 0) {
                ::close(till);
                continue;
            }
            Pair p;
            p.till = till;
            p.server = server;
            pairs.push_back(p);
        }
        char buffer[4096];
        // Pairs accepted just above have no poll entry yet and wait for the next round: 7 entries
        // give (7 - 3) / 2 = 2 pairs.
        const size_t known = (fds.size() - 3) / 2;
        for (size_t i = 0; i < known; ++i) {
            Pair &p = pairs[i];
            if (fds[3 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.till, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    // Only the sending half is shut, so the server sees the end of the request and
                    // can still answer.
                    p.tillDone = true;
                    ::shutdown(p.server, SHUT_WR);
                } else {
                    // Searched as a whole, since the withheld bytes may be split over two reads.
                    p.request.append(buffer, n);
                    if (!m_withhold.isEmpty() && p.request.contains(m_withhold))
                        p.withheld = true;
                    if (!sendAll(p.server, buffer, n)) {
                        drop(p);
                        continue;
                    }
                }
            }
            if (p.server >= 0 && (fds[4 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    drop(p);
                } else if (p.withheld) {
                    // The server answered: the till never gets it.
                    ++m_withheld;
                    // Dropped at the first bytes, so an answer of many reads counts once.
                    drop(p);
                } else if (!sendAll(p.till, buffer, n)) {
                    drop(p);
                }
            }
        }
        // Erased only after the loop, as erasing inside it would shift the pairs against their
        // poll entries.
        std::erase_if(pairs, [](const Pair &p) { return p.server < 0; });
    }
    for (Pair &p : pairs)
        drop(p);
}

} // namespace norvik::test
