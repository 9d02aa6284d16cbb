#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TMenuActions;
class TPosMain;
class TTextSalesView;

// TPosMoney (the tender totals of the current sale).
void BindTenderTotals(SaleDriver &driver, DriverTill &till);
// TPosMain (the sale controller) with its sales view of plain texts, and the view's cells
// (cell, cell?).
void BindSaleController(SaleDriver &driver, TPosMain &main);
// The view as the sales form starts: title row, entry row 1 current in the code column.
void StartSalesView(TPosMain &main, TTextSalesView &view);
// Every event of the sale controller: questions through the driver's answers, the rest printed as
// "event|Name|args"; a popup shown is named by the menu actions' current popup.
void AssignControllerEvents(SaleDriver &driver, TPosMain &main, const TMenuActions &Menus);

} // namespace norvik
