#pragma once

// The receipts the print form prints outside a sale document: the layby payment receipt (new or
// reprint), the layby refund receipt and the frequent-shopper deposit receipt, each in the
// receipt frame (DocumentFrames::Receipt) on the receipt printer and in the capture file.

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDate>

namespace norvik {

class TDocumentHost;
class TPosPrinter;

// Reads the layby header the caller positioned (the data module's tLaybyHead, current row), the
// transaction lines the caller restricted to the layby (tPosLine, from its first row), the sale's
// tender totals, the hub's transaction number and sale time, the current shopper and clerk and the
// shared settings; "today" is the till's clock. Every value taken from data is printed without
// markup. Main thread.
class TLaybyReceipts {
public:
    TLaybyReceipts(TPosPrinter &Printer, TDocumentHost &Host) : m_printer(Printer), m_host(Host) {}

    // Without a current layby header row nothing is printed and a status-log line says so; the
    // same holds for the refund.
    void PrintLaybyReceipt(int Copies, bool Reprint);
    // The shopper's next purchase number is the receipt's sequence; when it cannot be had the
    // message "Print Layby Refund - Could not find customer - Printer" is shown and the receipt
    // prints with an empty sequence.
    void PrintLaybyRefund(int Copies, Currency Amount);
    void PrintShopperDeposit(int Copies, bool Reprint);

    // A layby line: the quantity (no trailing zeros or point) and " x " before the description
    // unless it is 1; broken at the last blank at or before column 28 (27 characters where there
    // is none), the rest padded to 28 and the price as "  %8.2f".
    static QList<QByteArray> LineText(Currency Qty, const QByteArray &Desc, Currency Price);
    // INVDATE + LaybyMax x 30 days.
    static QDate DueDate(const QDate &InvDate, int LaybyMax);

private:
    bool haveLayby(const char *Caller);
    void reprintBlock();
    void tenderLines(bool ShopperDollars);

    TPosPrinter &m_printer;
    TDocumentHost &m_host;
};

} // namespace norvik
