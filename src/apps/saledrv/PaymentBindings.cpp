/*
 * Exposes the payment rules and the tender totals to driver commands. For PaymentSession,
 * sessionOp builds a fresh session over the till's money, settings and store for each command, so
 * whatever a session keeps in itself is gone by the next one and only what it writes to those
 * modules can carry over. The TPosMoney operations skip the session and work on the totals
 * directly. Both look up the till's modules at call time, so the till must outlive the bindings
 * but its modules need not exist when they are made.
 */
#include "PaymentBindings.h"

#include "DriverTill.h"
#include "SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/PaymentSession.h"
#include "till/sale/PosMoney.h"
#include "till/sale/SaleModules.h"
#include "till/foundation/TenderCatalogue.h"

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

PaymentSession paymentSession(const DriverTill &till)
{
    // Either module can be absent, and a session needs parts of both, so both are checked before
    // any reference is taken from them.
    SaleModules *sale = till.Sale();
    FoundationModules *foundation = till.Foundation();
    if (!sale || !foundation)
        throw DriverError(QStringLiteral("there is no payment (tender totals and settings)"));
    return PaymentSession(sale->Money(), foundation->Ini(), foundation->Store());
}

const TenderEntry &tenderArg(const QString &key)
{
    // The key is trimmed and uppercased before the lookup, so " cash " is looked up as "CASH". A
    // null result means the catalogue has no such entry; the error then quotes the text as it was
    // typed, not the normalised key.
    if (const TenderEntry *t = TenderCatalogue::ByKey(key.trimmed().toUpper()))
        return *t;
    throw DriverError(QStringLiteral("no tender \"%1\" (PaymentSession.Tenders lists them)").arg(key));
}

Currency amountOf(const QString &text)
{
    return DriverValue::parse<Currency>(text);
}

// An operation of the session taking nothing or one argument, answering a text.
template <class Call>
Operation sessionOp(const DriverTill *d, QStringList params, Call call)
{
    // The session is built before call runs, so missing modules are reported ahead of a bad
    // argument. The body receives it by reference and must not keep it, since it is destroyed when
    // the command ends.
    return {std::move(params), [d, call](const QStringList &a) {
                PaymentSession s = paymentSession(*d);
                return call(s, a);
            }};
}

} // namespace

