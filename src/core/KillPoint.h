#pragma once

// Named points inside the server's multi-step writes, for process-kill tests of the real program:
// with $NORVIK_KILL_AT set to a point's name (read once), the process ends itself with SIGKILL when it
// reaches that point. Unset, a point costs one comparison.
//   "suspend:rows-written"   a replace wrote the new parked rows, the old ones are not yet freed
//   "suspend:merged"         a replace is flushed, its journal not yet removed
//   "shopper:journal-written" a shopper change with a log row: its journal is written, the row not
//                            yet
//   "shopper:log-written"    the log row is written, the shopper's row not yet changed

namespace norvik {

void KillPoint(const char *point);

} // namespace norvik
