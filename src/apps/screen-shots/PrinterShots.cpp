// The printer pictures: the status window with five printers in five states, the printer codes
// setup page over a scratch PRNTCODE.DBF, and a report invoice on the print form's "Crystal" page.

#include "core/Halcyon.h"
#include "schema/TableDefs.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/PrinterCodes.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "ShotSite.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/InvoiceRenderer.h"
#include "till/print/forms/CrystalPanel.h"
#include "till/print/forms/P_Status.h"
#include "till/print/forms/Printer.h"
#include "till/print/forms/PrinterCrystal.h"

#include <QApplication>
#include <QPixmap>
#include <QStackedWidget>
#include <functional>

using namespace norvik;

namespace {

// Fills an invoice by hand, with no database behind it. The company and address lists are plain
// lines in print order, so the place of a line in its list matters.
TInvoiceData sampleInvoice()
{
    TInvoiceData data;
    data.Title = QStringLiteral("TAX INVOICE");
    data.Company = {QStringLiteral("O'Brien's Cafe & Catering"), QStringLiteral("1 Quay St"),
                    QStringLiteral("Harbourside"), QStringLiteral("Port Town, 4000"), QStringLiteral("Ph. 07 5555 0101"),
                    QStringLiteral("FAX 07 5555 0102"), QStringLiteral("eMail accounts@obriens.example")};
    data.InvNo = QStringLiteral("10457");
    data.InvDate = QDate(2026, 3, 9);
    data.OrderNo = QStringLiteral("PO-881");
    data.RefNo = QStringLiteral("Job 12");
    data.Terms = QStringLiteral("30 Days");
    data.CustCode = QStringLiteral("ACME");
    data.CustAddress = {QStringLiteral("Acme Trading Pty Ltd"), QStringLiteral("12 Mill Rd"), QStringLiteral("Unit 4"),
                        QStringLiteral("Riverton, 4123")};
    data.DelvAddress = {QStringLiteral("12 Mill Rd"), QStringLiteral("Unit 4"), QStringLiteral("Riverton, 4123"),
                        QStringLiteral("Attn :Bob")};
    data.Notes = QStringLiteral("Deliver to the back door before 7 am.");
    // Amounts are passed as text and parsed to Currency, so they are taken exactly as written. The
    // line total is given and not worked out, and has to agree with quantity and price.
    const auto row = [](const char *code, const char *descr, const char *qty, const char *price, const char *gst,
                        const char *total) {
        TInvoiceRow r;
        r.ItemCode = QLatin1String(code);
        r.ItemDesc = QLatin1String(descr);
        r.Qty = Currency::parse(qty);
        r.Price = Currency::parse(price);
        r.GstAmt = Currency::parse(gst);
        r.LineTotal = Currency::parse(total);
        return r;
    };
    // Each total is quantity times price, as in 4 x 6.50 = 26.00. The tax is already inside the
    // total, one eleventh of it: 26.00 / 11 = 2.36, 49.00 / 11 = 4.45 and 180.00 / 11 = 16.36.
    // Keep this when changing a row.
    data.Rows << row("2002", "Tea, English Breakfast 100 bags", "4", "6.50", "2.36", "26.00")
              << row("3003", "Coffee beans 1kg", "2", "24.50", "4.45", "49.00")
              << row("5100", "Espresso machine service", "1", "180.00", "16.36", "180.00");
    // A warranty row has only a code, a text and its flag; quantity and amounts are left at their
    // defaults. It comes straight after the service row in the list.
    TInvoiceRow warranty;
    warranty.ItemCode = QStringLiteral("WARRANTY");
    warranty.ItemDesc = QStringLiteral("SN 4471    12 months");
    warranty.Warranty = true;
    data.Rows << warranty;
    return data;
}

} // namespace

