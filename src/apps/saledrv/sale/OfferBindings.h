#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TPosOffer (the offers engine of the program's sale).
void BindOffers(SaleDriver &driver, DriverTill &till);

} // namespace norvik
