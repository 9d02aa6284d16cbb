/*
 * Offers the payment operations that need no sale lines, as a modal menu. Execute prepares the
 * buttons, runs the dialog and reports whether an operation was carried out. Open Drawer and Pay
 * Cash Out first obtain a grant from the drawer entries, then book with it, and open the drawer
 * only after the booking succeeded. Layby payments and shopper dollars need a shopper first. The
 * handlers share m_done, which is the real result, because the dialog is also accepted after a
 * refusal.
 */
#include "PayMisc.h"

#include "MainPay.h"
#include "PaymentDialog.h"
#include "Payout.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PayoutReasons.h"
#include "till/sale/journal/SaleFinalise.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

namespace {

// The parent owns the button and deletes it. The accessible name repeats the caption, so whoever
// changes the text later has to change both, as Prepare does.
QPushButton *miscButton(const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setAccessibleName(Caption);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    b->setMinimumHeight(48);
    return b;
}

} // namespace

TfPayMisc::TfPayMisc(const TSalesParts &Parts, TPaymentDialog &Payment, QWidget *parent)
    : QDialog(parent), m_parts(CheckedSalesParts(Parts)), m_payment(Payment)
{
    setWindowTitle(QStringLiteral("Misc Payment Operations"));
    setObjectName(QStringLiteral("TfPayMisc"));
    auto *layout = new QVBoxLayout(this);
    CM_OpenDrawer = miscButton(QStringLiteral("Open Drawer"), this);
    CM_CashOut = miscButton(QStringLiteral("Pay Cash Out"), this);
    CM_PayLayby = miscButton(QStringLiteral("Receive Layby Payment"), this);
    CM_PayInvoice = miscButton(QStringLiteral("Receive Invoice Payment"), this);
    CM_ShopperDollars = miscButton(QStringLiteral("Receive Shopper Dollars"), this);
    CM_Cancel = miscButton(QStringLiteral("Cancel"), this);
    for (QPushButton *b : {CM_OpenDrawer, CM_CashOut, CM_PayLayby, CM_PayInvoice, CM_ShopperDollars, CM_Cancel})
        layout->addWidget(b);
    connect(CM_OpenDrawer, &QPushButton::clicked, this, [this] { CM_OpenDrawerClick(); });
    connect(CM_CashOut, &QPushButton::clicked, this, [this] { CM_CashOutClick(); });
    connect(CM_ShopperDollars, &QPushButton::clicked, this, [this] { CM_ShopperDollarsClick(); });
    // The hooks are looked up at the click, so they may be set after construction. Without a
    // shopper or a hook the dialog closes with m_done still false.
    connect(CM_PayLayby, &QPushButton::clicked, this, [this] {
        if (haveShopper() && Hooks.PayLayby) {
            Hooks.PayLayby();
            m_done = true;
        }
        accept();
    });
    connect(CM_PayInvoice, &QPushButton::clicked, this, [this] {
        // Returning without accept() leaves the menu open for another choice.
        if (!DrawerEntriesOf(m_parts).PayInvoice())
            return;
        if (Hooks.PayInvoice)
            m_done = Hooks.PayInvoice();
        accept();
    });
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 380);
}

// Runs at each Execute because the hooks, the store's table service and the refund mode may have
// changed since the last showing. An operation without its hook is hidden rather than offered in
// vain.
void TfPayMisc::Prepare()
{
    CM_PayLayby->setVisible(static_cast<bool>(Hooks.PayLayby) && !m_parts.Store.IsTableService());
    CM_PayInvoice->setVisible(static_cast<bool>(Hooks.PayInvoice));
    CM_CashOut->setText(m_parts.State.InRefundMode() ? QStringLiteral("Pay Cash Out - Refund")
                                                 : QStringLiteral("Pay Cash Out"));
    CM_CashOut->setAccessibleName(CM_CashOut->text());
}

bool TfPayMisc::Execute()
{
    // The dialog can be shown repeatedly; a result left from an earlier run would report an
    // operation that did not happen.
    m_done = false;
    Prepare();
    exec();
    return m_done;
}

void TfPayMisc::openDrawer()
{
    // Both the printer source and the printer it returns may be missing; the drawer is then left
    // alone without an error.
    if (TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr)
        printer->OpenDrawer();
}

void TfPayMisc::CM_OpenDrawerClick()
{
    TDrawerEntries entries = DrawerEntriesOf(m_parts);
    const std::optional<TRightGrant> grant = entries.OpenDrawer();
    if (!grant) {
        accept();
        return;
    }
    // With this setting on, the payout form takes over and its answer decides. Otherwise the
    // opening is booked directly with empty texts, and any outcome but Booked keeps the drawer
    // shut, so it does not open without an entry.
    if (m_parts.Ini.ReadBool(Setting::NSExplain)) {
        TfPayout payout(m_parts, this);
        if (payout.NonSale(*grant)) {
            openDrawer();
            m_done = true;
        }
    } else if (entries.Book(SaleFinaliser::EntryKind::OpenDrawer, QString(), QString(), false, &*grant)
                   .Booking.Answer == SaleFinaliser::Outcome::Booked) {
        openDrawer();
        m_done = true;
    }
    accept();
}

void TfPayMisc::CM_CashOutClick()
{
    const std::optional<TRightGrant> grant = DrawerEntriesOf(m_parts).PayCashOut();
    if (!grant) {
        accept();
        return;
    }
    TfPayout payout(m_parts, this);
    // The refund mode passed here is the same state that Prepare used for the button's caption.
    if (payout.PayOut(m_parts.State.InRefundMode(), *grant)) {
        openDrawer();
        m_done = true;
    }
    accept();
}

// A current shopper with an account number is taken without asking. Otherwise the selection hook
// decides, and an unset hook counts as no shopper.
bool TfPayMisc::haveShopper()
{
    if (m_parts.Shopper && !m_parts.Shopper->TrimmedAccount.isEmpty())
        return true;
    return Hooks.SelectShopper && Hooks.SelectShopper();
}

void TfPayMisc::CM_ShopperDollarsClick()
{
    if (!haveShopper()) {
        accept();
        return;
    }
    // Mode 3: a shopper deposit.
    if (!m_payment.PayAmount(3))
        return;
    if (m_parts.Ini.ReadBool(Setting::OpnDrw))
        openDrawer();
    SaleFinaliser::Entry e;
    e.Kind = SaleFinaliser::EntryKind::Deposit;
    // Read after PayAmount, since the copies belong to the payment the form has just taken.
    e.Copies = m_payment.ReceiptCopies();
    m_parts.Finaliser().FinaliseEntry(e);
    m_done = true;
    if (Hooks.ShowLastAmounts)
        Hooks.ShowLastAmounts();
    accept();
}

} // namespace norvik
