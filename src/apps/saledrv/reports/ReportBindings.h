#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// TfPrinter.RunReport|Kind: the end-of-period report run as the print form hosts it, over the
// driver's print-job component (preview lines as its "event|AddToMemo" lines). The preview shown
// while building prints "event|ShowPreview", the finished one "event|HidePreview", the progress
// panel "event|Progress|text"; kind 6 asks "Start Date" and "End Date" (yyyy-mm-dd, "cancel"
// cancels).
void BindReports(SaleDriver &driver, DriverTill &till);

} // namespace norvik