void BindPaymentSession(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("PaymentSession"));
    const QString tender = QStringLiteral("Tender");
    const QString amount = QStringLiteral("Amount");
    t.operations[QStringLiteral("NeedsRefund")] =
        sessionOp(d, {QStringLiteral("RefundMode")}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.NeedsRefund(DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("LaybyDeposit")] = sessionOp(d,
        {}, [](PaymentSession &s, const QStringList &) { return DriverValue::text(s.LaybyDeposit()); });
    t.operations[QStringLiteral("ShopperDepositRefusal")] =
        sessionOp(d, {amount}, [](PaymentSession &s, const QStringList &a) {
            return s.ShopperDepositRefusal(amountOf(a[0]));
        });
    // Answers the verdict as a word. TooMuch leaves the switch and is the one verdict that also
    // carries the session's message, after "TooMuch: ". The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point out a new one; until it is given a
    // case, it would be answered as TooMuch.
    t.operations[QStringLiteral("CheckPartPay")] = sessionOp(d, {amount}, [](PaymentSession &s, const QStringList &a) {
        switch (s.CheckPartPay(amountOf(a[0]))) {
        case PaymentSession::PartPay::Take:
            return QStringLiteral("Take");
        case PaymentSession::PartPay::Nothing:
            return QStringLiteral("Nothing");
        case PaymentSession::PartPay::TooMuch:
            break;
        }
        return QStringLiteral("TooMuch: ") + PaymentSession::PartPayTooMuch;
    });
    t.operations[QStringLiteral("DropTipForPartPay")] = sessionOp(d, {}, [](PaymentSession &s, const QStringList &) {
        // An empty answer means that no tip was dropped.
        return s.DropTipForPartPay() ? PaymentSession::TipCancelled : QString();
    });
    t.operations[QStringLiteral("PrefillCash")] =
        sessionOp(d, {QStringLiteral("Sale"), QStringLiteral("CompulsoryTender")},
                  [](PaymentSession &s, const QStringList &a) {
                      s.PrefillCash(DriverValue::parse<bool>(a[0]), DriverValue::parse<bool>(a[1]));
                      return QString();
                  });
    // An empty Available puts the whole due on the shopper's dollars.
    t.operations[QStringLiteral("PrefillShopperDollars")] =
        sessionOp(d, {QStringLiteral("Available")}, [](PaymentSession &s, const QStringList &a) {
            // Empty and zero are different requests: "" or blanks pass nullopt, while "0" passes
            // an optional that holds zero. The second arm names std::optional explicitly because
            // the conditional needs one type that both arms convert to.
            s.PrefillShopperDollars(a[0].trimmed().isEmpty() ? std::nullopt
                                                             : std::optional<Currency>(amountOf(a[0])));
            return QString();
        });
    t.operations[QStringLiteral("DueFor")] = sessionOp(d, {tender}, [](PaymentSession &s, const QStringList &a) {
        return DriverValue::text(s.DueFor(tenderArg(a[0])));
    });
    t.operations[QStringLiteral("MoveAllTo")] = sessionOp(d, {tender}, [](PaymentSession &s, const QStringList &a) {
        s.MoveAllTo(tenderArg(a[0]));
        return QString();
    });
    t.operations[QStringLiteral("MovesAllOnSelect")] =
        sessionOp(d, {QStringLiteral("CompulsoryTender")}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.MovesAllOnSelect(DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("CountTenders")] = sessionOp(d,
        {}, [](PaymentSession &s, const QStringList &) { return DriverValue::text(s.CountTenders()); });
    // "amount|finish".
    t.operations[QStringLiteral("AddQuickCash")] =
        sessionOp(d, {QStringLiteral("Base"), QStringLiteral("Dollars"), QStringLiteral("CompulsoryTender")},
                  [](PaymentSession &s, const QStringList &a) {
                      // Base is an amount, Dollars a whole number and CompulsoryTender a flag, so
                      // each argument has its own parser.
                      const PaymentSession::QuickCash q = s.AddQuickCash(
                          amountOf(a[0]), DriverValue::parse<int>(a[1]), DriverValue::parse<bool>(a[2]));
                      return DriverValue::text(q.Amount) + u'|' + DriverValue::text(q.Finish);
                  });
    t.operations[QStringLiteral("CashOutAllowedFor")] =
        sessionOp(d, {tender}, [](PaymentSession &s, const QStringList &a) {
            // The method takes a pointer; the address is that of the entry ByKey returned, not of
            // a local copy.
            return DriverValue::text(s.CashOutAllowedFor(&tenderArg(a[0])));
        });
    t.operations[QStringLiteral("CashOutPossible")] = sessionOp(d,
        {}, [](PaymentSession &s, const QStringList &) { return DriverValue::text(s.CashOutPossible()); });
    // "owing|amount|overtendered|card under its minimum|ok".
    t.operations[QStringLiteral("Balance")] =
        sessionOp(d, {QStringLiteral("Refund")}, [](PaymentSession &s, const QStringList &a) {
            // The five parts have no labels in the answer, so their order is what a reader of it
            // depends on.
            const PaymentBalance b = s.Balance(DriverValue::parse<bool>(a[0]));
            return QStringList{DriverValue::text(b.Owing), DriverValue::text(b.Amount),
                               DriverValue::text(b.OverTendered), DriverValue::text(b.UnderTenderedCard),
                               DriverValue::text(b.Ok)}
                .join(u'|');
        });
    t.operations[QStringLiteral("ReceiptCopies")] =
        sessionOp(d, {QStringLiteral("SaleType")}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.ReceiptCopies(a[0].trimmed()));
        });
    // NextCopies and Tenders need no session, so they bypass sessionOp and also work while the
    // till has no sale or foundation modules.
    t.operations[QStringLiteral("NextCopies")] = {{QStringLiteral("Copies")}, [](const QStringList &a) {
                                                      return PaymentSession::NextCopies(a[0].trimmed());
                                                  }};
    t.operations[QStringLiteral("Tenders")] = {{}, [](const QStringList &) {
                                                   QStringList keys;
                                                   for (const TenderEntry &e : TenderCatalogue::All())
                                                       keys << QLatin1String(e.Key);
                                                   return keys.join(u',');
                                               }};

    // The tender totals by catalogue entry.
    SaleDriver::ClassTable &m = driver.bind(QStringLiteral("TPosMoney"));
    // Finds the totals anew for each command. Need receives null when there is no sale module,
    // together with the message for that case. The lambda returns an address because an auto
    // return type would otherwise copy the totals, and a SetAmount would change only the copy.
    const auto money = [d] {
        SaleModules *sale = d->Sale();
        return &DriverTill::Need(sale ? &sale->Money() : nullptr, "there are no tender totals (TPosMoney)");
    };
    // The three reads share one signature, so one loop binds them all; another read of the same
    // shape needs only a row here. The name in a row is the operation's name.
    const std::pair<const char *, Currency (TPosMoney::*)(const TenderEntry &) const> reads[] = {
        {"Amount", &TPosMoney::Amount}, {"Surcharge", &TPosMoney::Surcharge}, {"Total", &TPosMoney::Total}};
    for (const auto &[name, read] : reads) {
        // A lambda cannot capture a structured binding in C++17, so the method pointer is first
        // copied into an ordinary variable.
        const auto get = read;
        m.operations[QLatin1String(name)] = {{tender}, [money, get](const QStringList &a) {
                                                 return DriverValue::text((money()->*get)(tenderArg(a[0])));
                                             }};
    }
    m.operations[QStringLiteral("SetAmount")] = {{tender, QStringLiteral("Value")}, [money](const QStringList &a) {
                                                     // The tender is resolved first, so an unknown key
                                                     // ends the command before any total is touched.
                                                     const TenderEntry &e = tenderArg(a[0]);
                                                     money()->SetAmount(e, amountOf(a[1]));
                                                     return QString();
                                                 }};
}

} // namespace norvik
