/*
 * Registers the operations of two driver classes, the payment's closing checks and the room
 * charge, in the driver's class tables. Binding itself touches neither the sale engine nor the
 * checkout: each operation is a lambda that keeps pointers to the till and, where it needs it, the
 * driver, and looks the engine or checkout up when it runs. It then parses its text arguments,
 * makes the call and answers the result as text. Driver and till must therefore outlive the
 * tables.
 */
#include "PaymentCheckBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/PaymentChecks.h"
#include "till/sale/modules/RoomCharges.h"
#include "till/sale/modules/SaleModules.h"

#include <utility>

namespace norvik {

namespace {

// Runs inside each operation rather than at binding, so the tables can be filled before the engine
// is started.
SaleModules &needSale(const DriverTill &till)
{
    return DriverTill::Need(till.Sale(), "the sale engine is not started");
}

} // namespace

namespace {

// The checkout's closing checks, the debtor chosen by the answer to "Select Debtor".
TPaymentChecks checks(SaleDriver &driver, const DriverTill &till, const std::function<TCheckout &()> &checkout)
{
    // The engine is looked up before the checkout, so a missing engine is reported first, even by
    // a check that never chooses a debtor.
    TPosDebtors *debtors = &needSale(till).Debtors();
    SaleDriver *d = &driver;
    // The question is put only when the checkout's checks call this chooser; the typed answer goes
    // to SetAccount unchanged.
    return checkout().Checks(
        [d, debtors] { debtors->SetAccount(d->ask(QStringLiteral("Select Debtor"), QString())); });
}

} // namespace

void BindPaymentChecks(SaleDriver &driver, DriverTill &till, std::function<TCheckout &()> Checkout)
{
    SaleDriver *d = &driver;
    const DriverTill *t = &till;
    // Copied into every closing-check lambda, so each operation works on the checkout answered at
    // that moment and not on one kept from binding.
    const std::function<TCheckout &()> c = std::move(Checkout);
    SaleDriver::ClassTable &p = driver.bind(QStringLiteral("TPaymentChecks"));
    p.operations[QStringLiteral("ConfirmOK")] = {
        {QStringLiteral("Refund"), QStringLiteral("RoomChargePending")}, [d, t, c](const QStringList &a) {
            const bool refund = DriverValue::parse<bool>(a[0]);
            const bool pending = DriverValue::parse<bool>(a[1]);
            return DriverValue::text(checks(*d, *t, c).ConfirmOK(refund, pending));
        }};
    p.operations[QStringLiteral("ConfirmCard")] = {
        {QStringLiteral("Refund")}, [d, t, c](const QStringList &a) {
            const bool refund = DriverValue::parse<bool>(a[0]);
            return DriverValue::text(checks(*d, *t, c).ConfirmCard(refund));
        }};
    p.operations[QStringLiteral("ChargeAccount")] = {
        {}, [d, t, c](const QStringList &) { return DriverValue::text(checks(*d, *t, c).ChargeAccount()); }};
    p.operations[QStringLiteral("CheckChargeAccount")] = {
        {}, [d, t, c](const QStringList &) { return DriverValue::text(checks(*d, *t, c).CheckChargeAccount()); }};
    p.operations[QStringLiteral("ReceiptCopies")] = {
        {}, [d, t, c](const QStringList &) { return DriverValue::text(checks(*d, *t, c).ReceiptCopies()); }};

    SaleDriver::ClassTable &r = driver.bind(QStringLiteral("TRoomCharges"));
    r.operations[QStringLiteral("Guests")] = {{}, [d, t](const QStringList &) {
                                                  TRoomCharges rooms = TRoomCharges::Of(needSale(*t));
                                                  // No list and an empty list differ: without a value
                                                  // the answer is false, while an empty list answers
                                                  // true with no guest event written.
                                                  const std::optional<QStringList> entries = rooms.Guests();
                                                  if (!entries)
                                                      return DriverValue::text(false);
                                                  // Split keeps empty parts, so columns hold their
                                                  // place: an entry of 12, tab, tab, Smith is written
                                                  // as guest, 12, an empty field and Smith.
                                                  for (const QString &e : *entries)
                                                      d->write(QStringList{QStringLiteral("guest")} + e.split(u'\t'));
                                                  return DriverValue::text(true);
                                              }};
    r.operations[QStringLiteral("Post")] = {
        {QStringLiteral("Room"), QStringLiteral("Category")}, [t](const QStringList &a) {
            const QString room = a[0].trimmed();
            const int category = DriverValue::parse<int>(a[1]);
            TRoomCharges rooms = TRoomCharges::Of(needSale(*t));
            // The callback takes the place of a room dialog. It captures this call's locals by
            // reference, so it may run only while PostRoomCharge is running.
            const bool posted = rooms.PostRoomCharge(
                [&](TRoomCharges::TSystem, const QStringList &Entries, QString &Entry, int &Category) {
                    // The first entry whose parsed room equals the trimmed argument wins. With no
                    // match the callback answers false and leaves Entry and Category untouched.
                    for (const QString &e : Entries)
                        if (TRoomCharges::ParseEntry(e).Room == room) {
                            Entry = e;
                            Category = category;
                            return true;
                        }
                    return false;
                });
            return DriverValue::text(posted);
        }};
}

} // namespace norvik
