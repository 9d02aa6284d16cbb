/*
 * Takes the payment for the sale on screen and carries the sale to its end, whether paid, part
 * paid, cancelled or parked. TotalClick guards the run and calls PaymentLoop, which totals the
 * lines, settles refund mode and repeats until PayAndFinalise or a part payment gives an answer.
 * PayAndFinalise collects the tender, records sale, tender and change amounts, and books through
 * finalise. The quick-pay buttons feed the same path by building up quick cash until it covers the
 * amount due. The recorded amounts must be set before ShowChange or giveChangeBox runs, as both
 * only read them.
 */
#include "MainPay.h"

#include "CliConfig.h"
#include "KavCalcs.h"
#include "KavClerk.h"
#include "KavData.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "KavMain.h"
#include "KavMenu.h"
#include "KavMiscFuncs.h"
#include "KavOffers.h"
#include "KavPrint.h"
#include "KavSellItem.h"
#include "KavShopper.h"
#include "KavStore.h"
#include "KeyboardPrompter.h"
#include "ParkedNames.h"
#include "PaymentDialog.h"
#include "PaymentSession.h"
#include "PosMoney.h"
#include "SaleFinalise.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// Only the two values compared here are listed; their numbers must match what the store settings
// return.
enum Industry { Manual = 0, Bistro = 3 };

const QString TotalCaller = QStringLiteral("TfMain.ID_TotalClick");

// Turns a missing component into an exception that names it, so the callers can use the reference
// without a null test.
template <class T> T &need(T *Object, const char *What)
{
    if (!Object)
        throw std::logic_error(std::string("The sales form's payment side has no ") + What);
    return *Object;
}

QString dollars(Currency Value) { return FormatMoney(true, Value); }

} // namespace

TMainPay::TMainPay(TPosMain &Main, TPaymentDialog &Payment, TMainPayView &View)
    : m_main(Main), m_payment(Payment), m_view(View)
{
}

// Each of these accessors prefers the object in Seams and falls back to the shared one. The choice
// is made at every call, so nothing is cached. shopper() alone may return null, and its caller
// tests for that.
TPosGlobals &TMainPay::hub() const { return need(Seams.Hub ? Seams.Hub : PosGlobals, "hub"); }
TSell &TMainPay::sell() const { return need(Seams.Sell ? Seams.Sell : PosSell, "sale"); }
TPosMoney &TMainPay::money() const { return need(Seams.Money ? Seams.Money : PosMoney, "tender totals"); }
TIni &TMainPay::ini() const { return need(Seams.Ini ? Seams.Ini : PosIni, "shared settings"); }
TStore &TMainPay::store() const { return need(Seams.Store ? Seams.Store : PosStore, "store settings"); }
TPosClerk &TMainPay::clerk() const { return need(Seams.Clerk ? Seams.Clerk : PosClerk, "clerk"); }
TCalc &TMainPay::calc() const { return need(Seams.Calc ? Seams.Calc : PosCalc, "bookkeeping"); }
TPosShopper *TMainPay::shopper() const { return Seams.Shopper ? Seams.Shopper : PosShopper; }

// Looks in Seams first, then at the sales side's own menus, then at the shared ones. The result
// can be null, which CancelSale takes as having no count-downs to correct.
TPosMenu *TMainPay::menus() const
{
    if (Seams.Menus)
        return Seams.Menus;
    return m_main.Menus ? m_main.Menus : PosMenu;
}

bool TMainPay::askRefNo() const
{
    TLIni *terminal = Seams.LIni ? Seams.LIni : PosLIni;
    return terminal && terminal->ReadBool(QStringLiteral("Options"), QStringLiteral("Ask Ref No"), false);
}

void TMainPay::rearDisplay(const QString &Line1, const QString &Line2)
{
    if (m_main.OnRearDisplay)
        m_main.OnRearDisplay(Line1, Line2);
}

void TMainPay::focusGrid() { m_main.FocusSellGrid(true); }

// Offers are applied before CalcTotals so that the total shown, and the one PaymentLoop takes
// next, is counted after them.
void TMainPay::recalcWithOffers()
{
    if (m_main.Seams.ApplyOffers)
        m_main.Seams.ApplyOffers();
    m_main.CalcTotals();
    rearDisplay(QStringLiteral("Total"), dollars(money().GetItemsTotal()));
}

