#pragma once

namespace norvik {

class SaleDriver;

// TPosDebtors (the charge customer), the shopper card laybys read, and TCalc's charge-sale and
// layby operations.
void BindDebtors(SaleDriver &driver);

} // namespace norvik
