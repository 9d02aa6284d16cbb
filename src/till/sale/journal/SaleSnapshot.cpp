/*
 * Turns a sale into a sorted map of named texts and sets a sale from such a map. Tables of members
 * pair each key name with a getter and a setter, and put and take walk the same table, so writing
 * and reading use the same keys. Prefixes such as "hub.", "clerk.", "line.1." and "partpay.1."
 * keep the groups apart. Capture starts from CaptureTenders and adds the remaining groups; Restore
 * replaces the lines first, then calls RestoreTenders, then sets the sale's values, the numbers
 * and the clerk. ToTexts and FromTexts carry the map to and from "name=value" texts.
 */
#include "SaleSnapshot.h"

#include "KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace norvik {

namespace {

// The names cur, flag and when are each a pair of overloads picked by argument type: value to
// text, and text back to value.
QString cur(Currency c) { return QString::number(c.raw()); }
// Text that is not a number, such as the empty text of a missing key, converts to 0 and so to a
// zero amount.
Currency cur(const QString &t) { return Currency::fromRaw(t.toLongLong()); }
QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
// Only the exact text "1" is true; "0", "true" and an empty text all give false.
bool flag(const QString &t) { return t == QLatin1String("1"); }
// An invalid time is written as empty text, which the reverse overload reads back as an invalid
// time. Milliseconds survive the round trip.
QString when(const QDateTime &d) { return d.isValid() ? d.toString(Qt::ISODateWithMs) : QString(); }
QDateTime when(const QString &t)
{
    return t.isEmpty() ? QDateTime() : QDateTime::fromString(t, Qt::ISODateWithMs);
}

// One member of a record type, read and written as text.
template <class T> struct Member {
    // The key without its group prefix. Stored values are found by this text, so after a change
    // here a value stored under the old name reads back as empty.
    QString Name;
    std::function<QString(const T &)> Get;
    std::function<void(T &, const QString &)> Set;
};

// The pointer to member is captured by value, so an entry holds no object itself and works on
// whichever one put or take hands it.
template <class T> Member<T> text(const char *name, QString T::*m)
{
    return {QLatin1String(name), [m](const T &o) { return o.*m; }, [m](T &o, const QString &v) { o.*m = v; }};
}
template <class T> Member<T> money(const char *name, Currency T::*m)
{
    return {QLatin1String(name), [m](const T &o) { return cur(o.*m); },
            [m](T &o, const QString &v) { o.*m = cur(v); }};
}
// toInt gives 0 for text that is not a whole number or does not fit an int.
template <class T> Member<T> whole(const char *name, int T::*m)
{
    return {QLatin1String(name), [m](const T &o) { return QString::number(o.*m); },
            [m](T &o, const QString &v) { o.*m = v.toInt(); }};
}
template <class T> Member<T> yesNo(const char *name, bool T::*m)
{
    return {QLatin1String(name), [m](const T &o) { return flag(o.*m); },
            [m](T &o, const QString &v) { o.*m = flag(v); }};
}
template <class T> Member<T> moment(const char *name, QDateTime T::*m)
{
    return {QLatin1String(name), [m](const T &o) { return when(o.*m); },
            [m](T &o, const QString &v) { o.*m = when(v); }};
}
// Adds one entry per array element, with the index counted from 0 as part of the name: Prices
// gives "Prices0", "Prices1" and so on. The length N is deduced from the array, so a resized array
// needs no change here. The index is captured by value because the lambdas outlive the loop.
template <class T, size_t N>
void moneyArray(std::vector<Member<T>> &out, const char *name, Currency (T::*m)[N])
{
    for (size_t i = 0; i < N; ++i)
        out.push_back({QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i),
                       [m, i](const T &o) { return cur((o.*m)[i]); },
                       [m, i](T &o, const QString &v) { (o.*m)[i] = cur(v); }});
}

