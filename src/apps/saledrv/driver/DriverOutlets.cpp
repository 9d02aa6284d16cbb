/*
 * Sends kitchen dockets to the attached printer, reports bills and journal requests as driver
 * events, and passes the reopening of held sales to a callback.
 */
#include "DriverOutlets.h"

#include "SaleDriver.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/values/KavSellItem.h"

namespace norvik {

bool DriverOutlets::PrintKitchenDockets(TSell &Sale, bool Reprint)
{
    if (Printer)
        return Printer->PrintKitchenDockets(Sale, Reprint ? 1 : 0);
    m_driver.write({QStringLiteral("event"), QStringLiteral("PrintKitchenDockets"), QString::number(Sale.LineCount())});
    // Counts as printed, so a sale goes on without a printer.
    return true;
}

void DriverOutlets::PrintBill(const QString &Table, int Copies)
{
    m_driver.write({QStringLiteral("event"), QStringLiteral("PrintBill"), Table, QString::number(Copies)});
}

// The first test matters: calling an empty std::function would throw.
bool DriverOutlets::ReopenHeld() { return ReopenHeldBy && ReopenHeldBy(); }

void DriverOutlets::ShowJournal() { m_driver.write({QStringLiteral("event"), QStringLiteral("ShowJournal")}); }

} // namespace norvik
