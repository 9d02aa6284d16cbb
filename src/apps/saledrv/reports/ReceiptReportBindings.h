#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The print form's receipts and reports without a window (TfPrinter.PrintLaybyReceipt,
// PrintLaybyRefund, PrintShopperDeposit, PrintShiftReport, PrintOpenSales, PrintAttendance): the
// preview as the hosted printer prints it ("event|ShowPreview" when cleared, "event|HidePreview"
// when shown modally), the start date asked as "ask|Start date|" ("yyyy-mm-dd", empty for all
// dates); TfSuspend.GetTableNames and GetTableValue; TDM.FindKey and TDM.SetRange, which position
// the data module's datasets as the callers of these receipts do.
void BindReceiptReports(SaleDriver &driver, DriverTill &till);

} // namespace norvik
