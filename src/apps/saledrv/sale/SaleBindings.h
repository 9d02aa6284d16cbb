#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TillPaths;
struct SaleState;

// The values of the sale being rung up (hub, hub?) by their names, and the terminal's TermID.
void BindHubFields(SaleDriver &driver, SaleState &state, TillPaths &paths);
// TPosClerk (the current clerk), TSell (the sale DriverTill selected) with its lines and part
// payments; TSell.Select chooses the current sale (PosSell) or the kitchen-cancellation sale
// (PosKitchenCancel).
void BindSaleEngine(SaleDriver &driver, DriverTill &till);

} // namespace norvik
