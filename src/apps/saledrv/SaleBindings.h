#pragma once

namespace norvik {

class SaleDriver;
class TPosGlobals;
class TSell;

// The hub's per-sale fields (hub, hub?) by their names in TPosGlobals.
void BindHubFields(SaleDriver &driver, TPosGlobals &hub);
// TPosClerk (the current clerk), TSell (the current sale) with its lines and part payments.
void BindSaleEngine(SaleDriver &driver);
// The sale that TSell, line and pp work on: the current sale (PosSell) unless TSell.Select chose
// the kitchen-cancellation sale (PosKitchenCancel); DriverError when there is none.
TSell &SelectedSale();

} // namespace norvik
