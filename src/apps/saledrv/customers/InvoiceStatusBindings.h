#pragma once

namespace norvik {

class SaleDriver;
class TPosPrinter;

// The printer status grid (TPosPrinter.FillStatusGrid, each row written as "row|cell|...") and the
// report invoice of the component (TCrystalInvoice: WriteData, Run, on the PDF engine).
// Printer: null for the listing of `help` only.
void BindInvoiceStatus(SaleDriver &driver, TPosPrinter *printer);

} // namespace norvik
