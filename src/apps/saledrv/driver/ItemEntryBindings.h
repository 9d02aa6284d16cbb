#pragma once

#include "till/sale/values/EnquiryPrompt.h"
#include "till/sale/values/SalesView.h"

namespace norvik {

class SaleDriver;
class TPosMain;

// The price enquiry answered from the driver's queue: "ask|Price Enquiry|text", answer 1 sells.
class DriverPriceEnquiry : public TPriceEnquiry {
public:
    explicit DriverPriceEnquiry(SaleDriver &driver) : m_driver(driver) {}
    TAnswer Ask(const QString &Text) override;

private:
    SaleDriver &m_driver;
};

// The item-entry and line-edit operations and state of TPosMain. Where the sales form hands item
// entry what was typed into its grid, the driver hands the cells of its sales view: EnterCode,
// SellPLU, SellCode and MenuItemSelected the current row's, CodeCellEdited those of its row.
void BindItemEntry(SaleDriver &driver, TPosMain &main);
// The text of the sales view's cell showing Part in Row; DriverError without a sales view.
QString SalesViewCell(const TPosMain &main, TSaleColumn part, int row);
// The same in the current row.
QString EntryRowCell(const TPosMain &main, TSaleColumn part);
// A column by its name in the driver's commands (LINE, SEAT, CODE, DESCR, QTY, PRICE, DISC, TOTAL).
TSaleColumn SaleColumnNamed(const QString &name);

} // namespace norvik
