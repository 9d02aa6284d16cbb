#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TPosShopper (the frequent shopper of the program's sale).
void BindShopper(SaleDriver &driver, DriverTill &till);

} // namespace norvik