void TMainPay::redrawSale()
{
    for (int i = 1; i <= sell().LineCount(); ++i)
        m_main.DrawLine(i);
    m_main.AppendBlankRow();
}

// A negative m_quickCopies means that no quick payment set a count, so the dialog's is used. Zero
// is a real answer: 0 gives no copies, while -1 asks the dialog.
int TMainPay::copies() const { return m_quickCopies >= 0 ? m_quickCopies : m_payment.ReceiptCopies(); }

// ---- Total -------------------------------------------------------------------------------------

void TMainPay::TotalClick(bool FromSalesScreen)
{
    // A nested call returns without effect. quickPayOpen reads the same flag, so the quick-pay
    // buttons are dead during a payment too.
    if (m_inTotal)
        return;
    m_inTotal = true;
    // Serves as a scope guard and frees nothing: its deleter clears the flag on every way out,
    // including the early return below and the rethrow.
    const std::unique_ptr<bool, void (*)(bool *)> running(&m_inTotal, [](bool *Flag) { *Flag = false; });
    TPosGlobals &globals = hub();
    globals.TraceTitle(QStringLiteral("Start: tMain.TotalClick"));
    // Without a cash drawer no payment is taken here. The quick copy count is dropped as well, or
    // it would carry over to a later payment.
    if (store().GetNoCashDrawer()) {
        m_quickCopies = -1;
        return;
    }
    const bool disable = Config().DisableOnPay;
    if (disable && m_main.View)
        m_main.View->SetFormEnabled(false);

    int result = TPaymentDialog::Cancelled;
    TSell &sale = sell();
    // Refund mode that is already on counts as permission, so PaymentLoop does not ask for the
    // right again.
    m_refundAllowed = globals.RefundMode;
    try {
        if (sale.LineCount() > 0) {
            // Copied before the payment, because the bistro step below has to reopen the table by
            // name after PaymentLoop has suspended it.
            const QString table = globals.TableName;
            m_main.SetStatusMsg(TStatMsg::msFinalise);
            // The question stands last in the condition, so the clerk is asked only on a fresh
            // table of a bistro store that is neither over the counter nor already marked.
            if (store().GetIndustry() == Bistro && !m_main.BistroTable && m_main.FreshTable &&
                table != OverTheCounterTable() &&
                globals.MessageYesNo(QStringLiteral("Is this part of a Bistro sale?"),
                                     QStringLiteral("Please Select"))) {
                m_main.BistroTable = true;
                m_view.SetSB11Enabled(false);
            }
            if (!m_main.BistroTable) {
                if (store().GetAskDelivery())
                    m_main.AskDeliveryCharge();
                // Without the kitchen delay the order goes out before payment; with it,
                // PayAndFinalise sends it once the tender is taken. Bistro sales skip both and are
                // sent when the clerk declares them complete.
                if (!store().GetKPDelay())
                    m_main.SendToKitchen(false);
            }
            // Read before PaymentLoop, which ends in ResetForNewSale, so the question below goes
            // by the sale as it was paid.
            const bool bistro = m_main.BistroTable;
            result = PaymentLoop();
            if (result == TPaymentDialog::Paid && bistro &&
                globals.MessageYesNo(QStringLiteral("Is the Bistro sale complete?\r\n\r\n"
                                                    "Yes - Print bistro order to Kitchen\r\n"
                                                    "No - Carry on placing orders"),
                                     QStringLiteral("Bistro Sale Complete"))) {
                // The mark comes off first, then the table is reopened under its saved name, its
                // order sent to the kitchen and the table cleared. Sending has to come before
                // ClearTable, while the lines are still loaded.
                m_main.BistroTable = false;
                m_main.SetTableName(table);
                m_main.ResumeTable(true, false);
                m_main.SendToKitchen(false);
                m_main.ClearTable();
            }
        } else if (Hooks.PayMisc) {
            Hooks.PayMisc();
            // Total on an empty sale counts as paid whatever the hook did, so the end-of-sale step
            // below still follows.
            result = TPaymentDialog::Paid;
        }
    } catch (...) {
        // Repeats the clean-up of the normal way out, since a form left disabled would lock the
        // clerk out. The exception then goes on to the caller.
        m_quickCopies = -1;
        m_main.SetStatusMsg(TStatMsg::msOK);
        if (m_main.View)
            m_main.View->SetFormEnabled(true);
        throw;
    }
    m_quickCopies = -1;
    m_main.SetStatusMsg(TStatMsg::msOK);
    if (m_main.View)
        m_main.View->SetFormEnabled(true);
    // The payment is over: the end-of-sale step may take the next Total (a table paid from the plan).
    m_inTotal = false;

    // Two of the four combinations need a step: a sale paid from the sales screen goes on to
    // HospitalityDone, and one left unpaid from elsewhere is put back on its table. A failed
    // booking and a part payment also arrive here as Cancelled.
    if (FromSalesScreen && result != TPaymentDialog::Cancelled)
        m_main.HospitalityDone(TotalCaller);
    else if (!FromSalesScreen && result == TPaymentDialog::Cancelled)
        m_main.SuspendTable();

    focusGrid();
    if (!m_view.IsActiveForm()) {
        // Refocusing is a courtesy; a failure leaves the form as it is.
        try {
            m_view.ActivateForm();
            focusGrid();
        } catch (const std::exception &) {
        }
    }
    globals.TraceStop(QStringLiteral("TMain.TotalClick"));
}

