// The checkout's Total: the whole payment of the sale on screen, with its table and kitchen steps.
#include "Checkout.h"

#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/ParkedNames.h"
#include "till/sale/values/PosMoney.h"

namespace norvik {

namespace {

constexpr int BistroIndustry = 3;
const QString TotalCaller = QStringLiteral("TfMain.ID_TotalClick");

QString dollars(Currency Value) { return FormatMoney(true, Value); }

} // namespace

// Cancelled leaves the switch and shares the final return, which also answers for a value outside
// the enum.
QString TCheckout::OutcomeName(Outcome O)
{
    switch (O) {
    case Outcome::NoDrawer:
        return QStringLiteral("NoDrawer");
    case Outcome::Paid:
        return QStringLiteral("Paid");
    case Outcome::PartPaid:
        return QStringLiteral("PartPaid");
    case Outcome::Cancelled:
        break;
    }
    return QStringLiteral("Cancelled");
}

TPosMain &TCheckout::controller() const
{
    return steps("A Total").Main;
}

TMenuActions &TCheckout::menuActions() const
{
    return steps("A Total").MenuActions;
}

// The order matters: offers change what the lines cost, the totals are worked out from that, and
// the rear display then reads the new items total.
void TCheckout::priceForTotal()
{
    // The offers as the controller applies them (the engine wires its seam to the sale's offers).
    TPosMain &main = controller();
    main.Collaborators().ApplyOffers();
    main.CalcTotals();
    main.View.OnRearDisplay(QStringLiteral("Total"), dollars(m_parts.Money.GetItemsTotal()));
}

// Sale lines are numbered from 1, so the loop runs up to and including LineCount.
void TCheckout::redrawSale()
{
    TPosMain &main = controller();
    for (int i = 1; i <= m_parts.Sell.LineCount(); ++i)
        main.DrawLine(i);
    main.AppendBlankRow();
}

void TCheckout::showChange(TPaymentPrompts &Prompts, const Amounts &Shown)
{
    // Recorded before the prompt is called, because giveChangeBox and ShownAmounts read m_shown
    // afterwards.
    m_shown = Shown;
    Prompts.ShowChange(Shown.Sale, Shown.Tendered, Shown.Change);
}

// Works from m_shown, so the payment's amounts must be recorded first. An exact payment shows no
// box.
void TCheckout::giveChangeBox() const
{
    if (m_shown.Change.isZero())
        return;
    m_parts.Ui.MessageOk(QStringLiteral("Sale: ") + dollars(m_shown.Sale) + QStringLiteral("\r\nTender: ") +
                             dollars(m_shown.Tendered) + QStringLiteral("\r\nChange: ") +
                             dollars(m_shown.Change),
                         QStringLiteral("Give Change"));
}

TCheckout::Outcome TCheckout::Total(TPaymentPrompts &Prompts, bool FromSalesScreen, int Copies)
{
    // Checked before anything is touched: even the last outcome keeps its earlier value on such a
    // terminal.
    if (m_parts.Store.GetNoCashDrawer())
        return Outcome::NoDrawer;
    TPosMain &main = controller();
    // Cleared so that QuickPay can't report an earlier payment's outcome when this one hands
    // nothing to the finaliser.
    m_lastOutcome.clear();
    BeginTotal();
    Outcome result = Outcome::Cancelled;
    try {
        if (m_parts.Sell.LineCount() > 0) {
            // Copied now because a paid sale resets the till before the bistro completion below
            // needs the name.
            const QString table = m_parts.State.GetTableName();
            main.SetStatusMsg(TStatMsg::msFinalise);
            // The question stands last in the condition, so the clerk is asked only when all the
            // other tests hold.
            if (m_parts.Store.GetIndustry() == BistroIndustry && !tables().BistroTable() && tables().FreshTable() &&
                table != OverTheCounterTable() &&
                m_parts.Ui.MessageYesNo(QStringLiteral("Is this part of a Bistro sale?"),
                                        QStringLiteral("Please Select"))) {
                tables().SetBistroTable(true);
                Prompts.BistroStarted();
            }
            // Read again after the question above: a sale just made bistro skips the delivery
            // charge and the kitchen docket, and its order is dealt with when the clerk says it is
            // complete.
            if (!tables().BistroTable()) {
                if (m_parts.Store.GetAskDelivery())
                    menuActions().AskDeliveryCharge();
                if (!m_parts.Store.GetKPDelay())
                    tables().SendToKitchen(false);
            }
            // Noted before the loop, which parks the table and starts a new sale once it is paid.
            const bool bistro = tables().BistroTable();
            result = paymentLoop(Prompts, Copies);
            if (result == Outcome::Paid && bistro &&
                m_parts.Ui.MessageYesNo(QStringLiteral("Is the Bistro sale complete?\r\n\r\n"
                                                       "Yes - Print bistro order to Kitchen\r\n"
                                                       "No - Carry on placing orders"),
                                        QStringLiteral("Bistro Sale Complete"))) {
                tables().CompleteBistroSale(table);
            }
        } else if (Prompts.PayMisc()) {
            // A miscellaneous operation carried out; cancelled or refused there, nothing was paid.
            result = Outcome::Paid;
        }
    } catch (...) {
        // The split flags belong to the tender under way. They are cleared here as on the normal
        // way out, so PartPayRefusal and SplitRefusal don't answer from a payment that has ended.
        m_splitOffered = m_splitShown = false;
        main.SetStatusMsg(TStatMsg::msOK);
        Prompts.PaymentOver();
        throw;
    }
    m_splitOffered = m_splitShown = false;
    main.SetStatusMsg(TStatMsg::msOK);
    Prompts.PaymentOver();

    // A part payment leaves the sale open, as a cancelled payment does.
    if (FromSalesScreen && result == Outcome::Paid)
        tables().HospitalityDone(TotalCaller);
    else if (!FromSalesScreen && result != Outcome::Paid)
        tables().SuspendTable();
    return result;
}

// Goes round once more only after a split. Paid and cancelled leave the loop, while a part payment
// or a refused refund returns directly.
TCheckout::Outcome TCheckout::paymentLoop(TPaymentPrompts &Prompts, int Copies)
{
    TPosMain &main = controller();
    SaleState &state = m_parts.State;
    // Discount and table name are copied first: the discount is set to 0 during a split, and the
    // table is cleared before its name is used for the cleaning mark.
    const int discount = state.GetSaleDiscount();
    const QString table = state.GetTableName();

    OfferVip();

    // Must be read before RefundIfNegative can switch the mode, so that UndoRefund knows whether
    // this payment made the switch.
    const bool refundAtStart = state.InRefundMode();
    TPaymentPrompts::Tendered tendered = TPaymentPrompts::Tendered::Cancelled;
    for (;;) {
        // Repeated on every pass, because a split changes the lines and the discount that the
        // totals rest on.
        priceForTotal();
        TotalFromItems();
        if (!RefundIfNegative())
            return Outcome::Cancelled;
        tendered = PayAndClose(Prompts, SplitOffered(tables().BistroTable()), Copies);
        if (tendered == TPaymentPrompts::Tendered::Paid || tendered == TPaymentPrompts::Tendered::Cancelled)
            break;
        if (tendered == TPaymentPrompts::Tendered::PartPay) {
            const bool taken = Prompts.PartPay();
            if (taken) {
                // Booked before EndPartPay, which moves the tenders away and clears the payment
                // amounts that the docket and the change box are made from.
                m_shown = BookPartPay(Prompts.ReceiptCopies());
                m_lastOutcome = QStringLiteral("Part paid");
                giveChangeBox();
                Prompts.ShowChange(m_shown.Sale, m_shown.Tendered, m_shown.Change);
            }
            EndPartPay(taken);
            // Returns past the table and new-sale steps below, so the sale stays on screen with
            // the rest still owing.
            return taken ? Outcome::PartPaid : Outcome::Cancelled;
        }
        // The part is priced without the sale discount, which is put back whether or not the part
        // was paid. The result of splitBill isn't needed: the next pass prices whatever sale it
        // leaves.
        state.ApplySaleDiscount(0);
        splitBill(Prompts, Copies);
        state.ApplySaleDiscount(discount);
    }
    if (tendered == TPaymentPrompts::Tendered::Cancelled) {
        // Not paid: a refund switch made for this payment is undone, so the lines keep their sign.
        UndoRefund(refundAtStart);
        return Outcome::Cancelled;
    }

    // A bistro table is parked because more orders may follow; another table is released.
    if (tables().BistroTable()) {
        tables().SuspendTable();
    } else {
        tables().ClearTable();
        if (m_parts.Ini.TableClean.GetValue() && !table.trimmed().isEmpty() &&
            table != OverTheCounterTable()) {
            Wired(m_parts.Dm.Get(), "TCheckout", "A paid table", "the data module")
                .SetTableStatus(QStringLiteral("TakeMoney"), table, QStringLiteral("?"), QStringLiteral("C"),
                                QStringLiteral(" "));
        }
    }
    // Comes last, since the table steps above still work on the sale just paid.
    main.ResetForNewSale();
    return Outcome::Paid;
}

// Takes one payment, for the whole bill or for one part of a split. The order is tender, change,
// drawer, reference number, delayed kitchen docket, booking; only a successful booking answers
// Paid.
TPaymentPrompts::Tendered TCheckout::PayAndClose(TPaymentPrompts &Prompts, bool SplitAllowed, int Copies)
{
    using Tendered = TPaymentPrompts::Tendered;
    TPosMoney &tenders = m_parts.Money;
    // Kept from before the tender, and used again for the drawer rule after it.
    const Currency items = tenders.GetItemsTotal();
    Amounts shown;
    // Lines that cancel out, such as $5.00 sold and $5.00 returned, total zero: no tender is asked
    // and old ones are cleared, but the sale still goes on to be booked.
    if (!items.isZero()) {
        if (NeedsPaymentForm()) {
            // The tender's OK ran the checks (PayRefusal), what the rows could not hold among them.
            // The payment form shows the split only where the settings allow split sales.
            m_splitOffered = SplitAllowed;
            // Both flags are set before the tender is asked, because the refusal checks read them
            // while it runs.
            m_splitShown = SplitAllowed && m_parts.Store.GetSplitSales();
            Tendered asked = Prompts.Tender(SplitAllowed);
            // A loop, since laybyDeposit can end by asking the sale's tender again, where the
            // clerk may choose a layby once more.
            while (asked == Tendered::Layby)
                asked = laybyDeposit(Prompts, SplitAllowed);
            // A part payment or split this tender does not offer is not taken.
            if ((asked == Tendered::PartPay && !PartPayRefusal().isEmpty()) ||
                (asked == Tendered::Split && !SplitRefusal().isEmpty()))
                asked = Tendered::Cancelled;
            if (asked != Tendered::Paid) {
                // Only a cancelled tender is cleared. PartPay and Split go back to paymentLoop,
                // which carries them out.
                if (asked == Tendered::Cancelled)
                    PaymentCancelled();
                return asked;
            }
            // A refund paid leaves refund mode (the lines' signs with it) before it is booked.
            if (IsRefund())
                EndRefund();
        } else if (const QString misfit = RefuseTenderMisfit(); !misfit.isEmpty()) {
            // Quick cash never saw a tender's OK: what it could not hold is refused before the drawer.
            // Refused quick cash is dropped, else every later Total would take it again.
            m_parts.Money.SetQuickCash(Currency());
            PaymentCancelled();
            return Tendered::Cancelled;
        }
        // Taken while the tenders still stand, as Close clears them when the sale is not booked.
        shown = PaidAmounts();
    } else {
        tenders.ClearTenders();
    }
    showChange(Prompts, shown);

    if (OpensDrawer(items))
        m_seams->OpenDrawer();

    // Asked before Close so that the number is in the sale's header when it is booked. It is cut
    // to 25 characters: of 30 typed, the last 5 are dropped.
    if (m_parts.LIni.ReadBool(Setting::AskRefNo)) {
        const QString title = QStringLiteral("Please enter ") + m_parts.Ini.RefNoName.GetValue();
        m_parts.State.SetHeaderUserText(Prompts.ReferenceNumber(title).left(25));
    }
    // The counterpart of the early docket in Total: the same setting picks one place or the other,
    // so the kitchen is not sent the order at both.
    if (!tables().BistroTable() && m_parts.Store.GetKPDelay())
        tables().SendToKitchen(false);
    // Copies of 0 or more is taken as given, so 0 does not ask. The default of -1 uses the number
    // chosen at the tender.
    if (!Close(Copies >= 0 ? Copies : Prompts.ReceiptCopies()))
        return Tendered::Cancelled;
    return Tendered::Paid;
}

TPaymentPrompts::Tendered TCheckout::laybyDeposit(TPaymentPrompts &Prompts, bool SplitAllowed)
{
    using Tendered = TPaymentPrompts::Tendered;
    // StartLaybyDeposit runs first and turns the sale into a layby; its result is the amount
    // suggested to the clerk. An empty answer means no deposit is taken.
    if (const std::optional<Currency> amount = Prompts.LaybyDeposit(StartLaybyDeposit())) {
        // A refusal is shown and falls through to the sale's own tender. A deposit of zero counts
        // as Paid at once, with no tender asked.
        if (const QString refusal = StartAmount(Mode::Layby, *amount); !refusal.isEmpty())
            Prompts.LaybyRefused(refusal);
        else if (m_parts.Money.GetPaymentAmount().isZero() || Prompts.LaybyTender() == Tendered::Paid)
            return Tendered::Paid;
    }
    // Undoes the layby before the sale's tender is asked again, else that tender would still work
    // in layby mode.
    ResumeSale();
    return Prompts.Tender(SplitAllowed);
}

// Pays the items the clerk picks as a sale of their own, then leaves the remaining lines for the
// next pass of paymentLoop. Any result but Paid restores the whole sale.
TPaymentPrompts::Tendered TCheckout::splitBill(TPaymentPrompts &Prompts, int Copies)
{
    using Tendered = TPaymentPrompts::Tendered;
    if (!Prompts.SplitItems()) {
        Prompts.RestoreSale();
        return Tendered::Cancelled;
    }
    Prompts.ApplyNowList();
    redrawSale();
    priceForTotal();
    // Passes false so that a part can't itself be split.
    const Tendered result = PayAndClose(Prompts, false, Copies);
    if (result != Tendered::Paid) {
        Prompts.RestoreSale();
    } else {
        // The change is shown now, because the next payment overwrites m_shown.
        giveChangeBox();
        Prompts.ShowChange(m_shown.Sale, m_shown.Tendered, m_shown.Change);
        Prompts.ApplyLaterList();
    }
    // Needed on both ways out, since either restoring the sale or moving to the later list changes
    // the lines.
    redrawSale();
    return result;
}

// For example -5.00 is TooSmall, 0.00 is Nothing and 12.50 is Take.
TCheckout::DebtorAmount TCheckout::CheckDebtorAmount(Currency Amount)
{
    if (Amount < Currency())
        return DebtorAmount::TooSmall;
    return Amount.isZero() ? DebtorAmount::Nothing : DebtorAmount::Take;
}

// Does not test Amount itself, so callers rule out zero and negative amounts with
// CheckDebtorAmount first. WorkFolder is stored on the finaliser and stays set after the call.
SaleFinaliser::Result TCheckout::FinaliseDebtorPayment(SaleFinaliser &Finaliser, const TPosDebtors &Debtor,
                                                       Currency Amount, int Copies, const QString &WorkFolder)
{
    SaleFinaliser::Entry e;
    e.Kind = SaleFinaliser::EntryKind::DebtorPayment;
    e.Amount = Amount;
    e.Copies = Copies;
    e.Account = Debtor.ACCOUNTNUM.trimmed();
    e.ShortName = Debtor.SHRTNAME;
    e.Name = Debtor.TNAME;
    Finaliser.WorkFolder = WorkFolder;
    return Finaliser.FinaliseEntry(e);
}

// With $18 due, a first $10 answers Short and a second $10 covers it, which starts the Total.
QString TCheckout::QuickPay(TPaymentPrompts &Prompts, int Dollars)
{
    if (!QuickPayOpen(false))
        return QStringLiteral("Closed");
    if (!AddQuickCash(Dollars))
        return QStringLiteral("Short");
    const Outcome result = Total(Prompts, true, QuickCopies());
    // An empty last outcome means nothing reached the finaliser, for example when the refund right
    // was refused, so the Total's own result is named.
    return m_lastOutcome.isEmpty() ? OutcomeName(result) : m_lastOutcome;
}

} // namespace norvik
