// The back office's report forms for review: payout report, item list, clerk report, best/worst
// and print journal pages, order supplies, over a scratch data folder.

#include "ShotSite.h"
#include "dbf/DbfTable.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/reports/ReportForms.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPixmap>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <functional>

using namespace norvik;

// Builds each form on a scratch site, renders it without waiting for a user and hands the picture
// and its file name to save. The forms are widgets, so a QApplication must exist before this is
// called.
void shootBackReports(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site;
    site.AddStoreTables();
    {
        // The buy list is written in a scope of its own, so the exclusively opened table object is
        // gone before the till below is built on the same site.
        const std::string buyList = site.File("BUYLIST.DBF");
        dbf::DbfTable::create(buyList, {"QTY;N;8;2", "ITEM;C;60;0"}, true);
        dbf::DbfTable t;
        t.open(buyList, dbf::DbfTable::OpenMode::Exclusive);
        // Two rows, one with a quantity of 2 and one with 0, so the table holds both cases.
        for (const auto &[qty, item] : {std::pair{"2", "Till rolls 57mm (box of 20)"}, std::pair{"0", "Napkins"}}) {
            t.append();
            t.setText("QTY", qty);
            t.setText("ITEM", item);
            t.post();
        }
    }
    {
        // The site is declared outside this block, so its folder is still there while the till
        // shuts down.
        ShotTill till(site);
        TillModules &modules = till.Modules;
        FoundationModules &foundation = modules.Foundation();
        // Has to come before DataModule() is dereferenced below.
        foundation.Data().OpenDataModules();
        foundation.Ini().Supplies.SetValue(QStringLiteral("orders@example.org"));
        TDM &dm = *foundation.Data().DataModule();
        TPosPrinter printer(foundation, modules.Sale());
        const TReportFormParts parts{foundation, dm, printer};
        auto shoot = [&save](const char *file) {
            // Stands in for the form's modal loop: it sizes the form, since no window system has
            // done so, grabs it and returns Accepted at once, so the Show call can finish.
            return [&save, file](QDialog &form) {
                form.adjustSize();
                save(form.grab(), QLatin1String(file));
                return int(QDialog::Accepted);
            };
        };
        {
            TfPayoutR form(parts);
            form.RunModal = shoot("payout_report.png");
            form.ShowForm();
        }
        {
            TfR_PLU form(parts);
            form.RunModal = shoot("item_list_report.png");
            form.ShowForm();
        }
        {
            // The clerk list comes from the server; shown here with one clerk.
            TfP_ClerkReport form(parts);
            // Fixed dates keep the picture the same from run to run. This form is grabbed
            // directly, without its Show method.
            form.ID_StartDate->setDate(QDate(2024, 2, 1));
            form.ID_EndDate->setDate(QDate(2024, 2, 1));
            form.ID_Clerk->addItem(QStringLiteral("ANN"));
            form.adjustSize();
            save(form.grab(), QStringLiteral("clerk_report.png"));
        }
        {
            TfBestWorst form(parts);
            // One form object serves three pictures, so RunModal must be replaced before each Show
            // call or the earlier file name would be used again.
            form.RunModal = shoot("best_worst_report.png");
            form.ShowBestWorst();
            form.RunModal = shoot("print_journal_report.png");
            form.ShowPrintJournal();
            // The page shown while the journal is read.
            form.RunModal = [&save, &form](QDialog &) {
                form.Pages->setCurrentWidget(form.Processing);
                form.adjustSize();
                save(form.grab(), QStringLiteral("print_journal_processing.png"));
                return int(QDialog::Accepted);
            };
            form.ShowPrintJournal();
        }
        {
            TfSupplies form(parts);
            form.RunModal = shoot("order_supplies.png");
            form.ShowForm();
        }
    }
}
