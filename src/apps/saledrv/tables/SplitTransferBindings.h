#pragma once

#include "apps/saledrv/driver/DriverSplit.h"

#include <memory>

namespace norvik {

class DriverTill;
class SaleDriver;
class TTableActions;


// The split lists (TSplitLists) and the table moves (TTableTransfer) over the till's current sale
// and the given controller, made on first use once the till is started. Rows are written with
// their fields joined by "," and rows by ";". The seams ask: "Transfer Items" ("all", "none" or
// the field-5 indexes that move, "2,3"), "Select Sale to Resume" (a name, empty cancels), "Unlock
// Tables" (the names ticked, "T1,T3") and "Seat"; the docket is "event|TableMoved|from|to".
std::shared_ptr<DriverSplit> BindSplitTransfer(SaleDriver &driver, DriverTill &till, TTableActions &tables);

} // namespace norvik
