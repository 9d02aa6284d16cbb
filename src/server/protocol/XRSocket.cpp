#include "server/protocol/XRSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvik {

namespace {

constexpr const char *ListenPlace = "TXRListenThread";
constexpr const char *StartPlace = "TXRTCPServer.StartServer";
constexpr int SendTimeoutSeconds = 30;
constexpr int ListenBacklog = 128;

std::string systemText(int code)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return text;
}

int makeEventFd()
{
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw EXRSocketError(errno, ListenPlace);
    return fd;
}

int makeEpollFd(int wakeFd)
{
    int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0)
        throw EXRSocketError(errno, ListenPlace);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeFd;
    if (::epoll_ctl(fd, EPOLL_CTL_ADD, wakeFd, &event) < 0) {
        const int code = errno;
        ::close(fd);
        throw EXRSocketError(code, ListenPlace);
    }
    return fd;
}

// Only one of the threads waiting on a shared listening socket is woken for a connection.
bool watchListening(int epollFd, int listening)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = listening;
    return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listening, &event) == 0;
}

void unwatch(int epollFd, int fd)
{
    epoll_event unused{};
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, &unused);
}

// A failed accept that ends with the next connection rather than with the listening socket.
bool passingAcceptError(int code)
{
    return code == EAGAIN || code == EWOULDBLOCK || code == EINTR || code == ECONNABORTED || code == EPROTO;
}

// One read takes the whole count.
void drainEventFd(int fd)
{
    eventfd_t value;
    ::eventfd_read(fd, &value);
}

// poll() on one socket for the given events; EINTR restarts with the full time.
bool waitFor(int socket, short events, int ms)
{
    if (socket < 0)
        return false;
    pollfd p{socket, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EXRSocketError(errno, ListenPlace);
    return n > 0;
}

} // namespace

EXRSocketError::EXRSocketError(int code, const std::string &place)
    : std::runtime_error("Windows socket error: " + systemText(code) + " (" + std::to_string(code)
                         + "), in '" + place + "'"),
      m_code(code)
{
}

void SetThreadName(const std::string &name)
{
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

// ---------------------------------------------------------------------------------------------
// TXRSharedListening

TXRSharedListening::TXRSharedListening(int listening)
    : m_socket(::fcntl(listening, F_DUPFD_CLOEXEC, 0))
{
    if (m_socket < 0)
        throw EXRSocketError(errno, StartPlace);
}

TXRSharedListening::~TXRSharedListening()
{
    ::close(m_socket);
}

// ---------------------------------------------------------------------------------------------
// TXRListenThread

TXRListenThread::TXRListenThread(std::string name)
    : m_name(std::move(name)), m_wakeFd(makeEventFd()), m_epollFd(makeEpollFd(m_wakeFd))
{
}

TXRListenThread::~TXRListenThread()
{
    Terminate();
    ::close(m_epollFd);
    ::close(m_wakeFd);
}

void TXRListenThread::Start()
{
    if (m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] { Execute(); });
}

void TXRListenThread::Terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    m_connected = false;
}

bool TXRListenThread::Attach(int socket, const sockaddr_in &address, bool longLived)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop || m_connected || m_socket >= 0)
            return false;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        m_peerAddress = text;
        m_peerPort = ntohs(address.sin_port);
        m_peerValue = address.sin_addr.s_addr;
        // A wake left over from the last connection only costs the new one an empty pass.
        m_socket = socket;
        m_longLived = longLived;
        m_connected = true;
    }
    // A thread that attached a connection it accepted itself is not waiting.
    if (std::this_thread::get_id() != m_thread.get_id())
        Wake();
    return true;
}

void TXRListenThread::ShareListening(TXRListening listening)
{
    {
        std::lock_guard lock(m_mutex);
        m_share = std::move(listening);
    }
    Wake();
}

std::string TXRListenThread::PeerAddress() const
{
    std::lock_guard lock(m_mutex);
    return m_peerAddress;
}

int TXRListenThread::PeerPort() const
{
    std::lock_guard lock(m_mutex);
    return m_peerPort;
}

void TXRListenThread::Execute()
{
    SetThreadName(m_name);
    for (;;) {
        TXRListening share;
        bool connected;
        bool longLived;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
            connected = m_connected;
            longLived = m_longLived;
            share = m_share;
        }
        if (!connected) {
            IdleWait(share);
            continue;
        }
        // A thread held all day leaves the queue of waiters, so that new connections do not pass
        // over it; idle, it queues again. Short connections keep its place.
        if (longLived && m_watched) {
            unwatch(m_epollFd, m_watched->Socket());
            m_watched.reset();
        }
        // A socket given up on for want of descriptors is tried again once this connection ends.
        m_refused.reset();
        // Serves until the connection ends; the slot may be attached again at once, and then this loop
        // simply goes on with the new socket. A stop leaves the socket to Terminate.
        while (m_connected && !m_stop) {
            try {
                Process();
            } catch (...) {
                CloseSocket();
            }
        }
    }
    Watch(nullptr);
    m_running = false;
}

