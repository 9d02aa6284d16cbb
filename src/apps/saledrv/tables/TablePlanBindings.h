#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TMenuActions;
class TTableActions;

// The table plan without its window, over the till's sale engine and the given controller: made on
// first use once the till is started. Its seams write "event|TransferTable|from|to", "event|Pay"
// and ask "# of Covers".
void BindTablePlan(SaleDriver &driver, DriverTill &till, TTableActions &tables, TMenuActions &menus);

} // namespace norvik
