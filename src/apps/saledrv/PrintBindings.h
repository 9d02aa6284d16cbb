#pragma once

namespace norvik {

class SaleDriver;
class TPosGlobals;
class TPosPrinter;

// TPosPrinter (the print-job component) with its document operations (kitchen dockets of the sale
// TSell.Select chose), and TStore's print
// settings (receipt and kitchen printers and outputs). Texts go to the component as CP1252; a
// list argument holds its lines separated by "\n".
// Printer: null for the listing of `help` only.
void BindPrinter(SaleDriver &driver, TPosPrinter *printer);
// The printer as the till's print form hosts it: the preview printed as "event|ShowPreview", one
// "event|AddToMemo|line" per line and "event|HidePreview"; the sale documents and kitchen
// dockets installed; the hub's printer and receipt events answered by it; the ready-by time
// asked through the driver.
void HostPrinter(SaleDriver &driver, TPosGlobals &hub, TPosPrinter &printer);

} // namespace norvik
