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
#include "till/print/printer/KavPrint.h"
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

enum Industry { Manual = 0, Bistro = 3 };

const QString TotalCaller = QStringLiteral("TfMain.ID_TotalClick");

QString dollars(Currency Value) { return FormatMoney(true, Value); }

} // namespace

TMainPay::TMainPay(TPosMain &Main, TTableActions &Tables, TMenuActions &Menus, TPaymentDialog &Payment,
                   TMainPayView &View, const TSalesParts &Parts)
    : m_main(Main), m_tables(Tables), m_menus(Menus), m_payment(Payment), m_view(View),
      m_parts(CheckedSalesParts(Parts))
{
    TCheckout::TParts parts{Parts.Money, Parts.Ini,  Parts.Store, Parts.State, Parts.Sell,
                            Parts.Clerk, Parts.Calc, Parts.Ui,    Parts.Finaliser};
    parts.Main = &Main;
    parts.Tables = &Tables;
    parts.Dm = Parts.Dm;
    parts.Shopper = Parts.Shopper;
    parts.Offers = Parts.Offers;
    parts.Menus = Parts.Menus;
    m_checkout = std::make_unique<TCheckout>(parts, Main.Gate);
    m_checkout->OpenDrawer = [this] { openDrawer(); };
    m_checkout->PrintPartPayment = [this](const QString &TrNo, int Copies) {
        if (PrintPartPayment)
            PrintPartPayment(TrNo, Copies);
        else if (TPosPrinter *print = printer())
            print->PrintInvoice(TrNo, false, false, Copies, false);
    };
    m_checkout->CancelReason = [this](Currency ItemsTotal) {
        if (Hooks.CancelReason)
            Hooks.CancelReason(ItemsTotal);
    };
}

TMainPay::~TMainPay() = default;

bool TMainPay::askRefNo() const
{
    return m_parts.LIni.ReadBool(Setting::AskRefNo);
}

void TMainPay::rearDisplay(const QString &Line1, const QString &Line2)
{
    if (m_main.OnRearDisplay)
        m_main.OnRearDisplay(Line1, Line2);
}

void TMainPay::focusGrid() { m_main.FocusSellGrid(true); }

void TMainPay::recalcWithOffers()
{
    if (m_main.Seams.ApplyOffers)
        m_main.Seams.ApplyOffers();
    m_main.CalcTotals();
    rearDisplay(QStringLiteral("Total"), dollars(m_parts.Money.GetItemsTotal()));
}

void TMainPay::redrawSale()
{
    for (int i = 1; i <= m_parts.Sell.LineCount(); ++i)
        m_main.DrawLine(i);
    m_main.AppendBlankRow();
}

int TMainPay::copies() const { return m_quickCopies >= 0 ? m_quickCopies : m_payment.ReceiptCopies(); }

// ---- Total -------------------------------------------------------------------------------------

