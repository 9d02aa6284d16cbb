#pragma once

#include <functional>

namespace norvik {

class TSplitLists;

// The split lists the TSplitLists commands work on, shared with the payment's split step.
struct DriverSplit {
    // The lists (made on first use, once the till is started).
    std::function<TSplitLists &()> Lists;
    // Set while a payment's split step is open: told the result of TSplitLists.Accept (the OK).
    std::function<void(int Result)> Accepted;
};

} // namespace norvik
