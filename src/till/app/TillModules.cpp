/*
 * Constructs the till's modules in dependency order, joins them through callbacks and takes them
 * down again by hand. Later modules receive references to earlier ones, so neither the order of
 * construction nor that of the resets can be changed freely. Printing reaches the sale side
 * through FinaliserMade: the sale engine hands over a finaliser and wirePrinting fills its print
 * functions with closures over the shared printer. A regained main link runs through a weak handle
 * into ServerBack, which lets the sale engine catch up before the kept kitchen items are sent.
 */
#include "TillModules.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/TillStartUp.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/PosChat.h"
#include "till/print/printer/CrystalInvoice.h"
#include "till/print/DebtorReceipts.h"
#include "till/print/LaybyReceipts.h"
#include "till/print/PayoutDocket.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/KavKitchen.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/journal/SaleValue.h"
#include "till/print/printer/PrinterPort.h"
#include "till/print/devices/ScaleReader.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/KavSellItem.h"

namespace norvik {

namespace {
// Hands its argument back so that the check can sit in the initialiser list; a throw there comes
// before m_seams is even copied.
const TillSeams &checked(const TillSeams &seams)
{
    seams.Check();
    return seams;
}
} // namespace

TillModules::TillModules(TillSeams seams, const QString &dataPath, bool withMenus) : m_seams(checked(seams))
{
    // Takes the function from the member, since the seams parameter ends with the constructor.
    m_server = std::make_unique<TillLinkServer>(m_seams.Links);
    m_foundation = std::make_unique<FoundationModules>(dataPath, *m_server, *m_seams.Ui);
    m_sale = std::make_unique<SaleModules>(*m_foundation, withMenus);
    if (m_seams.PrintBonusReceipt)
        m_sale->Shopper().PrintBonusReceipt = m_seams.PrintBonusReceipt;
    m_invoice = std::make_unique<TInvoicePrinter>();
    m_printer = std::make_unique<TPosPrinter>(*m_foundation, *m_sale);
    // Holds a bare pointer to the invoice builder, so the printer has to be freed before it.
    m_printer->InvoiceBuilder = [invoice = m_invoice.get()](TPosPrinter &Printer, const QString &tr_no,
                                                            bool DocketOnly, bool Reprint, int Copies) {
        return invoice->PrintSale(Printer, tr_no, DocketOnly, Reprint, Copies);
    };
    // A kitchen printer object is made for each call and any nonzero Mode counts as true.
    m_printer->DocketBuilder = [readyWhen = m_seams.ReadyWhen](TPosPrinter &Printer, TSell &Sale, int Mode) {
        return TfP_Kitchen(Printer, readyWhen).PrintDockets(Sale, Mode != 0);
    };
    m_printer->TableMovedBuilder = [](TPosPrinter &Printer, const QString &From, const QString &To) {
        TfP_Kitchen(Printer).PrintTableMoved(From, To);
    };
    m_crystal = std::make_unique<CrystalInvoice>(*m_foundation, *m_sale);
    // The invoice builder and the printer share this one object by pointer, so it has to outlive
    // both.
    m_invoice->CrystalInvoice = m_crystal.get();
    m_printer->CrystalInvoice = m_crystal.get();
    m_printServer = std::make_unique<TPrinterPorts>();
    m_scales = std::make_unique<ScaleReader>(m_foundation->Store());
    m_sale->FinaliserMade = [this](SaleFinaliser &Finaliser) { wirePrinting(Finaliser); };
}

// The resets are explicit because reverse member order would free m_crystal before m_invoice,
// which still points to it.
TillModules::~TillModules()
{
    // Expires the weak handle in the reconnect event, so a link that outlives the modules calls
    // nothing.
    m_self.reset();
    // The callback captures this and uses m_printer, which goes a few lines further down.
    m_sale->FinaliserMade = nullptr;
    m_backOffice.reset();
    m_scales.reset();
    m_printServer.reset();
    m_printer.reset();
    m_invoice.reset();
    m_crystal.reset();
    m_sale.reset();
    m_foundation.reset();
    m_server.reset();
}

void TillModules::SetBackOffice(std::shared_ptr<TillOffice> Office)
{
    m_backOffice = std::move(Office);
}

void TillModules::StoreOpened()
{
    // Without a main link no reconnect event is set, but the sales are still resumed below.
    if (TPosChat *link = m_seams.Links().main)
        link->OnReconnect = [self = std::weak_ptr<TillModules *>(m_self)] {
            if (const auto modules = self.lock())
                (*modules)->ServerBack();
        };
    m_sale->StoreOpened();
}

void TillModules::ServerBack()
{
    m_sale->ServerBack();
    // Kitchen items of paid sales kept while the server was away go out now.
    TPosPrinter *printer = m_printer.get();
    TTableActions::SendKept(m_sale->KitchenCancel(), [printer](TSell &Kept, bool Reprint) {
        return printer && printer->PrintKitchenDockets(Kept, Reprint ? 1 : 0);
    });
}

// The closures keep bare pointers to the printer and the settings, so a finaliser must not print
// once the teardown has begun.
void TillModules::wirePrinting(SaleFinaliser &Finaliser)
{
    TPosPrinter *printer = m_printer.get();
    Finaliser.Print = [printer](const SaleView &Sale, const QString &Docket, int Copies) {
        printer->PrintInvoiceOf(Sale, Docket, false, false, Copies, false);
        return true;
    };
    Finaliser.PrintDocket = [printer](const SaleFinaliser::EntryDocket &E) {
        PayoutDocket d;
        // Any kind other than NoSale and CancelSale becomes a PayOut, so a new entry kind needs
        // its own case here.
        d.What = E.Kind == SaleFinaliser::EntryKind::NoSale       ? PayoutDocket::Kind::NoSale
                 : E.Kind == SaleFinaliser::EntryKind::CancelSale ? PayoutDocket::Kind::CancelSale
                                                                  : PayoutDocket::Kind::PayOut;
        d.Amount = E.Amount;
        d.Reason = E.Reason;
        d.Docket = E.Docket;
        d.When = E.When;
        d.ClerkName = E.ClerkName;
        d.Terminal = E.Terminal;
        d.Store = E.Store;
        d.StoreId = E.StoreId;
        d.Training = E.Training;
        d.Print(*printer);
        return true;
    };
    TIni *ini = &m_foundation->Ini();
    // Reads the setting at each call, so a change counts from the next drawer entry on.
    Finaliser.NoSaleDocket = [ini] {
        return ini->ReadBool(Setting::NonSale);
    };
    Finaliser.PrintDebtorReceipt = [printer](const QString &Docket, Currency Amount, int Copies) {
        return DebtorReceipts::PrintPayment(*printer, Docket, Amount, Copies);
    };
    // A copy of the function, asked again at each print because the host may be made after this
    // wiring.
    const auto host = m_seams.DocumentHost;
    Finaliser.PrintDeposit = [printer, host](int Copies, bool Reprint) {
        TDocumentHost *h = host ? host() : nullptr;
        if (!h)
            return false;
        TLaybyReceipts(*printer, *h).PrintShopperDeposit(Copies, Reprint);
        return true;
    };
    Finaliser.PrintLaybyReceipt = [printer, host](int Copies) {
        TDocumentHost *h = host ? host() : nullptr;
        if (!h)
            return false;
        TLaybyReceipts(*printer, *h).PrintLaybyReceipt(Copies, false);
        return true;
    };
}

} // namespace norvik
