#pragma once

#include "TillSeams.h"

#include <QString>

#include <memory>

namespace norvik {

class CrystalInvoice;
class FoundationModules;
class SaleFinaliser;
class SaleModules;
class TInvoicePrinter;
class TPosPrinter;
class TPrinterPorts;
class TillLinkServer;
class ScaleReader;

// What the layer above builds over the modules and hands them to keep (the back office,
// InstallBackOffice): owned by them and freed first, before the print server. The modules know
// nothing else of it; its own layer finds its parts on it.
class TillOffice {
public:
    virtual ~TillOffice() = default;
};

// The till's objects, built in order and freed in reverse: the program's seams are checked first
// (a required one unwired throws std::runtime_error naming it, before anything is built), the
// server service over their links, then the foundation on dataPath (folders, clocks, trace lines,
// settings, store; the data modules when the start-up opens them; the seams' user side), the sale
// engine over it, the print-job component over both with its document builders (the sale's
// receipt, the kitchen dockets) and the terminal's print server (the printer threads; it stops
// first). The finalisation prints through the print-job component, wired here once for every
// form and for the sales resumed at start-up: the sale's receipt, the drawer entries' dockets,
// the debtor payment's receipt, and through the seams' document host the layby payment's and the
// shopper deposit's. Both programs and the tests build the till through this. Main thread.
class TillModules {
public:
    TillModules(TillSeams seams, const QString &dataPath, bool withMenus = true);
    ~TillModules();
    TillModules(const TillModules &) = delete;
    TillModules &operator=(const TillModules &) = delete;

    // Run by the start-up right after the store opened (the links are made by then): pending
    // sales resumed, and resumed again whenever the main link is connected after a loss.
    void StoreOpened();
    // The server answers again after a loss: the pending sales are resumed (SaleModules::ServerBack),
    // then the kitchen items kept while it was away go out (TTableActions::SendKept).
    void ServerBack();

    const TillSeams &Seams() const { return m_seams; }
    FoundationModules &Foundation() const { return *m_foundation; }
    SaleModules &Sale() const { return *m_sale; }
    // The till's print-job component; the program hosts its preview events.
    TPosPrinter &Printer() const { return *m_printer; }
    // The sale's receipt and invoice builder the component prints through.
    TInvoicePrinter &Invoice() const { return *m_invoice; }
    // The account sale's report invoice that the invoice builder and the reprint run; its engine
    // writes PDF files until the program's print form gives it the system's printer.
    CrystalInvoice &Crystal() const { return *m_crystal; }
    // The terminal's print server; the program fills its settings and starts its printers once
    // the main link is up.
    TPrinterPorts &PrintServer() const { return *m_printServer; }
    // The terminal's scale: the sales form's weights, the tare dialog and the scale test read it.
    ScaleReader &Scales() const { return *m_scales; }

    // The back office that the layer above builds over the modules (InstallBackOffice): the setup
    // menu's pages and the back-office forms the screen forms open; null until it is built.
    TillOffice *BackOffice() const { return m_backOffice.get(); }
    // Hands the back office to the modules; again replaces it.
    void SetBackOffice(std::shared_ptr<TillOffice> Office);

private:
    void wirePrinting(SaleFinaliser &Finaliser);

    TillSeams m_seams;
    // What the link's reconnect event reaches; gone with the modules.
    std::shared_ptr<TillModules *> m_self = std::make_shared<TillModules *>(this);
    // The server requests, answered by the seams' links.
    std::unique_ptr<TillLinkServer> m_server;
    std::unique_ptr<FoundationModules> m_foundation;
    std::unique_ptr<SaleModules> m_sale;
    std::unique_ptr<TInvoicePrinter> m_invoice;
    std::unique_ptr<CrystalInvoice> m_crystal;
    std::unique_ptr<TPosPrinter> m_printer;
    std::unique_ptr<TPrinterPorts> m_printServer;
    std::unique_ptr<ScaleReader> m_scales;
    std::shared_ptr<TillOffice> m_backOffice;
};

} // namespace norvik
