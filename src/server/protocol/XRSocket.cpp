#include "server/protocol/XRSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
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

void drainEventFd(int fd)
{
    eventfd_t value;
    while (::eventfd_read(fd, &value) == 0) {
    }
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
// TXRListenThread

TXRListenThread::TXRListenThread(std::string name) : m_name(std::move(name)), m_wakeFd(makeEventFd())
{
}

TXRListenThread::~TXRListenThread()
{
    Terminate();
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
    m_attached.notify_all();
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    m_connected = false;
}

bool TXRListenThread::Attach(int socket, const sockaddr_in &address)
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
        m_connected = true;
    }
    m_attached.notify_all();
    return true;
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
        {
            std::unique_lock lock(m_mutex);
            m_attached.wait(lock, [this] { return m_stop.load() || m_connected.load(); });
            if (m_stop)
                break;
        }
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
    m_running = false;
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

TXRServerThread::TXRServerThread(std::string name) : m_name(std::move(name))
{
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
}

bool TXRServerThread::StartServer(int port, TXROnAccept onAccept)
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
    {
        std::lock_guard lock(m_mutex);
        m_onAccept = std::move(onAccept);
        m_socket = fd;
        m_listening = true;
    }
    m_changed.notify_all();
    return true;
}

void TXRServerThread::StopServer()
{
    if (!m_listening)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_listening = false;
    }
    // A shut-down listening socket ends a blocked accept at once (and every later one).
    const int listening = m_socket.load();
    if (listening >= 0)
        ::shutdown(listening, SHUT_RDWR);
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
        {
            std::unique_lock lock(m_mutex);
            if (m_inLoop && !m_listening) {
                m_inLoop = false;
                m_changed.notify_all();
            }
            m_changed.wait(lock, [this] { return m_stop.load() || m_listening.load(); });
            if (m_stop)
                break;
            m_inLoop = true;
            fd = m_socket;
            onAccept = m_onAccept;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int client = ::accept4(fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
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
    m_inLoop = false;
    m_changed.notify_all();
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
        m_active = m_thread->StartServer(m_port, m_onAccept);
    } else {
        m_active = false;
        if (m_thread)
            m_thread->StopServer();
    }
}

} // namespace norvik
