#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TPosMain;

// The item search of the cache (TDMS.SearchItems|Text → "PLU=Caption;…") and the barcode scanner's
// input over the controller's sales view, which counts as the active form; Enter is
// TPosMain.EnterCode of the entry row, then AdvanceRow when it sold (as the sales form's Enter).
// The fuel-pump page writes "event|EditFuelPumps".
void BindPopupSearch(SaleDriver &driver, DriverTill &till, TPosMain &main);

} // namespace norvik
