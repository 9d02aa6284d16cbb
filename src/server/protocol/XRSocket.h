#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <string>
#include <thread>

namespace norvik {

// Every failure of the server's socket layer.
class EXRSocketError : public std::runtime_error {
public:
    // "Windows socket error: <system text> (<code>), in '<place>'"
    EXRSocketError(int code, const std::string &place);
    explicit EXRSocketError(const std::string &message) : std::runtime_error(message) {}
    int code() const { return m_code; }

private:
    int m_code = 0;
};

// Called by an accept thread with a new socket and its peer; false closes the socket.
using TXROnAccept = std::function<bool(int socket, const sockaddr_in &address)>;

// A duplicate of a listening socket that idle connection threads accept from themselves, so that
// the thread that takes a connection serves it. Closed with its last holder.
class TXRSharedListening {
public:
    explicit TXRSharedListening(int listening);
    ~TXRSharedListening();
    TXRSharedListening(const TXRSharedListening &) = delete;
    TXRSharedListening &operator=(const TXRSharedListening &) = delete;
    int Socket() const { return m_socket; }

private:
    int m_socket = -1;
};
using TXRListening = std::shared_ptr<const TXRSharedListening>;

// The base of one connection: a thread that serves whichever socket is attached to it and idles
// (blocked, not polling) while none is; an idle thread may also take a connection itself from a shared
// listening socket. Derived classes override Process, one pass of serving.
class TXRListenThread {
public:
    explicit TXRListenThread(std::string name);
    TXRListenThread(const TXRListenThread &) = delete;
    TXRListenThread &operator=(const TXRListenThread &) = delete;
    virtual ~TXRListenThread();

    // Starts the thread; a derived class calls it once it is fully built.
    void Start();
    // Tells the thread to stop, closes the socket and waits until the loop has ended.
    // A derived class calls it first in its destructor.
    void Terminate();

    // False when a socket is already attached. Sockets accepted by TXRServerThread come with their
    // send time-out and no-delay set (inherited from the listening socket). A long-lived connection
    // takes the thread out of the queue of threads accepting from a shared listening socket until
    // it is idle again.
    bool Attach(int socket, const sockaddr_in &address, bool longLived = false);

    const std::string &Name() const { return m_name; }
    std::string PeerAddress() const;
    // The peer's IPv4 address in network order (0 before the first connection).
    in_addr_t PeerAddressValue() const { return m_peerValue.load(); }
    int PeerPort() const;
    bool Connected() const { return m_connected.load(); }
    bool Running() const { return m_running.load(); }
    int Socket() const { return m_socket.load(); }
    // Terminate was called: work on the thread's behalf should end.
    bool StopRequested() const { return m_stop.load(); }

    // Wait for the socket to become readable or writable; a negative time waits without limit.
    bool WaitReadable(int ms);
    bool WaitWritable(int ms);
    int BytesAvailable();
    // Reads what is waiting without blocking; 0 when the peer has closed.
    qsizetype Recv(char *buffer, qsizetype count);
    // Sends all bytes (blocking, bounded by the send time-out); returns the count sent.
    qsizetype SendText(QByteArrayView text);
    // Sends the bytes in pieces of at most 4096.
    void SendStream(QByteArrayView bytes);

    // While idle, the thread accepts connections from listening itself and hands each to the
    // accepted hook (none: it only waits to be attached). Any thread may call it.
    void ShareListening(TXRListening listening);
    // Called on the connection thread with a connection it accepted itself; false closes the socket.
    // Set it before Start.
    void SetOnAccepted(TXROnAccept hook) { m_onAccepted = std::move(hook); }

    // Wakes a pass that waits in WaitEvents.
    void Wake();
    // Called on the connection thread each time a connection has ended and the thread is free for
    // the next one; set it before Start.
    void SetOnEnded(std::function<void()> hook) { m_onEnded = std::move(hook); }

protected:
    // One pass of serving the attached socket. The default echoes what arrives.
    virtual void Process();
    // Called on the connection thread after the socket was closed by CloseSocket.
    virtual void Disconnected() {}
    // Closes the attached socket and marks the thread not connected.
    void CloseSocket();

    // Waits until the socket is readable, Wake was called, or ms passed (negative: no limit).
    // Returns bit 1 for readable, bit 2 for woken.
    enum { EventReadable = 1, EventWoken = 2 };
    int WaitEvents(int ms);

private:
    void Execute();
    void IdleWait(const TXRListening &share);
    void Watch(const TXRListening &share);
    qsizetype sendBytes(QByteArrayView text, bool more);

    std::string m_name;
    std::thread m_thread;
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
    // The idle wait: the wake descriptor and, when shared, the listening socket.
    int m_epollFd = -1;
    mutable std::mutex m_mutex;   // peer fields, attachment and the shared listening socket
    TXRListening m_share;
    // Used by the thread alone: the socket its idle wait watches, and one it gave up on.
    TXRListening m_watched;
    TXRListening m_refused;
    bool m_longLived = false;
    TXROnAccept m_onAccepted;
    std::string m_peerAddress;
    int m_peerPort = 0;
    std::function<void()> m_onEnded;
    std::atomic<in_addr_t> m_peerValue{0};
};

// The accept thread of one listener.
class TXRServerThread {
public:
    explicit TXRServerThread(std::string name);
    ~TXRServerThread();
    TXRServerThread(const TXRServerThread &) = delete;
    TXRServerThread &operator=(const TXRServerThread &) = delete;

    // Creates, binds and listens; raises EXRSocketError on failure.
    // With onListening the socket is shared with idle connection threads: it is given the listening
    // socket once it listens and -1 before it stops.
    bool StartServer(int port, TXROnAccept onAccept, std::function<void(int)> onListening = {});
    // Closes the listening socket and waits until the accept loop has been left.
    void StopServer();
    bool InAcceptLoop() const { return m_inLoop.load(); }

private:
    void Execute();
    int AcceptShared(int listening, sockaddr_in &peer, socklen_t &length);
    void Unregister(int listening);

    std::string m_name;
    int m_port = 0;
    TXROnAccept m_onAccept;
    std::function<void(int)> m_onListening;
    // Shared mode: the wait on the listening socket, queued behind the idle connection threads.
    int m_epollFd = -1;
    int m_stopFd = -1;
    bool m_registered = false;
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_inLoop{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

// One listening port with its accept thread.
class TXRTCPServer {
public:
    explicit TXRTCPServer(std::string name);
    ~TXRTCPServer();

    int Port() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    void SetOnAccept(TXROnAccept onAccept) { m_onAccept = std::move(onAccept); }
    // Shares the listening socket with idle connection threads (see TXRServerThread::StartServer).
    void SetOnListening(std::function<void(int)> hook) { m_onListening = std::move(hook); }
    const std::string &Name() const { return m_name; }

    bool Active() const { return m_active; }
    // True starts listening (raising EXRSocketError on failure); false stops the accept thread.
    void SetActive(bool active);

private:
    std::string m_name;
    int m_port = 0;
    TXROnAccept m_onAccept;
    std::function<void(int)> m_onListening;
    bool m_active = false;
    std::unique_ptr<TXRServerThread> m_thread;
};

// Sets the calling thread's name for debuggers, cut to the 15 bytes Linux keeps.
void SetThreadName(const std::string &name);

} // namespace norvik
