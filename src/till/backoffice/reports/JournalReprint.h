#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace norvik {

class TDocumentHost;
class TPosPrinter;

// The journal's reprints of the transaction header under its cursor (a record of POSHEAD, which
// the journal holds open): a sale rebuilt from its header and lines (tender totals, shopper,
// account customer or room, lines and part payments, item count and tax, reference, invoice
// number, warranty texts from SERIALS) and printed with the reprint banner; a layby payment's
// receipt from its layby header; a debtor payment through ReprintDebtorPayment. The sale or
// payment is rebuilt as a sale of its own (SaleValue) under the record's clerk (a clerk that no
// longer exists is logged and the current one's name prints); the sale on screen, its tender
// totals and the current clerk are never touched (the shopper and charge customer are still
// selected for the document). Tables the reprint opens (lines, serials, layby headers) are given
// back closed, also on error. Main thread. Failure: print and data errors pass on.
class JournalReprint {
public:
    JournalReprint(TPosPrinter &Printer, TDocumentHost &Host) : m_printer(Printer), m_host(Host) {}

    // The debtor payment form's reprint of header Number; unset: the debtor receipt itself.
    std::function<bool(const QString &Number)> ReprintDebtorPayment;

    static constexpr const char *NoLaybyText = "Could not find the selected layby! Is it already deleted?";
    static constexpr const char *NoLaybyCaption = "Sorry!";

    enum class Result { Nothing, Printed, NotFound };
    // By the record's type: "FSD" nothing; "LBR", "LPY", "LPD" the layby receipt; "PAY" the debtor
    // payment; any other the sale.
    Result Print(std::uint32_t RecNo);
    Result ReprintSale(std::uint32_t RecNo);
    Result ReprintLayby(std::uint32_t RecNo);
    Result ReprintDebtor(std::uint32_t RecNo);

private:
    TPosPrinter &m_printer;
    TDocumentHost &m_host;
};

} // namespace norvik
