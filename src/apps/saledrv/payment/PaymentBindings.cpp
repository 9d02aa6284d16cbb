#include "PaymentBindings.h"

#include "apps/saledrv/driver/DriverOutlets.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TillServices.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/CheckoutPrinter.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/CheckoutFactory.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/payment/PaymentSession.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/modules/SaleModules.h"
#include "till/foundation/TenderCatalogue.h"

#include <memory>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// The driver's one checkout, made over the sale engine of the started till at its first use.
struct DriverCheckout {
    SaleModules *sale = nullptr;
    std::unique_ptr<TCheckout> checkout;
    TTableActions *tables = nullptr;
    TMenuActions *menus = nullptr;
    SaleDriver *driver = nullptr;
};

using Held = std::shared_ptr<DriverCheckout>;

// saledrv's side of the checkout: a cancelled sale's reason asked ("Reason for Cancel Sale"; blank
// gives none) and booked as the cancel-sale box books it; the checks' customer display as an event.
class DriverCheckoutUser : public TCheckoutUser {
public:
    DriverCheckoutUser(SaleDriver &Driver, SaleModules &Sale) : m_driver(Driver), m_sale(Sale) {}

    void CancelReason(Currency ItemsTotal) override
    {
        const QString reason = m_driver.ask(QStringLiteral("Reason for Cancel Sale"), QString()).trimmed();
        if (!reason.isEmpty())
            TDrawerEntries(m_sale).Book(SaleFinaliser::EntryKind::CancelSale,
                                        QString::fromStdString(ItemsTotal.toFixed(2)), reason, false);
    }
    void CustomerDisplay(const QString &Top, const QString &Bottom) override
    {
        m_driver.write({QStringLiteral("event"), QStringLiteral("RearDisplay"), Top, Bottom});
    }

private:
    SaleDriver &m_driver;
    SaleModules &m_sale;
};

TCheckout &checkoutOf(const DriverTill &till, DriverCheckout &held)
{
    SaleModules *sale = till.Sale();
    if (!sale || !till.Foundation())
        throw DriverError(QStringLiteral("there is no payment (tender totals and settings)"));
    if (held.sale != sale || !held.checkout) {
        const DriverTill *t = &till;
        held.checkout = MakeCheckout(*sale, TCheckout::TSaleSteps{held.tables->Main, *held.tables, *held.menus},
                                     std::make_shared<TPosCheckoutPrinter>([t] { return t->Printer(); }),
                                     std::make_shared<DriverCheckoutUser>(*held.driver, *sale));
        held.sale = sale;
    }
    return *held.checkout;
}

PaymentSession &paymentSession(const DriverTill &till, DriverCheckout &held)
{
    return checkoutOf(till, held).Session();
}

const TenderEntry &tenderArg(const QString &key)
{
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
Operation sessionOp(const DriverTill *d, const Held &held, QStringList params, Call call)
{
    return {std::move(params), [d, held, call](const QStringList &a) {
                PaymentSession &s = paymentSession(*d, *held);
                return call(s, a);
            }};
}

void bindCheckout(SaleDriver &driver, DriverTill &till, const Held &held);

// A Total's questions answered by the driver: the tender asked "Tender" ("Paid": the payment begun as
// the payment form begins it, its prefilled tenders taken when the checks at OK pass; "Split", "PartPay";
// anything else cancels), a part payment's amount ("Part Pay: How Much?", its cash prefilled), the
// reference number through the till's keypad. The driver has no split dialog and no miscellaneous
// payments.
class DriverPaymentPrompts : public TPaymentPrompts {
public:
    DriverPaymentPrompts(SaleDriver &Driver, TCheckout &Checkout) : m_driver(Driver), m_checkout(Checkout) {}

    Tendered Tender(bool) override
    {
        m_checkout.BeginSalePayment();
        const QString answer = m_driver.ask(QStringLiteral("Tender"), QStringLiteral("Cancelled")).trimmed();
        if (answer == QLatin1String("Paid"))
            return m_checkout.PayRefusal().isEmpty() ? Tendered::Paid : Tendered::Cancelled;
        if (answer == QLatin1String("Split"))
            return Tendered::Split;
        if (answer == QLatin1String("PartPay"))
            return Tendered::PartPay;
        return Tendered::Cancelled;
    }
    bool PartPay() override
    {
        const Currency amount =
            amountOf(m_driver.ask(QStringLiteral("Part Pay: How Much?"), QStringLiteral("0.00")).trimmed());
        return !amount.isZero() && m_checkout.StartAmount(TCheckout::Mode::PartPay, amount).isEmpty();
    }
    int ReceiptCopies() override { return m_checkout.ReceiptCopies(); }
    bool SplitItems() override { return false; }
    void ApplyNowList() override {}
    void ApplyLaterList() override {}
    void RestoreSale() override {}
    void ShowChange(Currency, Currency, Currency) override {}
    bool PayMisc() override { return false; }
    QString ReferenceNumber(const QString &Title) override
    {
        return m_checkout.Parts().Ui.KeyBoardText(QString(), 25, Title);
    }

private:
    SaleDriver &m_driver;
    TCheckout &m_checkout;
};

} // namespace

