#pragma once

namespace norvik {

class SaleDriver;
class TTableActions;

// The sales form's popup menus on the controller: discounts, price levels, the menu list and the
// electronic journal (its journal seam writes "event|ShowJournal"); and its protected keys (modify
// sale, refund mode, countdown items), each asking the permission gate.
void BindSalesMenus(SaleDriver &driver, TTableActions &tables);

} // namespace norvik
