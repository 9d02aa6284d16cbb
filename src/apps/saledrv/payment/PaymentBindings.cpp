#include "PaymentBindings.h"

#include "PaymentCheckBindings.h"
#include "apps/saledrv/driver/DriverOutlets.h"
#include "apps/saledrv/driver/DriverSplit.h"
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
#include "till/sale/values/SplitLists.h"
#include "till/sale/modules/SaleModules.h"
#include "till/foundation/TenderCatalogue.h"

#include <functional>
#include <memory>
#include <optional>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

class DriverPaymentPrompts;

// The driver's one checkout, made over the sale engine of the started till at its first use.
struct DriverCheckout {
    SaleModules *sale = nullptr;
    std::unique_ptr<TCheckout> checkout;
    TTableActions *tables = nullptr;
    TMenuActions *menus = nullptr;
    SaleDriver *driver = nullptr;
    std::shared_ptr<DriverSplit> split;
    // The Total whose tender the commands play (TCheckout.StartSale), while it is asked.
    DriverPaymentPrompts *tender = nullptr;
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

constexpr const char *NoPayment = "No payment under way";
constexpr const char *SplitOpen = "Refused: The split is open (TSplitLists.Accept or TCheckout.CancelPayment ends it)";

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

// A Total's questions answered by the driver. The tender begins the payment as the payment form
// begins it; then either it is asked "Tender" ("Paid": its prefilled tenders taken when the checks
// at OK pass; "Split", "PartPay"; anything else cancels), or (a Total begun by TCheckout.StartSale)
// the commands that follow are the clerk's on the payment form: any command runs, and the tender
// ends at TCheckout.Pay whose checks pass (OK), TCheckout.CancelPayment (Cancel),
// TCheckout.StartAmount|PartPay (the "Part Payment" tender, whose own tender follows; where the
// tender does not list it, the checkout's refusal and the tender stays),
// TCheckout.StartAmount|Layby (the layby deposit of that amount, whose own tender follows),
// TCheckout.Split (refused, the tender staying, where the checkout shows no split; else the split
// step: the TSplitLists commands that follow move the lines, which TSplitLists.Accept takes as
// the dialog's OK and TCheckout.CancelPayment refuses; the part paid now has its own tender) or
// the end of input. A part payment's amount asked is "Part Pay: How
// Much?" (taken as cash), the reference number through the till's keypad. Asked by prompts, the
// driver has no split dialog (a split is refused) and no miscellaneous payments; a "Split" or
// "PartPay" the tender does not offer cancels.
class DriverPaymentPrompts : public TPaymentPrompts {
public:
    DriverPaymentPrompts(SaleDriver &Driver, TCheckout &Checkout, DriverCheckout &Record, bool ByCommands)
        : m_driver(Driver), m_checkout(Checkout), m_held(Record), m_byCommands(ByCommands)
    {
    }

    Tendered Tender(bool) override
    {
        m_checkout.BeginSalePayment();
        if (!m_byCommands) {
            const QString answer = m_driver.ask(QStringLiteral("Tender"), QStringLiteral("Cancelled")).trimmed();
            if (answer == QLatin1String("Paid"))
                return m_checkout.PayRefusal().isEmpty() ? Tendered::Paid : Tendered::Cancelled;
            if (answer == QLatin1String("Split"))
                return Tendered::Split;
            if (answer == QLatin1String("PartPay"))
                return Tendered::PartPay;
            return Tendered::Cancelled;
        }
        // StartSale's answer: the payment began.
        if (!Began) {
            Began = true;
            m_driver.answer(DriverValue::text(true));
        }
        // A layby deposit's tender cancelled: back at the sale's tender.
        answerPending(TCheckout::OutcomeName(TCheckout::Outcome::Cancelled));
        return byCommands();
    }
    bool PartPay() override
    {
        if (!m_byCommands) {
            const Currency amount =
                amountOf(m_driver.ask(QStringLiteral("Part Pay: How Much?"), QStringLiteral("0.00")).trimmed());
            return !amount.isZero() && m_checkout.StartAmount(TCheckout::Mode::PartPay, amount).isEmpty();
        }
        // The part payment's step answers now; refused, the Total is over, as on the window.
        const QString refusal = m_checkout.StartAmount(TCheckout::Mode::PartPay, m_partPay);
        Waiting = false;
        m_driver.answer(refusal);
        return refusal.isEmpty() && byCommands() == Tendered::Paid;
    }
    // The layby deposit's amount is the step's that asked for it, which answers once it is taken
    // (its tender follows) or refused (the sale's tender again).
    std::optional<Currency> LaybyDeposit(Currency) override
    {
        if (!m_byCommands)
            return std::nullopt;
        return m_layby;
    }
    Tendered LaybyTender() override
    {
        Waiting = false;
        m_driver.answer(QString());
        return byCommands();
    }
    void LaybyRefused(const QString &Refusal) override
    {
        if (!m_byCommands)
            return;
        Waiting = false;
        m_driver.answer(Refusal);
    }
    int ReceiptCopies() override { return m_copies >= 0 ? m_copies : m_checkout.ReceiptCopies(); }
    // The split step, played by the commands: TCheckout.Split answers once the lists are filled.
    bool SplitItems() override
    {
        if (!m_byCommands || !m_held.split)
            return false;
        DriverSplit &split = *m_held.split;
        split.Lists().SplitItems(m_checkout.Parts().Store.IsTableService());
        m_splitOpen = true;
        answerPending(QString());
        std::optional<int> accepted;
        split.Accepted = [&accepted](int Result) { accepted = Result; };
        m_ended.reset();
        m_inSplit = true;
        readUntil([&] { return accepted || m_ended; });
        m_inSplit = false;
        split.Accepted = nullptr;
        return accepted && (*accepted == TSplitLists::ResultOK || *accepted == TSplitLists::ResultAllNow);
    }
    void ApplyNowList() override
    {
        if (m_splitOpen)
            m_held.split->Lists().ApplyNowList();
    }
    // The part paid now booked, the rest back on screen: the command that paid it answers.
    void ApplyLaterList() override
    {
        if (!std::exchange(m_splitOpen, false))
            return;
        m_held.split->Lists().ApplyLaterList();
        answerPending(Ending(TCheckout::Outcome::Paid));
    }
    // The split refused or its part not paid: the whole sale back, the command that ended it answers.
    void RestoreSale() override
    {
        if (!std::exchange(m_splitOpen, false))
            return;
        m_held.split->Lists().RestoreSale();
        answerPending(Ending(TCheckout::Outcome::Cancelled));
    }
    void ShowChange(Currency, Currency, Currency) override {}
    bool PayMisc() override
    {
        // StartSale on an empty sale is told so, as the checks at OK tell it.
        if (m_byCommands)
            m_checkout.RefuseEmpty();
        return false;
    }
    QString ReferenceNumber(const QString &Title) override
    {
        return m_checkout.Parts().Ui.KeyBoardText(QString(), 25, Title);
    }

