/*
 * Puts the sales form's menus and protected keys within reach of scripts as operations of
 * TPosMain. Arguments are parsed from text and handed to the main object, or to the table actions
 * for the journal, and the result goes back as text. Lists are joined with semicolons, and
 * protected actions share one helper for their answer. Both objects are held by pointer and must
 * outlive the driver's table.
 */
#include "SalesMenuBindings.h"

#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/tables/TableActions.h"

namespace norvik {

void BindSalesMenus(SaleDriver &driver, TTableActions &tables)
{
    // The main object is the one the table actions already work on, so both act on the same sale.
    TPosMain *m = &tables.Main;
    TTableActions *ta = &tables;

    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosMain"));
    t.operations[QStringLiteral("DiscountItems")] = {
        {}, [m](const QStringList &) { return m->DiscountItems().join(u';'); }};
    // The protected operations answer nothing when done and "Refused" when the clerk's right or the
    // gate (ask|OnClerkPassword) said no.
    const auto done = [](bool Done) { return Done ? QString() : QStringLiteral("Refused"); };
    t.operations[QStringLiteral("ApplyDiscount")] = {
        {QStringLiteral("Tag")},
        [m, done](const QStringList &a) { return done(m->ApplyDiscount(DriverValue::parse<int>(a[0]))); }};
    t.operations[QStringLiteral("PriceLevelItems")] = {
        {}, [m](const QStringList &) { return m->PriceLevelItems().join(u';'); }};
    // Both numbers are plain integers, so the order of the names, Level before Scope, is what
    // keeps them apart.
    t.operations[QStringLiteral("HoldPriceLevel")] = {
        {QStringLiteral("Level"), QStringLiteral("Scope")}, [m, done](const QStringList &a) {
            return done(m->HoldPriceLevel(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1])));
        }};
    // The sales form's protected keys: Up into the sale's lines, the refund key, the countdown editor
    // (none to show here).
    t.operations[QStringLiteral("ModifySale")] = {
        {}, [m, done](const QStringList &) { return done(m->ModifySale()); }};
    t.operations[QStringLiteral("SetRefundMode")] = {
        {QStringLiteral("On")}, [m, done](const QStringList &a) {
            return done(m->SetRefundMode(DriverValue::parse<bool>(a[0])));
        }};
    t.operations[QStringLiteral("EditCountDowns")] = {
        {}, [m, done](const QStringList &) { return done(m->EditCountDowns({})); }};
    t.operations[QStringLiteral("ClearPriceLevel")] = SaleDriver::method(m, &TPosMain::ClearPriceLevel);
    t.operations[QStringLiteral("SelectMenu")] = {{QStringLiteral("MenuNo")}, [m](const QStringList &a) {
                                                      m->SelectMenu(a[0]);
                                                      return QString();
                                                  }};
    // Answers the call's own result as text, not the empty text or "Refused" of the operations
    // above.
    t.operations[QStringLiteral("ElectronicJournal")] = {
        {}, [ta](const QStringList &) { return DriverValue::text(ta->ElectronicJournal()); }};
}

} // namespace norvik
