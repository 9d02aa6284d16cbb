#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace norvik::test {

// A stand-in for the server in tests: listens on loopback ports P (kept connections, pushes) and
// P + 1 (one request per connection), frames requests as the server does, answers them through a
// script, records the bytes of each request connection and counts request connections that were
// open at the same time.
class FakeServer {
public:
    struct Request {
        QByteArrayList lines; // the framed request
        QByteArray raw;       // every byte the connection carried, up to the client's close
        int order = 0;        // accept order: requests() lists them so, whenever each connection ended
    };

    // One request connection, as seen by the script.
    class Conn {
    public:
        explicit Conn(int fd) : m_fd(fd) {}
        void send(const QByteArray &bytes);
        // A line and CR LF.
        void sendLine(const QByteArray &line) { send(line + "\r\n"); }
        // Lines as the server frames a reply: one bare, more as a block.
        void reply(const QByteArrayList &lines);
        // Closes at once, without waiting for the client.
        void close();
        bool closed() const { return m_fd < 0; }
        int fd() const { return m_fd; }

    private:
        int m_fd;
    };
    using Script = std::function<void(Conn &, const Request &)>;

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    // P; requests go to P + 1.
    int port() const { return m_port; }
    // The default script answers "STAT¦OK¦0".
    void setScript(Script script);
    // Replies by pattern, looked at before the script: a request whose first line matches the
    // regular expression (the broken bar written as "|") gets those lines, framed as the server
    // does. The first matching row answers.
    void addReply(const QByteArray &pattern, const QByteArrayList &lines);
    void clearReplies();

    // Kept connections.
    bool waitForKept(int count, int timeoutMs = 5000);
    int keptCount() const;
    void push(const QByteArray &bytes);
    void dropKept();

    // Requests seen so far (complete once the client closed its connection).
    QList<Request> requests() const;
    bool waitForRequests(int count, int timeoutMs = 5000);
    int maxConcurrent() const { return m_maxConcurrent; }
    // Stops accepting requests: connecting to P + 1 is refused from now on.
    void closeRequestPort();

    // A pair of free loopback ports P, P + 1 with a socket listening on each.
    static bool listenPair(int &port, int &fd1, int &fd2);

private:
    void acceptLoop();
    void serveRequest(int fd, int order, std::shared_ptr<std::atomic<bool>> done);

    int m_port = 0;
    int m_keptListen = -1;
    int m_requestListen = -1;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Script m_script;
    QList<QPair<QByteArray, QByteArrayList>> m_replies;
    std::vector<int> m_kept;
    std::vector<int> m_activeRequests;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> m_workers;
    QList<Request> m_requests;
    std::atomic<int> m_maxConcurrent{0};
    int m_accepted = 0; // request connections accepted so far (accept thread)
};

} // namespace norvik::test
