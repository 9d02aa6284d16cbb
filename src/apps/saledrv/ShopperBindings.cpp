/*
 * Gives the driver the operations and fields of the frequent shopper. Everything bound here goes
 * through posShopper() at the time of the call, so binding can come before a shopper exists and a
 * replaced PosShopper is picked up without binding again.
 */
#include "ShopperBindings.h"

#include "KavShopper.h"
#include "SaleDriver.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// Turns a null PosShopper into a DriverError, so an operation or field access without a shopper
// ends in a message instead of a null dereference.
TPosShopper &posShopper()
{
    if (!PosShopper)
        throw DriverError(QStringLiteral("there is no frequent shopper (TPosShopper)"));
    return *PosShopper;
}

// Wraps a call so that the shopper is looked up on each run. The call is captured by copy because
// the operation outlives this function.
Operation shopperOp(QStringList params, std::function<QString(TPosShopper &, const QStringList &)> call)
{
    return {std::move(params), [call](const QStringList &a) { return call(posShopper(), a); }};
}

} // namespace

void BindShopper(SaleDriver &driver)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosShopper"));
    t.operations[QStringLiteral("SetAccount")] =
        shopperOp({QStringLiteral("Account")}, [](TPosShopper &s, const QStringList &a) {
            s.SetAccount(a[0]);
            return QString();
        });
    t.operations[QStringLiteral("NextPurchaseNo")] = shopperOp(
        {}, [](TPosShopper &s, const QStringList &) { return DriverValue::text(s.NextPurchaseNo()); });
    t.operations[QStringLiteral("AddDeposit")] =
        shopperOp({QStringLiteral("Amount")}, [](TPosShopper &s, const QStringList &a) {
            return DriverValue::text(s.AddDeposit(DriverValue::parse<Currency>(a[0])));
        });
    t.operations[QStringLiteral("UpdateAfterSale")] =
        shopperOp({QStringLiteral("Amount")}, [](TPosShopper &s, const QStringList &a) {
            return DriverValue::text(s.UpdateAfterSale(DriverValue::parse<Currency>(a[0])));
        });
    t.operations[QStringLiteral("ResetOfferCounts")] = shopperOp({}, [](TPosShopper &s, const QStringList &) {
        s.ResetOfferCounts();
        return QString();
    });
    t.operations[QStringLiteral("AdjustOfferCounts")] =
        shopperOp({QStringLiteral("Factor")}, [](TPosShopper &s, const QStringList &a) {
            bool ok = false;
            const double factor = a[0].toDouble(&ok);
            if (!ok)
                throw DriverError(QStringLiteral("\"%1\" is not a factor").arg(a[0]));
            s.AdjustOfferCounts(factor);
            return QString();
        });
    t.operations[QStringLiteral("UpdateTrackLog")] = shopperOp({}, [](TPosShopper &s, const QStringList &) {
        s.UpdateTrackLog();
        return QString();
    });
// The driver's member name is the C++ field name itself, so renaming a field also renames it for
// the driver. The explicit reference return type is needed: a deduced one would be a copy and not
// the live field. The type given must be the field's exact type, because a reference to int cannot
// bind to a field of another arithmetic type.
#define SHOPPER_FIELD(type, name)                                                                                     \
    t.members[QStringLiteral(#name)] = SaleDriver::valueField<type>([]() -> type & { return posShopper().name; })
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
