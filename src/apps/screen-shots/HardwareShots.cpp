// The hardware setup page on "Receipt Printer", "All Printers" and "Printer Driver" (a serial
// printer on the "Com" page), and the fuel-pump page, over a scratch data folder whose printer
// table holds two printers; the server's printer list is the page's own stand-in.

#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/setup/S_FuelConfig.h"
#include "till/backoffice/pages/setup/S_Hardware.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/PrinterPort.h"
#include "ShotSite.h"

#include "dbf/DbfTable.h"

#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <functional>

using namespace norvik;

// Writes two printers to the scratch port table, starts the print server on that folder and
// pictures three tabs of the hardware page, then the fuel-pump page. The table is closed before
// the till is built over the same folder, and the port settings are filled in before
// StartPrinters. The page's printer list and Redirect are replaced by local callbacks. StopAll
// comes last, when both pages have been destroyed.
void shootHardware(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site({"PRNTPORT.DBF", "PRNTCODE.DBF"});
    const QString data = site.Data();
    try {
        dbf::DbfTable t;
        t.open(site.File("PRNTPORT.DBF"));
        const char *const rows[][4] = {{"CBAR", "COM2", "Bar", "100002"}, {"PKITCHEN", "LPT1", "Kitchen", "100002"}};
        for (const auto &r : rows) {
            t.append();
            t.setText("FILENAME", r[0]);
            // The type is the first letter of the file name: "CBAR" gives "C" and "PKITCHEN" gives
            // "P".
            t.setText("PORTTYPE", std::string(1, r[0][0]));
            t.setText("PORTNAME", r[1]);
            t.setText("PORTDESC", r[2]);
            t.setText("PORTSTATUS", "I");
            t.setText("PORTPAR1", "9600");
            t.setText("PORTPAR2", "F");
            t.setText("PORTID", r[3]);
            t.post();
        }
        t.close();
        ShotTill till(site);
        UnattendedUi &quiet = till.Ui;
        TillModules &modules = till.Modules;
        FoundationModules &f = modules.Foundation();
        TPrinterPorts &ports = modules.PrintServer();
        ports.Settings().DataFolder = data;
        // Neither printer row has this id; both carry 100002.
        ports.Settings().PortId = QStringLiteral("100001");
        ports.StartPrinters();
        THardware::Parts parts = THardware::PartsOf(f, ports, modules.Printer(), modules.Scales());
        parts.DataFolder = data;
        parts.PrinterStatus = [](QList<QByteArray> &List) {
            // Byte A6 separates the fields of an entry. The literals are split after it because a
            // hex escape takes in every hex digit that follows: unsplit, the "Ba" of "Bar" would
            // become part of the escape.
            List = {"CBAR\xA6" "Bar\xA6" "100002\xA6", "PKITCHEN\xA6" "Kitchen\xA6" "100002\xA6" "CBAR"};
        };
        parts.Redirect = [] {};
        {
            TfHardware page(parts);
            page.resize(760, 600);
            page.ShowChild();
            save(page.grab(), QStringLiteral("hardware_all_printers.png"));
            page.ShowTab(QStringLiteral("Receipt Printer"));
            save(page.grab(), QStringLiteral("hardware_receipt_printer.png"));
            // The record is loaded before its tab is shown, so the driver page has the printer on
            // COM2 to display.
            page.Hardware().ShowPrinterRecord(QStringLiteral("CBAR"), true);
            page.ShowTab(QStringLiteral("Printer Driver"));
            save(page.grab(), QStringLiteral("hardware_printer_driver.png"));
            page.CloseChild();
        }
        {
            TfS_FuelConfig pumps(f.Ini(), f.Store(), quiet);
            pumps.ShowChild();
            save(pumps.grab(), QStringLiteral("fuel_pumps.png"));
            pumps.hide();
        }
        ports.StopAll();
    } catch (const std::exception &e) {
        // Pictures already handed to save stand, the rest are not made, and the caller sees no
        // exception.
        std::fprintf(stderr, "norvik_screen_shots: hardware pages not shot: %s\n", e.what());
    }
}
