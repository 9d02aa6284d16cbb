#pragma once

namespace norvik {

class SaleDriver;
class TPosMain;

// TPosMoney (the tender totals of the current sale).
void BindTenderTotals(SaleDriver &driver);
// TPosMain (the sale controller) with its sales view of plain texts.
void BindSaleController(SaleDriver &driver, TPosMain &main);
// Every event of the sale controller: questions through the driver's answers, the rest printed as
// "event|Name|args".
void AssignControllerEvents(SaleDriver &driver, TPosMain &main);

} // namespace norvik
