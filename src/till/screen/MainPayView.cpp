// The sales form's side of the payment: it owns the payment form and the payment side and hands the
// payment side its actions.
#include "Main.h"

#include "KeyRouter.h"
#include "Payment.h"
#include "PayoutForms.h"

#include <QKeyEvent>

namespace norvik {

void TfMain::ConnectPaySide()
{
    // A window of its own: the sales form is disabled while it takes the payment.
    m_payment = std::make_unique<TfPayment>(m_parts, m_posMain.get());
    m_pay = std::make_unique<TMainPay>(*m_posMain, *m_payment, *this, m_parts);
    PaySeams.Total = [this](bool FromSalesScreen) { m_pay->TotalClick(FromSalesScreen); };
    PaySeams.CancelSale = [this] { m_pay->CancelSale(); };
    PaySeams.Exit = [this] { m_pay->Exit1Click(); };
    PaySeams.QuickCash = [this](int Dollars) { m_pay->QuickCash(Dollars); };
    PaySeams.QuickDue = [this] { m_pay->bQuickDueClick(); };
    PaySeams.QuickPayClick = [this] { m_pay->idQuickPayClick(); };
    PaySeams.BillPrint = [this] { m_pay->bBillPrintClick(); };
    PaySeams.PartPaidClick = [this] { m_pay->CM_PartPayClick(); };
    // Tip, part payments, the cancelled sale's reason and the misc payment menu.
    InstallPayoutForms(*m_pay, *m_payment, *this, m_parts, this);

    // While the payment form is the active window, Enter is its own.
    TfPayment *payment = m_payment.get();
    TKeyRouter::SetWindowTarget(payment, [payment](QKeyEvent &Key) {
        return (Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) && payment->EnterKey();
    });
    connect(payment, &QObject::destroyed, [payment] { TKeyRouter::SetWindowTarget(payment, {}); });
}

} // namespace norvik
