#pragma once

// The developer's test load: the design-time item table PLU__100.DBF of the data folder into the
// item database, with the item loader's inserts, under store "100".

#include <functional>

namespace norvik {

class TSrvDMS;

struct TTestLoadHooks {
    std::function<void(int percent)> progress; // at every commit and 100 at the end
    std::function<void()> yield;               // lets the window repaint between commits
};

// Inserts every record of PLU__100.DBF in item-number order (index PLNML100.NTX), committing every
// 150 records; existing rows stay (the inserts ignore duplicates). Deletes nothing, writes no events
// and touches no seed database. A failure rolls back the open transaction and is thrown on.
void TestLoadPLU100(TSrvDMS &dms, const TTestLoadHooks &hooks = {});

} // namespace norvik
