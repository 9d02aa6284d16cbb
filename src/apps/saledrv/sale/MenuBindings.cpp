/*
 * Makes the touch menus and the controller's popups available to the driver as named operations
 * and members. Menu editing is a sequence: LoadMenu or NewMenu fills a shared working list,
 * SetButton, AddButton and RemoveButton change it in memory, and SaveMenu passes it to TPosMenu.
 * Rows are positions in that list counted from 0, and row 0 is the header. The popup operations go
 * to TMenuActions and use its own item list, apart from the menu being edited.
 */
#include "MenuBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/ItemEntryBindings.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// Either the sale modules or their menus may be null; both cases reach Need as a null pointer with
// the same message.
TPosMenu &menus(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? sale->Menus() : nullptr, "there are no touch menus (TPosMenu)");
}

// "ITEM_NO=TITLE" per item, the items joined by ";".
QString itemList(const QList<TMyMenuItem *> &items)
{
    // Entries keep the list's order, so an entry's position is the row that other operations take:
    // in "7=Main;9=Tea", Tea is row 1, whatever its ITEM_NO.
    QStringList out;
    for (const TMyMenuItem *item : items)
        out << item->ITEM_NO + u'=' + item->TITLE;
    return out.join(u';');
}

// The menu being edited through the driver: NewMenu or EditMenu fill it, SaveMenu stores it.
struct EditedMenu {
    // An item belongs either here or in removed, not in both, or the destructor would release it
    // twice.
    QList<TMyMenuItem *> items;
    // Buttons taken out by RemoveButton, held here because the next SaveMenu still needs them.
    QList<TMyMenuItem *> removed;
    // Runs when the last operation sharing this state is destroyed. Items go back to the cache, so
    // MenuItemCache must still be usable then.
    ~EditedMenu()
    {
        for (TMyMenuItem *item : items + removed)
            MenuItemCache().Release(item);
    }
};

// Finds a row in the edited menu or in the loaded popup. With 3 rows, 0 to 2 are accepted while -1
// and 3 are refused; an empty list refuses every row.
TMyMenuItem &itemAt(const QList<TMyMenuItem *> &items, const QString &index)
{
    const int n = DriverValue::parse<int>(index);
    if (n < 0 || n >= items.size())
        throw DriverError(QStringLiteral("no button %1 (the menu has %2 rows)").arg(n).arg(items.size()));
    return *items[n];
}

} // namespace

