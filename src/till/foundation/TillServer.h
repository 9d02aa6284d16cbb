#pragma once

#include <QString>

namespace norvik {

class TRxTx;

// The till's requests to the site server over the main link. The program's links answer; before
// a link exists, nothing is connected and every request fails. Main thread (background threads use
// the link's own thread-safe request path).
class TillServer {
public:
    virtual ~TillServer() = default;

    // Sends RxTx's request and waits up to TimeOut seconds for its reply; false when none came.
    virtual bool SendQuery(TRxTx &RxTx, int TimeOut) = 0;
    // Sends Query and waits for "OK"; BugTrack logs a failure.
    virtual bool Tx(const QString &Query, int TimeOut, bool BugTrack) = 0;
    // The main link's "Connected" property; false without a link.
    virtual bool ServerConnected() = 0;
};

} // namespace norvik
