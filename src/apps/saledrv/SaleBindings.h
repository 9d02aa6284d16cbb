#pragma once

namespace norvik {

class SaleDriver;
class TPosGlobals;

// The hub's per-sale fields (hub, hub?) by their names in TPosGlobals.
void BindHubFields(SaleDriver &driver, TPosGlobals &hub);
// TPosClerk (the current clerk), TSell (the current sale) with its lines and part payments.
void BindSaleEngine(SaleDriver &driver);

} // namespace norvik
