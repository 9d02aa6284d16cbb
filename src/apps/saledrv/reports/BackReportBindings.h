#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;

// The back office's list reports and the order of supplies, built and printed as their forms do:
// TfPayoutR.Print, TfR_PLU.Print, TfP_ClerkReport.Print, TfBestWorst.PrintBestWorst and
// PrintJournal, TfSupplies.Print and Email. Dates are yyyy-mm-dd; messages go to the user side.
void BindBackReports(SaleDriver &driver, DriverTill &till);

} // namespace norvik
