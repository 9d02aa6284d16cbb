#pragma once

#include <functional>

namespace norvik {

class DriverTill;
class SaleDriver;
class TCheckout;

// The payment's closing checks (TPaymentChecks: OK, card, charge account), the ones of the driver's
// checkout (Checkout answers it), and the room charge (TRoomCharges). The chooser asks "Select
// Debtor" for an account (blank cancels), the customer display is printed as an event, the EFTPOS
// terminal is the print component's link.
void BindPaymentChecks(SaleDriver &driver, DriverTill &till, std::function<TCheckout &()> Checkout);

} // namespace norvik