void TMainPay::TotalClick(bool FromSalesScreen)
{
    if (m_inTotal)
        return;
    m_inTotal = true;
    const std::unique_ptr<bool, void (*)(bool *)> running(&m_inTotal, [](bool *Flag) { *Flag = false; });
    SaleState &state = m_parts.State;
    m_parts.Trace.TraceTitle(QStringLiteral("Start: tMain.TotalClick"));
    if (m_parts.Store.GetNoCashDrawer()) {
        m_quickCopies = -1;
        return;
    }
    const bool disable = Config().DisableOnPay;
    if (disable && m_main.View)
        m_main.View->SetFormEnabled(false);

    int result = TPaymentDialog::Cancelled;
    TSell &sale = m_parts.Sell;
    m_checkout->BeginTotal();
    try {
        if (sale.LineCount() > 0) {
            const QString table = state.GetTableName();
            m_main.SetStatusMsg(TStatMsg::msFinalise);
            if (m_parts.Store.GetIndustry() == Bistro && !m_main.BistroTable && m_main.FreshTable &&
                table != OverTheCounterTable() &&
                m_parts.Ui.MessageYesNo(QStringLiteral("Is this part of a Bistro sale?"),
                                     QStringLiteral("Please Select"))) {
                m_main.BistroTable = true;
                m_view.SetSB11Enabled(false);
            }
            if (!m_main.BistroTable) {
                if (m_parts.Store.GetAskDelivery())
                    m_menus.AskDeliveryCharge();
                if (!m_parts.Store.GetKPDelay())
                    m_tables.SendToKitchen(false);
            }
            const bool bistro = m_main.BistroTable;
            result = PaymentLoop();
            if (result == TPaymentDialog::Paid && bistro &&
                m_parts.Ui.MessageYesNo(QStringLiteral("Is the Bistro sale complete?\r\n\r\n"
                                                    "Yes - Print bistro order to Kitchen\r\n"
                                                    "No - Carry on placing orders"),
                                     QStringLiteral("Bistro Sale Complete"))) {
                m_tables.CompleteBistroSale(table);
            }
        } else if (Hooks.PayMisc) {
            Hooks.PayMisc();
            result = TPaymentDialog::Paid;
        }
    } catch (...) {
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

    if (FromSalesScreen && result != TPaymentDialog::Cancelled)
        m_tables.HospitalityDone(TotalCaller);
    else if (!FromSalesScreen && result == TPaymentDialog::Cancelled)
        m_tables.SuspendTable();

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
}

int TMainPay::PaymentLoop()
{
    SaleState &state = m_parts.State;
    const int discount = state.GetSaleDiscount();
    const QString table = state.GetTableName();

    m_checkout->OfferVip();

    int result = TPaymentDialog::Cancelled;
    const bool refundAtStart = state.InRefundMode();
    for (;;) {
        recalcWithOffers();
        m_checkout->TotalFromItems();
        // As the checkout's StartSale: a sale its rows could not hold is refused before any payment;
        // it stays on screen.
        if (m_checkout->RefuseMisfit() || !m_checkout->RefundIfNegative())
            return TPaymentDialog::Cancelled;
        result = PayAndFinalise(m_checkout->SplitOffered(m_main.BistroTable));
        if (result == TPaymentDialog::Paid || result == TPaymentDialog::Cancelled)
            break;
        if (result == TPaymentDialog::PartPayAsked) {
            const bool taken = m_payment.PayAmount(1);
            if (taken) {
                const TCheckout::Amounts paid = m_checkout->BookPartPay(m_payment.ReceiptCopies());
                m_saleAmount = paid.Sale;
                m_tendered = paid.Tendered;
                m_change = paid.Change;
                giveChangeBox();
                ShowChange();
            }
            m_checkout->EndPartPay(taken);
            return TPaymentDialog::Cancelled;
        }
        state.ApplySaleDiscount(0);
        PaySplitBill();
        state.ApplySaleDiscount(discount);
    }
    if (result == TPaymentDialog::Cancelled) {
        // Not paid: a refund switch made for this payment is undone, so the lines keep their sign.
        m_checkout->UndoRefund(refundAtStart);
        return result;
    }

    if (m_main.BistroTable) {
        m_tables.SuspendTable();
    } else {
        m_tables.ClearTable();
        if (m_parts.Ini.TableClean.GetValue() && !table.trimmed().isEmpty() && table != OverTheCounterTable()) {
            Wired(m_parts.Dm, "TMainPay", "A paid table", "the data module")
                .SetTableStatus(QStringLiteral("TakeMoney"), table, QStringLiteral("?"), QStringLiteral("C"),
                                QStringLiteral(" "));
        }
    }
    m_main.ResetForNewSale();
    return TPaymentDialog::Paid;
}

int TMainPay::PayAndFinalise(bool SplitAllowed)
{
    SaleState &state = m_parts.State;
    TPosMoney &tenders = m_parts.Money;
    int result = TPaymentDialog::Paid;
    const Currency items = tenders.GetItemsTotal();
    if (!items.isZero()) {
        if (m_checkout->NeedsPaymentForm())
            result = m_payment.PaySale(SplitAllowed);
        if (result != TPaymentDialog::Paid) {
            if (result == TPaymentDialog::Cancelled)
                m_checkout->PaymentCancelled();
            return result;
        }
        recordAmounts();
    } else {
        tenders.ClearTenders();
        m_saleAmount = m_tendered = m_change = Currency();
    }
    ShowChange();

    if (m_checkout->OpensDrawer(items))
        openDrawer();

    if (askRefNo()) {
        const QString title = QStringLiteral("Please enter ") + m_parts.Ini.RefNoName.GetValue();
        state.SetHeaderUserText(keyboardPrompter().text(QString(), 25, title).left(25));
    }
    if (!m_main.BistroTable && m_parts.Store.GetKPDelay())
        m_tables.SendToKitchen(false);
    // The receipt prints through the hook the till's modules wired.
    if (!m_checkout->Close(copies()))
        return TPaymentDialog::Cancelled;
    return result;
}

void TMainPay::recordAmounts()
{
    const TCheckout::Amounts paid = m_checkout->PaidAmounts();
    m_saleAmount = paid.Sale;
    m_tendered = paid.Tendered;
    m_change = paid.Change;
}

void TMainPay::giveChangeBox()
{
    if (m_change.isZero())
        return;
    m_parts.Ui.MessageOk(QStringLiteral("Sale: ") + dollars(m_saleAmount) + QStringLiteral("\r\nTender: ") +
                        dollars(m_tendered) + QStringLiteral("\r\nChange: ") + dollars(m_change),
                    QStringLiteral("Give Change"));
}

void TMainPay::openDrawer()
{
    if (OpenDrawer) {
        OpenDrawer();
        return;
    }
    if (TPosPrinter *print = printer())
        print->OpenDrawer();
}

void TMainPay::ShowChange()
{
    if (m_saleAmount > Currency() && m_change > Currency()) {
        rearDisplay(QStringLiteral("Change"), dollars(m_change));
        if (m_main.View) {
            m_main.View->SetChangeText(QStringLiteral("Change   ") + dollars(m_change));
            m_main.View->SetChangeVisible(true);
        }
    } else {
        rearDisplay(m_parts.Store.GetRearEndSale(), QString());
        if (m_main.View)
            m_main.View->SetChangeVisible(false);
    }
    m_view.SetLastSaleText(QStringLiteral("Sale: ") + dollars(m_saleAmount) + QStringLiteral(" Tender: ") +
                           dollars(m_tendered) + QStringLiteral(" Change: ") + dollars(m_change));
    if (!m_main.HeldLevelOn)
        m_view.CollapsePriceLevelPanel();
    m_view.RepaintStatusBar();
}

void TMainPay::ShowPaymentAmounts()
{
    recordAmounts();
    ShowChange();
}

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
    return m_checkout->QuickPayOpen(m_inTotal);
}

