#pragma once

namespace norvik {

class SaleDriver;
class TTableActions;

// The controller's tables and parked sales and the hospitality cycle. Kitchen dockets and bills
// are written as "event" lines (the driver has no print component).
void BindParkedSales(SaleDriver &driver, TTableActions &tables);

} // namespace norvik