std::function<void()> BindPaymentSession(SaleDriver &driver, DriverTill &till, TTableActions &tables,
                                         TMenuActions &menus, DriverOutlets &outlets)
{
    const DriverTill *d = &till;
    const Held held = std::make_shared<DriverCheckout>();
    held->tables = &tables;
    held->menus = &menus;
    held->driver = &driver;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("PaymentSession"));
    const QString tender = QStringLiteral("Tender");
    const QString amount = QStringLiteral("Amount");
    t.operations[QStringLiteral("NeedsRefund")] =
        sessionOp(d, held, {QStringLiteral("RefundMode")}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.NeedsRefund(DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("LaybyDeposit")] = sessionOp(d, held,
        {}, [](PaymentSession &s, const QStringList &) { return DriverValue::text(s.LaybyDeposit()); });
    t.operations[QStringLiteral("ShopperDepositRefusal")] =
        sessionOp(d, held, {amount}, [](PaymentSession &s, const QStringList &a) {
            return s.ShopperDepositRefusal(amountOf(a[0]));
        });
    t.operations[QStringLiteral("CheckPartPay")] =
        sessionOp(d, held, {amount}, [](PaymentSession &s, const QStringList &a) {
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
    t.operations[QStringLiteral("DropTipForPartPay")] =
        sessionOp(d, held, {}, [](PaymentSession &s, const QStringList &) {
            return s.DropTipForPartPay() ? PaymentSession::TipCancelled : QString();
        });
    t.operations[QStringLiteral("PrefillCash")] =
        sessionOp(d, held, {QStringLiteral("Sale"), QStringLiteral("CompulsoryTender")},
                  [](PaymentSession &s, const QStringList &a) {
                      s.PrefillCash(DriverValue::parse<bool>(a[0]), DriverValue::parse<bool>(a[1]));
                      return QString();
                  });
    // An empty Available puts the whole due on the shopper's dollars.
    t.operations[QStringLiteral("PrefillShopperDollars")] =
        sessionOp(d, held, {QStringLiteral("Available")}, [](PaymentSession &s, const QStringList &a) {
            s.PrefillShopperDollars(a[0].trimmed().isEmpty() ? std::nullopt
                                                             : std::optional<Currency>(amountOf(a[0])));
            return QString();
        });
    t.operations[QStringLiteral("DueFor")] =
        sessionOp(d, held, {tender}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.DueFor(tenderArg(a[0])));
        });
    t.operations[QStringLiteral("MoveAllTo")] =
        sessionOp(d, held, {tender}, [](PaymentSession &s, const QStringList &a) {
            s.MoveAllTo(tenderArg(a[0]));
            return QString();
        });
    t.operations[QStringLiteral("MovesAllOnSelect")] =
        sessionOp(d, held, {QStringLiteral("CompulsoryTender")}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.MovesAllOnSelect(DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("CountTenders")] = sessionOp(d, held,
        {}, [](PaymentSession &s, const QStringList &) { return DriverValue::text(s.CountTenders()); });
    // "amount|finish".
    t.operations[QStringLiteral("AddQuickCash")] = sessionOp(
        d, held, {QStringLiteral("Base"), QStringLiteral("Dollars"), QStringLiteral("CompulsoryTender")},
        [](PaymentSession &s, const QStringList &a) {
            const PaymentSession::QuickCash q =
                s.AddQuickCash(amountOf(a[0]), DriverValue::parse<int>(a[1]), DriverValue::parse<bool>(a[2]));
            return DriverValue::text(q.Amount) + u'|' + DriverValue::text(q.Finish);
        });
    t.operations[QStringLiteral("CashOutAllowedFor")] =
        sessionOp(d, held, {tender}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.CashOutAllowedFor(&tenderArg(a[0])));
        });
    t.operations[QStringLiteral("CashOutPossible")] = sessionOp(d, held,
        {}, [](PaymentSession &s, const QStringList &) { return DriverValue::text(s.CashOutPossible()); });
    // "owing|amount|overtendered|card under its minimum|ok".
    t.operations[QStringLiteral("Balance")] =
        sessionOp(d, held, {QStringLiteral("Refund")}, [](PaymentSession &s, const QStringList &a) {
            const PaymentBalance b = s.Balance(DriverValue::parse<bool>(a[0]));
            return QStringList{DriverValue::text(b.Owing), DriverValue::text(b.Amount),
                               DriverValue::text(b.OverTendered), DriverValue::text(b.UnderTenderedCard),
                               DriverValue::text(b.Ok)}
                .join(u'|');
        });
    t.operations[QStringLiteral("ReceiptCopies")] =
        sessionOp(d, held, {QStringLiteral("SaleType")}, [](PaymentSession &s, const QStringList &a) {
            return DriverValue::text(s.ReceiptCopies(a[0].trimmed()));
        });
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
    const auto money = [d] {
        SaleModules *sale = d->Sale();
        return &DriverTill::Need(sale ? &sale->Money() : nullptr, "there are no tender totals (TPosMoney)");
    };
    const std::pair<const char *, Currency (TPosMoney::*)(const TenderEntry &) const> reads[] = {
        {"Amount", &TPosMoney::Amount}, {"Surcharge", &TPosMoney::Surcharge}, {"Total", &TPosMoney::Total}};
    for (const auto &[name, read] : reads) {
        const auto get = read;
        m.operations[QLatin1String(name)] = {{tender}, [money, get](const QStringList &a) {
                                                 return DriverValue::text((money()->*get)(tenderArg(a[0])));
                                             }};
    }
    m.operations[QStringLiteral("SetAmount")] = {{tender, QStringLiteral("Value")},
                                                 [money](const QStringList &a) {
                                                     const TenderEntry &e = tenderArg(a[0]);
                                                     money()->SetAmount(e, amountOf(a[1]));
                                                     return QString();
                                                 }};
    bindCheckout(driver, till, held);
    // The hospitality cycle's end on an empty sale, as on the window.
    outlets.ReopenHeldBy = [d, held] { return checkoutOf(*d, *held).ReopenHeld(); };
    return [d, held] { checkoutOf(*d, *held).ResetSale(); };
}

