#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TPaymentChecks;
class TPosMain;

// The closing checks over the started till's sale engine, answered as the bindings below answer
// them (the chooser, the customer display and the terminal through the driver).
TPaymentChecks DriverPaymentChecks(SaleDriver &driver, const DriverTill &till, TPosMain &controller);

// The payment's closing checks (TPaymentChecks: OK, card, charge account) and the room charge
// (TRoomCharges). The chooser asks "Select Debtor" for an account (blank cancels), the customer
// display is printed as an event, the EFTPOS terminal is the print component's link.
void BindPaymentChecks(SaleDriver &driver, DriverTill &till, TPosMain &controller);

} // namespace norvik
