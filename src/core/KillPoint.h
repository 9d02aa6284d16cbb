#pragma once

// Named points inside the server's multi-step writes, for process-kill tests of the real program.
// They go through the DBF engine's test points (DbfTestPoints.h), so that one handler stops the
// program at a point of its own or of the table engine. ArmKillPoint(), called first in main:
// with $NORVIK_KILL_AT set to a point's name, the process ends itself with SIGKILL when it reaches
// that point. Unarmed, a point costs one atomic load.
//   "suspend:rows-written"   a replace wrote the new parked rows, the old ones are not yet freed
//   "suspend:merged"         a replace is flushed, its journal not yet removed
//   "shopper:journal-written" a shopper change with a log row: its journal is written, the row not
//                            yet
//   "shopper:log-written"    the log row is written, the shopper's row not yet changed
//   "vers:received"          a client's version check arrived, not answered (a server gone while
//                            a till starts)

namespace norvik {

void ArmKillPoint();
void KillPoint(const char *point);

} // namespace norvik