// Answers only Paid or Cancelled. A split bill goes round the loop again with whatever is then on
// the sale, while a part payment leaves with Cancelled because the sale stays open.
int TMainPay::PaymentLoop()
{
    TPosGlobals &globals = hub();
    TPosMoney &tenders = money();
    TSell &sale = sell();
    const int discount = globals.SaleDiscount;
    const QString table = globals.TableName;

    TPosOffer *offers = Seams.Offers ? Seams.Offers : PosOffer;
    // A surcharge rules out the VIP question unless the store allows both: at 10 percent with
    // GetVIPSurch off, nobody is asked. A yes takes effect in the recalculation at the top of the
    // loop.
    if (ini().VIPSales.GetValue() && !globals.VIPSale && offers && offers->VIPOfferSeen &&
        (globals.SurchargePercent <= Currency() || store().GetVIPSurch()) &&
        globals.MessageYesNo(QStringLiteral("Is this a VIP customer ?"), QStringLiteral("VIP")))
        globals.VIPSale = true;

    int result = TPaymentDialog::Cancelled;
    const bool refundAtStart = globals.RefundMode;
    for (;;) {
        recalcWithOffers();
        tenders.SetSaleTotal(tenders.GetItemsTotal());
        if (tenders.GetItemsTotal() < Currency()) {
            // Negative lines pay money out: refund mode needs its right unless F8 gave it.
            if (!globals.RefundMode && !m_refundAllowed) {
                // A refusal can return directly, because no refund switch has been made yet that
                // would need undoing.
                if (!m_view.CheckClerkRight(clerk().AllowRefundMode()))
                    return TPaymentDialog::Cancelled;
                m_refundAllowed = true;
            }
            // The switch works both ways: a negative total with refund mode off turns it on, and
            // one with refund mode already on turns it off.
            calc().ToggleRefund();
        }
        // A bill can be split only while nothing has been part paid, and never in refund mode or
        // on a bistro table.
        const bool split =
            !globals.RefundMode && !m_main.BistroTable && tenders.PartPaidAmount() <= Currency();
        result = PayAndFinalise(split);
        if (result == TPaymentDialog::Paid || result == TPaymentDialog::Cancelled)
            break;
        if (result == TPaymentDialog::PartPayAsked) {
            if (m_payment.PayAmount(1)) {
                m_saleAmount = tenders.GetAmountDue() - tenders.CashOutAmount();
                if (TPosShopper *s = shopper()) {
                    // With a sale amount of 40.00, of which 10.00 is paid in shopper dollars, the
                    // shopper is credited with 30.00, or with the full 40.00 when
                    // FreqShopCredAccrue is on.
                    const Currency credited = Config().FreqShopCredAccrue
                                                  ? m_saleAmount
                                                  : m_saleAmount - tenders.ShopperDollars();
                    s->UpdateAfterSale(credited);
                }
                if (ini().OpnDrw.GetValue())
                    openDrawer();
                if (PrintPartPayment)
                    PrintPartPayment(globals.DocketNo, m_payment.ReceiptCopies());
                else if (auto *printer = dynamic_cast<TPosPrinter *>(globals.GetPosPrinter()))
                    printer->PrintInvoice(globals.DocketNo, false, false, m_payment.ReceiptCopies(), false);
                // Tender and change are read before the tenders are moved and cleared, since the
                // change box and the display below still need them.
                m_tendered = tenders.GetTotalTendered();
                m_change = tenders.GetChange();
                giveChangeBox();
                ShowChange();
                sale.TendersToPartPays();
                // The tenders now stand in the part payments.
                tenders.ClearTenders();
                m_main.CalcTotals();
            }
            tenders.SetPaymentAmount(Currency());
            tenders.SetCashOut(Currency());
            // Cancelled here means not finished: TotalClick then puts the table back if the call
            // came from outside the sales screen.
            return TPaymentDialog::Cancelled;
        }
        // The sale discount is off while one share is paid and comes back for the next round. The
        // answer of PaySplitBill is not needed, as it has already restored or advanced the sale
        // itself.
        globals.SaleDiscount = 0;
        PaySplitBill();
        globals.SaleDiscount = discount;
    }
    if (result == TPaymentDialog::Cancelled) {
        // Not paid: a refund switch made for this payment is undone, so the lines keep their sign.
        if (globals.RefundMode != refundAtStart) {
            calc().ToggleRefund();
            m_main.CalcTotals();
        }
        return result;
    }

    if (m_main.BistroTable) {
        m_main.SuspendTable();
    } else {
        m_main.ClearTable();
        // Uses the name copied at the start, because ClearTable has already run. Unnamed and
        // over-the-counter sales have no table status to write.
        if (ini().TableClean.GetValue() && !table.trimmed().isEmpty() && table != OverTheCounterTable()) {
            TDM *dm = Seams.Dm ? Seams.Dm : DM;
            if (dm)
                dm->SetTableStatus(QStringLiteral("TakeMoney"), table, QStringLiteral("?"),
                                   QStringLiteral("C"), QStringLiteral(" "));
        }
    }
    m_main.ResetForNewSale();
    return TPaymentDialog::Paid;
}

