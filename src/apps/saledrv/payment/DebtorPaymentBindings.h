#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The debtor's payment against open invoices (TCalc.FinaliseDebtorPayment): the debtor chosen by
// TPosDebtors.SetAccount, the tenders on TPosMoney; the receipt goes to the till's printer.
void BindDebtorPayments(SaleDriver &driver, DriverTill &till);

} // namespace norvik
