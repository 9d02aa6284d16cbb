// The start screen's reports and utilities menus as large touch lists, over a scratch data folder.

#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/reports/StartMenus.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/UnattendedUi.h"
#include "ShotSite.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"

#include <QAction>
#include <QPixmap>
#include <functional>

using namespace norvik;

// Opens the till's modules on a scratch site, shows the start screen at 800 by 600 and photographs
// first the reports and then the utilities menu. The shell must have its modules before the menus
// are fetched from the two together, and it gives them up before the till that owns them is
// destroyed.
void shootStartMenus(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    {
        ShotTill till(site);
        TillModules &modules = till.Modules;
        modules.Foundation().Data().OpenDataModules();
        TillClock clock;
        TfWelcome welcome(clock);
        TillShell shell(welcome);
        shell.SetModules(&modules);
        welcome.resize(800, 600);
        welcome.show();
        TfStartMenus &menus = TfStartMenus::Of(shell, modules);
        // A clerk with every report right: End of Shift Report stays hidden.
        for (int i = 0; i < menus.ReportItems.size(); ++i)
            menus.ReportItems[i]->setVisible(i > 0);
        menus.BigMenu->Popup(&welcome, 20, menus.ReportPopup, true, 20);
        save(menus.BigMenu->grab(), QStringLiteral("start_reports_menu.png"));
        // The same BigMenu object is filled again from the other popup, so the first picture has
        // to be saved before this call.
        menus.BigMenu->Popup(&welcome, 20, menus.UtilityPopup, true, 20);
        save(menus.BigMenu->grab(), QStringLiteral("start_utilities_menu.png"));
        menus.BigMenu->hide();
        // Cleared while the modules still exist, so the shell is torn down without a pointer to
        // them.
        shell.SetModules(nullptr);
    }
}
