/*
 * Publishes the frequent shopper of the attached till to the driver as the command table
 * TPosShopper, with operations that take text parameters and members that reach the shopper's
 * fields by reference. Binding needs no started till: the lambdas keep just the DriverTill pointer
 * and look the shopper up again when a command runs. Amounts and factors are parsed from text on
 * the way in, and an operation with nothing to report answers an empty string. The DriverTill must
 * outlive the table, which holds its address.
 */
#include "ShopperBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// With no modules attached Sale() is null, so Need gets a null pointer and throws DriverError with
// this message. Use the reference within the current command; it does not survive a change of
// modules.
TPosShopper &posShopper(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Shopper() : nullptr, "there is no frequent shopper (TPosShopper)");
}

// The shopper is resolved before call runs, so without a sale engine a command fails with the
// missing-shopper error and its arguments are not parsed.
Operation shopperOp(const DriverTill *d, QStringList params,
                    std::function<QString(TPosShopper &, const QStringList &)> call)
{
    return {std::move(params), [d, call](const QStringList &a) { return call(posShopper(*d), a); }};
}

} // namespace

void BindShopper(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosShopper"));
    t.operations[QStringLiteral("SetAccount")] =
        shopperOp(d, {QStringLiteral("Account")}, [](TPosShopper &s, const QStringList &a) {
            s.SetAccount(a[0]);
            return QString();
        });
    t.operations[QStringLiteral("NextPurchaseNo")] = shopperOp(d, 
        {}, [](TPosShopper &s, const QStringList &) { return DriverValue::text(s.NextPurchaseNo()); });
    t.operations[QStringLiteral("AddDeposit")] =
        shopperOp(d, {QStringLiteral("Amount")}, [](TPosShopper &s, const QStringList &a) {
            return DriverValue::text(s.AddDeposit(DriverValue::parse<Currency>(a[0])));
        });
    t.operations[QStringLiteral("UpdateAfterSale")] =
        shopperOp(d, {QStringLiteral("Amount")}, [](TPosShopper &s, const QStringList &a) {
            return DriverValue::text(s.UpdateAfterSale(DriverValue::parse<Currency>(a[0])));
        });
    t.operations[QStringLiteral("ResetOfferCounts")] = shopperOp(d, {}, [](TPosShopper &s, const QStringList &) {
        s.ResetOfferCounts();
        return QString();
    });
    t.operations[QStringLiteral("AdjustOfferCounts")] =
        shopperOp(d, {QStringLiteral("Factor")}, [](TPosShopper &s, const QStringList &a) {
            bool ok = false;
            const double factor = a[0].toDouble(&ok);
            if (!ok)
                throw DriverError(QStringLiteral("\"%1\" is not a factor").arg(a[0]));
            s.AdjustOfferCounts(factor);
            return QString();
        });
    t.operations[QStringLiteral("UpdateTrackLog")] = shopperOp(d, {}, [](TPosShopper &s, const QStringList &) {
        s.UpdateTrackLog();
        return QString();
    });
// One name serves as both the command's member name and the C++ field, so the two cannot drift
// apart. The lambda returns a reference of the given type, which therefore has to be the field's
// own type. It copies d because the local pointer is gone once binding ends.
#define SHOPPER_FIELD(type, name)                                                                                     \
    t.members[QStringLiteral(#name)] = SaleDriver::valueField<type>([d]() -> type & { return posShopper(*d).name; })
    SHOPPER_FIELD(QString, Account);
    SHOPPER_FIELD(QString, TrimmedAccount);
    SHOPPER_FIELD(Currency, Bonus);
    SHOPPER_FIELD(QString, Name);
    SHOPPER_FIELD(QString, MESSAGE);
    SHOPPER_FIELD(Currency, DOLLAVAIL);
    SHOPPER_FIELD(int, LST_PU_NUM);
    SHOPPER_FIELD(int, ClubRecNo);
    SHOPPER_FIELD(QString, CLUB);
    SHOPPER_FIELD(QString, CLUBDESC);
    SHOPPER_FIELD(Currency, DISC);
    SHOPPER_FIELD(int, PRICELEVEL);
    SHOPPER_FIELD(int, CLUBPTS);
    SHOPPER_FIELD(int, CLUBREWRD);
    SHOPPER_FIELD(Currency, CLUBDOLL);
    SHOPPER_FIELD(int, OFFRITEM);
    SHOPPER_FIELD(Currency, TTL_PU_AMT);
#undef SHOPPER_FIELD
}

} // namespace norvik
