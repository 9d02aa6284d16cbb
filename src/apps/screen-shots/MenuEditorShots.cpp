// The touch-menu editor on its "Menus", "PLU Filter", "Style" and "Sell Area" pages, over a scratch
// data folder with two menus and store 100's item table.
#include "ShotSite.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/backoffice/pages/setup/MenuEdit.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/modules/SaleModules.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>

using namespace norvik;

namespace {

// Store 100's tables with the general indexes and five items.
void writeItems(const ShotSite &Site)
{
    Site.AddStoreTables();
    Site.IndexGeneral();
    Site.AddItems({{{"PLU_NUM", "            1001"}, {"CAPTION", "Flat White"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            1002"}, {"CAPTION", "Tea"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            1003"}, {"CAPTION", "Blueberry Muffin"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            1004"}, {"CAPTION", "Long Black"}, {"DEPT", "1"}},
                   {{"PLU_NUM", "            1005"}, {"CAPTION", "Hot Chocolate"}, {"DEPT", "1"}}});
}

// Takes every item from Menus, saves one menu at a time and hands the items back. A menu's number
// is its position in the list, so the first is 00001 and the second 00002. The "Drinks" entry of
// the main menu links by that number, so swapping the two lists would leave it pointing at the
// wrong menu.
void writeMenus(TPosMenu &Menus)
{
    // The first pair of each list is the menu's own title with no number. The second value is
    // either a four-digit item number or a five-digit menu number, and the length alone tells them
    // apart below.
    const QList<QList<std::pair<QString, QString>>> menus = {
        {{"Main Menu", ""}, {"Flat White", "1001"}, {"Tea", "1002"}, {"Drinks", "00002"}},
        {{"Drinks", ""}, {"Long Black", "1004"}, {"Hot Chocolate", "1005"}}};
    for (int m = 0; m < menus.size(); ++m) {
        QList<TMyMenuItem *> items, removed;
        for (int i = 0; i < menus[m].size(); ++i) {
            TMyMenuItem *item = Menus.NewItem();
            TMyMenuItem blank;
            // Copying a default-constructed item over the new one gives the fields not set below
            // their default values, whatever NewItem returned.
            item->Assign(blank);
            // The loop counts from 0 and menus from 1: m = 0 gives "1", padded to "00001".
            item->MENU_NO = QString::number(m + 1).rightJustified(5, u'0');
            item->TITLE = menus[m][i].first;
            item->CAPTION = menus[m][i].first;
            item->PLU_NUM = menus[m][i].second;
            // True for "1001", which has four characters, and false for "00002", which has five.
            // The title row at i = 0 is excluded as well.
            item->L_PLU = i > 0 && menus[m][i].second.size() == 4;
            item->BG_COLOUR = 3 + i;
            item->MAX = i == 0 ? 1 : 0;
            items << item;
        }
        Menus.SaveMenu(items, removed);
        // The items go back only after SaveMenu has used them; the list must not be touched after
        // this.
        Menus.ReleaseItems(items);
    }
}

} // namespace

// Writes the items and menus first, then opens one editor form on menu 00001 and takes four
// pictures of it in turn. The form keeps its state between pictures, so each step builds on the
// ones before it.
void shootMenuEditor(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    writeItems(site);
    {
        // The inner block destroys the form, the sale modules and the foundation while the scratch
        // folder of site still exists.
        ShotFoundation shot(site);
        UnattendedUi &quiet = shot.Ui;
        FoundationModules &foundation = shot.Foundation;
        foundation.Data().OpenDataModules();
        foundation.Store().SetStoreNumber(QStringLiteral("100"));
        SaleModules modules(foundation, true);
        TPosMenu &menus = *modules.Menus();
        // The menus must be saved before the form starts, since it is opened on menu 00001.
        writeMenus(menus);
        // The main menu in its own copy of the sales grid's settings.
        const TButtonEdit::Parts parts{menus, *foundation.Data().DataModule(), foundation.Ini(), foundation.LIni(),
                                       foundation.Store(), quiet, site.Data(), site.Program() + QStringLiteral("/Media")};
        TfButtonEdit form(parts, 0, {});
        form.resize(1024, 728);
        form.Start(QStringLiteral("00001"));
        form.show();
        form.FormResize();
        form.Editor().ToggleMain(QStringLiteral("00001")); // the first menu is always a main menu
        // Filled again after ToggleMain, so that the grid is built from the menu as it now stands.
        form.fillMenuGrid();
        // Rows count from 0, so this selects the second one.
        form.MenuGrid->selectRow(1);
        form.PG_Main->setCurrentIndex(1);
        // Switching the page leaves layout work in the event queue. It is handled here, the form
        // is fitted again to the page now in front, and the second pass settles that before the
        // grab.
        QApplication::processEvents();
        form.FormResize();
        QApplication::processEvents();
        save(form.grab(), QStringLiteral("menu_editor_menus.png"));
        // AllAdd works on the editor and not on the grid, so fillItemGrid has to follow it before
        // the picture.
        form.Editor().AllAdd();
        form.fillItemGrid();
        form.PG_Main->setCurrentIndex(0);
        form.FormResize();
        QApplication::processEvents();
        save(form.grab(), QStringLiteral("menu_editor_plu_filter.png"));
        form.Editor().Select(1);
        form.Editor().SetShape(QStringLiteral("Original"));
        form.PG_Main->setCurrentIndex(3);
        save(form.grab(), QStringLiteral("menu_editor_style.png"));
        form.PG_Main->setCurrentIndex(5);
        save(form.grab(), QStringLiteral("menu_editor_sell_area.png"));
        form.Editor().SetCurrentMenu(QString());
    }
}
