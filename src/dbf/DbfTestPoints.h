#pragma once

// Named points inside the table's write sequences, and those of the layers above that write
// through it (the finalisation's "fin.*"). Tests install a handler to stop a process at one of them
// (for example with SIGKILL) and check what a crash there leaves behind.
//   "append:record-written"  record and end mark written, record count not yet updated
//   "append:before-index"    record and count written, no index entry made yet
//   "append:records-written", "append:records-before-index"  the same for a batch (appendRecords)
//   "write:records-before-index"  a run of rewritten records written, their index entries not yet
//   "post:before-index"      a changed record written, its index entries not yet changed
//   "memo:data-written"      memo blocks written, free-block pointer not yet updated
//   "open:before-lock"       file opened, open lock not yet taken
//   "append:wait-round"      the append byte is held by someone else: one round of the wait begins
//   "gate:cut-wait-round"    a report's cut waits for the bookings inside the gate: one round begins
//   "ntx:wait-round"         an index lock is held by someone else: one round of the wait begins
//   "ntx:split-pages-written", "ntx:root-before-header", "ntx:remove-before-replace",
//   "ntx:change-before-header", "ntx:build-before-rename"  inside index changes and builds

namespace norvik::dbf {

using TestPointHandler = void (*)(const char *point);

void setTestPointHandler(TestPointHandler handler);
// Calls the handler when one is installed; otherwise one atomic load.
void testPoint(const char *point);

} // namespace norvik::dbf
