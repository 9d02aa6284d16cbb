/*
 * A modal dialog takes a reason from the clerk, and for a cash out an amount too, and passes them
 * on to be booked as a drawer entry. PayOut, NonSale and CancelSale each call Prepare, which
 * shapes the same widgets for the kind and resets the grant and the reasons, and then run exec. OK
 * goes to CM_PayClick, where the booking's outcome decides whether the dialog stays open, is
 * rejected or is accepted. A typed reason is completed from the list; m_completing mutes that path
 * while the code itself sets the text. On a touch screen, taps on the two fields bring up
 * on-screen keyboards.
 */
#include "Payout.h"

#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PayoutReasons.h"
#include "till/sale/journal/SaleFinalise.h"
#include "widgets/ClickFilter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace norvik {

namespace {

// AUTOTEXT's REASON holds 40 characters.
constexpr int ReasonLength = 40;

QPushButton *payoutButton(const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    // The ampersand only marks the shortcut key, so it is left out of the accessible name: "&OK"
    // becomes "OK".
    b->setAccessibleName(QString(Caption).remove(u'&'));
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    b->setMinimumHeight(40);
    return b;
}

} // namespace

TfPayout::TfPayout(const TSalesParts &Parts, QWidget *parent)
    : QDialog(parent), m_parts(CheckedSalesParts(Parts))
{
    setWindowTitle(QStringLiteral("Cash out"));
    setObjectName(QStringLiteral("TfPayout"));
    auto *layout = new QVBoxLayout(this);
    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(Panel1);
    EReason = new QComboBox(this);
    EReason->setObjectName(QStringLiteral("EReason"));
    EReason->setAccessibleName(QStringLiteral("Reason"));
    EReason->setEditable(true);
    // The box's own completion is the reasons list's, never Qt's.
    EReason->setCompleter(nullptr);
    // Enter on a typed reason must not add it to the box, whose items would then differ from
    // m_reasons, the list completion works on.
    EReason->setInsertPolicy(QComboBox::NoInsert);
    // A tap on the reason's text opens its list, as a tap on its arrow does.
    new ClickFilter(EReason->lineEdit(), [this] { EReason->showPopup(); }, ClickFilter::Release::Passed,
                    [this] { return EReason->count() > 0 && EReason->isEnabled(); });
    layout->addWidget(EReason);
    auto *amount = new QHBoxLayout;
    DollarLabel = new QLabel(QStringLiteral("$"), this);
    ECash = new QLineEdit(QStringLiteral("0.00"), this);
    ECash->setObjectName(QStringLiteral("ECash"));
    ECash->setAccessibleName(QStringLiteral("Amount"));
    ECash->setAlignment(Qt::AlignRight);
    // Digits and one point: a minus or a letter is swallowed.
    ECash->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), ECash));
    amount->addWidget(DollarLabel);
    amount->addWidget(ECash);
    layout->addLayout(amount);
    auto *buttons = new QHBoxLayout;
    CM_Cancel = payoutButton(QStringLiteral("&Cancel"), this);
    CM_Pay = payoutButton(QStringLiteral("&OK"), this);
    CM_Pay->setDefault(true);
    buttons->addWidget(CM_Cancel);
    buttons->addWidget(CM_Pay);
    layout->addLayout(buttons);
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CM_Pay, &QPushButton::clicked, this, [this] { CM_PayClick(); });
    connect(EReason, &QComboBox::editTextChanged, this, [this](const QString &t) { EReasonChange(t); });
    connect(ECash, &QLineEdit::inputRejected, this, [this] { m_parts.Ui.BadBeep(); });
    ECash->installEventFilter(this);
    // Qt runs the filter installed last first, so a release that eventFilter consumes does not
    // reach a filter put on this line edit earlier.
    EReason->lineEdit()->installEventFilter(this);
    resize(420, 200);
}

// Has to run before each exec: m_kind also steers OK, Escape and closing, and values from the
// previous use would otherwise remain.
void TfPayout::Prepare(int Kind, bool Refund, Currency Amount, const TRightGrant *Grant)
{
    m_kind = Kind;
    m_refund = Refund;
    m_grant.reset();
    // The grant is copied and kept until OK passes it to Book; CancelSale gives none, so Book then
    // gets a null pointer.
    if (Grant)
        m_grant = *Grant;
    m_previous.clear();
    EReason->setEnabled(true);
    QStringList reasons;
    if (m_parts.Dm) {
        try {
            reasons = TPayoutReasons(*m_parts.Dm).Reasons(Kind);
        } catch (const std::exception &) {
            // No list: reasons are typed.
        }
    }
    SetReasons(reasons);
    const bool payout = Kind == TPayoutReasons::PayOut;
    // A sale cancellation has no way back: Cancel is hidden here, and keyPressEvent and closeEvent
    // hold off Escape and the window's close button for the same kind.
    CM_Cancel->setVisible(Kind != TPayoutReasons::CancelSale);
    // The field is hidden for a cancelled sale, but OK still reads the amount from its text, so it
    // is filled here: an Amount of 12.5 is stored as "12.50".
    ECash->setText(Kind == TPayoutReasons::CancelSale ? QString::fromStdString(Amount.toFixed(2))
                                                      : QStringLiteral("0.00"));
    ECash->setVisible(payout);
    DollarLabel->setVisible(payout);
    if (payout) {
        setWindowTitle(Refund ? QStringLiteral("Cash Out - REFUND") : QStringLiteral("Cash Out"));
        Panel1->setText(Refund ? QStringLiteral("Reason for Cash Out Refund") : QStringLiteral("Reason for Cash Out"));
    } else if (Kind == TPayoutReasons::NonSale) {
        setWindowTitle(QStringLiteral("Non Sale"));
        Panel1->setText(QStringLiteral("Reason for Non Sale"));
    } else {
        setWindowTitle(QStringLiteral("Cancel Sale"));
        Panel1->setText(QStringLiteral("Reason for Cancel Sale"));
    }
    EReason->setFocus();
}