namespace {

void bindCheckout(SaleDriver &driver, DriverTill &till, const Held &held)
{
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TCheckout"));
    const auto op = [d, held](QStringList params,
                              std::function<QString(TCheckout &, const QStringList &)> call) {
        return Operation{std::move(params),
                         [d, held, call](const QStringList &a) { return call(checkoutOf(*d, *held), a); }};
    };
    const auto modeArg = [](const QString &text) {
        TCheckout::Mode mode;
        if (!TCheckout::ParseMode(text, mode))
            throw DriverError(
                QStringLiteral("no payment mode \"%1\" (Sale, PartPay, Layby, ShopperDeposit, Refund, "
                               "Debtor)")
                    .arg(text));
        return mode;
    };
    const QString tender = QStringLiteral("Tender");
    t.operations[QStringLiteral("Mode")] =
        op({}, [](TCheckout &c, const QStringList &) { return TCheckout::ModeName(c.CurrentMode()); });
    t.operations[QStringLiteral("Begin")] =
        op({QStringLiteral("Mode")}, [modeArg, d](TCheckout &c, const QStringList &a) {
            const TCheckout::Mode mode = modeArg(a[0]);
            // As on the window: a refund needs refund mode (entered through the gate) or the gate's
            // yes now, which the clerk's right "Allow Refund Mode" or a manager gives.
            SaleModules *sale = d->Sale();
            if (mode == TCheckout::Mode::Refund && sale && !sale->State().InRefundMode()
                && !sale->Gate().Allow(&sale->Clerk(), TClerkRight::RefundMode))
                throw DriverError(QStringLiteral("a refund needs the right \"Allow Refund Mode\"; the gate refused"));
            c.Begin(mode);
            return QString();
        });
    t.operations[QStringLiteral("Offered")] =
        op({}, [](TCheckout &c, const QStringList &) { return c.OfferedKeys(); });
    t.operations[QStringLiteral("OffersPartPay")] =
        op({QStringLiteral("SplitShown")}, [](TCheckout &c, const QStringList &a) {
            return DriverValue::text(c.OffersPartPay(DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("Amount")] = op({tender}, [](TCheckout &c, const QStringList &a) {
        return QString::fromStdString(c.Amount(tenderArg(a[0])).toFixed(2));
    });
    // "Taken", "Capped" (at what the shopper holds), "NotOffered" (nothing stored) or "OutOfRange".
    t.operations[QStringLiteral("SetAmount")] =
        op({tender, QStringLiteral("Value")}, [](TCheckout &c, const QStringList &a) {
            switch (c.SetAmount(tenderArg(a[0]), amountOf(a[1]))) {
            case TCheckout::Typed::Taken:
                return QStringLiteral("Taken");
            case TCheckout::Typed::Capped:
                return QStringLiteral("Capped");
            case TCheckout::Typed::NotOffered:
                return QStringLiteral("NotOffered");
            case TCheckout::Typed::OutOfRange:
                break;
            }
            return QStringLiteral("OutOfRange");
        });
    t.operations[QStringLiteral("Balance")] =
        op({}, [](TCheckout &c, const QStringList &) { return c.BalanceText(); });
    t.operations[QStringLiteral("StartSale")] =
        op({}, [](TCheckout &c, const QStringList &) { return DriverValue::text(c.StartSale()); });
    t.operations[QStringLiteral("StartAmount")] =
        op({QStringLiteral("Mode"), QStringLiteral("Amount")}, [modeArg](TCheckout &c, const QStringList &a) {
            return c.StartAmount(modeArg(a[0]), amountOf(a[1]));
        });
    t.operations[QStringLiteral("Pay")] =
        op({QStringLiteral("Copies")},
           [](TCheckout &c, const QStringList &a) { return c.Pay(DriverValue::parse<int>(a[0])); });
    SaleDriver *driverOf = &driver;
    t.operations[QStringLiteral("QuickPay")] =
        op({QStringLiteral("Dollars")}, [driverOf](TCheckout &c, const QStringList &a) {
            DriverPaymentPrompts prompts(*driverOf, c);
            return c.QuickPay(prompts, DriverValue::parse<int>(a[0]));
        });
    // "Paid", "Cancelled", "PartPaid" or "NoDrawer"; the tender is asked on the way ("ask|Tender|...").
    t.operations[QStringLiteral("Total")] =
        op({QStringLiteral("FromSalesScreen")}, [driverOf](TCheckout &c, const QStringList &a) {
            DriverPaymentPrompts prompts(*driverOf, c);
            return TCheckout::OutcomeName(c.Total(prompts, DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("ResetSale")] =
        op({}, [](TCheckout &c, const QStringList &) { return DriverValue::text(c.ResetSale()); });
    t.operations[QStringLiteral("ReopenHeld")] =
        op({}, [](TCheckout &c, const QStringList &) { return DriverValue::text(c.ReopenHeld()); });
    t.operations[QStringLiteral("CancelSale")] =
        op({}, [](TCheckout &c, const QStringList &) { return TCheckout::CancelName(c.CancelSale()); });
    t.operations[QStringLiteral("Vip")] =
        op({}, [](TCheckout &c, const QStringList &) { return DriverValue::text(c.Vip()); });
    t.operations[QStringLiteral("SetVip")] =
        op({QStringLiteral("On")}, [](TCheckout &c, const QStringList &a) {
            return DriverValue::text(c.SetVip(DriverValue::parse<bool>(a[0])));
        });
    t.operations[QStringLiteral("OpensDrawer")] = op({}, [](TCheckout &c, const QStringList &) {
        return DriverValue::text(c.OpensDrawer(c.Parts().Money.GetItemsTotal()));
    });
    t.operations[QStringLiteral("ReceiptCopies")] =
        op({}, [](TCheckout &c, const QStringList &) { return DriverValue::text(c.ReceiptCopies()); });
    t.operations[QStringLiteral("LastOutcome")] =
        op({}, [](TCheckout &c, const QStringList &) { return c.LastOutcome(); });
}

} // namespace

} // namespace norvik
