#pragma once

// The shift report: an X report of this terminal's own transactions in POSHEAD.DBF since its last
// clearing, added up per cash drawer, with the open (parked) sales, printed in the report frame
// (DocumentFrames::Document), and its own journal row: "Z" when the clerk clears the sales
// journal, "X" otherwise.

#include "core/base/Currency.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace norvik {

class TDocumentHost;
class TPosPrinter;

class TShiftReport {
public:
    // The totals of one drawer; Tenders by the tenders of TenderCatalogue::InShiftOrder (cash less
    // change, cash out and paid outs).
    struct Totals {
        Currency NetSales;
        int Customers = 0;
        Currency Charge;
        std::vector<Currency> Tenders;
        Currency PaidOut;
        void Add(const Totals &Other);
    };

    TShiftReport(TPosPrinter &Printer, TDocumentHost &Host) : m_printer(Printer), m_host(Host) {}

    // Reads the shared settings Reports:zRepShftNo<terminal> (the shift counter) and
    // Reports:zRepLastTr<terminal> (the number the last cleared report ran to), scans the data
    // module's tPosHead from there (by record order; when that number is not in POSNUMHD, by
    // transaction number from the start date the host is asked for), takes a new transaction
    // number from the server, prints, asks "Clear the Sales Journal ?" and appends the report's
    // own row through the data module; Z writes the new number to zRepLastTr. The table is closed
    // with its index restored and the raised counter written however the report ends; a failed
    // number request (SilentAbort) or any other error leaves no job and no row. Main thread.
    void Print();

private:
    TPosPrinter &m_printer;
    TDocumentHost &m_host;
};

} // namespace norvik