// A member list in the order of its names, so that a group's keys go into the map as one sorted run.
template <class T> std::vector<Member<T>> byName(std::vector<Member<T>> ms)
{
    // This is the order the map keeps its keys in, by character code and not by alphabet or
    // number: "SEAT" comes before "SeatText", and a "Prices10" would come before "Prices2".
    std::sort(ms.begin(), ms.end(), [](const Member<T> &a, const Member<T> &b) { return a.Name < b.Name; });
    return ms;
}

// The table is built on the first call and shared afterwards. A field of the line that is not
// listed here is not captured, and after a restore it holds whatever the new TISell was
// constructed with, so a field that booking needs must have an entry.
const std::vector<Member<TISell>> &lineMembers()
{
    static const std::vector<Member<TISell>> members = [] {
        using L = TISell;
        std::vector<Member<L>> m = {
            text("CODE", &L::CODE), text("DESCR", &L::DESCR), money("QTY", &L::QTY),
            money("DISCOUNT", &L::DISCOUNT), whole("DISCRATE", &L::DISCRATE), money("LINETOT", &L::LINETOT),
            money("GrossTotal", &L::GrossTotal), money("SurchargeAmount", &L::SurchargeAmount),
            money("ValueUnitPrice", &L::ValueUnitPrice), text("SEAT", &L::SEAT),
            text("SeatText", &L::SeatText), yesNo("LCALC", &L::LCALC), text("MENU", &L::MENU),
            text("CLERK", &L::CLERK), text("TIME", &L::TIME),
            text("DATE", &L::DATE), whole("LEVEL", &L::LEVEL), moment("STARTDATE", &L::STARTDATE),
            moment("ENDDATE", &L::ENDDATE), money("SPECIAL1", &L::SPECIAL1), yesNo("LDISC", &L::LDISC),
            whole("DEPT", &L::DEPT), whole("GROUP", &L::GROUP), whole("TAX", &L::TAX),
            money("TaxRate", &L::TaxRate), text("PSTATUS", &L::PSTATUS), yesNo("KP1", &L::KP1),
            yesNo("KP2", &L::KP2), yesNo("KP3", &L::KP3), yesNo("KP4", &L::KP4), yesNo("KP5", &L::KP5),
            money("KPQTY", &L::KPQTY), whole("KPORDER", &L::KPORDER), yesNo("PRTPRICE", &L::PRTPRICE),
            yesNo("AskPrice", &L::AskPrice), yesNo("AskDesc", &L::AskDesc), yesNo("AskQty", &L::AskQty),
            yesNo("WeighItem", &L::WeighItem), yesNo("LDESC", &L::LDESC), yesNo("Suspended", &L::Suspended),
            yesNo("LCOND", &L::LCOND), yesNo("LPREP", &L::LPREP), yesNo("ZeroPrice", &L::ZeroPrice),
            yesNo("LRED", &L::LRED), text("MIX", &L::MIX), text("OfferID", &L::OfferID),
            money("OfferPrice", &L::OfferPrice), money("OfferDiscount", &L::OfferDiscount),
            whole("NOTELEN", &L::NOTELEN), yesNo("LVALD", &L::LVALD), text("W_USER1", &L::W_USER1),
            text("W_USER2", &L::W_USER2), text("W_PERIOD", &L::W_PERIOD), text("STOCKCODE", &L::STOCKCODE),
            text("KPCAPTION", &L::KPCAPTION),
        };
        // Written out by hand because whole takes int members only. The cast keeps the low 16
        // bits, so a text of "65537" would be read as 1.
        m.push_back({QStringLiteral("Flags"), [](const L &o) { return QString::number(o.Flags); },
                     [](L &o, const QString &v) { o.Flags = uint16_t(v.toUInt()); }});
        // The array entries are added before byName runs, so that they are sorted in among the
        // single fields.
        moneyArray(m, "Prices", &L::Prices);
        moneyArray(m, "BasePrices", &L::BasePrices);
        moneyArray(m, "QtyBreaks", &L::QtyBreaks);
        return byName(std::move(m));
    }();
    return members;
}

