/*
 * Joins the sale screen's parts and passes their requests on to the sale engine, the menus and the
 * outlets. Main is given the controller itself, while Menus and Tables are built over Main. The
 * engine's offers, shopper and debtors are held as pointers that may be null, and calls needing an
 * absent one do nothing or return an empty text.
 */
#include "SaleController.h"

#include "SaleModules.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/journal/SaleFinalise.h"

namespace norvik {

TSaleController::TSaleController(SaleModules &Sale, TPosMenu *TouchMenus, TSalesView &View, TSaleOutlets &Outlets)
    : Main(nullptr, Sale.MainParts(), View, *this), Menus(TouchMenus ? TMenuActions(Main, *TouchMenus) : TMenuActions(Main)),
      Tables(Main), m_engine(&Sale), m_offers(&Sale.Offers()), m_shopper(&Sale.Shopper()),
      m_debtors(&Sale.Debtors()), m_outlets(Outlets)
{
    // Pairs with the destructor's DisconnectOffers. The offers belong to the engine, not to this
    // object, so the link has to be undone here.
    ConnectOffers(Main, *m_offers);
}

TSaleController::TSaleController(SaleModules &Sale, TSalesView &View, TSaleOutlets &Outlets)
    : TSaleController(Sale, Sale.Menus(), View, Outlets)
{
}

// Runs without a sale engine: offer and shopper calls have no effect, SaleParked reaches no
// finaliser, and ConnectOffers is not called. Debtors may be null too.
TSaleController::TSaleController(const TPosMain::TParts &Parts, TPosMenu *TouchMenus, TPosDebtors *Debtors,
                                 TSalesView &View, TSaleOutlets &Outlets)
    : Main(nullptr, Parts, View, *this), Menus(TouchMenus ? TMenuActions(Main, *TouchMenus) : TMenuActions(Main)),
      Tables(Main), m_engine(nullptr), m_offers(nullptr), m_shopper(nullptr), m_debtors(Debtors),
      m_outlets(Outlets)
{
}

TSaleController::~TSaleController()
{
    // Done in the destructor body, while Main still exists, since members are destroyed only
    // afterwards.
    if (m_offers)
        DisconnectOffers(*m_offers);
}

void TSaleController::SetShopperAccount(const QString &Account)
{
    if (m_shopper)
        m_shopper->SetAccount(Account);
}

// Without a shopper module the account is empty, so callers cannot tell that case from a shopper
// with no account set.
QString TSaleController::ShopperAccount() const { return m_shopper ? m_shopper->Account : QString(); }
QString TSaleController::ShopperMessage() const { return m_shopper ? m_shopper->MESSAGE : QString(); }

void TSaleController::SetDebtorAccount(const QString &Account)
{
    if (m_debtors)
        m_debtors->SetAccount(Account);
}

void TSaleController::LoadOffers()
{
    if (m_offers)
        m_offers->LoadOffers();
}

void TSaleController::ApplyOffers()
{
    if (m_offers)
        m_offers->ApplyOffers();
}

void TSaleController::RepriceOffers()
{
    if (m_offers)
        m_offers->RepriceSale();
}

void TSaleController::OpenPopupMenu(const QString &Menu) { Menus.PopupMet(Menu); }
bool TSaleController::IsCountDownItem(const QString &Code) const { return Menus.IsCountDownItem(Code); }
qint64 TSaleController::ReduceCountDown(const QString &Code, Currency Qty) { return Menus.ReduceCountDown(Code, Qty); }

bool TSaleController::PrintKitchenDockets(TSell &Sale, bool Reprint)
{
    return m_outlets.PrintKitchenDockets(Sale, Reprint);
}

void TSaleController::PrintBill(const QString &Table, int Copies) { m_outlets.PrintBill(Table, Copies); }

void TSaleController::SaleParked(quint64 Identity)
{
    // A part-paid sale parked is the table's: it is held no longer.
    if (m_engine)
        m_engine->Finaliser().SaleParked(Identity);
}

bool TSaleController::ReopenHeld() { return m_outlets.ReopenHeld(); }
bool TSaleController::HasJournal() const { return m_outlets.HasJournal(); }
void TSaleController::ShowJournal() { m_outlets.ShowJournal(); }

} // namespace norvik
