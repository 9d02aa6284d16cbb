/*
 * Lets the driver work the sales menus of TPosMain by name: arguments arrive as text, are turned
 * into numbers where needed, and lists go back as one line joined by ";". One path runs the other
 * way, since the journal hook makes the till write an event line to the driver. The bound
 * functions keep plain pointers, so the driver and the TPosMain must both outlive their use.
 */
#include "SalesMenuBindings.h"

#include "SaleDriver.h"
#include "till/sale/KavMain.h"

namespace norvik {

void BindSalesMenus(SaleDriver &driver, TPosMain &main)
{
    SaleDriver *d = &driver;
    TPosMain *m = &main;
    // Replaces any hook set before, so showing the journal becomes an output line instead of a
    // window.
    m->JournalSeams.ShowJournal = [d] { d->write({QStringLiteral("event"), QStringLiteral("ShowJournal")}); };

    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    t.operations[QStringLiteral("DiscountItems")] = {
        {}, [m](const QStringList &) { return m->DiscountItems().join(u';'); }};
    t.operations[QStringLiteral("ApplyDiscount")] = {{QStringLiteral("Tag")}, [m](const QStringList &a) {
                                                         m->ApplyDiscount(DriverValue::parse<int>(a[0]));
                                                         return QString();
                                                     }};
    t.operations[QStringLiteral("PriceLevelItems")] = {
        {}, [m](const QStringList &) { return m->PriceLevelItems().join(u';'); }};
    t.operations[QStringLiteral("HoldPriceLevel")] = {
        {QStringLiteral("Level"), QStringLiteral("Scope")}, [m](const QStringList &a) {
            // Arguments are read by position, so the order of the names above and the indexes here
            // must change together.
            m->HoldPriceLevel(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1]));
            return QString();
        }};
    t.operations[QStringLiteral("ClearPriceLevel")] = SaleDriver::method(m, &TPosMain::ClearPriceLevel);
    t.operations[QStringLiteral("SelectMenu")] = {{QStringLiteral("MenuNo")}, [m](const QStringList &a) {
                                                      m->SelectMenu(a[0]);
                                                      return QString();
                                                  }};
    t.operations[QStringLiteral("ElectronicJournal")] = {
        {}, [m](const QStringList &) { return DriverValue::text(m->ElectronicJournal()); }};
}

} // namespace norvik
