#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// PaymentSession (the payment's rules over the tender totals) and the tender totals by catalogue
// entry (TPosMoney.Amount/SetAmount/Surcharge/Total); tenders are named by their catalogue key.
void BindPaymentSession(SaleDriver &driver, DriverTill &till);

} // namespace norvik