void TfPayout::SetReasons(const QStringList &Reasons)
{
    m_reasons = Reasons;
    m_previous.clear();
    // Clearing and filling the box changes its edit text, which would otherwise run the completion
    // in EReasonChange.
    m_completing = true;
    EReason->clear();
    EReason->addItems(m_reasons);
    // Adding items to an empty box selects the first one; the text is emptied so that no reason is
    // preset.
    EReason->setEditText(QString());
    m_completing = false;
}

// True only when OK led to accept; Cancel, a refusal and a training docket all give false.
bool TfPayout::PayOut(bool Refund, const TRightGrant &Grant)
{
    Prepare(TPayoutReasons::PayOut, Refund, Currency(), &Grant);
    return exec() == QDialog::Accepted;
}

bool TfPayout::NonSale(const TRightGrant &Grant)
{
    Prepare(TPayoutReasons::NonSale, false, Currency(), &Grant);
    return exec() == QDialog::Accepted;
}

void TfPayout::CancelSale(Currency Amount)
{
    Prepare(TPayoutReasons::CancelSale, false, Amount);
    exec();
}

void TfPayout::CM_PayClick()
{
    using Kinds = SaleFinaliser::EntryKind;
    const Kinds kind = m_kind == TPayoutReasons::PayOut    ? Kinds::PayOut
                       : m_kind == TPayoutReasons::NonSale ? Kinds::NoSale
                                                            : Kinds::CancelSale;
    const TDrawerEntries::Result r = DrawerEntriesOf(m_parts).Book(
        kind, ECash->text(), EReason->currentText(), m_refund, m_grant ? &*m_grant : nullptr);
    switch (r.Outcome) {
    case TDrawerEntries::Answer::NoReason:
        // The dialog stays open without a message until a reason is entered.
        return;
    case TDrawerEntries::Answer::Negative:
        m_parts.Ui.MessageOk(QString::fromLatin1(TDrawerEntries::NegativeText), QStringLiteral("Cash Out"));
        return;
    case TDrawerEntries::Answer::NoPayOut:
    case TDrawerEntries::Answer::Refused:
        reject();
        return;
    case TDrawerEntries::Answer::Finalised:
        break;
    }
    ECash->setText(QStringLiteral("0.00"));
    if (r.Booking.Answer == SaleFinaliser::Outcome::Failed) {
        // A training clerk's docket ends it as cancelled; without a number nothing was written and
        // the dialog stays.
        if (r.Booking.Reason == QLatin1String("training"))
            reject();
        return;
    }
    EReason->setEditText(QString());
    accept();
}

void TfPayout::EReasonChange(const QString &Text)
{
    if (m_completing)
        return;
    // m_previous carries what the last call asked to remember into this one, so it is updated even
    // when the text needs no change.
    const TPayoutReasons::Completion c = TPayoutReasons::Complete(m_reasons, m_previous, Text);
    m_previous = c.Remember;
    // Nothing was completed and the caret belongs at the end, so the edit is left alone.
    if (c.Text == Text && c.SelStart == int(Text.size()))
        return;
    m_completing = true;
    EReason->setEditText(c.Text);
    // Selects the completed tail so that the next key replaces it: with 10 characters and SelStart
    // 3, the last 7 are selected.
    if (QLineEdit *edit = EReason->lineEdit())
        edit->setSelection(c.SelStart, int(c.Text.size()) - c.SelStart);
    m_completing = false;
}

void TfPayout::ECashClick()
{
    if (!m_parts.Store.GetTouchScreen())
        return;
    Currency value;
    // Text that does not parse as an amount stays as it is, and the keypad is not opened.
    if (!Currency::tryParse(ECash->text().trimmed().toStdString(), value))
        return;
    const Currency typed = m_parts.Ui.KeyBoardFloat(value, false, QStringLiteral("Amount"));
    ECash->setText(QString::fromStdString(typed.toFixed(2)));
}

void TfPayout::EReasonClick()
{
    if (!m_parts.Store.GetTouchScreen())
        return;
    const QString typed = m_parts.Ui.KeyBoardText(EReason->currentText(), ReasonLength, Panel1->text());
    // An empty answer keeps the reason already in the box.
    if (typed.isEmpty())
        return;
    // The reason from the keyboard is taken as entered, without completion; m_previous is set by
    // hand because EReasonChange is muted.
    m_completing = true;
    EReason->setEditText(typed);
    m_completing = false;
    m_previous = typed;
}

bool TfPayout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // A widget also gets the release of a press that was dragged off it, so only a release
        // within its bounds counts as a tap.
        auto *box = qobject_cast<QWidget *>(watched);
        const bool inside = box && box->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (inside && watched == ECash) {
            ECashClick();
            // The release is consumed even without a touch screen, where ECashClick does nothing.
            return true;
        }
        // A touch screen types the reason on the keyboard (its arrow still opens the list); a mouse
        // tap on the text opens the list.
        if (inside && watched == EReason->lineEdit() && m_parts.Store.GetTouchScreen()) {
            EReasonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfPayout::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject on Escape.
    if (event->key() == Qt::Key_Escape && m_kind == TPayoutReasons::CancelSale) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfPayout::closeEvent(QCloseEvent *event)
{
    if (m_kind == TPayoutReasons::CancelSale) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace norvik
