// The sales form's side of the payment: it owns the payment form and the payment side and hands the
// payment side its actions.
#include "Main.h"

#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/payment/Payment.h"
#include "till/sale/payment/Checkout.h"
#include "till/screen/payment/PayoutForms.h"
#include "till/screen/payment/RoomCharge.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/payment/PaymentChecks.h"
#include "till/sale/modules/RoomCharges.h"
#include "till/sale/values/SaleDataSource.h"
#include "till/print/forms/TfRearDisplay.h"

#include <QKeyEvent>

namespace norvik {

void TfMain::ConnectPaySide()
{
    // A window of its own: the sales form is disabled while it takes the payment.
    // One checkout: the payment form runs the steps of the one the payment side drives.
    m_checkout = CheckoutOf(m_parts, *m_posMain, *m_tableActions, *m_menuActions, this);
    m_payment = std::make_unique<TfPayment>(*m_checkout, m_parts);
    m_pay = std::make_unique<TMainPay>(*m_checkout, *m_posMain, *m_tableActions, *m_payment, *this, m_parts);
    PaySeams.Total = [this](bool FromSalesScreen) { m_pay->TotalClick(FromSalesScreen); };
    PaySeams.CancelSale = [this] { m_pay->CancelSale(); };
    PaySeams.Exit = [this] { m_pay->Exit1Click(); };
    PaySeams.QuickCash = [this](int Dollars) { m_pay->QuickCash(Dollars); };
    PaySeams.QuickDue = [this] { m_pay->bQuickDueClick(); };
    PaySeams.QuickPayClick = [this] { m_pay->idQuickPayClick(); };
    PaySeams.BillPrint = [this] { m_pay->bBillPrintClick(); };
    PaySeams.PartPaidClick = [this] { m_pay->CM_PartPayClick(); };
    // Tip, part payments, the cancelled sale's reason and the misc payment menu.
    // The customer display is the start screen's, beside the sales form.
    InstallPayoutForms(
        *m_pay, *m_payment, m_parts, this,
        [this](const QString &Top, const QString &Bottom) {
            if (TfRearDisplay *display = ShellSeams.RearDisplay ? ShellSeams.RearDisplay() : nullptr)
                display->ShowLines(Top, Bottom);
        },
        [this] { return ShellSeams.PrinterForm ? ShellSeams.PrinterForm() : nullptr; });

    // While the payment form is the active window, Enter is its own.
    TfPayment *payment = m_payment.get();
    TKeyRouter::SetWindowTarget(payment, [payment](QKeyEvent &Key) {
        return (Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) && payment->EnterKey();
    });
    connect(payment, &QObject::destroyed, [payment] { TKeyRouter::SetWindowTarget(payment, {}); });

    // The closing checks at OK and the room charge.
    TCheckout *checkout = m_checkout.get();
    payment->Hooks.ConfirmOK = [checkout, payment] {
        return checkout->Checks().ConfirmOK(payment->payMode() == TfPayment::pmRefund, !payment->RoomChargePosted);
    };
    if (m_parts.Dm)
        payment->Hooks.RoomCharge = [this, payment] {
            TillPaths *paths = &m_parts.Paths;
            TRoomCharges rooms(SaleDataSource(*m_parts.Dm), m_parts.Ini, m_parts.Money, m_parts.Sell, m_parts.Clerk,
                               m_parts.State, m_parts.Ui, m_parts.Clock, [paths] { return paths->TermID; });
            return rooms.PostRoomCharge(TfRoomCharge::Chooser(m_parts.Ui, m_parts.State, payment));
        };
}

void TfMain::SetDebtorChooser(std::function<void()> SelectDebtor)
{
    m_payment->Hooks.SelectDebtor = m_parts.Debtors ? SelectDebtor : nullptr;
    if (!SelectDebtor || !m_parts.Debtors) {
        m_payment->Hooks.ChargeAccount = nullptr;
        return;
    }
    TCheckout *checkout = m_checkout.get();
    m_payment->Hooks.ChargeAccount = [checkout, SelectDebtor] { return checkout->Checks(SelectDebtor).ChargeAccount(); };
}

} // namespace norvik
