#include "TillModules.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/TillStartUp.h"
#include "till/print/CrystalInvoice.h"
#include "till/print/KavInvoice.h"
#include "till/print/KavKitchen.h"
#include "till/print/KavPrint.h"
#include "till/print/PrinterPort.h"
#include "till/print/ScaleReader.h"
#include "till/sale/KavShopper.h"
#include "till/sale/SaleModules.h"

namespace norvik {

namespace {
const TillSeams &checked(const TillSeams &seams)
{
    seams.Check();
    return seams;
}
} // namespace

TillModules::TillModules(TillSeams seams, const QString &dataPath, bool withMenus) : m_seams(checked(seams))
{
    m_server = std::make_unique<TillLinkServer>(m_seams.Links);
    m_foundation = std::make_unique<FoundationModules>(dataPath, *m_server, *m_seams.Ui);
    m_sale = std::make_unique<SaleModules>(*m_foundation, withMenus);
    if (m_seams.PrintBonusReceipt)
        m_sale->Shopper().PrintBonusReceipt = m_seams.PrintBonusReceipt;
    m_invoice = std::make_unique<TInvoicePrinter>();
    m_printer = std::make_unique<TPosPrinter>(*m_foundation, *m_sale);
    m_printer->InvoiceBuilder = [invoice = m_invoice.get()](TPosPrinter &Printer, const QString &tr_no,
                                                            bool DocketOnly, bool Reprint, int Copies) {
        return invoice->PrintSale(Printer, tr_no, DocketOnly, Reprint, Copies);
    };
    m_printer->DocketBuilder = [readyWhen = m_seams.ReadyWhen](TPosPrinter &Printer, TSell &Sale, int Mode) {
        return TfP_Kitchen(Printer, readyWhen).PrintDockets(Sale, Mode != 0);
    };
    m_printer->TableMovedBuilder = [](TPosPrinter &Printer, const QString &From, const QString &To) {
        TfP_Kitchen(Printer).PrintTableMoved(From, To);
    };
    m_crystal = std::make_unique<CrystalInvoice>(*m_foundation, *m_sale);
    m_invoice->CrystalInvoice = m_crystal.get();
    m_printer->CrystalInvoice = m_crystal.get();
    m_printServer = std::make_unique<TPrinterPorts>();
    m_scales = std::make_unique<ScaleReader>(m_foundation->Store());
}

TillModules::~TillModules()
{
    m_parts.clear();
    m_scales.reset();
    m_printServer.reset();
    m_printer.reset();
    m_invoice.reset();
    m_crystal.reset();
    m_sale.reset();
    m_foundation.reset();
    m_server.reset();
}

void TillModules::StoreOpened()
{
    m_sale->StoreOpened();
}

} // namespace norvik