void BindMenus(SaleDriver &driver, DriverTill &till, TMenuActions &actions)
{
    const DriverTill *d = &till;
    // The editing operations each hold a copy of this shared_ptr, which keeps one common state
    // alive after BindMenus returns.
    auto edited = std::make_shared<EditedMenu>();
    SaleDriver::ClassTable &m = driver.bind(QStringLiteral("TPosMenu"));
    m.operations[QStringLiteral("UpdateLocalMenuTable")] = {{}, [d](const QStringList &) {
                                                                menus(*d).UpdateLocalMenuTable();
                                                                return QString();
                                                            }};
    m.operations[QStringLiteral("GetMenuList")] = {
        {QStringLiteral("WithDetails"), QStringLiteral("MainOnly")}, [d](const QStringList &a) {
            QStringList list;
            menus(*d).GetMenuList(list, DriverValue::parse<bool>(a[0]), DriverValue::parse<bool>(a[1]));
            return list.join(u';');
        }};
    m.operations[QStringLiteral("LoadMenu")] = {{QStringLiteral("MenuNo")}, [d, edited](const QStringList &a) {
                                                    menus(*d).LoadMenu(a[0], edited->items);
                                                    return itemList(edited->items);
                                                }};
    m.operations[QStringLiteral("NewMenu")] = {{QStringLiteral("Title")}, [d, edited](const QStringList &a) {
                                                   // NewMenu takes the list of existing menus as input,
                                                   // so it is fetched first. The new number comes back
                                                   // through the third argument, while the rows stay in
                                                   // the working list.
                                                   QStringList list;
                                                   menus(*d).GetMenuList(list, false, false);
                                                   QString number;
                                                   menus(*d).NewMenu(list, edited->items, number, a[0]);
                                                   return number;
                                               }};
    m.operations[QStringLiteral("SetButton")] = {
        {QStringLiteral("Row"), QStringLiteral("Title"), QStringLiteral("L_PLU"), QStringLiteral("PLU_NUM")},
        [edited](const QStringList &a) {
            // Row 0 is accepted too, so the header can be retitled. The change stays in memory
            // until SaveMenu.
            TMyMenuItem &item = itemAt(edited->items, a[0]);
            item.TITLE = a[1].left(40);
            item.L_PLU = DriverValue::parse<bool>(a[2]);
            item.PLU_NUM = a[3].left(16);
            return QString();
        }};
    m.operations[QStringLiteral("AddButton")] = {
        {QStringLiteral("Title"), QStringLiteral("L_PLU"), QStringLiteral("PLU_NUM")},
        [d, edited](const QStringList &a) {
            // last() below must not be called on an empty list, and a new button needs a row to
            // copy.
            if (edited->items.isEmpty())
                throw DriverError(QStringLiteral("no menu is being edited (LoadMenu or NewMenu first)"));
            TMyMenuItem *item = menus(*d).NewItem();
            // The new row starts as a copy of the last one, then gets its own title, L_PLU and
            // PLU_NUM. MIN and MAX are reset so that it does not take over the limits of the
            // copied row, which is the header when there are no buttons yet.
            item->Assign(*edited->items.last());
            item->TITLE = a[0].left(40);
            item->L_PLU = DriverValue::parse<bool>(a[1]);
            item->PLU_NUM = a[2].left(16);
            item->MIN = item->MAX = 0;
            edited->items << item;
            // The new button's row, ready for SetButton or RemoveButton: 3 rows become 4 and the
            // answer is 3.
            return DriverValue::text(int(edited->items.size() - 1));
        }};
    m.operations[QStringLiteral("RemoveButton")] = {{QStringLiteral("Row")}, [edited](const QStringList &a) {
                                                        TMyMenuItem &item = itemAt(edited->items, a[0]);
                                                        if (&item == edited->items.value(0))
                                                            throw DriverError(QStringLiteral("row 0 is the header"));
                                                        // item refers to the object rather than to its place
                                                        // in the list, so it stays valid here. Later rows
                                                        // move up: once row 2 is removed, the former row 3
                                                        // is row 2.
                                                        edited->items.removeOne(&item);
                                                        edited->removed << &item;
                                                        return QString();
                                                    }};
    m.operations[QStringLiteral("SaveMenu")] = {{}, [d, edited](const QStringList &) {
                                                    // A separate copy of the pointers, so the release
                                                    // loop below does not depend on what SaveMenu does
                                                    // with the list it is given.
                                                    const QList<TMyMenuItem *> gone = edited->removed;
                                                    QList<TMyMenuItem *> removed = gone;
                                                    // Emptied so that these items are neither saved as
                                                    // removed again nor released a second time by the
                                                    // destructor.
                                                    edited->removed.clear();
                                                    menus(*d).SaveMenu(edited->items, removed);
                                                    // The release has to follow the save, which still
                                                    // works with these items.
                                                    for (TMyMenuItem *item : gone)
                                                        MenuItemCache().Release(item);
                                                    return itemList(edited->items);
                                                }};
    m.operations[QStringLiteral("DeleteMenu")] = {{QStringLiteral("MenuNo")}, [d](const QStringList &a) {
                                                      menus(*d).DeleteMenu(a[0]);
                                                      return QString();
                                                  }};
    m.operations[QStringLiteral("RefreshCountDown")] = {{}, [d](const QStringList &) {
                                                            menus(*d).RefreshCountDown();
                                                            QStringList rows;
                                                            const auto &grid = menus(*d).CountDownGrid();
                                                            // Row 0 is skipped, and columns 1 and 3 of the other
                                                            // rows are joined by "=". Starting at 1 also copes
                                                            // with an empty grid, which gives an empty string.
                                                            for (size_t r = 1; r < grid.size(); ++r)
                                                                rows << grid[r][1] + u'=' + grid[r][3];
                                                            return rows.join(u';');
                                                        }};
    m.operations[QStringLiteral("IsCountDownItem")] = {{QStringLiteral("Code")}, [d](const QStringList &a) {
                                                           return DriverValue::text(menus(*d).IsCountDownItem(a[0]));
                                                       }};
    m.operations[QStringLiteral("GetCountDownQty")] = {{QStringLiteral("Code")}, [d](const QStringList &a) {
                                                           Currency qty;
                                                           const bool found = menus(*d).GetCountDownQty(a[0], qty);
                                                           // An empty answer means that no countdown was found,
                                                           // which keeps it distinct from a quantity of 0.
                                                           return found ? DriverValue::text(qty) : QString();
                                                       }};
    m.operations[QStringLiteral("ReduceCountDown")] = {
        {QStringLiteral("Code"), QStringLiteral("Qty")}, [d](const QStringList &a) {
            return DriverValue::text(menus(*d).ReduceCountDown(a[0], DriverValue::parse<Currency>(a[1])));
        }};
    // The integer members differ just in name, getter and setter, so a further one needs a line in
    // this table and no new lambdas.
    const std::pair<const char *, std::pair<int (TPosMenu::*)() const, void (TPosMenu::*)(int)>> geometry[] = {
        {"ButWid", {&TPosMenu::GetButWid, &TPosMenu::SetButWid}},
        {"ButHgt", {&TPosMenu::GetButHgt, &TPosMenu::SetButHgt}},
        {"ButGap", {&TPosMenu::GetButGap, &TPosMenu::SetButGap}},
        {"SecButWid", {&TPosMenu::GetSecButWid, &TPosMenu::SetSecButWid}},
        {"SecButHgt", {&TPosMenu::GetSecButHgt, &TPosMenu::SetSecButHgt}},
        {"SecButGap", {&TPosMenu::GetSecButGap, &TPosMenu::SetSecButGap}},
        {"PopButWid", {&TPosMenu::GetPopButWid, &TPosMenu::SetPopButWid}},
        {"PopButHgt", {&TPosMenu::GetPopButHgt, &TPosMenu::SetPopButHgt}},
        {"PopButGap", {&TPosMenu::GetPopButGap, &TPosMenu::SetPopButGap}},
    };
    for (const auto &entry : geometry) {
        // Copied by value because geometry is local to this function, while the lambdas that use
        // the pointers are called after it has returned.
        const auto get = entry.second.first;
        const auto set = entry.second.second;
        // The three parts are the getter, the setter and a check that parses the value without
        // changing the menu.
        m.members[QLatin1String(entry.first)] = {
            [d, get] { return DriverValue::text((menus(*d).*get)()); },
            [d, set](const QString &v) { (menus(*d).*set)(DriverValue::parse<int>(v)); },
            [](const QString &v) { (void)DriverValue::parse<int>(v); }};
    }
    m.members[QStringLiteral("AllSame")] = {
        [d] { return DriverValue::text(menus(*d).GetAllSame()); },
        [d](const QString &v) { menus(*d).SetAllSame(DriverValue::parse<bool>(v)); },
        [](const QString &v) { (void)DriverValue::parse<bool>(v); }};

    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TPosMain"));
    // Both pointers come from the caller's actions, which must outlive the bindings.
    TPosMain *controller = &actions.Main;
    TMenuActions *menuActions = &actions;
    c.operations[QStringLiteral("OpenPopupMenu")] = {{QStringLiteral("MenuNo")}, [menuActions](const QStringList &a) {
                                                         return DriverValue::text(menuActions->OpenPopupMenu(a[0]));
                                                     }};
    c.operations[QStringLiteral("ShowNextPopup")] = {{}, [menuActions](const QStringList &) {
                                                         menuActions->ShowNextPopup();
                                                         return QString();
                                                     }};
    c.operations[QStringLiteral("CloseCurrentPopup")] = {{}, [menuActions](const QStringList &) {
                                                             menuActions->CloseCurrentPopup();
                                                             return QString();
                                                         }};
    // Presses button Row of the popup menu loaded last.
    // Both sell with the quantity typed in the current row of the sales view.
    c.operations[QStringLiteral("MenuItemSelected")] = {{QStringLiteral("Row")}, [controller, menuActions](const QStringList &a) {
        // Row counts within the popup's items, not the edited menu, and a row outside them is
        // refused before the selection is made.
        TMyMenuItem &item = itemAt(menuActions->PopupItems(), a[0]);
        menuActions->MenuItemSelected(&item, EntryRowCell(*controller, TSaleColumn::Qty));
        return QString();
    }};
    c.operations[QStringLiteral("SellCode")] = {{QStringLiteral("Code")}, [controller, menuActions](const QStringList &a) {
        // The quantity cell is read during this call, so it must be filled in beforehand.
        menuActions->SellCode(a[0], EntryRowCell(*controller, TSaleColumn::Qty));
        return QString();
    }};
    c.members[QStringLiteral("PopupStack")] = {[menuActions] {
                                                   QStringList out;
                                                   // Each stacked item gives MENU_NO/Picks/MAX:
                                                   // "12/1/3" is menu 12 with Picks 1 and MAX 3.
                                                   for (const TMyMenuItem *item : menuActions->PopupStack())
                                                       out << item->MENU_NO + u'/' + QString::number(item->Picks) +
                                                                  u'/' + QString::number(item->MAX);
                                                   return out.join(u';');
                                               },
                                               {},
                                               {}};
    // Listed in row order, so the first entry is row 0 for MenuItemSelected.
    c.members[QStringLiteral("PopupItems")] = {[menuActions] { return itemList(menuActions->PopupItems()); }, {}, {}};
}

} // namespace norvik
