#pragma once

#include "till/sale/items/SaleCollaborators.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/values/TextSalesView.h"

#include <QStringList>

#include <functional>
#include <utility>

namespace norvik::test {

// The sale controller's collaborators for a test without them: each call goes to the hook of its
// name when the test set one; unset, the shopper and charge accounts are blank, offers do nothing,
// popups are recorded in Popups, nothing counts down (the quantity is granted), dockets do not
// print (false), nothing is held or shown.
class FakeCollaborators : public TSaleCollaborators {
public:
    struct {
        std::function<void(const QString &Account)> SetShopperAccount;
        std::function<QString()> ShopperAccount;
        std::function<QString()> ShopperMessage;
        std::function<void(const QString &Account)> SetDebtorAccount;
        std::function<void()> LoadOffers;
        std::function<void()> ApplyOffers;
        std::function<void()> RepriceOffers;
        std::function<void(const QString &Menu)> OpenPopupMenu;
        std::function<bool(const QString &Code)> IsCountDownItem;
        std::function<qint64(const QString &Code, Currency Qty)> ReduceCountDown;
        std::function<bool(TSell &Sale, bool Reprint)> PrintKitchenDockets;
        std::function<void(const QString &Table, int Copies)> PrintBill;
        std::function<void(quint64 Identity)> SaleParked;
        std::function<bool()> ReopenHeld;
        std::function<void()> ShowJournal;
    } Hooks;
    QStringList Popups;

    void SetShopperAccount(const QString &Account) override { call(Hooks.SetShopperAccount, Account); }
    QString ShopperAccount() const override { return Hooks.ShopperAccount ? Hooks.ShopperAccount() : QString(); }
    QString ShopperMessage() const override { return Hooks.ShopperMessage ? Hooks.ShopperMessage() : QString(); }
    void SetDebtorAccount(const QString &Account) override { call(Hooks.SetDebtorAccount, Account); }
    void LoadOffers() override { call(Hooks.LoadOffers); }
    void ApplyOffers() override { call(Hooks.ApplyOffers); }
    void RepriceOffers() override { call(Hooks.RepriceOffers); }
    void OpenPopupMenu(const QString &Menu) override
    {
        if (Hooks.OpenPopupMenu)
            Hooks.OpenPopupMenu(Menu);
        else
            Popups.append(Menu);
    }
    bool IsCountDownItem(const QString &Code) const override
    {
        return Hooks.IsCountDownItem && Hooks.IsCountDownItem(Code);
    }
    qint64 ReduceCountDown(const QString &Code, Currency Qty) override
    {
        return Hooks.ReduceCountDown ? Hooks.ReduceCountDown(Code, Qty) : Qty.raw();
    }
    bool PrintKitchenDockets(TSell &Sale, bool Reprint) override
    {
        return Hooks.PrintKitchenDockets && Hooks.PrintKitchenDockets(Sale, Reprint);
    }
    void PrintBill(const QString &Table, int Copies) override { call(Hooks.PrintBill, Table, Copies); }
    void SaleParked(quint64 Identity) override { call(Hooks.SaleParked, Identity); }
    bool ReopenHeld() override { return Hooks.ReopenHeld && Hooks.ReopenHeld(); }
    bool HasJournal() const override { return bool(Hooks.ShowJournal); }
    void ShowJournal() override { call(Hooks.ShowJournal); }

private:
    template <class Hook, class... Args> static void call(const Hook &H, Args &&...A)
    {
        if (H)
            H(std::forward<Args>(A)...);
    }
};

// The outlets of a TSaleController for a test or a benchmark: as FakeCollaborators' hooks of the
// same names; unset, nothing prints (dockets answer false), nothing is held or shown.
class FakeOutlets : public TSaleOutlets {
public:
    struct {
        std::function<bool(TSell &Sale, bool Reprint)> PrintKitchenDockets;
        std::function<void(const QString &Table, int Copies)> PrintBill;
        std::function<bool()> ReopenHeld;
        std::function<void()> ShowJournal;
    } Hooks;

    bool PrintKitchenDockets(TSell &Sale, bool Reprint) override
    {
        return Hooks.PrintKitchenDockets && Hooks.PrintKitchenDockets(Sale, Reprint);
    }
    void PrintBill(const QString &Table, int Copies) override
    {
        if (Hooks.PrintBill)
            Hooks.PrintBill(Table, Copies);
    }
    bool ReopenHeld() override { return Hooks.ReopenHeld && Hooks.ReopenHeld(); }
    bool HasJournal() const override { return bool(Hooks.ShowJournal); }
    void ShowJournal() override
    {
        if (Hooks.ShowJournal)
            Hooks.ShowJournal();
    }
};

// A sales view of texts for a benchmark: the clerk answers nothing (empty texts, no covers, no
// weight, no table plan) and what the controller tells is dropped; NewSale, when set, runs at each
// new sale.
class QuietSalesView : public TSilentSalesView {
public:
    std::function<void()> NewSale;

    void OnResetForNewSale() override
    {
        if (NewSale)
            NewSale();
    }
};

} // namespace norvik::test
