#pragma once

#include "SalesParts.h"
#include "core/base/Currency.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace norvik {

class TPaymentDialog;

// «Debtor Invoice Payment»: a charge-account customer pays against open invoices. The debtor is
// chosen, the amount asked on the money keypad (offering the balance), the tender taken by the
// payment form; this form confirms it and "&Process" books it through the finaliser as a
// journalled debtor payment, whose receipt the till's printer prints. Main thread.
class TfrmDebtorPayment : public QDialog {
public:
    TfrmDebtorPayment(const TSalesParts &Parts, TPaymentDialog &Payment, QWidget *parent = nullptr);

    struct THooks {
        // The modal debtor chooser (the sale's TPosDebtors holds the choice, or none).
        std::function<void()> SelectDebtor;
        // Shows the confirmation modally; true for "&Process". Unset: exec().
        std::function<bool(TfrmDebtorPayment &)> Confirm;
    } Hooks;

    // The whole operation; true when the payment was booked or kept pending.
    bool TakePayment();
    // Fills the confirmation from the sale's debtor and Amount.
    void Fill(Currency Amount);
    // Books the payment; the finaliser's answer is shown when it is not booked.
    bool PostPayment();
    // The journal's reprint of the payment header Number (its INVTOTAL, one copy); false when
    // there is no printer or no such payment.
    bool ReprintReceipt(const QString &Number);

    QLabel *ID_Code, *ID_Name, *ID_Addr1, *ID_Addr2, *ID_Balance, *ID_Payment;
    QPushButton *CM_Cancel, *CM_Process;

private:
    TSalesParts m_parts;
    TPaymentDialog &m_payment;
    Currency m_amount;
    int m_copies = 1;
};

} // namespace norvik
