// The start screen's reports and utilities menus as large touch lists, over a scratch data folder.

#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/reports/StartMenus.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/screen/BigPopupMenu.h"
#include "till/screen/TfWelcome.h"

#include <QAction>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <functional>

using namespace norvik;

void shootStartMenus(const std::function<void(const QPixmap &, const QString &)> &save)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString prog = dir.path() + QStringLiteral("/prog");
    QDir().mkpath(data);
    QDir().mkpath(prog);
    SetProgramFolder(prog);
    FreeConfig();
    for (const TableDef &def : GeneralTableDefs())
        CreateTable(def, (data + QLatin1Char('/') + QString::fromStdString(def.file)).toStdString(), true);
    Halcyon::writePosPath(prog, data);
    {
        UnattendedUi quiet;
        TillSeams seams;
        seams.Ui = &quiet;
        seams.Links = [] { return TillLinks{}; };
        TillModules modules(seams, data);
        modules.Foundation().Data().OpenDataModules();
        TillClock clock;
        TfWelcome welcome(clock);
        welcome.SetModules(&modules);
        welcome.resize(800, 600);
        welcome.show();
        TfStartMenus &menus = TfStartMenus::Of(welcome);
        // A clerk with every report right: End of Shift Report stays hidden.
        for (int i = 0; i < menus.ReportItems.size(); ++i)
            menus.ReportItems[i]->setVisible(i > 0);
        menus.BigMenu->Popup(&welcome, 20, menus.ReportPopup, true, 20);
        save(menus.BigMenu->grab(), QStringLiteral("start_reports_menu.png"));
        menus.BigMenu->Popup(&welcome, 20, menus.UtilityPopup, true, 20);
        save(menus.BigMenu->grab(), QStringLiteral("start_utilities_menu.png"));
        menus.BigMenu->hide();
        welcome.SetModules(nullptr);
    }
    FreeConfig();
}
