#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The drawer entries of the misc payment menu (TCalc.FinalisePayout, TCalc.FinaliseDeposit) and
// the reasons of the pay-out dialog (TPayoutReasons); dockets and receipts go to the till's
// print-job component.
void BindPayouts(SaleDriver &driver, DriverTill &till);

} // namespace norvik