// Takes the tender for the lines now on the sale and books them. Paid is returned only after
// finalise succeeds; a split or part-pay request from the dialog is passed on untouched for
// PaymentLoop to handle.
int TMainPay::PayAndFinalise(bool SplitAllowed)
{
    TPosGlobals &globals = hub();
    TPosMoney &tenders = money();
    int result = TPaymentDialog::Paid;
    const Currency items = tenders.GetItemsTotal();
    // A total of zero needs no tender, so the dialog is skipped and the amounts are set to zero,
    // but the sale is still booked below.
    if (!items.isZero()) {
        // Quick cash of 20.00 on items of 18.50 covers the sale, so the dialog never opens and the
        // result stays Paid. With 10.00 the dialog opens with that cash already entered.
        const Currency quick = KavMiscFuncs::RoundCashPayment(tenders.GetQuickCash());
        tenders.SetCash(quick);
        // Quick cash pays a sale, never a refund.
        if (items > quick || globals.RefundMode)
            result = m_payment.PaySale(SplitAllowed);
        if (result != TPaymentDialog::Paid) {
            // Only a cancel clears the tenders. For the other answers they stay as the dialog left
            // them, since PaymentLoop carries on from there.
            if (result == TPaymentDialog::Cancelled) {
                tenders.ClearTenders();
                m_main.CalcTotals();
            }
            return result;
        }
        // Must come before finalise, which clears the tenders when booking fails.
        recordAmounts();
    } else {
        tenders.ClearTenders();
        m_saleAmount = m_tendered = m_change = Currency();
    }
    ShowChange();

    const QString type = globals.SaleType.trimmed();
    // The drawer stays shut for a clerk in training, for the two sale types named here and for a
    // zero total, even when the setting is on.
    if (!clerk().IsTraining() && type != QLatin1String("CHG") && type != QLatin1String("EXCH") &&
        ini().OpnDrw.GetValue() && !items.isZero())
        openDrawer();

    if (askRefNo()) {
        const QString title = QStringLiteral("Please enter ") + ini().RefNoName.GetValue();
        // Set before finalise so that the text is in place when the sale is booked. The cut to 25
        // characters holds whatever the prompter returns.
        globals.HeaderUserText = keyboardPrompter().text(QString(), 25, title).left(25);
    }
    if (!m_main.BistroTable && store().GetKPDelay())
        m_main.SendToKitchen(false);
    // Cancelled makes PaymentLoop keep the sale open and makes PaySplitBill restore the full bill.
    if (!finalise(copies()))
        return TPaymentDialog::Cancelled;
    return result;
}

