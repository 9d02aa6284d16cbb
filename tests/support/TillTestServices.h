#pragma once

// The till's services for tests of the foundation's objects: the folders and terminal names, the
// clock, the trace lines, a site server the test answers and the scripted user side.

#include "ScriptedTillUi.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/TillServices.h"
#include "till/foundation/base/TillTrace.h"

#include <functional>

namespace norvik::test {

// Requests go to OnSendQuery and OnTx (unset: they fail); the links are what the test sets, the
// connected state the main link's, else Connected.
class ScriptedServer : public TillServer {
public:
    std::function<bool(TRxTx &RxTx, int TimeOut)> OnSendQuery;
    std::function<bool(const QString &Query, int TimeOut, bool BugTrack)> OnTx;
    bool Connected = false;
    TPosChat *Main = nullptr;
    TPosChat *Shopper = nullptr;

    bool SendQuery(TRxTx &RxTx, int TimeOut) override { return OnSendQuery && OnSendQuery(RxTx, TimeOut); }
    bool Tx(const QString &Query, int TimeOut, bool BugTrack) override
    {
        return OnTx && OnTx(Query, TimeOut, BugTrack);
    }
    bool ServerConnected() override { return Main ? Main->Connected() : Connected; }
    TPosChat *MainLink() override { return Main; }
    TPosChat *ShopperLink() override { return Shopper; }
};

struct TestServices {
    TillPaths Paths;
    TillClock Clock;
    TillTrace Trace{Clock};
    ScriptedServer Server;
    ScriptedTillUi Ui;
    HubSettings Settings;

    TillServices Services() { return {Paths, Clock, Trace, Server, Ui, Settings}; }
};

} // namespace norvik::test
