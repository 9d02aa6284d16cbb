/*
 * Makes the offers engine callable by name through the driver. Each operation parses its string
 * arguments, calls one engine method and returns the result as text, or an empty string where
 * there is none. The engine is looked up whenever an operation or member is used, so binding can
 * come before the sale modules exist.
 */
#include "OfferBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

TPosOffer &offers(const DriverTill &till)
{
    SaleModules *sale = till.Sale();
    return DriverTill::Need(sale ? &sale->Offers() : nullptr, "there is no offers engine (TPosOffer)");
}

int offerArg(const QString &text) { return DriverValue::parse<int>(text); }

// Turns a function that wants the engine into a driver operation. The wrapper keeps copies of call
// and of the till pointer because it runs after BindOffers has returned, so the till must still
// exist then.
Operation offerOp(const DriverTill *d, QStringList params,
                  std::function<QString(TPosOffer &, const QStringList &)> call)
{
    return {std::move(params), [d, call](const QStringList &a) { return call(offers(*d), a); }};
}

} // namespace

void BindOffers(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosOffer"));
    t.operations[QStringLiteral("LoadOffers")] = offerOp(d, {}, [](TPosOffer &o, const QStringList &) {
        o.LoadOffers();
        return QString();
    });
    t.operations[QStringLiteral("ApplyOffers")] = offerOp(d, {}, [](TPosOffer &o, const QStringList &) {
        o.ApplyOffers();
        return QString();
    });
    t.operations[QStringLiteral("ApplyOffersToLine")] =
        offerOp(d, {QStringLiteral("Index")}, [](TPosOffer &o, const QStringList &a) {
            o.ApplyOffersToLine(offerArg(a[0]));
            return QString();
        });
    t.operations[QStringLiteral("GetOfferName")] = offerOp(d, 
        {QStringLiteral("OfferID")}, [](TPosOffer &o, const QStringList &a) { return o.GetOfferName(a[0]); });
    t.operations[QStringLiteral("OfferExists")] =
        offerOp(d, {QStringLiteral("OfferID")},
                [](TPosOffer &o, const QStringList &a) { return DriverValue::text(o.OfferExists(a[0])); });
    t.operations[QStringLiteral("AddToMixCount")] =
        offerOp(d, {QStringLiteral("Group"), QStringLiteral("Delta")}, [](TPosOffer &o, const QStringList &a) {
            const int delta = offerArg(a[1]);
            // Entries have the form "group=count", and the part before the first "=" must equal
            // the argument, case included. With "A=3" present, "A" is accepted and "a" refused, so
            // a mistyped group does not reach the engine.
            bool known = false;
            for (const QString &entry : o.MixCounts)
                known = known || entry.section(u'=', 0, 0) == a[0];
            if (!known)
                throw DriverError(QStringLiteral("mix group \"%1\" has no count").arg(a[0]));
            return DriverValue::text(o.AddToMixCount(a[0], delta));
        });
    t.operations[QStringLiteral("GetFSOfferCount")] =
        offerOp(d, {}, [](TPosOffer &o, const QStringList &) { return DriverValue::text(o.GetFSOfferCount()); });
    t.operations[QStringLiteral("AddFSOfferItems")] =
        offerOp(d, {QStringLiteral("N")}, [](TPosOffer &o, const QStringList &a) {
            o.AddFSOfferItems(offerArg(a[0]));
            return QString();
        });
    t.operations[QStringLiteral("SplitLine")] =
        offerOp(d, {QStringLiteral("Index"), QStringLiteral("Keep")}, [](TPosOffer &o, const QStringList &a) {
            // Keep is parsed as Currency and may have decimals, while Index must be a whole
            // number.
            return DriverValue::text(o.SplitLine(offerArg(a[0]), DriverValue::parse<Currency>(a[1])));
        });
    t.operations[QStringLiteral("LineGroupPrice")] =
        offerOp(d, {QStringLiteral("Index")}, [](TPosOffer &o, const QStringList &a) {
            return DriverValue::text(o.LineGroupPrice(offerArg(a[0])));
        });
    // The explicit bool & gives valueField the engine's own flag. Without it the lambda would
    // return a copy, and a written value could not reach the engine.
    t.members[QStringLiteral("VIPOfferSeen")] =
        SaleDriver::valueField<bool>([d]() -> bool & { return offers(*d).VIPOfferSeen; });
    t.members[QStringLiteral("MixCounts")] =
        SaleDriver::readOnlyField<QString>([d] { return offers(*d).MixCounts.join(u','); });
    // The ids are separated by blanks, unlike the commas in MixCounts.
    t.members[QStringLiteral("Offers")] = SaleDriver::readOnlyField<QString>([d] {
        QStringList ids;
        for (const auto &o : offers(*d).Offers)
            ids << o->OFFERID;
        return ids.join(u' ');
    });
}

} // namespace norvik
