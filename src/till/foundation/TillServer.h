#pragma once

#include <QString>
#include <functional>

namespace norvik {

class TPosChat;
class TRxTx;

// The till's two server links: the main one and the frequent-shopper one.
struct TillLinks {
    TPosChat *main = nullptr;
    TPosChat *shopper = nullptr;
};

// The till's requests to the site server over the main link, and the links themselves. The
// program's links answer; before a link exists, nothing is connected and every request fails.
// Main thread (background threads use the link's own thread-safe request path).
class TillServer {
public:
    virtual ~TillServer() = default;

    // Sends RxTx's request and waits up to TimeOut seconds for its reply; false when none came.
    virtual bool SendQuery(TRxTx &RxTx, int TimeOut) = 0;
    // Sends Query and waits for "OK"; BugTrack logs a failure.
    virtual bool Tx(const QString &Query, int TimeOut, bool BugTrack) = 0;
    // The main link's "Connected" property; false without a link.
    virtual bool ServerConnected() = 0;
    // The main and the frequent-shopper link; null before the program made them.
    virtual TPosChat *MainLink() = 0;
    virtual TPosChat *ShopperLink() = 0;
};

// The server requests answered by the program's links as they stand when asked (none before they
// are made: not connected, every request fails).
class TillLinkServer : public TillServer {
public:
    explicit TillLinkServer(std::function<TillLinks()> links);

    bool SendQuery(TRxTx &RxTx, int TimeOut) override;
    bool Tx(const QString &Query, int TimeOut, bool BugTrack) override;
    bool ServerConnected() override;
    TPosChat *MainLink() override;
    TPosChat *ShopperLink() override;

private:
    TillLinks links() const;

    std::function<TillLinks()> m_links;
};

} // namespace norvik