// Works as lineMembers does, for one part payment; the same table serves the full capture and the
// tenders-only one.
const std::vector<Member<TIPartPay>> &partPayMembers()
{
    using P = TIPartPay;
    static const std::vector<Member<P>> members = byName<P>({
        text("CLERK", &P::CLERK), text("TIME", &P::TIME), text("DATE", &P::DATE),
        money("Amount", &P::Amount), text("CODE", &P::CODE), text("DESCR", &P::DESCR),
    });
    return members;
}

// The terminal and store numbers kept with the sale's values.
const std::vector<Member<TillPaths>> &pathMembers()
{
    using P = TillPaths;
    static const std::vector<Member<P>> members =
        byName<P>({text<P>("TermID", &P::TermID), text<P>("StoreID", &P::StoreID)});
    return members;
}

// The sale state's values, read through its accessors and put back through its operations.
using H = SaleState;
// Fits only accessors that return a const reference and setters that take one text. Values of
// another shape get their own pair of lambdas in hubMembers.
Member<H> hubText(const char *name, const QString &(H::*get)() const, void (H::*set)(const QString &))
{
    return {QLatin1String(name), [get](const H &o) { return (o.*get)(); },
            [set](H &o, const QString &v) { (o.*set)(v); }};
}
// The cheque is recorded as a whole, so the setter copies the current one, changes one part and
// records it again. Bank, Branch, ChequeName and ChequeNo are thus restored one after another,
// each keeping the parts set before it.
Member<H> hubCheque(const char *name, QString H::Cheque::*m)
{
    return {QLatin1String(name), [m](const H &o) { return o.GetCheque().*m; },
            [m](H &o, const QString &v) {
                H::Cheque c = o.GetCheque();
                c.*m = v;
                o.RecordCheque(c);
            }};
}
// Uses the same copy, change and record steps as hubCheque, so that restoring one total leaves the
// others as they stand.
Member<H> hubTotal(const char *name, Currency H::Totals::*m)
{
    return {QLatin1String(name), [m](const H &o) { return cur(o.GetTotals().*m); },
            [m](H &o, const QString &v) {
                H::Totals t = o.GetTotals();
                t.*m = cur(v);
                o.RecordTotals(t);
            }};
}

