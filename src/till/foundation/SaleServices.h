#pragma once

#include "TillServices.h"

namespace norvik {

struct SaleState;

// What the sale objects reach besides each other: the foundation's services (the user's side, the
// folders, the clocks, the trace lines, the site server) and the values of the sale being rung up.
// Handed by whoever builds the sale objects; every one outlives them.
struct SaleServices {
    TillUi &Ui;
    SaleState &State;
    TillClock &Clock;
    TillTrace &Trace;
    TillPaths &Paths;
    TillServer &Server;
    HubSettings &Settings;

    SaleServices(const TillServices &services, SaleState &state)
        : Ui(services.Ui), State(state), Clock(services.Clock), Trace(services.Trace), Paths(services.Paths),
          Server(services.Server), Settings(services.Settings)
    {
    }
    // The same services for another sale: its values and the terminal numbers it was rung under.
    SaleServices(const SaleServices &services, SaleState &state, TillPaths &paths)
        : Ui(services.Ui), State(state), Clock(services.Clock), Trace(services.Trace), Paths(paths),
          Server(services.Server), Settings(services.Settings)
    {
    }
};

} // namespace norvik
