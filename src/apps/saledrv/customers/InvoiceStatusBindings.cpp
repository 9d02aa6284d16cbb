/*
 * Binds the print-job status grid and the report invoice to the driver. Both are reached through
 * one printer pointer, which may be null: binding still works, and the commands report the absence
 * when they run. Arguments are parsed and their ranges checked before the printer is used.
 */
#include "InvoiceStatusBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/StatusGrid.h"

namespace norvik {

void BindInvoiceStatus(SaleDriver &driver, TPosPrinter *printer)
{
    SaleDriver *d = &driver;
    // The pointer is copied at binding time, so the printer must outlive these commands, and a
    // different printer needs a new binding.
    TPosPrinter *p = printer;
    SaleDriver::ClassTable &status = driver.bind(QStringLiteral("TPosPrinter"));
    status.operations[QStringLiteral("FillStatusGrid")] = {
        {QStringLiteral("Columns")}, [d, p](const QStringList &a) {
            const int columns = DriverValue::parse<int>(a[0]);
            // The check comes before the grid is built with this count: 1 and 64 pass, 0 and 65
            // are refused.
            if (columns < 1 || columns > 64)
                throw DriverError(QStringLiteral("%1 is no column count (1 to 64)").arg(a[0]));
            TTextGrid grid(columns);
            DriverTill::Need(p, "there is no print-job component (TPosPrinter)").FillStatusGrid(grid);
            // Each row is written as a line of its own, headed by "row", before the command's
            // answer. Two rows give two such lines and then the count 2.
            for (int r = 0; r < grid.RowCount(); ++r)
                d->write(QStringList{QStringLiteral("row")} + grid.Row(r));
            return DriverValue::text(grid.RowCount());
        }};

    SaleDriver::ClassTable &invoice = driver.bind(QStringLiteral("TCrystalInvoice"));
    // Checks the printer first and its CrystalInvoice second; either being null gives the same
    // message.
    const auto crystal = [p]() -> TCrystalInvoice & {
        return DriverTill::Need(p ? p->CrystalInvoice : nullptr, "there is no report invoice (TCrystalInvoice)");
    };
    invoice.operations[QStringLiteral("WriteData")] = {{QStringLiteral("InvNo")}, [crystal](const QStringList &a) {
                                                           crystal().WriteData(a[0]);
                                                           return QString();
                                                       }};
    invoice.operations[QStringLiteral("Run")] = {
        {QStringLiteral("InvNo"), QStringLiteral("Copies"), QStringLiteral("UpdateData")},
        [crystal](const QStringList &a) {
            // Both values are parsed and the copies checked before the invoice is looked up, so 0
            // or 100 copies are refused without anything being run.
            const int copies = DriverValue::parse<int>(a[1]);
            const bool update = DriverValue::parse<bool>(a[2]);
            if (copies < 1 || copies > 99)
                throw DriverError(QStringLiteral("%1 is no number of copies (1 to 99)").arg(a[1]));
            return DriverValue::text(crystal().Run(a[0], copies, update));
        }};
}

} // namespace norvik
