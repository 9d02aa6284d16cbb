#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <QtGlobal>

namespace norvik {

class TSell;

// What the sale controller (TPosMain) reaches in the parts of the engine above it: the frequent
// shopper, the charge accounts, the offers, the touch menus' popups and countdowns, the kitchen and
// bill printing, the held-sale journal and the electronic journal. Given to the controller at its
// construction and outliving it; TSaleController implements it over its actions. Main thread only.
class TSaleCollaborators {
public:
    virtual ~TSaleCollaborators() = default;

    // The frequent shopper of the sale (blank: none) and the note shown when one is chosen.
    virtual void SetShopperAccount(const QString &Account) = 0;
    virtual QString ShopperAccount() const = 0;
    virtual QString ShopperMessage() const = 0;
    // The charge account of the sale (blank: none).
    virtual void SetDebtorAccount(const QString &Account) = 0;

    // The offers: read from the tables for a new sale, applied to the sale, or the sale repriced by
    // the offers already read (no table read).
    virtual void LoadOffers() = 0;
    virtual void ApplyOffers() = 0;
    virtual void RepriceOffers() = 0;

    // The popup menu Menu (5 characters) met while selling an item.
    virtual void OpenPopupMenu(const QString &Menu) = 0;
    // Whether Code counts down, and the quantity the server granted of Qty, times 10000 (a negative
    // Qty gives quantity back).
    virtual bool IsCountDownItem(const QString &Code) const = 0;
    virtual qint64 ReduceCountDown(const QString &Code, Currency Qty) = 0;

    // The kitchen dockets of Sale (Reprint: with the reprint banner, a table's order sent again);
    // false when they did not print.
    virtual bool PrintKitchenDockets(TSell &Sale, bool Reprint) = 0;
    // Copies of the bill of table Table.
    virtual void PrintBill(const QString &Table, int Copies) = 0;
    // The sale of Identity was parked on its table, before a new sale starts.
    virtual void SaleParked(quint64 Identity) = 0;
    // The hospitality cycle ends on an empty sale: a sale part paid before the till stopped is put
    // back on screen; true when one was.
    virtual bool ReopenHeld() = 0;
    // The electronic journal, and whether this till has one to show.
    virtual bool HasJournal() const = 0;
    virtual void ShowJournal() = 0;
};

} // namespace norvik
