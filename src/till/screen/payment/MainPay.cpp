/*
 * Carries the selling screen's payment keys to the checkout and shows what comes back. TotalClick
 * passes this object to the checkout, which asks its questions through Tender, PartPay,
 * LaybyTender and the other prompts; those are forwarded to the payment form, the message box, the
 * keypad or the hooks. Quick cash takes the same road: once the amount covers the sale, it sets
 * the receipt copies and starts Total itself. The running flag, the quick copies and the last
 * three amounts are the state these steps share, and PaymentOver clears the first two. Exit1Click
 * parks the sale before the form closes.
 */
#include "MainPay.h"

#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "PaymentDialog.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/ParkedNames.h"
#include "till/sale/payment/PaymentSession.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"

#include <memory>

namespace norvik {

namespace {

// Compared with the store's industry in Exit1Click, where it decides between suspending the sale
// and saving it as a table.
enum Industry { Manual = 0 };

QString dollars(Currency Value) { return FormatMoney(true, Value); }

} // namespace

// The references are kept, not owned, so the checkout, controller, tables, payment form and view
// must all outlive this object.
TMainPay::TMainPay(TCheckout &Checkout, TPosMain &Main, TTableActions &Tables, TPaymentDialog &Payment,
                   TMainPayView &View, const TSalesParts &Parts)
    : m_main(Main), m_tables(Tables), m_payment(Payment), m_view(View),
      m_parts(CheckedSalesParts(Parts)), m_checkout(Checkout)
{
}

TMainPay::~TMainPay() = default;

void TMainPay::rearDisplay(const QString &Line1, const QString &Line2)
{
    m_main.View.OnRearDisplay(Line1, Line2);
}

void TMainPay::focusGrid() { m_main.FocusSellGrid(true); }

// ---- Total -------------------------------------------------------------------------------------

TCheckout::Outcome TMainPay::TotalClick(bool FromSalesScreen)
{
    // A second Total can arrive while the payment form or a prompt is processing events; it must
    // not start another payment on the same sale.
    if (m_inTotal)
        return TCheckout::Outcome::Cancelled;
    m_inTotal = true;
    // Owns nothing: the deleter only lowers the flag. It runs on each way out, the early return
    // and an exception included, so a failed payment cannot leave Total locked.
    const std::unique_ptr<bool, void (*)(bool *)> running(&m_inTotal, [](bool *Flag) { *Flag = false; });
    m_parts.Trace.TraceTitle(QStringLiteral("Start: tMain.TotalClick"));
    // Decided before the form is disabled, so this exit has nothing to switch back on. The copies
    // chosen by quick pay are dropped, or the next ordinary Total would inherit them.
    if (m_parts.Store.GetNoCashDrawer()) {
        m_quickCopies = -1;
        return TCheckout::Outcome::NoDrawer;
    }
    // Switched back on in PaymentOver, which the checkout calls, not at the end of this method.
    if (Config().DisableOnPay)
        m_main.View.SetFormEnabled(false);

    // The checkout runs the payment and its table steps; the form answers its questions.
    const TCheckout::Outcome outcome = m_checkout.Total(*this, FromSalesScreen, m_quickCopies);
    // Quick cash the Total refused is gone.
    m_view.SetQuickPayText(dollars(m_parts.Money.GetQuickCash()));

    focusGrid();
    if (!m_view.IsActiveForm()) {
        // Refocusing is a courtesy; a failure leaves the form as it is.
        try {
            m_view.ActivateForm();
            focusGrid();
        } catch (const std::exception &) {
        }
    }
    m_parts.Trace.TraceStop(QStringLiteral("TMain.TotalClick"));
    return outcome;
}

// Translates the checkout's answer for callers that expect the payment form's result codes. A
// layby comes out as Cancelled because nothing is left for the caller to do with it.
int TMainPay::PayAndFinalise(bool SplitAllowed)
{
    switch (m_checkout.PayAndClose(*this, SplitAllowed, m_quickCopies)) {
    case Tendered::Paid:
        return TPaymentDialog::Paid;
    case Tendered::Split:
        return TPaymentDialog::SplitAsked;
    case Tendered::PartPay:
        return TPaymentDialog::PartPayAsked;
    // Taken at the tender (the checkout's layby step).
    case Tendered::Layby:
    case Tendered::Cancelled:
        break;
    }
    return TPaymentDialog::Cancelled;
}

// ---- The checkout's questions -------------------------------------------------------------------

TPaymentPrompts::Tendered TMainPay::Tender(bool SplitShown)
{
    // The reverse translation of PayAndFinalise. A result not listed here, such as a closed form,
    // falls to Cancelled, so an unknown code can never count as paid.
    switch (m_payment.PaySale(SplitShown)) {
    case TPaymentDialog::Paid:
        return Tendered::Paid;
    case TPaymentDialog::SplitAsked:
        return Tendered::Split;
    case TPaymentDialog::PartPayAsked:
        return Tendered::PartPay;
    case TPaymentDialog::LaybyAsked:
        return Tendered::Layby;
    default:
        break;
    }
    return Tendered::Cancelled;
}

// The number selects what the payment form takes: 1 is the part payment, while the shopper deposit
// in PayMisc.cpp passes 3 to the same method.
bool TMainPay::PartPay() { return m_payment.PayAmount(1); }

std::optional<Currency> TMainPay::LaybyDeposit(Currency Suggested) { return m_payment.AskLaybyDeposit(Suggested); }

TPaymentPrompts::Tendered TMainPay::LaybyTender()
{
    return m_payment.PayLaybyDeposit() ? Tendered::Paid : Tendered::Cancelled;
}

void TMainPay::LaybyRefused(const QString &Refusal) { m_parts.Ui.MessageOk(Refusal, QStringLiteral("Layby")); }

int TMainPay::ReceiptCopies() { return m_payment.ReceiptCopies(); }

// The hook is tested first because calling an empty std::function throws. Unset therefore means
// not accepted, and the other hooks below are guarded the same way.
bool TMainPay::SplitItems() { return Hooks.SplitItems && Hooks.SplitItems(); }

void TMainPay::ApplyNowList()
{
    if (Hooks.ApplyNowList)
        Hooks.ApplyNowList();
}

void TMainPay::ApplyLaterList()
{
    if (Hooks.ApplyLaterList)
        Hooks.ApplyLaterList();
}

void TMainPay::RestoreSale()
{
    if (Hooks.RestoreSale)
        Hooks.RestoreSale();
}

// Stores the amounts before showing them, since the overload without parameters reads only the
// members. They stay for the accessors until the next payment replaces them.
void TMainPay::ShowChange(Currency SaleAmount, Currency TenderedAmount, Currency ChangeAmount)
{
    m_saleAmount = SaleAmount;
    m_tendered = TenderedAmount;
    m_change = ChangeAmount;
    ShowChange();
}

bool TMainPay::PayMisc()
{
    return Hooks.PayMisc && Hooks.PayMisc();
}

QString TMainPay::ReferenceNumber(const QString &Title)
{
    return keyboardPrompter().text(QString(), 25, Title);
}

void TMainPay::BistroStarted() { m_view.SetSB11Enabled(false); }

// Called by the checkout while TotalClick may still be on the stack. The copies return to -1 so
// that the next payment uses the payment form's choice again.
void TMainPay::PaymentOver()
{
    m_quickCopies = -1;
    m_main.View.SetFormEnabled(true);
    // The payment is over: the end-of-sale step may take the next Total (a table paid from the plan).
    m_inTotal = false;
}

// Replaces all three amounts together, so the status bar never mixes figures of two payments.
void TMainPay::recordAmounts()
{
    const TCheckout::Amounts paid = m_checkout.PaidAmounts();
    m_saleAmount = paid.Sale;
    m_tendered = paid.Tendered;
    m_change = paid.Change;
}

void TMainPay::ShowChange()
{
    // Change is announced only when both amounts are above zero. A sale of 37.50 tendered with
    // 50.00 shows 12.50; an exact tender, or a refund with its negative sale amount, shows the
    // end-of-sale text and hides the panel.
    if (m_saleAmount > Currency() && m_change > Currency()) {
        rearDisplay(QStringLiteral("Change"), dollars(m_change));
        m_main.View.SetChangeText(QStringLiteral("Change   ") + dollars(m_change));
        m_main.View.SetChangeVisible(true);
    } else {
        rearDisplay(m_parts.Store.GetRearEndSale(), QString());
        m_main.View.SetChangeVisible(false);
    }
    m_view.SetLastSaleText(QStringLiteral("Sale: ") + dollars(m_saleAmount) + QStringLiteral(" Tender: ") +
                           dollars(m_tendered) + QStringLiteral(" Change: ") + dollars(m_change));
    // While a price level is held, its panel has to stay visible for the following sale.
    if (!m_main.HeldLevelOn)
        m_view.CollapsePriceLevelPanel();
    m_view.RepaintStatusBar();
}

void TMainPay::ShowPaymentAmounts()
{
    recordAmounts();
    ShowChange();
}

// ---- Quick pay ---------------------------------------------------------------------------------

bool TMainPay::quickPayOpen() const
{
    return m_checkout.QuickPayOpen(m_inTotal);
}

// The new amount is shown even when it falls short. With 18.00 due, a first 10 only updates the
// text; a second 10 makes 20, which covers the sale and starts Total. The copies must be fetched
// before that, because TotalClick hands them to the checkout.
void TMainPay::quickCashChanged(bool Covers)
{
    m_view.SetQuickPayText(dollars(m_parts.Money.GetQuickCash()));
    if (!Covers)
        return;
    m_quickCopies = m_checkout.QuickCopies();
    TotalClick(true);
}

void TMainPay::QuickCash(int Dollars)
{
    if (!quickPayOpen())
        return;
    quickCashChanged(m_checkout.AddQuickCash(Dollars));
}

void TMainPay::bQuickDueClick()
{
    // Paying the exact amount due is also refused here while the checkout demands a particular
    // tender.
    if (!quickPayOpen() || m_checkout.CompulsoryTender())
        return;
    quickCashChanged(m_checkout.SetQuickCash(m_parts.Money.GetAmountDue()));
}

void TMainPay::idQuickPayClick()
{
    if (!quickPayOpen())
        return;
    // The typed amount replaces the quick cash, whereas the fixed buttons add to it.
    quickCashChanged(
        m_checkout.SetQuickCash(
            keyboardPrompter().money(m_parts.Money.GetQuickCash(), QStringLiteral("Enter Money"))));
}

void TMainPay::bBillPrintClick()
{
    if (m_parts.Sell.LineCount() == 0)
        return;
    if (Hooks.PrintBill)
        Hooks.PrintBill();
    else
        m_main.Collaborators().PrintBill(m_parts.State.GetTableName(), 1);
}

void TMainPay::NewSale()
{
    m_checkout.NewSale();
    m_view.SetQuickPayText(dollars(Currency()));
}

// ---- Part-paid display -------------------------------------------------------------------------

void TMainPay::PartPaidChanged(Currency Amount) { m_view.ShowPartPaid(!Amount.isZero(), dollars(Amount)); }

// Builds one line per run of payments with the same clerk and time, the fields separated by a
// broken bar. Two payments by one clerk at 10:15 followed by one at 10:40 give two lines, the
// first with two amounts. Only neighbours are joined, so a clerk and time that return after
// another entry start a new line.
QStringList TMainPay::PartPaymentLines()
{
    QStringList lines;
    TSell &sale = m_parts.Sell;
    QString key;
    // Part payments are numbered from 1, so the count itself is a valid index.
    for (int i = 1; i <= sale.PartPayCount; ++i) {
        const TIPartPay &pay = sale.GetPartPay(i);
        const QString payKey = pay.CLERK + QLatin1Char('|') + pay.TIME;
        // The empty test guarantees that lines.last() below has a line to extend. The bar inside
        // the key keeps clerk 1 with time 23 apart from clerk 12 with time 3.
        if (lines.isEmpty() || payKey != key) {
            key = payKey;
            lines << m_parts.Clerk.GetClerkName(pay.CLERK) + QStringLiteral("\u00A6") + pay.TIME;
        }
        lines.last() += QStringLiteral("\u00A6") + pay.DESCR + dollars(pay.Amount);
    }
    return lines;
}

void TMainPay::CM_PartPayClick()
{
    if (Hooks.ShowPartPayments)
        Hooks.ShowPartPayments(PartPaymentLines());
    focusGrid();
}

// ---- Cancel and exit ---------------------------------------------------------------------------

void TMainPay::CancelSale()
{
    // The checkout asks, checks the rights, books the cancelled sale and focuses the grid.
    m_checkout.CancelSale();
}

void TMainPay::Exit1Click()
{
    SaleState &state = m_parts.State;
    const QString table = state.GetTableName().trimmed();
    // Only a sale without a table of its own raises the question; one on a named table goes
    // straight on to be saved. YES continues with the exit, NO returns with nothing changed.
    if (m_parts.Sell.LineCount() > 0 && (table.isEmpty() || table == OverTheCounterTable()) &&
        !m_parts.Ui.MessageYesNo(
            QStringLiteral("There is currently a sale in progress. If you want to cancel the sale, then "
                           "press NO to return to the selling screen. To save the sale and exit the selling "
                           "screen press YES."),
            QStringLiteral("Are You Sure ?")))
        return;
    // Exit is offered to a clerk holding "Allow Exit Sale Screen": the clerk confirms who is signed on.
    if (!m_main.Gate.Allow(m_main.SignedOnClerk(), TClerkRight::Confirm))
        return;
    rearDisplay(m_parts.Store.GetRearClosed(), QString());
    // Neither call's result is read. Whether the sale was parked is judged afterwards by the lines
    // still left in it.
    if (m_parts.Store.GetIndustry() != Manual) {
        m_tables.SaveTable(QStringLiteral("TfMain.Exit1Click"));
    } else {
        QString name;
        m_tables.SuspendGeneral(false, name);
    }
    // A sale that was not parked (refused, or no name given) stays on screen instead of being lost.
    if (m_parts.Sell.LineCount() > 0) {
        m_parts.Ui.MessageOk(QStringLiteral("The sale could not be saved. It stays on the selling screen."),
                          QStringLiteral("Sale Not Saved"));
        return;
    }
    // Reached only with an empty sale, so clearing the table name cannot detach lines from their
    // table.
    m_parts.SetTableName(QString());
    m_view.CloseForm();
}

} // namespace norvik
