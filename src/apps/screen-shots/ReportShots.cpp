// The print form's date-to-date page for review, as the report run asks for the two dates.
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"
#include "ShotSite.h"
#include "till/print/forms/Printer.h"
#include "till/sale/modules/SaleModules.h"

#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace norvik;

// Shoots the print form while it waits for two report dates. The zero timer has to be queued
// before ReportAskDates, because it fires once events are processed during that call. It then
// saves the picture and clicks CM_DonePJ to answer the form. The form is the timer's context
// object, so a pending shot is dropped if the form goes first.
void shootReports(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site(ShotSite::Tables::None);
    {
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        SaleModules sale(foundation, false);
        TPosPrinter printer(foundation, sale);
        TfPrinter form(printer);
        QDate start(2024, 1, 1), end(2024, 1, 31);
        QTimer::singleShot(0, &form, [&form, &save] {
            save(form.grab(), QStringLiteral("print_date_to_date.png"));
            form.CM_DonePJ->click();
        });
        form.ReportAskDates(start, end);
    }
}
