#pragma once

// The till's folders, clocks and trace lines for benchmarks, handed with the server and the user
// side a benchmark gives. Every piece outlives the objects given it.

#include "till/foundation/base/HubSettings.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/TillServices.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/UnattendedUi.h"

namespace norvik::bench {

struct BenchServices {
    TillPaths Paths;
    TillClock Clock;
    TillTrace Trace{Clock};
    // Every setting read as its default.
    HubSettings Settings;
    TillServices With(TillServer &Server, TillUi &Ui) { return {Paths, Clock, Trace, Server, Ui, Settings}; }
};

// No site server: every request fails and nothing is connected.
class NoSiteServer : public TillServer {
public:
    bool SendQuery(TRxTx &, int) override { return false; }
    bool Tx(const QString &, int, bool) override { return false; }
    bool ServerConnected() override { return false; }
    TPosChat *MainLink() override { return nullptr; }
    TPosChat *ShopperLink() override { return nullptr; }
};

// The unattended user side without the pauses it yields for.
class NoWaitUi : public UnattendedUi {
public:
    void YieldFor(int) override {}
};

} // namespace norvik::bench