// SaleState is reached through its methods rather than pointers to its fields, so a restore runs
// the same operations that set these values elsewhere.
const std::vector<Member<SaleState>> &hubMembers()
{
    // byName decides the order in which take calls the setters, not the order written here:
    // ApplySurcharge runs first and VIPSale last. GuestName therefore goes in with the old room
    // number, and RoomNo then replaces that number while passing on the restored name. A setter
    // that changes another listed value must be checked against this order.
    static const std::vector<Member<H>> members = [] {
        std::vector<Member<H>> m = {
            hubText("TableName", &H::GetTableName, &H::SetTableName),
            hubText("OrderNo", &H::GetOrderNo, &H::SetOrderNo),
            hubText("SaleType", &H::GetSaleType, &H::SetSaleType),
            {QStringLiteral("Covers"), [](const H &o) { return QString::number(o.GetCovers()); },
             [](H &o, const QString &v) { o.SetCovers(v.toInt()); }},
            {QStringLiteral("SaleDiscount"), [](const H &o) { return QString::number(o.GetSaleDiscount()); },
             [](H &o, const QString &v) { o.ApplySaleDiscount(v.toInt()); }},
            {QStringLiteral("VIPSale"), [](const H &o) { return flag(o.IsVIPSale()); },
             [](H &o, const QString &v) { o.MarkVIP(flag(v)); }},
            {QStringLiteral("RefundMode"), [](const H &o) { return flag(o.InRefundMode()); },
             [](H &o, const QString &v) {
                 // Both branches are needed, since the sale being restored into may already be in
                 // refund mode when the stored flag is "0".
                 if (flag(v))
                     o.EnterRefundMode();
                 else
                     o.LeaveRefundMode();
             }},
            {QStringLiteral("ApplySurcharge"), [](const H &o) { return flag(o.AppliesSurcharge()); },
             [](H &o, const QString &v) { o.ApplySurchargeOn(flag(v)); }},
            {QStringLiteral("SurchargePercent"), [](const H &o) { return cur(o.GetSurchargePercent()); },
             [](H &o, const QString &v) { o.SetSurchargePercent(cur(v)); }},
            hubText("OrderRef", &H::GetOrderRef, &H::SetOrderRef),
            hubText("CustomerOrderNo", &H::GetCustomerOrderNo, &H::SetCustomerOrderNo),
            hubCheque("ChequeNo", &H::Cheque::No),
            hubCheque("ChequeName", &H::Cheque::Name),
            hubCheque("Bank", &H::Cheque::Bank),
            hubCheque("Branch", &H::Cheque::Branch),
            {QStringLiteral("RoomNo"), [](const H &o) { return o.GetRoomNo(); },
             [](H &o, const QString &v) { o.RecordRoomGuest(v, o.GetGuestName()); }},
            {QStringLiteral("GuestName"), [](const H &o) { return o.GetGuestName(); },
             [](H &o, const QString &v) { o.RecordRoomGuest(o.GetRoomNo(), v); }},
            {QStringLiteral("SaleDateTime"), [](const H &o) { return when(o.GetSaleDateTime()); },
             [](H &o, const QString &v) { o.StampTime(when(v)); }},
            hubText("DocketNo", &H::GetDocketNo, &H::StampDocket),
            {QStringLiteral("TareWeight"), [](const H &o) { return cur(o.GetTareWeight()); },
             [](H &o, const QString &v) { o.SetTareWeight(cur(v)); }},
            hubText("HeaderUserText", &H::GetHeaderUserText, &H::SetHeaderUserText),
            hubTotal("GrossTotal", &H::Totals::Gross),
            hubTotal("SurchargeTotal", &H::Totals::Surcharge),
            hubTotal("TaxTotal", &H::Totals::Tax),
            hubTotal("TaxedTotalNoTax", &H::Totals::TaxedNoTax),
            hubTotal("TaxFreeTotal", &H::Totals::TaxFree),
            hubTotal("NoSurchargeTotal", &H::Totals::NoSurcharge),
            {QStringLiteral("DiscountTotal"), [](const H &o) { return cur(o.GetDiscountTotal()); },
             [](H &o, const QString &v) {
                 // The total is set by adding to it, so it is cleared first; otherwise a stored 3
                 // restored over an old 5 would end as 8.
                 o.ClearDiscountTotal();
                 o.AddToDiscountTotal(cur(v));
             }},
            hubTotal("TotalQty", &H::Totals::Qty),
        };
        return byName(std::move(m));
    }();
    return members;
}

// These five texts are all that a snapshot carries of the clerk; a restore sets nothing else on
// it.
const std::vector<Member<TPosClerk>> &clerkMembers()
{
    using C = TPosClerk;
    static const std::vector<Member<C>> members = byName<C>({
        text("Number", &C::Number), text("ShortNumber", &C::ShortNumber), text("Name", &C::Name),
        text("OptionRights", &C::OptionRights), text("ReportRights", &C::ReportRights),
    });
    return members;
}

// Writes one object's members as prefix plus name; a key already in the map gets the new value.
template <class T>
void put(SaleSnapshot::Fields &out, const QString &prefix, const std::vector<Member<T>> &ms, const T &o)
{
    // The members come in name order and no other key of the map falls between two keys of a
    // group, so each key goes right after the one before.
    QString key = prefix;
    // For a new group this is where its first key belongs. The position is only a hint to insert:
    // the terminal numbers, put under "hub." after the sale's values, still land in their sorted
    // places.
    auto at = out.lowerBound(prefix);
    for (const Member<T> &m : ms) {
        // Cutting back to the prefix lets one string be reused for every key of the group.
        key.truncate(prefix.size());
        key += m.Name;
        at = out.insert(at, key, m.Get(o));
        ++at;
    }
}

