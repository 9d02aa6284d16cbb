#pragma once

#include "till/sale/items/KavMain.h"

#include <QList>
#include <QString>

namespace norvik {

class TMyMenuItem;
class TPosMenu;

// The sale controller's popup menus and menu buttons: the operations that need the touch menus'
// items. Holds the controller (and the menus, when the till has them) by reference; both outlive
// it. Main thread only.
class TMenuActions {
public:
    // A till without touch menus: buttons and codes sell, no item counts down, item entry only
    // records the popups it meets (Main.OpenedPopups); opening a popup is an AssertionFailure
    // "Menus must be set".
    explicit TMenuActions(TPosMain &Controller);
    // A till with touch menus.
    TMenuActions(TPosMain &Controller, TPosMenu &Menus);
    TMenuActions(const TMenuActions &) = delete;
    TMenuActions &operator=(const TMenuActions &) = delete;
    // Hands the popup items still held back to the menu-item cache.
    ~TMenuActions();

    // Item entry met popup menu Menu: opened over the touch menus, else recorded.
    void PopupMet(const QString &Menu);
    // Whether Code counts down on the touch menus (none: no), and the quantity of Qty the server
    // granted, times 10000 (none: all of it).
    bool IsCountDownItem(const QString &Code) const;
    qint64 ReduceCountDown(const QString &Code, Currency Qty);

    // Pushes the popup menu MenuNo (5 characters, a header and at least one button).
    bool OpenPopupMenu(const QString &MenuNo);
    // Shows the top popup with picks left, else hides the popup area and ends the set in progress.
    void ShowNextPopup();
    // Drops the popup shown and goes on with the next.
    void CloseCurrentPopup();
    // A menu button (touch menu or popup) was pressed; Qty is the quantity typed for the entry row.
    void MenuItemSelected(TMyMenuItem *Item, const QString &Qty);
    // Sells Code as if its item button had been pressed, with Qty as typed for the entry row.
    void SellCode(const QString &Code, const QString &Qty);
    // The delivery-charge offer: a sale without a "DELIVERY" line asks "Does this sale need to have a
    // delivery charge added?" and, answered yes, sells DELIVERY with the entry row's quantity and
    // totals the sale.
    void AskDeliveryCharge();

    // The buttons of the popup menu loaded last (its header among them), the popups pushed and not
    // yet used up (the top last), and the popup shown (null: none).
    const QList<TMyMenuItem *> &PopupItems() const { return m_popupItems; }
    const QList<TMyMenuItem *> &PopupStack() const { return m_popupStack; }
    TMyMenuItem *CurrentPopup() const { return m_currentPopup; }

    TPosMain &Main;

private:
    TPosMenu &menus() const;
    TPosMenu *m_menus = nullptr;
    QList<TMyMenuItem *> m_popupItems;
    QList<TMyMenuItem *> m_popupStack;
    TMyMenuItem *m_currentPopup = nullptr;
};

} // namespace norvik