// Books the sale and answers whether it is done with. The default print function is installed on
// the first call and found in place later; it keeps a pointer to the hub, so the hub must outlive
// the finaliser's use of it.
bool TMainPay::finalise(int Copies)
{
    SaleFinaliser &finaliser = Seams.Finaliser ? *Seams.Finaliser : calc().Finaliser();
    if (!finaliser.Print) {
        // The receipt goes to the hub's print component; without one nothing prints it.
        TPosGlobals *globals = &hub();
        finaliser.Print = [globals](const QString &Docket, int Copies) {
            auto *printer = dynamic_cast<TPosPrinter *>(globals->GetPosPrinter());
            if (!printer)
                return false;
            printer->PrintInvoice(Docket, false, false, Copies, false);
            return true;
        };
    }
    const SaleFinaliser::Result r = finaliser.FinaliseSale(Copies);
    switch (r.Answer) {
    case SaleFinaliser::Outcome::Booked:
    // Kept in the journal and booked later; the finaliser has told the clerk.
    case SaleFinaliser::Outcome::Pending:
        // A pending sale counts as done. Treating it as failed would leave it on screen to be paid
        // a second time.
        return true;
    case SaleFinaliser::Outcome::Failed:
        break;
    }
    // Nothing was booked: the sale stays on screen to be paid again.
    hub().MessageOk(QStringLiteral("The sale was not finalised and is still open.\r\n") + r.Reason,
                    QStringLiteral("Sale Not Finalised"));
    // The next attempt starts from no tender, otherwise the amounts of the failed one would still
    // count.
    money().ClearTenders();
    m_main.CalcTotals();
    return false;
}

void TMainPay::recordAmounts()
{
    TPosMoney &tenders = money();
    // Cash-out is handed back to the customer, so it is no part of the sale: 50.00 due with 20.00
    // cash-out records 30.00.
    m_saleAmount = tenders.GetAmountDue() - tenders.CashOutAmount();
    m_tendered = tenders.GetTotalTendered();
    m_change = tenders.GetChange();
}

// Used after part payments and split shares, where the clerk goes on with the same bill. An
// ordinary payment shows its change through ShowChange alone.
void TMainPay::giveChangeBox()
{
    if (m_change.isZero())
        return;
    hub().MessageOk(QStringLiteral("Sale: ") + dollars(m_saleAmount) + QStringLiteral("\r\nTender: ") +
                        dollars(m_tendered) + QStringLiteral("\r\nChange: ") + dollars(m_change),
                    QStringLiteral("Give Change"));
}

void TMainPay::openDrawer()
{
    // An installed opener replaces the printer's. With neither an opener nor a suitable printer,
    // nothing happens.
    if (OpenDrawer) {
        OpenDrawer();
        return;
    }
    if (auto *printer = dynamic_cast<TPosPrinter *>(hub().GetPosPrinter()))
        printer->OpenDrawer();
}

void TMainPay::ShowChange()
{
    // Both amounts must be positive: 18.50 paid with 20.00 shows 1.50, while exact money or a
    // refund shows the end-of-sale text and hides the change.
    if (m_saleAmount > Currency() && m_change > Currency()) {
        rearDisplay(QStringLiteral("Change"), dollars(m_change));
        if (m_main.View) {
            m_main.View->SetChangeText(QStringLiteral("Change   ") + dollars(m_change));
            m_main.View->SetChangeVisible(true);
        }
    } else {
        rearDisplay(store().GetRearEndSale(), QString());
        if (m_main.View)
            m_main.View->SetChangeVisible(false);
    }
    m_view.SetLastSaleText(QStringLiteral("Sale: ") + dollars(m_saleAmount) + QStringLiteral(" Tender: ") +
                           dollars(m_tendered) + QStringLiteral(" Change: ") + dollars(m_change));
    if (!m_main.HeldLevelOn)
        m_view.CollapsePriceLevelPanel();
    m_view.RepaintStatusBar();
}

