// The payment settings page on its "Credit Cards" tab, the clerk list and edit pages, the reason
// editor and the club page's "&Edit" tab in the setup menu, over a scratch data folder of the
// general tables.

#include "ShotSite.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/setup/Clerk.h"
#include "till/backoffice/pages/setup/Club.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/S_Payments.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/UnattendedUi.h"

#include <cstdio>
#include <QListWidget>
#include <QPixmap>
#include <QStackedWidget>
#include <QTabWidget>
#include <functional>

using namespace norvik;

namespace {

// One shot; a page that cannot show over the scratch folder is left out.
void shootPage(TfSetup &setup, const QString &entry, const std::function<void(TfKavChild *)> &arrange,
               const std::function<void(const QPixmap &, const QString &)> &save, const QString &file)
{
    // A std::exception from choosing, arranging or saving a page ends that shot alone: it is
    // reported on stderr with the file's name and the caller goes on to the next page.
    try {
        setup.SelectSetupItem(entry);
        // An entry that leaves no current page is passed over without a message, and no file is
        // saved.
        if (!setup.CurrentPage())
            return;
        // The page has to be current before it can be arranged, and arranged before the grab.
        // Callers pass {} to shoot a page just as it opens.
        if (arrange)
            arrange(setup.CurrentPage());
        // The picture is of the whole setup window, with the page inside it.
        save(setup.grab(), file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "norvik_screen_shots: %s not shot: %s\n", qPrintable(file), e.what());
    }
}

} // namespace

void shootSetupPages(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    site.IndexGeneral("CLUB.DBF");
    // The store's sales summary with its order index, for the clerks and the Hirum list.
    site.AddStoreTable("TRSUM100.DBF");
    // The table must exist before its index is built over it. The paths IndexStore returns are for
    // attaching the index to a table, which is not done here.
    site.IndexStore("TRSUM100.DBF", TrSumIndexes());
    {
        ShotTill till(site);
        UnattendedUi &quiet = till.Ui;
        TillModules &modules = till.Modules;
        InstallBackOffice(modules);
        FoundationModules &foundation = modules.Foundation();
        foundation.Data().OpenDataModules();
        TDM &dm = *foundation.Data().DataModule();
        TIni &ini = foundation.Ini();
        // The card names are set before the setup window is built, so the "Payment" page finds
        // them when it is chosen.
        ini.CardName(1).SetValue(QStringLiteral("Visa"));
        ini.CardName(2).SetValue(QStringLiteral("MasterCard"));
        ini.CardName(3).SetValue(QStringLiteral("EFTPOS"));
        {
            // The cursor has a block of its own, so it is closed and gone before the setup window
            // opens.
            TTableCursor reasons(dm, quiet);
            reasons.Open(dm.tAutoText);
            // All three rows share the code "1" and differ in their REASON text.
            for (const char *text : {"Window cleaner", "Milk", "Float top-up"}) {
                reasons.Insert();
                reasons.SetField(QStringLiteral("CODE"), QStringLiteral("1"));
                reasons.SetField(QStringLiteral("REASON"), QLatin1String(text));
                reasons.Post();
            }
            reasons.Close();
        }
        // The club row is optional: if the table cannot be opened or the row cannot be posted, the
        // remaining pages are still shot.
        try {
            TTableCursor clubs(dm, quiet);
            clubs.Open(dm.tClub);
            // None of the SetField calls below gives the row a club code. "GOLD" is handed over
            // through the data module instead, and before Insert.
            dm.NewClub = QStringLiteral("GOLD");
            clubs.Insert();
            clubs.SetField(QStringLiteral("CLUBDESC"), QStringLiteral("Gold Members"));
            clubs.SetField(QStringLiteral("DISC"), QStringLiteral("5"));
            clubs.SetField(QStringLiteral("PRICELEVEL"), QStringLiteral("2"));
            clubs.SetField(QStringLiteral("MESSAGE1"), QStringLiteral("Thank you, Gold member"));
            clubs.Post();
            clubs.Close();
        } catch (const std::exception &) {
        }

        TfSetup setup(modules, quiet, 40);
        setup.SetScreenSize(QSize(1024, 768));
        setup.show();
        // Tabs count from 0, so 3 is the fourth. If the page is of another type the cast gives
        // null, and the shot is taken with the page as it stands.
        shootPage(setup, QStringLiteral("Payment"), [](TfKavChild *page) {
            if (auto *p = qobject_cast<TfS_Payments *>(page))
                p->Pages->setCurrentIndex(3);
        }, save, QStringLiteral("payment_settings_cards.png"));
        shootPage(setup, QStringLiteral("Clerks"), {}, save, QStringLiteral("clerk_setup_list.png"));
        // The entry is chosen a second time, then the page's "new" click is made from code, so
        // this picture differs from the list shot before it.
        shootPage(setup, QStringLiteral("Clerks"), [](TfKavChild *page) {
            if (auto *p = qobject_cast<TfClerk *>(page))
                p->CM_SelNewClick();
        }, save, QStringLiteral("clerk_setup_edit.png"));
        shootPage(setup, QStringLiteral("Messages"), {}, save, QStringLiteral("reason_editor.png"));
        shootPage(setup, QStringLiteral("Clubs"), [](TfKavChild *page) {
            if (auto *p = qobject_cast<TfClub *>(page))
                p->Pages->setCurrentIndex(1);
        }, save, QStringLiteral("club_edit.png"));
        // Setup is closed through its own menu entry while the modules and the scratch folder are
        // still there.
        setup.SelectSetupItem(QStringLiteral("Close Setup"));
    }
}
