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

void writeItems(const QString &Data)
{
    const auto path = [&](const std::string &file) {
        return (Data + QLatin1Char('/') + QString::fromStdString(file)).toStdString();
    };
    for (const TableDef &def : StoreTableDefs())
        CreateTable(def, path(def.fileFor("100")), true);
    for (const TableIndexes &table : GeneralIndexes()) {
        dbf::NtxTable g;
        g.open(path(table.table), dbf::DbfTable::OpenMode::Exclusive);
        for (const IndexDef &ix : table.indexes)
            g.createIndex(path(ix.file), ix.key, ix.forCondition);
    }
    {
        dbf::NtxTable sums;
        sums.open(path("TRSUM100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
        for (const IndexSpec &ix : TrSumIndexes())
            sums.createIndex(path(std::string(ix.stem) + "100.NTX"), ix.key);
    }
    dbf::NtxTable t;
    t.open(path("PLU__100.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    std::vector<std::string> files;
    for (const IndexSpec &ix : PluIndexes()) {
        t.createIndex(path(std::string(ix.stem) + "100.NTX"), ix.key);
        files.push_back(path(std::string(ix.stem) + "100.NTX"));
    }
    t.attach(files);
    const char *const items[][2] = {{"1001", "Flat White"}, {"1002", "Tea"}, {"1003", "Blueberry Muffin"},
                                    {"1004", "Long Black"}, {"1005", "Hot Chocolate"}};
    for (const auto &item : items) {
        t.table().append();
        t.table().setText("PLU_NUM", QString::fromLatin1(item[0]).rightJustified(16).toStdString());
        t.table().setText("CAPTION", item[1]);
        t.table().setText("DEPT", "1");
        t.table().post();
    }
}

void writeMenus(TPosMenu &Menus)
{
    const QList<QList<std::pair<QString, QString>>> menus = {
        {{"Main Menu", ""}, {"Flat White", "1001"}, {"Tea", "1002"}, {"Drinks", "00002"}},
        {{"Drinks", ""}, {"Long Black", "1004"}, {"Hot Chocolate", "1005"}}};
    for (int m = 0; m < menus.size(); ++m) {
        QList<TMyMenuItem *> items, removed;
        for (int i = 0; i < menus[m].size(); ++i) {
            TMyMenuItem *item = Menus.NewItem();
            TMyMenuItem blank;
            item->Assign(blank);
            item->MENU_NO = QString::number(m + 1).rightJustified(5, u'0');
            item->TITLE = menus[m][i].first;
            item->CAPTION = menus[m][i].first;
            item->PLU_NUM = menus[m][i].second;
            item->L_PLU = i > 0 && menus[m][i].second.size() == 4;
            item->BG_COLOUR = 3 + i;
            item->MAX = i == 0 ? 1 : 0;
            items << item;
        }
        Menus.SaveMenu(items, removed);
        Menus.ReleaseItems(items);
    }
}

} // namespace

void shootMenuEditor(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    writeItems(site.Data());
    {
        UnattendedUi quiet;
        TillLinkServer noServer([] { return TillLinks{}; });
        FoundationModules foundation(site.Data(), noServer, quiet);
        foundation.Data().OpenDataModules();
        foundation.Store().SetStoreNumber(QStringLiteral("100"));
        SaleModules modules(foundation, true);
        TPosMenu &menus = *modules.Menus();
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
        form.fillMenuGrid();
        form.MenuGrid->selectRow(1);
        form.PG_Main->setCurrentIndex(1);
        QApplication::processEvents();
        form.FormResize();
        QApplication::processEvents();
        save(form.grab(), QStringLiteral("menu_editor_menus.png"));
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