// Follows the shared listening socket: the old one leaves the wait before it may be closed.
void TXRListenThread::Watch(const TXRListening &share)
{
    if (share == m_watched || (share && share == m_refused))
        return;
    if (m_watched)
        unwatch(m_epollFd, m_watched->Socket());
    m_watched.reset();
    m_refused.reset();
    if (share && watchListening(m_epollFd, share->Socket()))
        m_watched = share;
}

// Blocks until the thread is attached, woken or stopped, or takes a connection itself from the
// shared listening socket and hands it to the accepted hook.
void TXRListenThread::IdleWait(const TXRListening &share)
{
    Watch(share);
    epoll_event events[2];
    const int n = ::epoll_wait(m_epollFd, events, 2, -1);
    bool pending = false;
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == m_wakeFd)
            drainEventFd(m_wakeFd);
        else
            pending = true;
    }
    // This thread was the one woken for the connection: take it even when attached meanwhile, or it
    // would wait for the next one. Stopping leaves it to the listener.
    if (!pending || !m_watched || m_stop)
        return;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = ::accept4(m_watched->Socket(), reinterpret_cast<sockaddr *>(&peer), &length,
                                 SOCK_CLOEXEC);
    if (client < 0) {
        // Shut down, or out of descriptors: the listener deals with it (and waits out a shortage);
        // this thread leaves the socket alone until it is replaced or the thread has served again.
        if (!passingAcceptError(errno)) {
            unwatch(m_epollFd, m_watched->Socket());
            m_refused = std::move(m_watched);
        }
        return;
    }
    bool kept = false;
    try {
        kept = m_onAccepted && m_onAccepted(client, peer);
    } catch (...) {
        kept = false;
    }
    if (!kept)
        ::close(client);
}

void TXRListenThread::CloseSocket()
{
    int fd = m_socket.exchange(-1);
    if (fd < 0)
        return;
    ::close(fd);
    try {
        Disconnected();
    } catch (...) {
    }
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
    }
    if (m_onEnded)
        m_onEnded();
}

bool TXRListenThread::WaitReadable(int ms)
{
    return waitFor(m_socket, POLLIN, ms);
}

bool TXRListenThread::WaitWritable(int ms)
{
    return waitFor(m_socket, POLLOUT, ms);
}

int TXRListenThread::WaitEvents(int ms)
{
    pollfd p[2] = {{m_socket, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    int n = ::poll(p, 2, ms);
    if (n < 0) {
        if (errno == EINTR)
            return 0;
        throw EXRSocketError(errno, ListenPlace);
    }
    int events = 0;
    if (p[0].revents)
        events |= EventReadable;
    if (p[1].revents) {
        drainEventFd(m_wakeFd);
        events |= EventWoken;
    }
    return events;
}

void TXRListenThread::Wake()
{
    ::eventfd_write(m_wakeFd, 1);
}

int TXRListenThread::BytesAvailable()
{
    int count = 0;
    if (::ioctl(m_socket, FIONREAD, &count) < 0)
        throw EXRSocketError(errno, ListenPlace);
    return count;
}

qsizetype TXRListenThread::Recv(char *buffer, qsizetype count)
{
    for (;;) {
        ssize_t n = ::recv(m_socket, buffer, size_t(count), MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        throw EXRSocketError(errno, ListenPlace);
    }
}

qsizetype TXRListenThread::SendText(QByteArrayView text)
{
    return sendBytes(text, false);
}

// more: further bytes follow at once, so the system may hold these back to fill whole segments.
qsizetype TXRListenThread::sendBytes(QByteArrayView text, bool more)
{
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    qsizetype sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(m_socket, text.data() + sent, size_t(text.size() - sent), flags);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EXRSocketError(errno, ListenPlace);
        }
        sent += n;
    }
    return sent;
}

void TXRListenThread::SendStream(QByteArrayView bytes)
{
    // Pieces of at most 4096 bytes; all but the last are marked as having more behind them, so that a
    // large reply leaves in full segments and wakes the reader once rather than once a piece.
    for (qsizetype pos = 0; pos < bytes.size(); pos += 4096) {
        const qsizetype size = std::min<qsizetype>(4096, bytes.size() - pos);
        sendBytes(bytes.sliced(pos, size), pos + size < bytes.size());
    }
}

void TXRListenThread::Process()
{
    if (!(WaitEvents(-1) & EventReadable))
        return;
    char buffer[128];
    qsizetype n = Recv(buffer, sizeof buffer);
    if (n == 0) {
        CloseSocket();
        return;
    }
    if (n > 0)
        SendText(QByteArrayView(buffer, n));
}

// ---------------------------------------------------------------------------------------------
// TXRServerThread

TXRServerThread::TXRServerThread(std::string name)
    : m_name(std::move(name)), m_epollFd(-1), m_stopFd(makeEventFd())
{
    m_epollFd = makeEpollFd(m_stopFd);
    m_thread = std::thread([this] { Execute(); });
}

TXRServerThread::~TXRServerThread()
{
    StopServer();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    ::close(m_epollFd);
    ::close(m_stopFd);
}

bool TXRServerThread::StartServer(int port, TXROnAccept onAccept, std::function<void(int)> onListening)
{
    StopServer();
    m_port = port;
    if (!onAccept)
        throw EXRSocketError(std::string("An OnAccept method has not been given"));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        throw EXRSocketError(errno, StartPlace);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted sockets inherit both: replies leave at once, and a send to a peer that stopped
    // reading gives up.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    timeval timeout{SendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
        || ::listen(fd, ListenBacklog) < 0) {
        const int code = errno;
        ::close(fd);
        throw EXRSocketError(code, StartPlace);
    }
    // Shared: several threads wait for connections, so none of them may block in accept.
    if (onListening && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
        const int code = errno;
        ::close(fd);
        throw EXRSocketError(code, StartPlace);
    }
    {
        std::lock_guard lock(m_mutex);
        m_onAccept = std::move(onAccept);
        m_onListening = std::move(onListening);
        m_socket = fd;
        m_listening = true;
    }
    m_changed.notify_all();
    if (m_onListening)
        m_onListening(fd);
    return true;
}

