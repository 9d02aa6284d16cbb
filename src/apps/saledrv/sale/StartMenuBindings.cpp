/*
 * Registers the start screen's menu actions as text operations of TStartMenus. No menu object is
 * kept between operations: each one builds its own from the till's modules, makes one call on it
 * and turns the result into text, or returns empty text where there is none. Because the modules
 * are looked up when an operation runs, binding can be done before the till is started.
 */
#include "StartMenuBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/StartMenus.h"
#include "till/foundation/FoundationModules.h"
#include "till/sale/modules/SaleModules.h"

#include <stdexcept>

namespace norvik {

namespace {

// Returned by value and used up within the calling expression, so a menu object never holds on to
// the modules of an earlier call.
TStartMenus startMenus(const DriverTill *t)
{
    TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
    return TStartMenus(m.Foundation(), m.Sale().Clerk());
}

} // namespace

void BindStartMenus(SaleDriver &driver, DriverTill &till)
{
    // The lambdas copy this pointer, so the till must outlive the bound operations.
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TStartMenus"));
    c.operations[QStringLiteral("ReportItems")] = {{QStringLiteral("Clerk")}, [t](const QStringList &a) {
        return startMenus(t).ReportItems(a[0]).join(u'\n');
    }};
    c.operations[QStringLiteral("RebuildIndexes")] = {{}, [t](const QStringList &) {
        return DriverValue::text(startMenus(t).RebuildIndexes());
    }};
    c.operations[QStringLiteral("UpdateStockPLUs")] = {{}, [t](const QStringList &) {
        startMenus(t).UpdateStockAndPLU();
        return QString();
    }};
    c.operations[QStringLiteral("UpdateFromPath")] = {{QStringLiteral("File")}, [t](const QStringList &a) {
        // Only std::invalid_argument is turned into a DriverError carrying the same message; other
        // exceptions pass through unchanged.
        try {
            startMenus(t).UpdateFromFile(a[0]);
        } catch (const std::invalid_argument &e) {
            throw DriverError(QString::fromStdString(e.what()));
        }
        return QString();
    }};
    c.operations[QStringLiteral("Backup")] = {{QStringLiteral("Target")}, [t](const QStringList &a) {
        return DriverValue::text(startMenus(t).BackupWithBox(a[0]));
    }};
    c.operations[QStringLiteral("Reindex")] = {{}, [t](const QStringList &) {
        return DriverValue::text(startMenus(t).ReindexWithBox());
    }};
    c.operations[QStringLiteral("BugTracker")] = {{QStringLiteral("On")}, [t](const QStringList &a) {
        startMenus(t).SetBugTracker(DriverValue::parse<bool>(a[0]));
        return QString();
    }};
}

} // namespace norvik