    // ---- The commands that end the tender ----
    // OK with Copies receipts: the refusal (the tender stays), or Later (the Total's answer).
    QString Pay(int Copies)
    {
        if (m_inSplit)
            return QLatin1String(SplitOpen);
        if (QString refusal = m_checkout.PayRefusal(); !refusal.isEmpty())
            return refusal;
        m_copies = Copies;
        return end(Tendered::Paid);
    }
    QString Cancel() { return end(Tendered::Cancelled); }
    // The split step (the tender ends; answered once the split lists are filled).
    QString Split()
    {
        if (m_inSplit)
            return QLatin1String(SplitOpen);
        if (QString refusal = m_checkout.SplitRefusal(); !refusal.isEmpty())
            return refusal;
        return end(Tendered::Split);
    }
    // The "Part Payment" tender: refused (the tender stays) where the tender does not list it.
    QString PartPayOf(Currency Amount)
    {
        if (QString refusal = m_checkout.PartPayRefusal(); !refusal.isEmpty())
            return refusal;
        m_partPay = Amount;
        return end(Tendered::PartPay);
    }
    QString LaybyOf(Currency Amount)
    {
        m_layby = Amount;
        return end(Tendered::Layby);
    }

    // The tender is played by the commands (TCheckout.StartSale's Total).
    bool AtTender() const { return m_byCommands && m_ended == std::nullopt && m_inTender; }
    // The split step is open (its lists moved by the TSplitLists commands).
    bool InSplit() const { return m_inSplit && m_ended == std::nullopt; }
    // The answer of the command that ended the tender: Cancelled for CancelPayment, else what the
    // Total's last booking said (Booked, Pending, Failed, Part paid), else Outcome.
    QString Ending(TCheckout::Outcome Outcome) const
    {
        if (m_ended == Tendered::Cancelled)
            return TCheckout::OutcomeName(TCheckout::Outcome::Cancelled);
        return m_checkout.LastOutcome().isEmpty() ? TCheckout::OutcomeName(Outcome) : m_checkout.LastOutcome();
    }
    // The payment began (StartSale answered true).
    bool Began = false;
    // A command that ended the tender waits for the Total's answer.
    bool Waiting = false;

private:
    Tendered byCommands()
    {
        m_ended.reset();
        m_inTender = true;
        readUntil([this] { return m_ended.has_value(); });
        m_inTender = false;
        return m_ended.value_or(Tendered::Cancelled);
    }
    // Runs the commands that follow until Done or the end of input.
    void readUntil(const std::function<bool()> &Done)
    {
        DriverPaymentPrompts *outer = std::exchange(m_held.tender, this);
        while (!Done()) {
            const std::optional<QString> line = m_driver.NextCommand ? m_driver.NextCommand() : std::nullopt;
            if (!line)
                break;
            m_driver.execute(*line);
        }
        m_held.tender = outer;
    }
    // The command that ended the tender answers, before the next command is read.
    void answerPending(const QString &Answer)
    {
        if (std::exchange(Waiting, false))
            m_driver.answer(Answer);
    }
    QString end(Tendered How)
    {
        m_ended = How;
        Waiting = true;
        return SaleDriver::Later();
    }

