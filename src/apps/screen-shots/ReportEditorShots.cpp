// The report editor page in the setup menu: record 1 (a day Z), record 6 (the date-to-date face) and
// the Z settings, over a scratch data folder of the general tables.

#include "ShotSite.h"
#include "till/app/TillModules.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/reports/Reports.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <functional>

using namespace norvik;

// Opens the real setup window and reaches the editor through its menu entry, so the pictures show
// the page inside its frame. The record is then changed with the page's own navigator.
void shootReportEditor(const std::function<void(const QPixmap &, const QString &)> &save)
{
    // Whatever fails inside ends only this set of pictures: the objects are destroyed on the way
    // out, the reason goes to stderr and the caller carries on. Pictures already saved remain.
    try {
        ShotSite site;
        ShotTill till(site);
        UnattendedUi &quiet = till.Ui;
        TillModules &modules = till.Modules;
        // The back office pages are installed before the setup window is built, as it is to open
        // one of them.
        InstallBackOffice(modules);
        FoundationModules &foundation = modules.Foundation();
        foundation.Data().OpenDataModules();
        // These store values are set before the page is created, so that it starts with them. The
        // e-mail value holds two addresses separated by a semicolon.
        foundation.Store().SetTouchScreen(false);
        foundation.Store().SetDeleteDays(90);
        foundation.Store().SetEmail(QStringLiteral("manager@cafe.example;owner@cafe.example"));

        TfSetup setup(modules, quiet, 40);
        setup.SetScreenSize(QSize(1024, 768));
        setup.show();
        setup.SelectSetupItem(QStringLiteral("Reports"));
        // If the entry opened another kind of page, or none, the cast gives null and all three
        // pictures are skipped without a message.
        if (auto *page = qobject_cast<TfReports *>(setup.CurrentPage())) {
            save(setup.grab(), QStringLiteral("report_editor_reports.png"));
            page->Navigator->BtnClick(TDbNavigator::Action::Last);
            save(setup.grab(), QStringLiteral("report_editor_date_to_date.png"));
            // Goes back from the last record to the first before the settings tab is shot.
            page->Navigator->BtnClick(TDbNavigator::Action::First);
            page->PC->setCurrentWidget(page->TS_Settings);
            save(setup.grab(), QStringLiteral("report_editor_settings.png"));
        }
        // Runs whether or not the page was found. The page pointer must not be used after it.
        setup.SelectSetupItem(QStringLiteral("Close Setup"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "norvik_screen_shots: the report editor not shot: %s\n", e.what());
    }
}
