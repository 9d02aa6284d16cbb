// The sales form's popups: the manager menu with every form present, today's discounts and the
// held price level in the status bar.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/RightGate.h"
#include "ShotSite.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/sales/Main.h"

#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <functional>

using namespace norvik;

void shootSalesMenus(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // A new sale reads the day's surcharge from the data module.
    ShotSite site;
    site.IndexGeneral("SURCHRG.DBF");
    ShotFoundation shot(site);
    FoundationModules &foundation = shot.Foundation;
    foundation.Data().OpenDataModules();
    SaleModules modules(foundation, true);
    foundation.Ini().RegOwner.SetValue(QStringLiteral("Harbour Cafe"));
    const char *const presets[] = {"Staff 20%", "Seniors 10%", "Happy Hour"};
    for (int n = 1; n <= 3; ++n) {
        foundation.Ini().Discounts(n).SetName(QLatin1String(presets[n - 1]));
        foundation.Ini().Discounts(n).SetRate(float(10 * n));
    }
    TfMain form(SalesPartsOf(foundation, modules));
    form.MenuSeams.ShowJournal = [] {};
    form.MenuSeams.CountDown = [] {};
    form.MenuSeams.DebtorBrowse = [] {};
    form.show();
    form.Timer1->stop();
    form.setEnabled(true);
    form.PosMain().ResetForNewSale();
    form.FormResize();

    form.ShowManagerMenu();
    save(form.BigMenu->grab(), QStringLiteral("manager_menu.png"));
    form.BigMenu->hide();

    // The gate lets the menu open without the log-on prompts.
    form.PosMain().OnClerkPassword = [](const TRightRequest &) { return true; };
    form.FillDiscountMenu(*form.PosMain().OpenDiscounts());
    const QPoint at = form.SB_7->mapToGlobal(QPoint(0, 0));
    form.BigMenu->Popup(form.SB_7, at.x(), form.PopupDisc, false, at.y());
    save(form.BigMenu->grab(), QStringLiteral("discounts_menu.png"));
    form.BigMenu->hide();

    form.PosMain().HoldPriceLevel(3, 1);
    form.ShowHeldLevel(QStringLiteral("Price Level 3: Trade"));
    save(form.grab(), QStringLiteral("price_level_panel.png"));
}