void TXRServerThread::StopServer()
{
    if (!m_listening)
        return;
    if (m_onListening)
        m_onListening(-1);
    {
        std::lock_guard lock(m_mutex);
        m_listening = false;
    }
    // A shut-down listening socket ends a blocked accept at once (and every later one).
    const int listening = m_socket.load();
    if (listening >= 0)
        ::shutdown(listening, SHUT_RDWR);
    ::eventfd_write(m_stopFd, 1);
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_inLoop.load(); });
    }
    int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void TXRServerThread::Execute()
{
    SetThreadName(m_name);
    for (;;) {
        int fd;
        TXROnAccept onAccept;
        bool shared;
        {
            std::unique_lock lock(m_mutex);
            if (m_inLoop && !m_listening) {
                Unregister(m_socket);
                m_inLoop = false;
                m_changed.notify_all();
            }
            m_changed.wait(lock, [this] { return m_stop.load() || m_listening.load(); });
            if (m_stop)
                break;
            m_inLoop = true;
            fd = m_socket;
            onAccept = m_onAccept;
            shared = bool(m_onListening);
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int client = shared ? AcceptShared(fd, peer, length)
                            : ::accept4(fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (client < 0) {
            // Out of descriptors or memory: give the system a moment instead of spinning.
            if (m_listening && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!m_listening) {
            ::close(client);
            continue;
        }
        bool kept = false;
        try {
            kept = onAccept(client, peer);
        } catch (...) {
            kept = false;
        }
        if (!kept)
            ::close(client);
    }
    std::lock_guard lock(m_mutex);
    Unregister(m_socket);
    m_inLoop = false;
    m_changed.notify_all();
}

// Waits for a connection on the shared listening socket. The thread joins the queue of waiters after
// the idle connection threads, so it is woken only when none of them waits; after each connection it
// queues again at the back.
int TXRServerThread::AcceptShared(int listening, sockaddr_in &peer, socklen_t &length)
{
    if (!m_registered) {
        if (!watchListening(m_epollFd, listening))
            return -1;
        m_registered = true;
    }
    epoll_event events[2];
    const int n = ::epoll_wait(m_epollFd, events, 2, -1);
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == m_stopFd)
            drainEventFd(m_stopFd);
    }
    if (!m_listening) {
        errno = EINVAL;
        return -1;
    }
    const int client = ::accept4(listening, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    if (client >= 0)
        Unregister(listening);
    return client;
}

void TXRServerThread::Unregister(int listening)
{
    if (!m_registered)
        return;
    unwatch(m_epollFd, listening);
    m_registered = false;
}

// ---------------------------------------------------------------------------------------------
// TXRTCPServer

TXRTCPServer::TXRTCPServer(std::string name) : m_name(std::move(name))
{
}

TXRTCPServer::~TXRTCPServer()
{
    SetActive(false);
    m_thread.reset();
}

void TXRTCPServer::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        if (!m_thread)
            m_thread = std::make_unique<TXRServerThread>(m_name);
        m_active = m_thread->StartServer(m_port, m_onAccept, m_onListening);
    } else {
        m_active = false;
        if (m_thread)
            m_thread->StopServer();
    }
}

} // namespace norvik
