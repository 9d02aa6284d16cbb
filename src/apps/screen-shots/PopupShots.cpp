// The popup menu: a modifier menu with its pick counts and a page of item-search results.
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/modules/SaleModules.h"
#include "ShotSite.h"
#include "till/screen/menus/PopupMenu.h"

#include <QPixmap>
#include <functional>

using namespace norvik;

// Prepares two sources for one popup: the sauces are saved as a menu and copied to the local menu
// table, while the wines go straight into the SQL cache. The popup is then shown first as a
// submenu and after that with search results.
void shootPopupMenu(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // An empty menu table with its index.
    ShotSite site({"TLEXMENU.DBF"});
    site.IndexGeneral("TLEXMENU.DBF");
    ShotFoundation shot(site);
    UnattendedUi &quiet = shot.Ui;
    FoundationModules &foundation = shot.Foundation;
    SaleModules modules(foundation, true);
    TPosMenu &menus = *modules.Menus();

    // A modifier menu of six sauces.
    QList<TMyMenuItem *> items, removed;
    // The first text is the title row and the other six are the choices, so the loop below runs to
    // 7.
    const char *const sauces[] = {"SAUCE", "Tomato", "Barbecue", "Garlic", "Mustard", "Chilli", "Mayonnaise"};
    for (int i = 0; i < 7; ++i) {
        TMyMenuItem *item = menus.NewItem();
        TMyMenuItem blank;
        item->Assign(blank);
        // All seven rows share this number, which makes them one menu; the item that opens the
        // menu below names it in PLU_NUM.
        item->MENU_NO = QStringLiteral("00901");
        item->TITLE = QLatin1String(sauces[i]);
        item->L_PLU = i > 0;
        // The choices get 9101 to 9106, and the title row gets no number.
        item->PLU_NUM = i > 0 ? QString::number(9100 + i) : QString();
        item->BG_COLOUR = 2 + i;
        items << item;
    }
    menus.SaveMenu(items, removed);
    menus.ReleaseItems(items);
    // Must follow SaveMenu, so that the local table includes the sauces before the popup is
    // opened.
    menus.UpdateLocalMenuTable();

    TDMS cache(foundation.Services(), &foundation.Store(), site.Program());
    // The inserts below name no columns, so their values depend on this order: store, number,
    // caption, notes.
    cache.PosDB.Exec("CREATE TABLE IF NOT EXISTS PLU_Item(Store TEXT, PLU_NUM TEXT, Caption TEXT, Notes TEXT)");
    // Gives 26 items, from 5001 "RED WINE 1" to 5026 "RED WINE 26", all of them matches for the
    // search below.
    for (int i = 1; i <= 26; ++i)
        cache.PosDB.Exec("INSERT INTO PLU_Item VALUES('100', '" + QByteArray::number(5000 + i) + "', 'RED WINE " +
                         QByteArray::number(i) + "', '')");

    const auto none = [] {};
    TfPopupMenu::TParts parts{menus, foundation.Ini(), foundation.LIni(), quiet, &cache, none, none,
                              [](const QString &) {}, [](TMyMenuItem *) {}};
    TfPopupMenu popup(parts, nullptr);
    // This item is never saved; it only plays the item that opens the menu. Its PLU_NUM holds the
    // menu's number, and MIN 1, MAX 3 and Picks 1 mean that one of up to three choices is already
    // made.
    TMyMenuItem *popper = menus.NewItem();
    popper->TITLE = QStringLiteral("Choose sauces");
    popper->PLU_NUM = QStringLiteral("00901");
    popper->MIN = 1;
    popper->MAX = 3;
    popper->Picks = 1;
    popup.ShowSubMenu(popper);
    save(popup.grab(), QStringLiteral("popup_modifiers.png"));
    // The search text is in lower case while the captions are in capitals.
    popup.SearchItems(QStringLiteral("red wine"));
    save(popup.grab(), QStringLiteral("popup_search.png"));
    popup.hide();
    // Released last, after the popup that was given the pointer has been hidden.
    menus.ReleaseItem(popper);
}
