#pragma once

namespace norvik {

class HubSettings;
class TillClock;
class TillPaths;
class TillServer;
class TillTrace;
class TillUi;

// What the till's foundation objects reach besides each other: the folders, the clocks, the trace
// lines, the site server and the user's side. Handed by the modules that own the services; every
// one outlives the objects given it.
struct TillServices {
    TillPaths &Paths;
    TillClock &Clock;
    TillTrace &Trace;
    TillServer &Server;
    TillUi &Ui;
    // The settings stores as the hub, the link and the screens read them.
    HubSettings &Settings;
};

} // namespace norvik
