#pragma once

// The list of open (parked) sales with their values, printed in the report frame
// (DocumentFrames::Document).

namespace norvik {

class TDocumentHost;
class TPosPrinter;

class TOpenSalesReport {
public:
    TOpenSalesReport(TPosPrinter &Printer, TDocumentHost &Host) : m_printer(Printer), m_host(Host) {}

    // Asks the server for the store's table names; none: the box "There are no outstanding sales !"
    // ("No report required") and no job. Otherwise one money line per table (the clerk's name for
    // its number under Clerk Interrupt; name and covers under table service), sorted as text
    // ignoring case, then the count, the covers and the total value. Main thread.
    void Print();

private:
    TPosPrinter &m_printer;
    TDocumentHost &m_host;
};

} // namespace norvik