    SaleDriver &m_driver;
    TCheckout &m_checkout;
    DriverCheckout &m_held;
    const bool m_byCommands;
    std::optional<Tendered> m_ended;
    bool m_inTender = false;
    bool m_inSplit = false;
    bool m_splitOpen = false;
    int m_copies = -1;
    Currency m_partPay;
    Currency m_layby;
};

} // namespace

std::function<void()> BindPaymentSession(SaleDriver &driver, DriverTill &till, TTableActions &tables,
                                         TMenuActions &menus, DriverOutlets &outlets,
                                         std::shared_ptr<DriverSplit> Split)
{
    const DriverTill *d = &till;
    const Held held = std::make_shared<DriverCheckout>();
    held->tables = &tables;
    held->menus = &menus;
    held->driver = &driver;
    held->split = std::move(Split);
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
    BindPaymentChecks(driver, till, [d, held]() -> TCheckout & { return checkoutOf(*d, *held); });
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
    SaleDriver *driverOf = &driver;
    // The sales form's Total, its tender played by the commands that follow (DriverPaymentPrompts):
    // "= true" once the payment began, then the commands' answers; the command that ended the tender
    // answers last with how the Total ended: Pay "Booked" (or "Pending: ", "Failed: " and the
    // reason) or "Part paid", a refused part payment its refusal, CancelPayment "Cancelled".
    // "false" when the Total ended before a payment began (an empty sale, a refund refused at the
    // gate, no cash drawer); the finaliser's answer when quick cash paid it without a tender.
    t.operations[QStringLiteral("StartSale")] = op({}, [driverOf, held](TCheckout &c, const QStringList &) {
        DriverPaymentPrompts prompts(*driverOf, c, *held, true);
        const TCheckout::Outcome outcome = c.Total(prompts, true);
        if (prompts.Waiting)
            return prompts.Ending(outcome);
        if (prompts.Began)
            return SaleDriver::Later();
        if (outcome != TCheckout::Outcome::Paid)
            return DriverValue::text(false);
        return c.LastOutcome().isEmpty() ? TCheckout::OutcomeName(outcome) : c.LastOutcome();
    });
    // At StartSale's tender of a sale a part payment or a layby deposit of Amount is asked there (its
    // own tender follows); elsewhere a step of the checkout (the other modes begun).
    t.operations[QStringLiteral("StartAmount")] =
        op({QStringLiteral("Mode"), QStringLiteral("Amount")}, [modeArg, held](TCheckout &c, const QStringList &a) {
            const TCheckout::Mode mode = modeArg(a[0]);
            const Currency amount = amountOf(a[1]);
            if (held->tender && held->tender->InSplit())
                return QString::fromLatin1(SplitOpen);
            if (held->tender && held->tender->AtTender() && c.CurrentMode() == TCheckout::Mode::Sale) {
                if (mode == TCheckout::Mode::PartPay)
                    return held->tender->PartPayOf(amount);
                if (mode == TCheckout::Mode::Layby)
                    return held->tender->LaybyOf(amount);
            }
            return c.StartAmount(mode, amount);
        });
    // OK at StartSale's tender: the refusal of the checks at OK (the tender stays open), else the
    // Total goes on and this command answers how it ended.
    t.operations[QStringLiteral("Pay")] =
        op({QStringLiteral("Copies")}, [held](TCheckout &, const QStringList &a) {
            const int copies = DriverValue::parse<int>(a[0]);
            if (!held->tender || !(held->tender->AtTender() || held->tender->InSplit()))
                return QStringLiteral("Refused: ") + QLatin1String(NoPayment);
            return held->tender->Pay(copies);
        });
    // At StartSale's tender the split step: answers once its lists are filled ("=").
    t.operations[QStringLiteral("Split")] = op({}, [held](TCheckout &, const QStringList &) {
        if (!held->tender || !(held->tender->AtTender() || held->tender->InSplit()))
            return QStringLiteral("Refused: ") + QLatin1String(NoPayment);
        return held->tender->Split();
    });
    // Cancel at StartSale's tender: nothing paid, the sale stays; answers "Cancelled". In the split
    // step the split is refused (the whole sale back at the tender).
    t.operations[QStringLiteral("CancelPayment")] = op({}, [held](TCheckout &, const QStringList &) {
        if (!held->tender || !(held->tender->AtTender() || held->tender->InSplit()))
            return QStringLiteral("Refused: ") + QLatin1String(NoPayment);
        return held->tender->Cancel();
    });
    t.operations[QStringLiteral("QuickPay")] =
        op({QStringLiteral("Dollars")}, [driverOf, held](TCheckout &c, const QStringList &a) {
            DriverPaymentPrompts prompts(*driverOf, c, *held, false);
            return c.QuickPay(prompts, DriverValue::parse<int>(a[0]));
        });
    // "Paid", "Cancelled", "PartPaid" or "NoDrawer"; the tender is asked on the way ("ask|Tender|...").
    t.operations[QStringLiteral("Total")] =
        op({QStringLiteral("FromSalesScreen")}, [driverOf, held](TCheckout &c, const QStringList &a) {
            DriverPaymentPrompts prompts(*driverOf, c, *held, false);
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