// Pays one share of the bill. The hooks must run in this order: choose the items, put the share on
// the sale, pay it, then load the rest. Any other outcome restores the whole bill.
int TMainPay::PaySplitBill()
{
    if (!Hooks.SplitItems || !Hooks.SplitItems()) {
        if (Hooks.RestoreSale)
            Hooks.RestoreSale();
        return TPaymentDialog::Cancelled;
    }
    if (Hooks.ApplyNowList)
        Hooks.ApplyNowList();
    redrawSale();
    recalcWithOffers();
    // Passing false keeps a share from being split again.
    const int result = PayAndFinalise(false);
    if (result != TPaymentDialog::Paid) {
        if (Hooks.RestoreSale)
            Hooks.RestoreSale();
    } else {
        giveChangeBox();
        ShowChange();
        if (Hooks.ApplyLaterList)
            Hooks.ApplyLaterList();
    }
    redrawSale();
    return result;
}

// ---- Quick pay ---------------------------------------------------------------------------------

bool TMainPay::quickPayOpen() const
{
    return !m_inTotal && !hub().RefundMode && money().GetAmountDue() > Currency();
}

// Amounts add up until they cover the sale. With 35.00 due, pressing 20 shows 20.00 and waits; a
// second 20 makes 40.00 and starts the payment. An equal amount also pays.
void TMainPay::quickCashChanged()
{
    TPosMoney &tenders = money();
    m_view.SetQuickPayText(dollars(tenders.GetQuickCash()));
    if (tenders.GetAmountDue() > tenders.GetQuickCash())
        return;
    tenders.SetCash(tenders.GetQuickCash());
    // Worked out here because a payment covered by quick cash never opens the dialog that would
    // otherwise give the count.
    m_quickCopies = PaymentSession(tenders, ini(), store()).ReceiptCopies(hub().SaleType);
    TotalClick(true);
}

void TMainPay::QuickCash(int Dollars)
{
    if (!quickPayOpen())
        return;
    money().SetQuickCash(money().GetQuickCash() + Currency::fromInt(Dollars));
    quickCashChanged();
}

void TMainPay::bQuickDueClick()
{
    // A clerk who must enter the tender cannot take the amount due with one press.
    if (!quickPayOpen() || clerk().CompulsoryTender())
        return;
    money().SetQuickCash(money().GetAmountDue());
    quickCashChanged();
}

void TMainPay::idQuickPayClick()
{
    if (!quickPayOpen())
        return;
    // The entry replaces the amount built up so far, whereas QuickCash adds to it.
    money().SetQuickCash(keyboardPrompter().money(money().GetQuickCash(), QStringLiteral("Enter Money")));
    quickCashChanged();
}

void TMainPay::bBillPrintClick()
{
    if (sell().LineCount() == 0)
        return;
    if (Hooks.PrintBill)
        Hooks.PrintBill();
    else if (m_main.ParkSeams.PrintBill)
        m_main.ParkSeams.PrintBill(hub().TableName, 1);
}

void TMainPay::NewSale()
{
    // Quick cash left from the last sale would otherwise count towards the next one.
    money().SetQuickCash(Currency());
    m_view.SetQuickPayText(dollars(Currency()));
}

// ---- Part-paid display -------------------------------------------------------------------------

void TMainPay::PartPaidChanged(Currency Amount) { m_view.ShowPartPaid(!Amount.isZero(), dollars(Amount)); }

