// The sale controller's popup menus and menu buttons.
#include "till/sale/items/KavMain.h"

#include "core/base/Exceptions.h"
#include "KavMenu.h"

namespace norvik {

namespace {

TPosMenu &menusOf(TPosMenu *menus)
{
    if (!menus)
        throw AssertionFailure(TPosMain::Module, "Menus must be set");
    return *menus;
}

// Hands a borrowed menu item back to the pool however the scope is left.
struct ItemLoan {
    TMyMenuItem *item = MenuItemCache().Acquire();
    ItemLoan() = default;
    ItemLoan(const ItemLoan &) = delete;
    ItemLoan &operator=(const ItemLoan &) = delete;
    ~ItemLoan() { MenuItemCache().Release(item); }
};

} // namespace

void TPosMain::UseMenus()
{
    EntryHooks.OpenPopupMenu = [this](const QString &Menu) { OpenPopupMenu(Menu); };
    EntryHooks.ReduceCountDown = [this](const QString &Code, Currency Qty) {
        return menusOf(Menus).ReduceCountDown(Code, Qty).raw();
    };
    DeleteSeams.IsCountDownItem = [this](const QString &Code) { return menusOf(Menus).IsCountDownItem(Code); };
    Seams.ReleaseMenuItems = [](const QList<TMyMenuItem *> &Items) {
        for (TMyMenuItem *item : Items)
            MenuItemCache().Release(item);
    };
}

bool TPosMain::OpenPopupMenu(const QString &MenuNo)
{
    if (MenuNo.size() != 5)
        return false;
    CurrentPopup = nullptr;
    TPosMenu &menus = menusOf(Menus);
    menus.LoadMenu(MenuNo, PopupItems);
    if (PopupItems.size() < 2)
        return false;
    TMyMenuItem *header = nullptr;
    for (TMyMenuItem *item : PopupItems) {
        if (item->ITEM_NO == QLatin1String("000")) {
            header = item;
            break;
        }
    }
    if (!header)
        return false;
    TMyMenuItem *popup = menus.NewItem();
    popup->Assign(*header);
    PopupStack.append(popup);
    CurrentPopup = popup;
    return true;
}

void TPosMain::ShowNextPopup()
{
    TNotifyEvent &hide = Required(OnHidePopupMenu, "OnHidePopupMenu");
    TMenuItemEvent &show = Required(OnShowPopupMenu, "OnShowPopupMenu");
    while (!PopupStack.isEmpty()) {
        CurrentPopup = PopupStack.last();
        ++CurrentPopup->Picks;
        if (CurrentPopup->Picks <= CurrentPopup->MAX) {
            show(CurrentPopup);
            return;
        }
        MenuItemCache().Release(CurrentPopup);
        PopupStack.removeLast();
    }
    CurrentPopup = nullptr;
    hide();
    SetInProgress = false;
}

void TPosMain::CloseCurrentPopup()
{
    if (CurrentPopup) {
        MenuItemCache().Release(CurrentPopup);
        if (!PopupStack.isEmpty() && PopupStack.last() == CurrentPopup)
            PopupStack.removeLast();
        else
            PopupStack.removeOne(CurrentPopup);
        CurrentPopup = nullptr;
    }
    ShowNextPopup();
}

void TPosMain::MenuItemSelected(TMyMenuItem *Item, const QString &Qty)
{
    if (!Item)
        throw AssertionFailure(Module, "MenuItem");
    if (Item->L_PLU) {
        TSalesView &grid = view(TSalesViewPart::SellGrid, "SellGrid");
        grid.SetCell(columns().Code, grid.CurrentRow(), Item->PLU_NUM);
        CurrentMenu = Item->MENU_NO;
        if (EnterCode(Item->PLU_NUM, Qty))
            AdvanceRow();
    } else {
        OpenPopupMenu(Item->PLU_NUM);
    }
    if (!Item->PLU_NUM.startsWith(u'?'))
        ShowNextPopup();
}

void TPosMain::SellCode(const QString &Code, const QString &Qty)
{
    ItemLoan loan;
    loan.item->L_PLU = true;
    loan.item->MENU_NO.clear();
    loan.item->PLU_NUM = Code.left(16);
    MenuItemSelected(loan.item, Qty);
}

} // namespace norvik