// Builds one till and takes a picture from each of three blocks. The status window gets its rows
// from a hook, the codes page reads records written to the table just before, and the print form
// draws the sample invoice. The blocks share the till but none of each other's data.
void shootPrinters(const std::function<void(const QPixmap &, const QString &)> &save)
{
    ShotSite site({"POSSETUP.DBF", "PRNTCODE.DBF"});
    {
        // The inner block ends the till before the scratch folder of site goes away.
        ShotTill till(site);
        UnattendedUi &quiet = till.Ui;
        TillModules &modules = till.Modules;
        InstallBackOffice(modules);
        FoundationModules &foundation = modules.Foundation();
        foundation.Data().OpenDataModules();
        TDM &dm = *foundation.Data().DataModule();

        {
            TfP_Status status(modules.Printer());
            // Replaces the source of the window's rows with fixed ones, so no printer has to be
            // present. It must be set before Refresh, which is what fills the grid.
            status.Fill = [](TTextGrid &grid) {
                // Every row needs exactly eight texts, empty ones included, because the loop below
                // reads eight columns without checking the length.
                const QList<QStringList> rows = {
                    {"FRONT", "Front Counter Receipts", "100001", "", "IDLE", "", "10:41:07", ""},
                    {"KITCHEN", "Kitchen Dockets", "100002", "", "PRINT", "KITCHEN.L07", "10:41:06", "3 Jobs"},
                    {"BAR", "Bar Dockets", "100002", "KITCHEN", "ERROR", "", "10:40:58", "1 Job"},
                    {"OFFICE", "Office Laser", "100003", "", "OFF", "", "10:38:12", ""},
                    {"SLIP", "Validation Slips", "100001", "", "INIT", "", "", ""}};
                // The rows must exist before their cells are set.
                grid.SetRowCount(int(rows.size()));
                for (int r = 0; r < rows.size(); ++r)
                    for (int c = 0; c < 8; ++c)
                        grid.SetCell(c, r, rows[r][c]);
            };
            status.Refresh();
            status.resize(420, 330);
            status.show();
            save(status.grab(), QStringLiteral("printer_status.png"));
            status.hide();
        }
        {
            // Writes through a cursor on the same table that the page opens afterwards.
            TTableCursor seed(dm, quiet);
            seed.Open(dm.tPrntCode);
            // The control sequences are kept as text, with the numbers separated by commas, and go
            // into the fields unchanged.
            const struct {
                const char *name, *blank, *cut, *drawer, *boldOn, *boldOff, *wideOn, *wideOff;
            } rows[] = {{"Front Receipt", "5", "29,86,66,0", "27,112,0,25,250", "27,69,1", "27,69,0", "27,33,32", "27,33,0"},
                        {"Kitchen Impact", "8", "27,105", "27,112,0,50,50", "27,71", "27,72", "27,87,1", "27,87,0"}};
            for (const auto &r : rows) {
                // Each record is its own Insert and Post; the fields set in between belong to the
                // new record.
                seed.Insert();
                seed.SetField(QStringLiteral("NAME"), QLatin1String(r.name));
                seed.SetField(QStringLiteral("BLANK"), QLatin1String(r.blank));
                seed.SetField(QStringLiteral("C"), QLatin1String(r.cut));
                seed.SetField(QStringLiteral("O"), QLatin1String(r.drawer));
                seed.SetField(QStringLiteral("B1"), QLatin1String(r.boldOn));
                seed.SetField(QStringLiteral("B0"), QLatin1String(r.boldOff));
                seed.SetField(QStringLiteral("D1"), QLatin1String(r.wideOn));
                seed.SetField(QStringLiteral("D0"), QLatin1String(r.wideOff));
                seed.Post();
            }
            // Closed before the page is built, so that the page opens the table itself with both
            // records already in it.
            seed.Close();
            TfPrinterCodes codes(dm, foundation.Store(), quiet);
            codes.ShowChild();
            save(codes.grab(), QStringLiteral("printer_codes.png"));
            codes.CloseChild();
        }
        {
            TfPrinter form(modules.Printer());
            // The page may be absent, in which case no invoice picture is saved and nothing is
            // reported.
            if (form.Crystal) {
                form.SelectPage(TfPrinter::pgCrystal);
                // Clears a maximised or full-screen state, under which the size set below would
                // not hold.
                form.setWindowState(Qt::WindowNoState);
                form.show();
                form.resize(760, 1000);
                // The pages are handed over once the form is visible and has its final size, so
                // they are laid out for the size in the picture.
                form.Crystal->Panel()->ShowPages(InvoiceRenderer(sampleInvoice()));
                // Handling the first round of events can queue more layout and painting, which the
                // second round carries out before the grab.
                QApplication::processEvents();
                QApplication::processEvents();
                save(form.grab(), QStringLiteral("crystal_invoice.png"));
                form.hide();
            }
        }
    }
}