// Puts neighbouring payments with the same clerk and time on one line: two at 12:10 and one at
// 12:30 give two lines. Equal keys that do not stand next to each other stay apart.
QStringList TMainPay::PartPaymentLines()
{
    QStringList lines;
    TSell &sale = sell();
    QString key;
    for (int i = 1; i <= sale.PartPayCount; ++i) {
        const TIPartPay &pay = sale.GetPartPay(i);
        // The separator keeps different pairs from running together, such as 1 with 12 and 11 with
        // 2.
        const QString payKey = pay.CLERK + QLatin1Char('|') + pay.TIME;
        if (lines.isEmpty() || payKey != key) {
            key = payKey;
            lines << clerk().GetClerkName(pay.CLERK) + QStringLiteral("\u00A6") + pay.TIME;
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
    TPosGlobals &globals = hub();
    TSell &sale = sell();
    if (sale.LineCount() == 0)
        return;
    // Both the list and the amount are tested, so either one is enough to block the cancel.
    if (sale.PartPayCount > 0 || !money().PartPaidAmount().isZero()) {
        globals.MessageOk(QStringLiteral("A Part Paid sale may NOT be cancelled."), QStringLiteral("Sorry"));
        return;
    }
    // The choice is offered only when the last line is new. If that line was already suspended,
    // the question goes straight to the whole sale.
    if (!sale.GetItem(sale.LineCount()).Suspended &&
        globals.MessageYesNo(QStringLiteral("Cancel only the most recently added items?\r\n"
                                            "Answer NO to cancel the whole sale."),
                             QStringLiteral("Cancel Sale Option"))) {
        if (!m_view.CheckClerkRight(clerk().AllowItemDeleteBeforeSuspend()))
            return;
        for (int i = sale.LineCount(); i >= 1; --i) {
            if (i > sale.LineCount())
                i = sale.LineCount();
            if (i >= 1 && !sale.GetItem(i).Suspended)
                m_main.DeleteItem(i, false);
        }
        focusGrid();
        return;
    }
    if (!m_view.CheckClerkRight(clerk().AllowCancelSale()))
        return;
    if (!globals.MessageYesNo(QStringLiteral("Cancel the Current Sale?"), QStringLiteral("Are you sure?"))) {
        focusGrid();
        return;
    }

    m_main.CalcTotals();
    if (TPosMenu *countDown = menus()) {
        bool counted = false;
        for (int i = 1; i <= sale.LineCount(); ++i) {
            const TISell &line = sale.GetItem(i);
            if (countDown->IsCountDownItem(line.CODE)) {
                // The negative quantity gives the stock back: a line of 3 reduces the count-down
                // by -3. This must happen before quantities are zeroed and lines deleted.
                countDown->ReduceCountDown(line.CODE, -line.QTY);
                counted = true;
            }
        }
        if (counted)
            countDown->RefreshCountDown();
    }
    // Runs while the lines still hold their quantities, ahead of the changes below.
    calc().CancelSale();
    int resumed = 0;
    while (resumed < sale.LineCount() && sale.GetItem(resumed + 1).Suspended)
        ++resumed;
    for (int i = 1; i <= resumed; ++i)
        sale.GetItem(i).QTY = Currency();
    while (sale.LineCount() > resumed)
        sale.DeleteItem(sale.LineCount());
    if (sale.LineCount() > 0 && m_main.ParkSeams.PrintKitchenDockets)
        m_main.ParkSeams.PrintKitchenDockets(sale);

    const bool explain = store().GetCancelExplain();
    if (explain && Hooks.CancelReason)
        Hooks.CancelReason(money().GetItemsTotal());
    if (!globals.TableName.trimmed().isEmpty()) {
        // The memo is written only when no explanation is asked for, and only for a named table in
        // a table-service store.
        if (!explain && store().IsTableService())
            calc().AddMemoHead(QStringLiteral("SALE CANCELED"), globals.TableName);
        if (!m_main.BistroTable)
            m_main.ClearTable();
    }
    focusGrid();
    // Set before HospitalityDone so that the step can tell a cancelled sale from a paid one.
    m_main.Cancelled = true;
    m_main.HospitalityDone(QStringLiteral("TfMain.CancelSale"));
}

void TMainPay::Exit1Click()
{
    TPosGlobals &globals = hub();
    const QString table = globals.TableName.trimmed();
    // Only a sale without a table of its own brings up the question; a named table goes straight
    // on to being saved. Yes means save and leave.
    if (sell().LineCount() > 0 && (table.isEmpty() || table == OverTheCounterTable()) &&
        !globals.MessageYesNo(
            QStringLiteral("There is currently a sale in progress. If you want to cancel the sale, then "
                           "press NO to return to the selling screen. To save the sale and exit the selling "
                           "screen press YES."),
            QStringLiteral("Are You Sure ?")))
        return;
    if (!m_view.CheckClerkRight(true))
        return;
    rearDisplay(store().GetRearClosed(), QString());
    // Neither call's outcome is read here. Whether the sale was parked shows in the line count
    // tested below.
    if (store().GetIndustry() != Manual) {
        m_main.SaveTable(QStringLiteral("TfMain.Exit1Click"));
    } else {
        QString name;
        m_main.SuspendGeneral(false, name);
    }
    // A sale that was not parked (refused, or no name given) stays on screen instead of being lost.
    if (sell().LineCount() > 0) {
        globals.MessageOk(QStringLiteral("The sale could not be saved. It stays on the selling screen."),
                          QStringLiteral("Sale Not Saved"));
        return;
    }
    m_main.SetTableName(QString());
    m_view.CloseForm();
}

} // namespace norvik