// Calls every setter in the table, whether or not the key is present. A missing key arrives as
// empty text and so overwrites the old value with empty text, zero, false or an invalid time.
template <class T>
void take(const SaleSnapshot::Fields &in, const QString &prefix, const std::vector<Member<T>> &ms, T &o)
{
    for (const Member<T> &m : ms)
        m.Set(o, in.value(prefix + m.Name));
}

} // namespace

// Cash has its own key, so the catalogue loop skips it and names the other tenders by slot number.
// Part payments are numbered from 1, and their count is stored beside them so that RestoreTenders
// knows how many groups to read.
SaleSnapshot::Fields SaleSnapshot::CaptureTenders(const TPosMoney &Money, TSell &Sell)
{
    Fields f;
    f.insert(QStringLiteral("money.items"), cur(Money.GetItemsTotal()));
    f.insert(QStringLiteral("money.sale"), cur(Money.GetSaleTotal()));
    f.insert(QStringLiteral("money.cash"), cur(Money.CashAmount()));
    f.insert(QStringLiteral("money.cashout"), cur(Money.CashOutAmount()));
    // The other tenders by their catalogue slot.
    for (const TenderEntry &e : TenderCatalogue::All())
        if (!e.isCash())
            f.insert(QStringLiteral("money.slot%1").arg(e.Slot), cur(Money.Amount(e)));
    f.insert(QStringLiteral("money.payment"), cur(Money.GetPaymentAmount()));
    f.insert(QStringLiteral("money.partpaid"), cur(Money.PartPaidAmount()));
    f.insert(QStringLiteral("money.quickcash"), cur(Money.GetQuickCash()));
    f.insert(QStringLiteral("money.tip"), cur(Money.TipAmount()));
    f.insert(QStringLiteral("money.fixed"), flag(Money.FixedPayment));
    f.insert(QStringLiteral("partpays"), QString::number(Sell.PartPayCount));
    for (int i = 1; i <= Sell.PartPayCount; ++i)
        put(f, QStringLiteral("partpay.%1.").arg(i), partPayMembers(), Sell.GetPartPay(i));
    return f;
}

// Reset comes first, then each stored amount is set. Amounts are matched by catalogue slot: a
// tender with no key in the snapshot gets zero, and a stored slot that the catalogue does not list
// is ignored.
void SaleSnapshot::RestoreTenders(const Fields &From, TPosMoney &Money, TSell &Sell)
{
    auto m = [&](const char *key) { return cur(From.value(QLatin1String(key))); };
    Money.Reset();
    Money.SetItemsTotal(m("money.items"));
    Money.SetSaleTotal(m("money.sale"));
    Money.SetCash(m("money.cash"));
    Money.SetCashOut(m("money.cashout"));
    for (const TenderEntry &e : TenderCatalogue::All())
        if (!e.isCash())
            Money.SetAmount(e, cur(From.value(QStringLiteral("money.slot%1").arg(e.Slot))));
    Money.SetPaymentAmount(m("money.payment"));
    Money.SetPartPaid(m("money.partpaid"));
    Money.SetQuickCash(m("money.quickcash"));
    Money.SetTip(m("money.tip"));
    Money.FixedPayment = flag(From.value(QStringLiteral("money.fixed")));

    // Empties the entries in use before the new ones are written. With three old part payments and
    // one stored, entries 2 and 3 would otherwise keep their old contents.
    for (int i = 1; i <= Sell.PartPayCount && i < Sell.GetPartPayCapacity(); ++i)
        Sell.GetPartPay(i).Clear();
    const int pays = From.value(QStringLiteral("partpays")).toInt();
    for (int i = 1; i <= pays; ++i)
        take(From, QStringLiteral("partpay.%1.").arg(i), partPayMembers(), Sell.GetPartPay(i));
    // Set last, because the clearing loop above still needs the old count.
    Sell.PartPayCount = pays;
}

