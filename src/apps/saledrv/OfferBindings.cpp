/*
 * Exposes the offers engine to driver commands: its operations, one writable flag and two lists as
 * text. Each operation and field finds the engine through offers() at the moment it is used, so
 * binding needs no engine and a replaced PosOffer is picked up by the next command. offerOp does
 * that lookup for the operations, while the fields call offers() themselves.
 */
#include "OfferBindings.h"

#include "KavOffers.h"
#include "SaleDriver.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

TPosOffer &offers()
{
    // Turns a missing engine into an error the driver can report instead of a null dereference.
    if (!PosOffer)
        throw DriverError(QStringLiteral("there is no offers engine (TPosOffer)"));
    return *PosOffer;
}

int offerArg(const QString &text) { return DriverValue::parse<int>(text); }

Operation offerOp(QStringList params, std::function<QString(TPosOffer &, const QStringList &)> call)
{
    // offers() runs before the body, so a missing engine is reported before any argument is
    // parsed. The order of params is the order in which the body reads a[0], a[1] and so on.
    return {std::move(params), [call](const QStringList &a) { return call(offers(), a); }};
}

} // namespace

void BindOffers(SaleDriver &driver)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TPosOffer"));
    t.operations[QStringLiteral("LoadOffers")] = offerOp({}, [](TPosOffer &o, const QStringList &) {
        o.LoadOffers();
        return QString();
    });
    t.operations[QStringLiteral("ApplyOffers")] = offerOp({}, [](TPosOffer &o, const QStringList &) {
        o.ApplyOffers();
        return QString();
    });
    t.operations[QStringLiteral("ApplyOffersToLine")] =
        offerOp({QStringLiteral("Index")}, [](TPosOffer &o, const QStringList &a) {
            o.ApplyOffersToLine(offerArg(a[0]));
            return QString();
        });
    t.operations[QStringLiteral("GetOfferName")] = offerOp(
        {QStringLiteral("OfferID")}, [](TPosOffer &o, const QStringList &a) { return o.GetOfferName(a[0]); });
    t.operations[QStringLiteral("OfferExists")] =
        offerOp({QStringLiteral("OfferID")},
                [](TPosOffer &o, const QStringList &a) { return DriverValue::text(o.OfferExists(a[0])); });
    t.operations[QStringLiteral("AddToMixCount")] =
        offerOp({QStringLiteral("Group"), QStringLiteral("Delta")}, [](TPosOffer &o, const QStringList &a) {
            const int delta = offerArg(a[1]);
            // Entries have the form "group=count": "A=3" yields "A", which must equal the argument
            // exactly, case included. An unlisted group is refused here, before AddToMixCount is
            // called.
            bool known = false;
            for (const QString &entry : o.MixCounts)
                known = known || entry.section(u'=', 0, 0) == a[0];
            if (!known)
                throw DriverError(QStringLiteral("mix group \"%1\" has no count").arg(a[0]));
            return DriverValue::text(o.AddToMixCount(a[0], delta));
        });
    t.operations[QStringLiteral("GetFSOfferCount")] =
        offerOp({}, [](TPosOffer &o, const QStringList &) { return DriverValue::text(o.GetFSOfferCount()); });
    t.operations[QStringLiteral("AddFSOfferItems")] =
        offerOp({QStringLiteral("N")}, [](TPosOffer &o, const QStringList &a) {
            o.AddFSOfferItems(offerArg(a[0]));
            return QString();
        });
    t.operations[QStringLiteral("SplitLine")] =
        offerOp({QStringLiteral("Index"), QStringLiteral("Keep")}, [](TPosOffer &o, const QStringList &a) {
            return DriverValue::text(o.SplitLine(offerArg(a[0]), DriverValue::parse<Currency>(a[1])));
        });
    t.operations[QStringLiteral("LineGroupPrice")] =
        offerOp({QStringLiteral("Index")}, [](TPosOffer &o, const QStringList &a) {
            return DriverValue::text(o.LineGroupPrice(offerArg(a[0])));
        });
    // The explicit bool & return type matters: without it the lambda would return a copy, and a
    // write would never reach the engine.
    t.members[QStringLiteral("VIPOfferSeen")] =
        SaleDriver::valueField<bool>([]() -> bool & { return offers().VIPOfferSeen; });
    t.members[QStringLiteral("MixCounts")] =
        SaleDriver::readOnlyField<QString>([] { return offers().MixCounts.join(u','); });
    t.members[QStringLiteral("Offers")] = SaleDriver::readOnlyField<QString>([] {
        QStringList ids;
        for (const auto &o : offers().Offers)
            ids << o->OFFERID;
        return ids.join(u' ');
    });
}

} // namespace norvik
