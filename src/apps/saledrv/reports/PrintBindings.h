#pragma once

#include <QStringList>

namespace norvik {

class DriverTill;
class SaleDriver;
class TillClock;
class TPosPrinter;

// TPosPrinter (the print-job component) with its document operations (kitchen dockets of the sale
// TSell.Select chose), and TStore's print settings (receipt and kitchen printers and outputs).
// Texts go to the component as CP1252; a list argument holds its lines separated by "\n".
// Printer: null for the listing of `help` only.
void BindPrinter(SaleDriver &driver, DriverTill &till, TPosPrinter *printer);
// The printer as the till's print form hosts it: the preview printed as "event|ShowPreview", one
// "event|AddToMemo|line" per line and "event|HidePreview"; the sale documents and kitchen dockets
// installed; reprint marks and the ready-by time (asked through the driver) on the engine's clock.
void HostPrinter(SaleDriver &driver, TillClock &clock, TPosPrinter &printer);
// The frequent shopper's bonus receipt, printed as a list.
void PrintBonusReceipt(TPosPrinter &printer, const QStringList &Lines);

} // namespace norvik
