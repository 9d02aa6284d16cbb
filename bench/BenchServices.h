#pragma once

// The till's folders, clocks and trace lines for benchmarks, handed with the server and the user
// side a benchmark gives. Every piece outlives the objects given it.

#include "TillClock.h"
#include "TillPaths.h"
#include "TillServices.h"
#include "TillTrace.h"

namespace norvik::bench {

struct BenchServices {
    TillPaths Paths;
    TillClock Clock;
    TillTrace Trace{Clock};
    TillServices With(TillServer &Server, TillUi &Ui) { return {Paths, Clock, Trace, Server, Ui}; }
};

} // namespace norvik::bench
