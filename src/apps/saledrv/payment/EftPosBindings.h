#pragma once

namespace norvik {

class DriverTill;
class SaleDriver;
class TPosPrinter;

// The Cadmus EFTPOS link (EftPos_NZ: purchase and refund, each on a link of its own, with the
// terminal-local port, merchant and reply time-out as fields) and the validation slip
// (TfPrinter.PrintValidationSlip, without a window). Printer: null for the listing of `help` only.
void BindEftPos(SaleDriver &driver, DriverTill &till, TPosPrinter *printer);
// The print component's validation event as the print form answers it: printed as
// "event|PrintValidation", then the slip of the current sale.
void HostValidationSlip(SaleDriver &driver, TPosPrinter &printer);

} // namespace norvik
