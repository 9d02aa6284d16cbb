// The back office's setup menu with the "Items" sub-list, and the store options page in it on its
// General, Rates and Receipt Msgs tabs, over a scratch data folder of the general tables.

#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/backoffice/pages/setup/Store.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QPixmap>
#include <QTabWidget>
#include <functional>

using namespace norvik;

// Fills a scratch site with one store, some receipt messages and a discount, then steps a single
// setup window through its entries and saves a picture at each stop. The store row and the
// settings are written before the window is built, so its pages open on them. SelectSetupItem
// makes a page current and the grab takes the whole window, so every picture shows the menu as
// well. The site is declared outside the inner block because the till's modules and the window
// must go before its folder does.
void shootSetup(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    {
        ShotTill till(site);
        UnattendedUi &quiet = till.Ui;
        TillModules &modules = till.Modules;
        InstallBackOffice(modules);
        FoundationModules &foundation = modules.Foundation();
        foundation.Data().OpenDataModules();
        TDM &dm = *foundation.Data().DataModule();
        {
            // The cursor is closed and gone before the setup window is built over the same data
            // module.
            TTableCursor stores(dm, quiet);
            stores.Open(dm.tStorList);
            stores.Insert();
            stores.SetField(QStringLiteral("STORENUM"), QStringLiteral("100"));
            stores.SetField(QStringLiteral("STORE_ID"), QStringLiteral("Main Street"));
            stores.Post();
            stores.Close();
        }
        TIni &ini = foundation.Ini();
        ini.SetInvMsg(1, QStringLiteral("           Harbour Cafe"));
        ini.SetInvMsg(2, QStringLiteral("        12 Quay Street, Nelson"));
        ini.SetInvMsg(6, QStringLiteral("       Thank you for your visit"));
        ini.Discounts(1).SetName(QStringLiteral("Staff"));
        ini.Discounts(1).SetRate(10.0f);
        ini.Discounts(1).SetDays(62);

        TfSetup setup(modules, quiet, 40);
        setup.SetScreenSize(QSize(1024, 768));
        setup.show();
        setup.SelectSetupItem(QStringLiteral("Items"));
        save(setup.grab(), QStringLiteral("setup_menu_items.png"));

        setup.SelectSetupItem(QStringLiteral("General"));
        // The cast gives null if "General" brought up no page or one of another type. The three
        // tab pictures are then left out and setup is still closed.
        auto *page = qobject_cast<TfStore *>(setup.CurrentPage());
        if (page) {
            // Each tab index, counted from 0, is paired with its file name, so a tab added or
            // moved on the page means changing the number here.
            const QList<std::pair<int, const char *>> tabs{
                {0, "store_options_general.png"}, {3, "store_options_rates.png"}, {8, "store_options_receipt_msgs.png"}};
            for (const auto &[tab, file] : tabs) {
                page->Pages1->setCurrentIndex(tab);
                save(setup.grab(), QLatin1String(file));
            }
        }
        setup.SelectSetupItem(QStringLiteral("Close Setup"));
    }
}
