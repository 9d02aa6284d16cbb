#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TPosDebtors (the charge customer), the shopper card laybys read, and TCalc's charge-sale and
// layby operations.
void BindDebtors(SaleDriver &driver, DriverTill &till);

} // namespace norvik
