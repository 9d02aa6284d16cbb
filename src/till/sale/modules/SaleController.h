#pragma once

#include "till/sale/items/KavMain.h"
#include "till/sale/items/SaleCollaborators.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"

namespace norvik {

class SaleModules;
class TPosDebtors;
class TPosMenu;
class TPosOffer;
class TPosShopper;

// What the sale controller reaches above the sale engine: the printer, the checkout's held sales and
// the electronic journal. The sales form and saledrv implement it; it outlives the controller.
class TSaleOutlets {
public:
    virtual ~TSaleOutlets() = default;
    // Kitchen dockets of Sale (Reprint: with the reprint banner); false when they did not print.
    virtual bool PrintKitchenDockets(TSell &Sale, bool Reprint) = 0;
    // Copies of the bill of table Table.
    virtual void PrintBill(const QString &Table, int Copies) = 0;
    // A sale part paid before the till stopped put back on screen (the checkout's step, which tells
    // the clerk); true when one was.
    virtual bool ReopenHeld() = 0;
    // Whether the till has an electronic journal to show, and shows it.
    virtual bool HasJournal() const = 0;
    virtual void ShowJournal() = 0;
};

// The sale controller with the operations of the libraries above it: the controller (items), its
// table operations (tables) and its popups, menu buttons and delivery-charge offer (menus), made
// together and living as long as each other. It is the controller's collaborators: the offers,
// frequent shopper and charge accounts of the engine, its touch menus and the outlets. The sales
// form and saledrv's till own one. The parts it is made over outlive it. Main thread only.
class TSaleController : public TSaleCollaborators {
public:
    // Over the sale engine's objects (SaleModules::MainParts), its offers, shopper, charge accounts
    // and journal, and TouchMenus (null: the till has no touch menus; buttons and codes still sell).
    // View: the sales form the controller draws on and asks (TPosMain); it outlives the controller.
    TSaleController(SaleModules &Sale, TPosMenu *TouchMenus, TSalesView &View, TSaleOutlets &Outlets);
    // Over the engine's touch menus.
    TSaleController(SaleModules &Sale, TSalesView &View, TSaleOutlets &Outlets);
    // Over parts handed one by one (a sales form over parts without the whole engine): no offers,
    // no frequent shopper, parked sales not told to a journal; Debtors null: no charge accounts.
    TSaleController(const TPosMain::TParts &Parts, TPosMenu *TouchMenus, TPosDebtors *Debtors, TSalesView &View,
                    TSaleOutlets &Outlets);
    ~TSaleController() override;
    TSaleController(const TSaleController &) = delete;
    TSaleController &operator=(const TSaleController &) = delete;

    TPosMain Main;
    TMenuActions Menus;
    TTableActions Tables;

    void SetShopperAccount(const QString &Account) override;
    QString ShopperAccount() const override;
    QString ShopperMessage() const override;
    void SetDebtorAccount(const QString &Account) override;
    void LoadOffers() override;
    void ApplyOffers() override;
    void RepriceOffers() override;
    void OpenPopupMenu(const QString &Menu) override;
    bool IsCountDownItem(const QString &Code) const override;
    qint64 ReduceCountDown(const QString &Code, Currency Qty) override;
    bool PrintKitchenDockets(TSell &Sale, bool Reprint) override;
    void PrintBill(const QString &Table, int Copies) override;
    void SaleParked(quint64 Identity) override;
    bool ReopenHeld() override;
    bool HasJournal() const override;
    void ShowJournal() override;

private:
    SaleModules *m_engine;
    TPosOffer *m_offers;
    TPosShopper *m_shopper;
    TPosDebtors *m_debtors;
    TSaleOutlets &m_outlets;
};

} // namespace norvik