SaleSnapshot::Fields SaleSnapshot::Capture(const SaleState &Hub, const TillPaths &Paths, const TPosClerk &Clerk,
                                           const TPosMoney &Money, TSell &Sell, bool MaskCards)
{
    Fields f = CaptureTenders(Money, Sell);
    put(f, QStringLiteral("hub."), hubMembers(), Hub);
    // Shares the "hub." prefix with the sale's values, so a name in pathMembers must not also
    // appear in hubMembers, or one value would replace the other.
    put(f, QStringLiteral("hub."), pathMembers(), Paths);
    // Keys count from 0 but cards from 1, so "hub.CardNumbers0" holds card 1. Restore applies the
    // same shift. A masked number comes back from a restore still masked.
    for (int n = 0; n < SaleState::CardCount; ++n)
        f.insert(QStringLiteral("hub.CardNumbers%1").arg(n),
                 MaskCards ? TCalc::MaskedCardNumber(Hub.GetCardNumber(n + 1)) : Hub.GetCardNumber(n + 1));
    put(f, QStringLiteral("clerk."), clerkMembers(), Clerk);
    // Restore reads exactly this many "line.N." groups, numbered from 1.
    f.insert(QStringLiteral("lines"), QString::number(Sell.LineCount()));
    for (int i = 1; i <= Sell.LineCount(); ++i)
        put(f, QStringLiteral("line.%1.").arg(i), lineMembers(), Sell.GetItem(i));
    return f;
}

// The lines go in before any total is set, so the stored totals stand whatever adding a line may
// do to them. A missing or unreadable line count gives 0 and leaves the sale without lines.
void SaleSnapshot::Restore(const Fields &From, SaleState &Hub, TillPaths &Paths, TPosClerk &Clerk, TPosMoney &Money,
                           TSell &Sell)
{
    Sell.ClearItems();
    const int lines = From.value(QStringLiteral("lines")).toInt();
    for (int i = 1; i <= lines; ++i) {
        // A new line is made on each pass, so nothing is carried over from the line before.
        TISell line(&Sell);
        take(From, QStringLiteral("line.%1.").arg(i), lineMembers(), line);
        Sell.AddItem(line);
    }
    RestoreTenders(From, Money, Sell);
    take(From, QStringLiteral("hub."), hubMembers(), Hub);
    take(From, QStringLiteral("hub."), pathMembers(), Paths);
    for (int n = 0; n < SaleState::CardCount; ++n)
        Hub.RecordCardNumber(n + 1, From.value(QStringLiteral("hub.CardNumbers%1").arg(n)));
    take(From, QStringLiteral("clerk."), clerkMembers(), Clerk);
}

// The texts come out in key order, so equal snapshots give equal lists.
QStringList SaleSnapshot::ToTexts(const Fields &From)
{
    QStringList out;
    out.reserve(From.size());
    for (auto it = From.begin(); it != From.end(); ++it) {
        QString text;
        text.reserve(it.key().size() + 1 + it.value().size());
        text += it.key();
        text += u'=';
        text += it.value();
        out << text;
    }
    return out;
}

SaleSnapshot::Fields SaleSnapshot::FromTexts(const QStringList &Texts)
{
    Fields f;
    for (const QString &t : Texts) {
        // The first "=" ends the name, so a value may contain more of them: "hub.TableName=A=B"
        // gives the value "A=B".
        const qsizetype eq = t.indexOf(u'=');
        // A text that begins with "=" has no name and is skipped too. If a name occurs twice, the
        // later text wins.
        if (eq > 0)
            f.insert(t.left(eq), t.mid(eq + 1));
    }
    return f;
}

} // namespace norvik
