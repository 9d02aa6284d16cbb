#pragma once

// The till's folders, clocks and trace lines for benchmarks, handed with the server and the user
// side a benchmark gives. Every piece outlives the objects given it.

#include "till/foundation/TillClock.h"
#include "till/foundation/TillPaths.h"
#include "till/foundation/TillServices.h"
#include "till/foundation/TillTrace.h"

namespace norvik::bench {

struct BenchServices {
    TillPaths Paths;
    TillClock Clock;
    TillTrace Trace{Clock};
    TillServices With(TillServer &Server, TillUi &Ui) { return {Paths, Clock, Trace, Server, Ui}; }
};

} // namespace norvik::bench
