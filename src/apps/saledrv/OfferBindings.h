#pragma once

namespace norvik {

class SaleDriver;

// TPosOffer (the offers engine of the program's sale).
void BindOffers(SaleDriver &driver);

} // namespace norvik
