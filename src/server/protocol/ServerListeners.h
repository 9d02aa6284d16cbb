#pragma once

#include "server/protocol/ListenerList.h"
#include "server/protocol/XRSocket.h"

#include <functional>
#include <memory>
#include <string>

namespace norvik {

// The two listeners and the connection list of the server: "Server" on the port base (terminals keep
// that connection and receive pushes) and "Second" on base + 1 (one connection per request).
class TServerListeners {
public:
    // Both run in the main thread with the peer's dotted address.
    struct ClientHooks {
        std::function<void(const std::string &)> connected;
        std::function<void(const std::string &)> disconnected;
    };

    TServerListeners(int portBase, TSvrRxTx::RequestHandler onRequest, ClientHooks hooks = {},
                     TConnectionLimits limits = {});
    // Deactivates base + 1, then base, then ends every connection.
    ~TServerListeners();

    // On: base, then base + 1 (EXRSocketError when a port cannot be used). Off: base + 1, then base.
    void SetActive(bool active);
    bool Active() const;
    // Appends CR LF and queues the line on every push connection.
    void PushToClients(const QByteArray &text);

    TListenerList &List() { return *m_list; }
    TXRTCPServer &Server() { return *m_server; }
    TXRTCPServer &Second() { return *m_second; }

private:
    ClientHooks m_hooks;
    std::unique_ptr<TListenerList> m_list;
    std::unique_ptr<TXRTCPServer> m_server;
    std::unique_ptr<TXRTCPServer> m_second;
};

} // namespace norvik
