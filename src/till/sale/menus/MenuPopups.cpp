// The sale controller's popup menus, menu buttons and the delivery-charge offer.
#include "MenuActions.h"

#include "core/base/Exceptions.h"
#include "KavMenu.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavSellItem.h"

namespace norvik {

namespace {

// Hands a borrowed menu item back to the pool however the scope is left.
struct ItemLoan {
    // Taken when the loan is constructed. The item stays not free until the destructor, so a
    // nested Acquire cannot hand out the same one.
    TMyMenuItem *item = MenuItemCache().Acquire();
    ItemLoan() = default;
    ItemLoan(const ItemLoan &) = delete;
    ItemLoan &operator=(const ItemLoan &) = delete;
    ~ItemLoan() { MenuItemCache().Release(item); }
};

void releaseItems(const QList<TMyMenuItem *> &Items)
{
    for (TMyMenuItem *item : Items)
        MenuItemCache().Release(item);
}

} // namespace

TMenuActions::TMenuActions(TPosMain &Controller) : Main(Controller)
{
    m_popupItems.reserve(20);
    m_popupStack.reserve(4);
}

TMenuActions::TMenuActions(TPosMain &Controller, TPosMenu &Menus) : TMenuActions(Controller)
{
    // The pointer is what separates the two kinds of till: while it is null, PopupMet only records
    // and countdown requests grant the full quantity.
    m_menus = &Menus;
}

TMenuActions::~TMenuActions()
{
    releaseItems(m_popupItems);
    releaseItems(m_popupStack);
}

void TMenuActions::PopupMet(const QString &Menu)
{
    if (m_menus)
        OpenPopupMenu(Menu);
    else
        Main.OpenedPopups.append(Menu);
}

bool TMenuActions::IsCountDownItem(const QString &Code) const
{
    return m_menus && m_menus->IsCountDownItem(Code);
}

qint64 TMenuActions::ReduceCountDown(const QString &Code, Currency Qty)
{
    return m_menus ? m_menus->ReduceCountDown(Code, Qty).raw() : Qty.raw();
}

TPosMenu &TMenuActions::menus() const
{
    if (!m_menus)
        throw AssertionFailure(TPosMain::Module, "Menus must be set");
    return *m_menus;
}

bool TMenuActions::OpenPopupMenu(const QString &MenuNo)
{
    // The length is checked before menus() can throw, so a number of the wrong length gives false
    // even on a till without touch menus.
    if (MenuNo.size() != 5)
        return false;
    m_currentPopup = nullptr;
    TPosMenu &menus = this->menus();
    menus.LoadMenu(MenuNo, m_popupItems);
    if (m_popupItems.size() < 2)
        return false;
    TMyMenuItem *header = nullptr;
    for (TMyMenuItem *item : m_popupItems) {
        if (item->ITEM_NO == QLatin1String("000")) {
            header = item;
            break;
        }
    }
    if (!header)
        return false;
    // The stack gets its own copy of the header, because m_popupItems is reloaded by the next
    // popup while this one may still be waiting below it. The copy also carries the count of
    // picks. Nothing is shown until ShowNextPopup runs.
    TMyMenuItem *popup = menus.NewItem();
    popup->Assign(*header);
    m_popupStack.append(popup);
    m_currentPopup = popup;
    return true;
}

void TMenuActions::ShowNextPopup()
{
    TSalesView &view = Main.View;
    while (!m_popupStack.isEmpty()) {
        m_currentPopup = m_popupStack.last();
        // Each showing counts as a pick before it is compared with MAX. With MAX 2 and Picks
        // starting at 0, the popup shows at 1 and 2; at 3 it is released and the one below gets
        // its turn.
        ++m_currentPopup->Picks;
        if (m_currentPopup->Picks <= m_currentPopup->MAX) {
            view.OnShowPopupMenu();
            return;
        }
        MenuItemCache().Release(m_currentPopup);
        m_popupStack.removeLast();
    }
    m_currentPopup = nullptr;
    view.OnHidePopupMenu();
    Main.SetInProgress = false;
}

void TMenuActions::CloseCurrentPopup()
{
    if (m_currentPopup) {
        MenuItemCache().Release(m_currentPopup);
        // The pointer is still good for comparing after Release, since the item stays in the pool.
        // The popup is normally the top one; removeOne covers it lying deeper in the stack.
        if (!m_popupStack.isEmpty() && m_popupStack.last() == m_currentPopup)
            m_popupStack.removeLast();
        else
            m_popupStack.removeOne(m_currentPopup);
        m_currentPopup = nullptr;
    }
    ShowNextPopup();
}

void TMenuActions::MenuItemSelected(TMyMenuItem *Item, const QString &Qty)
{
    if (!Item)
        throw AssertionFailure(TPosMain::Module, "MenuItem");
    // A selling button writes its code into the current row before EnterCode runs, and the row
    // advances only when EnterCode succeeds. Popups that item entry meets on the way are pushed
    // through PopupMet and shown by ShowNextPopup below.
    if (Item->L_PLU) {
        TSalesView &grid = Main.ViewPart(TSalesViewPart::SellGrid, "SellGrid");
        grid.SetCell(Main.Columns().Code, grid.CurrentRow(), Item->PLU_NUM);
        Main.CurrentMenu = Item->MENU_NO;
        if (Main.EnterCode(Item->PLU_NUM, Qty))
            Main.AdvanceRow();
    } else {
        OpenPopupMenu(Item->PLU_NUM);
    }
    // A PLU_NUM beginning with "?" leaves the popup display and its pick count untouched.
    if (!Item->PLU_NUM.startsWith(u'?'))
        ShowNextPopup();
}

void TMenuActions::SellCode(const QString &Code, const QString &Qty)
{
    ItemLoan loan;
    // Sends MenuItemSelected into its selling branch. A pooled item keeps its last borrower's
    // values, so every field that branch reads is set here; a leftover MENU_NO would end up in
    // Main.CurrentMenu.
    loan.item->L_PLU = true;
    loan.item->MENU_NO.clear();
    loan.item->PLU_NUM = Code.left(16);
    MenuItemSelected(loan.item, Qty);
}

void TMenuActions::AskDeliveryCharge()
{
    TSell &sale = Main.Sale();
    // Lines count from 1. Blanks and case are ignored, so a line coded "delivery  " already counts
    // as the charge and no question is asked.
    for (int i = 1; i <= sale.LineCount(); ++i)
        if (sale.GetItem(i).CODE.trimmed().compare(QLatin1String("DELIVERY"), Qt::CaseInsensitive) == 0)
            return;
    const QString question = QStringLiteral("Does this sale need to have a delivery charge added?");
    if (!Main.Services().Ui.MessageYesNo(question, QStringLiteral("Delivery")))
        return;
    // With the quantity typed in the entry row, as a button of the item would sell it.
    TSalesView &grid = Main.ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    SellCode(QStringLiteral("DELIVERY"), grid.Cell(Main.Columns().Qty, grid.CurrentRow()));
    // Offers are applied once the new line is in the sale, and the totals are worked out last.
    Main.Collaborators().ApplyOffers();
    Main.CalcTotals();
}

} // namespace norvik
