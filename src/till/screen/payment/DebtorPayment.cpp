/*
 * Takes a payment from a charge-account customer and books it against the account. TakePayment
 * runs the steps in order: choose the debtor, ask the amount, take the tender, confirm, post. Each
 * step can end the operation with false, and the finaliser is called only in the last one. The
 * amount and the number of copies travel to PostPayment in members, so Fill has to run before it.
 */
#include "DebtorPayment.h"

#include "PaymentDialog.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/DebtorReceipts.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/payment/Checkout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

TfrmDebtorPayment::TfrmDebtorPayment(const TSalesParts &Parts, TPaymentDialog &Payment, QWidget *parent)
    : QDialog(parent), m_parts(CheckedSalesParts(Parts)), m_payment(Payment)
{
    setWindowTitle(QStringLiteral("Debtor Invoice Payment"));
    setObjectName(QStringLiteral("TfrmDebtorPayment"));
    auto *grid = new QGridLayout;
    // Adds one row and returns its value label. An empty caption leaves the first column blank,
    // which makes the address lines continue under the name.
    auto field = [&](int Row, const QString &Caption, const char *Name) {
        if (!Caption.isEmpty())
            grid->addWidget(new QLabel(Caption, this), Row, 0);
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(Name));
        grid->addWidget(l, Row, 1);
        return l;
    };
    ID_Code = field(0, QStringLiteral("Code :"), "ID_Code");
    ID_Name = field(1, QStringLiteral("Name :"), "ID_Name");
    ID_Addr1 = field(2, QString(), "ID_Addr1");
    ID_Addr2 = field(3, QString(), "ID_Addr2");
    ID_Balance = field(4, QStringLiteral("Balance -"), "ID_Balance");
    ID_Payment = field(5, QStringLiteral("This Payment -"), "ID_Payment");
    ID_Balance->setAlignment(Qt::AlignRight);
    ID_Payment->setAlignment(Qt::AlignRight);
    CM_Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CM_Process = new QPushButton(QStringLiteral("&Process"), this);
    CM_Process->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CM_Cancel);
    buttons->addWidget(CM_Process);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CM_Process, &QPushButton::clicked, this, &QDialog::accept);
}

// Besides showing the figures, this stores the amount that PostPayment books. The debtor must be
// present, since it is used without a check.
void TfrmDebtorPayment::Fill(Currency Amount)
{
    m_amount = Amount;
    const TPosDebtors &d = *m_parts.Debtors;
    ID_Code->setText(d.SHRTNAME);
    // A CNAME under 10 characters has TNAME added after a space; a longer one stands alone.
    ID_Name->setText(d.CNAME.size() < 10 ? d.CNAME + u' ' + d.TNAME : d.CNAME);
    ID_Addr1->setText(d.ADDR1);
    ID_Addr2->setText(d.ADDR2);
    ID_Balance->setText(FormatMoney(true, d.CURRENTBAL));
    ID_Payment->setText(FormatMoney(true, Amount));
}

bool TfrmDebtorPayment::TakePayment()
{
    if (!m_parts.Debtors)
        return false;
    if (Hooks.SelectDebtor)
        Hooks.SelectDebtor();
    // The chooser reports through the shared debtor record, so a blank account number means that
    // nobody was chosen.
    if (m_parts.Debtors->ACCOUNTNUM.trimmed().isEmpty())
        return false;
    // The amount: below 0 is asked again, 0 (or a cancelled pad) ends.
    Currency amount;
    for (;;) {
        // The pad offers the current balance, but another amount may be entered; only one below
        // zero brings it up again.
        amount = m_parts.Ui.KeyBoardMoney(m_parts.Debtors->CURRENTBAL, QStringLiteral("Enter Money"));
        if (TCheckout::CheckDebtorAmount(amount) != TCheckout::DebtorAmount::TooSmall)
            break;
        m_parts.Ui.MessageOk(QLatin1String(TCheckout::DebtorPaymentTooSmall), QStringLiteral("Sorry"));
    }
    if (TCheckout::CheckDebtorAmount(amount) == TCheckout::DebtorAmount::Nothing)
        return false;
    if (!m_payment.PayDebtor(amount))
        return false;
    // Read after the tender is taken and before posting, because the payment form holds the choice
    // of copies.
    m_copies = m_payment.ReceiptCopies();
    Fill(amount);
    const bool process = Hooks.Confirm ? Hooks.Confirm(*this) : exec() == QDialog::Accepted;
    // Declining here returns before PostPayment, so no debtor payment is booked.
    if (!process)
        return false;
    return PostPayment();
}

// Books the amount last given to Fill. Only a Failed outcome returns false, so a payment kept
// pending counts as done and must not be entered again.
bool TfrmDebtorPayment::PostPayment()
{
    const SaleFinaliser::Result r = TCheckout::FinaliseDebtorPayment(
        m_parts.Finaliser(), *m_parts.Debtors, m_amount, m_copies, m_parts.Paths.GetExePath());
    // A failure without a reason is passed on silently through the return value.
    if (r.Answer == SaleFinaliser::Outcome::Failed && !r.Reason.isEmpty())
        m_parts.Ui.MessageOk(r.Reason, QStringLiteral("Debtor Invoice Payment"));
    return r.Answer != SaleFinaliser::Outcome::Failed;
}

bool TfrmDebtorPayment::ReprintReceipt(const QString &Number)
{
    // The printer getter may be unset or may return null; both give false without attempting a
    // print.
    TPosPrinter *p = m_parts.Printer ? m_parts.Printer() : nullptr;
    return p && DebtorReceipts::Reprint(*p, Number);
}

} // namespace norvik
