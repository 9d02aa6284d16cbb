/*
 * Ties two listening ports to one connection list. A socket accepted on either port is handed to
 * the list, which owns the connection from then on; pushes go out through the list as well. The
 * accept callbacks use the list, so it is created before the listeners and destroyed after them.
 */
#include "server/protocol/ServerListeners.h"

#include "server/protocol/ServerUi.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace norvik {

namespace {

// Push connections stay open all day: let the system notice a terminal that vanished.
void keepAlive(int socket)
{
    // After 60 s of silence the system sends a probe every 10 s and gives up after 6 unanswered
    // ones, so a vanished terminal is noticed after about two minutes.
    int yes = 1;
    int idle = 60;
    int interval = 10;
    int count = 6;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof yes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

std::string dottedAddress(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

} // namespace

TServerListeners::TServerListeners(int portBase, TSvrRxTx::RequestHandler onRequest, ClientHooks hooks,
                                   TConnectionLimits limits)
    : m_hooks(std::move(hooks))
{
    // The hook is looked up through this object at each disconnect, so m_hooks has to outlive the
    // list. It is declared before m_list and so is destroyed later.
    auto disconnected = [this](const std::string &peer) {
        if (m_hooks.disconnected)
            m_hooks.disconnected(peer);
    };
    m_list = std::make_unique<TListenerList>(disconnected, std::move(onRequest), limits);
    m_server = std::make_unique<TXRTCPServer>("Server");
    m_server->SetPort(portBase);
    m_server->SetOnAccept([this](int socket, const sockaddr_in &address) {
        keepAlive(socket);
        TSvrRxTx *connection = m_list->Accept(socket, address, true);
        // A connection the list does not take is reported to the listener as false, and the
        // connected hook is not called for it.
        if (!connection)
            return false;
        // The hook and the address text are copied into the task, which may run after this
        // callback has returned and so must not refer to its arguments.
        if (m_hooks.connected)
            RunInMainThread([hook = m_hooks.connected, peer = dottedAddress(address)] { hook(peer); });
        return true;
    });
    m_second = std::make_unique<TXRTCPServer>("Second");
    m_second->SetPort(portBase + 1);
    // Connections on this port get no keep-alive settings and no connected hook.
    m_second->SetOnAccept([this](int socket, const sockaddr_in &address) {
        return m_list->Accept(socket, address) != nullptr;
    });
    // One request per connection: an idle slot accepts it itself rather than being handed it.
    m_second->SetOnListening([this](int listening) { m_list->ShareListening(listening); });
}

TServerListeners::~TServerListeners()
{
    // Both ports stop accepting before the list goes, because their callbacks would otherwise
    // reach a destroyed list.
    SetActive(false);
    m_second.reset();
    m_server.reset();
    m_list.reset();
}

void TServerListeners::SetActive(bool active)
{
    if (active) {
        m_server->SetActive(true);
        m_second->SetActive(true);
    } else {
        m_second->SetActive(false);
        m_server->SetActive(false);
    }
}

bool TServerListeners::Active() const
{
    return m_server->Active() && m_second->Active();
}

void TServerListeners::PushToClients(const QByteArray &text)
{
    m_list->BroadCast(text + "\r\n");
}

} // namespace norvik
