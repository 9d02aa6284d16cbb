#pragma once

namespace norvik {

class SaleDriver;

// TPosShopper (the frequent shopper of the program's sale).
void BindShopper(SaleDriver &driver);

} // namespace norvik