void TMainPay::quickCashChanged(bool Covers)
{
    m_view.SetQuickPayText(dollars(m_parts.Money.GetQuickCash()));
    if (!Covers)
        return;
    m_quickCopies = m_checkout->QuickCopies();
    TotalClick(true);
}

void TMainPay::QuickCash(int Dollars)
{
    if (!quickPayOpen())
        return;
    quickCashChanged(m_checkout->AddQuickCash(Dollars));
}

void TMainPay::bQuickDueClick()
{
    if (!quickPayOpen() || m_checkout->CompulsoryTender())
        return;
    quickCashChanged(m_checkout->SetQuickCash(m_parts.Money.GetAmountDue()));
}

void TMainPay::idQuickPayClick()
{
    if (!quickPayOpen())
        return;
    quickCashChanged(
        m_checkout->SetQuickCash(keyboardPrompter().money(m_parts.Money.GetQuickCash(), QStringLiteral("Enter Money"))));
}

void TMainPay::bBillPrintClick()
{
    if (m_parts.Sell.LineCount() == 0)
        return;
    if (Hooks.PrintBill)
        Hooks.PrintBill();
    else if (m_main.ParkSeams.PrintBill)
        m_main.ParkSeams.PrintBill(m_parts.State.GetTableName(), 1);
}

void TMainPay::NewSale()
{
    m_checkout->NewSale();
    m_view.SetQuickPayText(dollars(Currency()));
}

// ---- Part-paid display -------------------------------------------------------------------------

void TMainPay::PartPaidChanged(Currency Amount) { m_view.ShowPartPaid(!Amount.isZero(), dollars(Amount)); }

QStringList TMainPay::PartPaymentLines()
{
    QStringList lines;
    TSell &sale = m_parts.Sell;
    QString key;
    for (int i = 1; i <= sale.PartPayCount; ++i) {
        const TIPartPay &pay = sale.GetPartPay(i);
        const QString payKey = pay.CLERK + QLatin1Char('|') + pay.TIME;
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
    m_checkout->CancelSale();
}

void TMainPay::Exit1Click()
{
    SaleState &state = m_parts.State;
    const QString table = state.GetTableName().trimmed();
    if (m_parts.Sell.LineCount() > 0 && (table.isEmpty() || table == OverTheCounterTable()) &&
        !m_parts.Ui.MessageYesNo(
            QStringLiteral("There is currently a sale in progress. If you want to cancel the sale, then "
                           "press NO to return to the selling screen. To save the sale and exit the selling "
                           "screen press YES."),
            QStringLiteral("Are You Sure ?")))
        return;
    if (!m_view.CheckClerkRight(true))
        return;
    rearDisplay(m_parts.Store.GetRearClosed(), QString());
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
    m_parts.SetTableName(QString());
    m_view.CloseForm();
}

} // namespace norvik
