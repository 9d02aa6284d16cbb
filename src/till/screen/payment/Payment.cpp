/*
 * Runs the till's payment window for sales, refunds, layby and part payments, shopper deposits and
 * debtor payments. An entry routine sets the mode, resets the form through startDialog, lets a
 * Show routine fill the tender list and captions, and blocks in runModal; the button that closes
 * the window leaves its answer in CloseCode. Amounts live in the shared Money part and the rules
 * in the checkout, so the edits are views: changing their text stores the amount, and
 * UpdateSummary then redraws the list, the balance and the OK button. The widgets are built once
 * and reused, so state from an earlier payment must be reset.
 */
#include "Payment.h"

#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "core/base/KavMiscFuncs.h"
#include "core/base/Prompter.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/payment/PaymentSession.h"
#include "till/sale/values/PosMoney.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace norvik {

namespace {

using KavMiscFuncs::RoundCashPayment;

// Money as the tender list and the summary show it: "$" and the amount right-aligned in 9 places.
QString payListMoney(Currency value)
{
    // The text is padded but not cut: "12.50" becomes "$   12.50", while an amount longer than 8
    // characters makes the column wider.
    return QStringLiteral("$") + FormatMoney(false, value).rightJustified(8, u' ');
}

// Buttons take no focus, so pressing one leaves the caret and selection in the amount edit that
// the keypad, BS and quick-cash handlers work on. With auto-default off, Enter stays with the one
// default button, OK.
QPushButton *payButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel *payLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// The length does more than limit typing: KeypadInsert reads it back to decide how many dollar
// digits fit, and ID_ChqBranchClick passes it to the on-screen keyboard.
QLineEdit *payEdit(const QString &name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// Colours of the buttons that keep their own look whatever the theme.
void payColour(QPushButton *b, const char *background, const char *text, int points)
{
    QString sheet = QStringLiteral("QPushButton { background-color: %1; color: %2;").arg(
        QLatin1String(background), QLatin1String(text));
    // With points 0 the font size stays out of the sheet and the button keeps the size it has.
    if (points > 0)
        sheet += QStringLiteral(" font-size: %1pt;").arg(points);
    b->setStyleSheet(sheet + QStringLiteral(" }"));
}

} // namespace

// The session belongs to the checkout and is fetched at each use; the form keeps no pointer to it.
PaymentSession &TfPayment::paySession() const
{
    return m_checkout.Session();
}

// payMode and setMode cast between the form's mode numbers and the checkout's, so the two must
// agree. If one of these three is renumbered on one side, the build stops here.
static_assert(TfPayment::pmLayby == int(TCheckout::Mode::Layby) &&
              TfPayment::pmRefund == int(TCheckout::Mode::Refund) &&
              TfPayment::pmDebtor == int(TCheckout::Mode::Debtor));

// The mode is not stored in the form. It is read from the checkout each time, so a change made
// there is seen by the next call here.
int TfPayment::payMode() const
{
    return int(m_checkout.CurrentMode());
}

void TfPayment::setMode(int Mode)
{
    m_checkout.SetMode(TCheckout::Mode(Mode));
}

// Builds the widgets once; the entry routines prepare them anew for each payment. The title bar
// has a close button, and closing by it ends in reject, like Cancel.
TfPayment::TfPayment(TCheckout &Checkout, const TSalesParts &Parts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_checkout(Checkout), m_parts(CheckedSalesParts(Parts))
{
    setObjectName(QStringLiteral("fPayment"));
    setWindowTitle(QStringLiteral("Receive Payment "));
    setModal(true);
    build();
}

TfPayment::~TfPayment() = default;

void TfPayment::build()
{
    auto *main = new QHBoxLayout(this);

    // Left: the tender list and the notebook.
    auto *left = new QVBoxLayout;
    ID_PayMethod = payLabel(QStringLiteral("ID_PayMethod"), QStringLiteral("Payment Method"), this);
    ID_PayMethod->setContentsMargins(81, 0, 0, 0);
    QFont big = ID_PayMethod->font();
    big.setPointSize(14);
    big.setBold(true);
    ID_PayMethod->setFont(big);
    left->addWidget(ID_PayMethod);
    ID_Pay = new QListWidget(this);
    ID_Pay->setObjectName(QStringLiteral("ID_Pay"));
    // The tender rows are lined up with blanks (a 13-character name, then the amount), which works
    // only in a fixed-width font.
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(12);
    ID_Pay->setFont(mono);
    ID_Pay->setFocusPolicy(Qt::NoFocus);
    // itemClicked comes from the clerk's click and not from setCurrentRow, so code can preselect a
    // row without running ID_PayClick and moving amounts.
    connect(ID_Pay, &QListWidget::itemClicked, this, [this] { ID_PayClick(); });
    left->addWidget(ID_Pay);

    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));
    // The pages get their index from the order of these calls. CurrentPage casts that index to
    // TPage and the form selects pages by the pg constants, so a new page must go in at the same
    // place in both.
    auto page = [this](const QString &name) {
        auto *w = new QWidget(Book);
        w->setObjectName(name);
        Book->addWidget(w);
        return w;
    };
    // The edit is passed by reference to the member pointer, so the helper both creates the widget
    // and fills the member that the rest of the form uses.
    auto moneyRow = [](QWidget *p, QGridLayout *g, int row, const QString &caption, QLineEdit *&edit,
                           const QString &name) {
        g->addWidget(new QLabel(caption, p), row, 0);
        edit = payEdit(name, MoneyLength, p);
        g->addWidget(edit, row, 1);
    };
    {
        QWidget *p = page(QStringLiteral("Cash"));
        auto *g = new QGridLayout(p);
        moneyRow(p, g, 0, QStringLiteral("Cash Tendered:"), ID_CashIn, QStringLiteral("ID_CashIn"));
        auto *quick = new QHBoxLayout;
        ID_Q5 = payButton(QStringLiteral("ID_Q5"), QStringLiteral("$5"), p);
        ID_Q10 = payButton(QStringLiteral("ID_Q10"), QStringLiteral("$10"), p);
        ID_Q20 = payButton(QStringLiteral("ID_Q20"), QStringLiteral("$20"), p);
        ID_Q50 = payButton(QStringLiteral("ID_Q50"), QStringLiteral("$50"), p);
        const struct {
            QPushButton *button;
            int dollars;
            const char *background;
        } quicks[] = {
            {ID_Q50, 50, "#EAE9D7"}, {ID_Q20, 20, "#FFD9B9"}, {ID_Q10, 10, "#CFF4DA"}, {ID_Q5, 5, "#D5C4EF"}};
        for (const auto &q : quicks) {
            payColour(q.button, q.background, "black", 0);
            q.button->setMinimumHeight(48);
            // The lambda needs its own copy of the number, since the table it comes from is gone
            // once build returns. One handler serves all four buttons.
            const int dollars = q.dollars;
            connect(q.button, &QPushButton::clicked, this, [this, dollars] { ID_Q50Click(dollars); });
            quick->addWidget(q.button);
        }
        g->addLayout(quick, 1, 0, 1, 2);
    }
    {
        QWidget *p = page(QStringLiteral("Layby"));
        (new QVBoxLayout(p))->addWidget(new QLabel(QStringLiteral("Layby"), p));
    }
    {
        QWidget *p = page(QStringLiteral("Account"));
        (new QVBoxLayout(p))->addWidget(new QLabel(QStringLiteral("Account"), p));
    }
    {
        QWidget *p = page(QStringLiteral("Cheque"));
        auto *g = new QGridLayout(p);
        moneyRow(p, g, 0, QStringLiteral("Cheque Amount:"), ID_Cheque, QStringLiteral("ID_Cheque"));
        // Holds the addresses of the members, which are still unset here; the loop creates each
        // edit and stores it through its pointer.
        const struct {
            QLineEdit **edit;
            const char *name;
            const char *caption;
            int length;
        } fields[] = {{&ID_ChqNum, "ID_ChqNum", "Cheque No:", 12},
                      {&ID_ChqName, "ID_ChqName", "Name:", 35},
                      {&ID_ChqBank, "ID_ChqBank", "Bank:", 10},
                      {&ID_ChqBranch, "ID_ChqBranch", "Branch:", 20}};
        int row = 1;
        for (const auto &f : fields) {
            g->addWidget(new QLabel(QLatin1String(f.caption), p), row, 0);
            *f.edit = payEdit(QLatin1String(f.name), f.length, p);
            g->addWidget(*f.edit, row++, 1);
        }
    }
    {
        QWidget *p = page(QStringLiteral("Voucher"));
        auto *g = new QGridLayout(p);
        moneyRow(p, g, 0, QStringLiteral("Voucher Amount:"), ID_VouchIn, QStringLiteral("ID_VouchIn"));
    }
    {
        QWidget *p = page(QStringLiteral("Credit"));
        auto *g = new QGridLayout(p);
        ID_CreditCap = payLabel(QStringLiteral("ID_CreditCap"), QStringLiteral("Amount:"), p);
        g->addWidget(ID_CreditCap, 0, 0);
        ID_CreditAmt = payEdit(QStringLiteral("ID_CreditAmt"), MoneyLength, p);
        g->addWidget(ID_CreditAmt, 0, 1);
        ID_CardNumCap = payLabel(QStringLiteral("ID_CardNumCap"), QStringLiteral("Card Number:"), p);
        g->addWidget(ID_CardNumCap, 1, 0);
        ID_CardNum = payEdit(QStringLiteral("ID_CardNum"), 16, p);
        g->addWidget(ID_CardNum, 1, 1);
        idCreditMinimum = payLabel(QStringLiteral("idCreditMinimum"), QString(), p);
        g->addWidget(idCreditMinimum, 2, 0, 1, 2);
    }
    {
        QWidget *p = page(QStringLiteral("CreditError"));
        auto *l = new QLabel(QStringLiteral("Only one tender is allowed to be made per credit card."), p);
        l->setWordWrap(true);
        (new QVBoxLayout(p))->addWidget(l);
    }
    {
        QWidget *p = page(QStringLiteral("CashError"));
        auto *l = new QLabel(
            QStringLiteral("Payment may not be made by Cash if there is a Cash Out amount entered."), p);
        l->setWordWrap(true);
        (new QVBoxLayout(p))->addWidget(l);
    }
    {
        QWidget *p = page(QStringLiteral("FreqShop"));
        auto *g = new QGridLayout(p);
        moneyRow(p, g, 0, QStringLiteral("Shopper Dollars:"), ID_FreqIn, QStringLiteral("ID_FreqIn"));
        g->addWidget(new QLabel(QStringLiteral("Available:"), p), 1, 0);
        ID_FreqMax = payEdit(QStringLiteral("ID_FreqMax"), MoneyLength, p);
        // This box only displays the shopper's available dollars. It is not among the edits that
        // store amounts or have the event filter, so neither typing nor the keypad reaches it.
        ID_FreqMax->setReadOnly(true);
        g->addWidget(ID_FreqMax, 1, 1);
    }
    {
        QWidget *p = page(QStringLiteral("RoomCharge"));
        auto *v = new QVBoxLayout(p);
        auto *note = new QLabel(QStringLiteral("To pay the bill using room charge, no other payment method may be "
                                               "used together with room charge."),
                                p);
        note->setObjectName(QStringLiteral("ID_RoomChargeNote"));
        note->setWordWrap(true);
        v->addWidget(note);
        CM_RoomCharge = payButton(QStringLiteral("CM_RoomCharge"), QStringLiteral("Pay using Room Charge"), p);
        CM_RoomCharge->setAccessibleName(CM_RoomCharge->text());
        CM_RoomCharge->setMinimumHeight(44);
        connect(CM_RoomCharge, &QPushButton::clicked, this, [this] { CM_RoomChargeClick(); });
        v->addWidget(CM_RoomCharge);
        v->addStretch();
        ID_Dept = new QListWidget(p);
        ID_Dept->setObjectName(QStringLiteral("ID_Dept"));
        ID_Dept->hide();
        v->addWidget(ID_Dept);
    }
    {
        QWidget *p = page(QStringLiteral("FreqShopRefund"));
        auto *g = new QGridLayout(p);
        moneyRow(p, g, 0, QStringLiteral("Refund Dollars:"), ID_FreqRef, QStringLiteral("ID_FreqRef"));
    }
    {
        QWidget *p = page(QStringLiteral("Other"));
        auto *g = new QGridLayout(p);
        ID_OtherCap = payLabel(QStringLiteral("ID_OtherCap"), QStringLiteral("Amount:"), p);
        g->addWidget(ID_OtherCap, 0, 0);
        ID_OtherAmt = payEdit(QStringLiteral("ID_OtherAmt"), MoneyLength, p);
        g->addWidget(ID_OtherAmt, 0, 1);
    }
    left->addWidget(Book);
    main->addLayout(left, 3);

    // Right: summary, keypad and the buttons.
    auto *right = new QVBoxLayout;
    ID_PaySummary = payLabel(QStringLiteral("ID_PaySummary"), QStringLiteral("Payment Summary"), this);
    ID_PaySummary->setFont(big);
    right->addWidget(ID_PaySummary);
    auto *sum = new QGridLayout;
    QFont sumFont = mono;
    sumFont.setPointSize(14);
    auto value = [this, &sumFont](const QString &name) {
        QLabel *l = payLabel(name, QString(), this);
        l->setFont(sumFont);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    ID_SaleLab = payLabel(QStringLiteral("ID_SaleLab"), QStringLiteral("Sale Value"), this);
    ID_SaleValue = value(QStringLiteral("ID_SaleValue"));
    ID_TendLab = payLabel(QStringLiteral("ID_TendLab"), QStringLiteral("Tendered"), this);
    ID_Tendered = value(QStringLiteral("ID_Tendered"));
    ID_CashLab = payLabel(QStringLiteral("ID_CashLab"), QStringLiteral("Cash Out"), this);
    ID_CashOutValue = value(QStringLiteral("ID_CashOutValue"));
    ID_CashOut = payEdit(QStringLiteral("ID_CashOut"), MoneyLength, this);
    ID_CashOut->hide();
    ID_TipLab = payLabel(QStringLiteral("ID_TipLab"), QStringLiteral("Tip"), this);
    ID_Tip = value(QStringLiteral("ID_Tip"));
    ID_DiffCap = payLabel(QStringLiteral("ID_DiffCap"), QStringLiteral("Change"), this);
    ID_Difference = value(QStringLiteral("ID_Difference"));
    sum->addWidget(ID_SaleLab, 0, 0);
    sum->addWidget(ID_SaleValue, 0, 1);
    sum->addWidget(ID_CashLab, 1, 0);
    sum->addWidget(ID_CashOutValue, 1, 1);
    // The edit shares the grid cell of the ID_CashOutValue label. Hidden, it lets the label show;
    // shown, it lies over the label because it was created later.
    sum->addWidget(ID_CashOut, 1, 1);
    sum->addWidget(ID_TipLab, 2, 0);
    sum->addWidget(ID_Tip, 2, 1);
    sum->addWidget(ID_TendLab, 3, 0);
    sum->addWidget(ID_Tendered, 3, 1);
    sum->addWidget(ID_DiffCap, 4, 0);
    sum->addWidget(ID_Difference, 4, 1);
    right->addLayout(sum);
    ID_OverTend = payLabel(QStringLiteral("ID_OverTend"), QStringLiteral("Over Tendering NOT Allowed"), this);
    ID_OverTend->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    ID_OverTend->hide();
    right->addWidget(ID_OverTend);
    idUnderTender = payLabel(QStringLiteral("idUnderTender"), QString(), this);
    idUnderTender->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    idUnderTender->hide();
    right->addWidget(idUnderTender);
    // The warnings come and go without moving the controls below them.
    for (QLabel *l : {ID_OverTend, idUnderTender}) {
        QSizePolicy keep = l->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        l->setSizePolicy(keep);
    }

    auto *checks = new QHBoxLayout;
    ID_VIP = new QCheckBox(QStringLiteral("VIP"), this);
    ID_VIP->setObjectName(QStringLiteral("ID_VIP"));
    ID_VIP->setFocusPolicy(Qt::NoFocus);
    // toggled fires for setChecked as well as for a click, so code that sets this box without
    // wanting a recalculation has to block its signals.
    connect(ID_VIP, &QCheckBox::toggled, this, [this] { ID_VIPClick(); });
    ID_Surcharge = new QCheckBox(QStringLiteral("Apply 15% Surcharge"), this);
    ID_Surcharge->setObjectName(QStringLiteral("ID_Surcharge"));
    ID_Surcharge->setFocusPolicy(Qt::NoFocus);
    ID_Surcharge->hide();
    connect(ID_Surcharge, &QCheckBox::toggled, this, [this] { ID_SurchargeClick(); });
    checks->addWidget(ID_VIP);
    checks->addWidget(ID_Surcharge);
    right->addLayout(checks);

    auto *pad = new QGridLayout;
    const char *keys[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "00", "."};
    int n = 0;
    for (const char *k : keys) {
        const QString caption = QLatin1String(k);
        QPushButton *b = payButton(QStringLiteral("SpeedButton_") + caption, caption, this);
        b->setMinimumSize(56, 48);
        connect(b, &QPushButton::clicked, this, [this, caption] { KeypadInsert(caption); });
        Keypad << b;
        // Keys fill three columns row by row: "5" has n = 4 and lands in row 1, column 1; "00" has
        // n = 10 and lands in row 3, column 1. Column 3 is left for BS, Due, Tip and the copies
        // button.
        pad->addWidget(b, n / 3, n % 3);
        ++n;
    }
    CM_NumDel = payButton(QStringLiteral("CM_NumDel"), QStringLiteral("BS"), this);
    connect(CM_NumDel, &QPushButton::clicked, this, [this] { CM_NumDelClick(); });
    pad->addWidget(CM_NumDel, 0, 3);
    CM_Due = payButton(QStringLiteral("CM_Due"), QStringLiteral("Due"), this);
    payColour(CM_Due, "#308C59", "white", 12);
    connect(CM_Due, &QPushButton::clicked, this, [this] { CM_DueClick(); });
    pad->addWidget(CM_Due, 1, 3);
    CM_Tip = payButton(QStringLiteral("CM_Tip"), QStringLiteral("Tip"), this);
    payColour(CM_Tip, "#C7E2F2", "black", 12);
    CM_Tip->hide();
    connect(CM_Tip, &QPushButton::clicked, this, [this] { CM_TipClick(); });
    pad->addWidget(CM_Tip, 2, 3);
    // The caption is the stored number of copies, not just a label: ReceiptCopies parses it and
    // CM_PrintClick steps it on, so it must stay a plain number.
    CM_Print = payButton(QStringLiteral("CM_Print"), QStringLiteral("1"), this);
    CM_Print->setToolTip(QStringLiteral("Receipts to print"));
    connect(CM_Print, &QPushButton::clicked, this, [this] { CM_PrintClick(); });
    pad->addWidget(CM_Print, 3, 3);
    right->addLayout(pad);

    auto *actions = new QGridLayout;
    SB_Split = payButton(QStringLiteral("SB_Split"), QStringLiteral("Split"), this);
    payColour(SB_Split, "#7A96DF", "black", 12);
    SB_Split->hide();
    connect(SB_Split, &QPushButton::clicked, this, [this] { SB_SplitClick(); });
    CM_Layby = payButton(QStringLiteral("CM_Layby"), QStringLiteral("Layby Acc."), this);
    connect(CM_Layby, &QPushButton::clicked, this, [this] { CM_LaybyClick(); });
    CM_ChargePay = payButton(QStringLiteral("CM_ChargePay"), QStringLiteral("&Charge Acc."), this);
    CM_ChargePay->hide();
    connect(CM_ChargePay, &QPushButton::clicked, this, [this] { CM_ChargePayClick(); });
    CM_MethodOK = payButton(QStringLiteral("CM_MethodOK"), QStringLiteral("OK"), this);
    // Return passes through eventFilter unhandled, reaches the dialog and presses this button. It
    // does nothing while UpdateSummary has the button disabled.
    CM_MethodOK->setDefault(true);
    connect(CM_MethodOK, &QPushButton::clicked, this, [this] { CM_MethodOKClick(); });
    CM_MethodCancel = payButton(QStringLiteral("CM_MethodCancel"), QStringLiteral("Cancel"), this);
    connect(CM_MethodCancel, &QPushButton::clicked, this, [this] { CM_MethodCancelClick(); });
    for (QPushButton *b : {CM_MethodOK, CM_MethodCancel, CM_Print}) {
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
    }
    for (QPushButton *b : {SB_Split, CM_Layby, CM_ChargePay, CM_MethodOK, CM_MethodCancel})
        b->setMinimumHeight(44);
    actions->addWidget(SB_Split, 0, 0);
    actions->addWidget(CM_Layby, 0, 1);
    actions->addWidget(CM_ChargePay, 1, 0);
    actions->addWidget(CM_MethodOK, 2, 0);
    actions->addWidget(CM_MethodCancel, 2, 1);
    right->addLayout(actions);
    main->addLayout(right, 2);

    // Amount edits store on every change, also when code sets their text.
    for (QLineEdit *e : {ID_CashIn, ID_Cheque, ID_VouchIn, ID_CreditAmt, ID_FreqIn, ID_FreqRef, ID_OtherAmt})
        connect(e, &QLineEdit::textChanged, this, [this, e] { amountChanged(e); });
    // Cash out has its own handler because a refused amount must be put back, and because
    // UpdateSummary writes to this edit itself.
    connect(ID_CashOut, &QLineEdit::textChanged, this, [this] { cashOutChanged(); });
    for (QLineEdit *e : {ID_CashIn, ID_CashOut, ID_Cheque, ID_VouchIn, ID_CreditAmt, ID_FreqIn, ID_FreqRef,
                         ID_OtherAmt, ID_CardNum, ID_ChqNum, ID_ChqName, ID_ChqBank, ID_ChqBranch})
        e->installEventFilter(this);
    // The cheque details and the card number go to the sale.
    using Detail = TCheckout::ChequeDetail;
    const std::pair<QLineEdit *, Detail> cheque[] = {{ID_ChqNum, Detail::Number},
                                                     {ID_ChqName, Detail::Name},
                                                     {ID_ChqBank, Detail::Bank},
                                                     {ID_ChqBranch, Detail::Branch}};
    for (const auto &[edit, detail] : cheque) {
        // A lambda cannot portably capture a structured binding before C++20, so the detail is
        // copied into an ordinary variable first.
        const Detail d = detail;
        connect(edit, &QLineEdit::textChanged, this,
                [this, d](const QString &t) { m_checkout.SetChequeDetail(d, t); });
    }
    // CardNo is read when the text changes, not when the signal is connected. The number therefore
    // goes to whichever card is selected at that moment, and showPage must set CardNo before it
    // touches this edit.
    connect(ID_CardNum, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_checkout.SetCardNumber(CardNo, t); });
}

// ---- Entry routines ---------------------------------------------------------------------------

void TfPayment::startDialog(bool KeepVip)
{
    // The form object is reused, so these flags would otherwise carry over from the previous
    // payment. A caller that wants MoveAllOnSelect, as PayDebtor does, must set it after this
    // call.
    QuickFinish = false;
    MoveAllOnSelect = false;
    RoomChargePosted = false;
    // Begins in the mode already set, so each entry routine calls setMode before startDialog.
    m_checkout.Begin(m_checkout.CurrentMode());
    EntryEdit = ID_CashIn;
    EntryKind = ekMoney;
    {
        // Without the blocker a changed tick would run ID_VIPClick and recalculate the sale while
        // the form is still being prepared.
        const QSignalBlocker block(ID_VIP);
        ID_VIP->setChecked(KeepVip && m_parts.State.IsVIPSale());
    }
    // From here UpdateSummary keeps the copies up to date, until the clerk presses the copies
    // button.
    CopiesByHand = false;
    CM_Print->setText(QString::number(m_checkout.ReceiptCopies()));
    loadPictures();
}

// Offers the surcharge box with the configured percentage. The sign picks the wording: 15 is shown
// as a surcharge of 15%, -5 as a discount of 5%.
void TfPayment::setSurchargeBox()
{
    const Currency percent = m_parts.State.GetSurchargePercent();
    if (m_checkout.OfferSurcharge()) {
        const bool discount = percent < Currency();
        const QString plain = QString::fromStdString((discount ? -percent : percent).toPlain());
        ID_Surcharge->setText(discount ? QStringLiteral("Apply %1% Disount").arg(plain)
                                       : QStringLiteral("Apply %1% Surcharge").arg(plain));
        ID_Surcharge->show();
        // The signal is not blocked here, unlike for the VIP box: a changed tick runs
        // ID_SurchargeClick, which applies the surcharge and totals the sale again.
        ID_Surcharge->setChecked(true);
    } else {
        ID_Surcharge->hide();
        ID_Surcharge->setChecked(false);
    }
}

// Takes payment for the current sale and returns Paid, Cancelled or a request (split, part pay,
// layby) that the caller has to carry out. For such a request the window closes first; nothing is
// booked here.
int TfPayment::PaySale(bool Split)
{
    setMode(pmSale);
    // Tipping needs both the option and a handler. The button is hidden again before returning, so
    // the other entry routines, which do not touch it, start without it.
    CM_Tip->setVisible(m_parts.Ini.Tipping.GetValue() && Hooks.Tip);
    startDialog(true);
    // ShowSale reads this button's hidden flag to learn whether a split was asked for, so it has
    // to be set before the window is prepared.
    SB_Split->setVisible(Split);
    // The checkout begins the sale's payment: a sale, or a refund when the tenders owe money out.
    m_checkout.BeginSalePayment();
    setSurchargeBox();
    UpdateSummary();

    int result = Cancelled;
    // Can only be asked after BeginSalePayment, which settles whether money is to be received or
    // paid out.
    if (m_checkout.IsRefund()) {
        result = ShowRefund();
    } else {
        for (;;) {
            ShowSale();
            if (CloseCode == ccCancelled) {
                result = Cancelled;
                break;
            }
            if (CloseCode == ccSplit) {
                result = SplitAsked;
                break;
            }
            if (CloseCode == ccPartPay) {
                result = PartPayAsked;
                break;
            }
            if (CloseCode == ccPaid) {
                result = Paid;
                break;
            }
            // The checkout takes the layby deposit (AskLaybyDeposit, PayLaybyDeposit).
            if (CloseCode == ccLayby) {
                result = LaybyAsked;
                break;
            }
            m_checkout.ResumeSale();
        }
    }
    CM_Tip->hide();
    return result;
}

// Asks for the deposit amount and returns nothing when the clerk cancels. The shopper choice comes
// after an accepted amount and does not decide the result: the amount is returned whether or not a
// shopper was chosen.
std::optional<Currency> TfPayment::AskLaybyDeposit(Currency Suggested)
{
    const std::optional<Currency> amount =
        keyboardPrompter().moneyOrCancel(Suggested, QStringLiteral("Layby Deposit"));
    // A layby is the customer's: the clerk may choose one now.
    if (amount && !m_checkout.HasShopper() && Hooks.SelectShopper)
        Hooks.SelectShopper();
    return amount;
}

// Shows the tender window for a deposit. It neither sets the mode nor resets the form, so the
// checkout must already be in layby mode with the amount set; ShowAmount takes its wording from
// that mode. True only when the window closed as paid.
bool TfPayment::PayLaybyDeposit()
{
    CloseCode = ccLayby;
    ShowAmount();
    return CloseCode == ccPaid;
}

// Asks for an amount and then shows the tender window for it, for a part payment, a layby payment
// or a shopper deposit. A mode outside that range throws before anything is changed. False means
// the clerk gave up, a part payment was refused, or the window closed unpaid.
bool TfPayment::PayAmount(int Mode)
{
    if (Mode < pmPartPay || Mode > pmShopperDeposit)
        throw AssertionFailure("Client\\Payment", "PayAmount mode " + std::to_string(Mode));
    setMode(Mode);
    startDialog(false);
    SB_Split->hide();
    m_laybyPayment = Mode == pmLayby;
    // m_laybyPayment tells a layby payment from a layby deposit in the window title. The guard
    // clears it on every way out, early returns and exceptions included, because PayLaybyDeposit
    // relies on finding it false.
    const auto depositTitle = qScopeGuard([this] { m_laybyPayment = false; });
    if (Mode == pmLayby || Mode == pmShopperDeposit) {
        // The checkout took the surcharge off.
        const QSignalBlocker block(ID_Surcharge);
        // With the signal blocked, clearing the tick does not run ID_SurchargeClick, which would
        // recalculate the sale a second time.
        ID_Surcharge->setChecked(false);
        ID_Surcharge->hide();
    }
    // A starting value other than ccPaid, so that the comparison at the end is true only when a
    // button really closed the window as paid.
    CloseCode = ccLayby;
    // Escape on an amount gives up this step: nothing taken, the sale as it was. The checkout's
    // step takes the amount (its boxes are the clerk's answer to a refused one).
    if (Mode == pmLayby) {
        const Currency due = m_checkout.StartLaybyPayment();
        const std::optional<Currency> amount = keyboardPrompter().moneyOrCancel(due, QStringLiteral("Layby Payment"));
        if (!amount)
            return false;
        m_checkout.StartAmount(TCheckout::Mode::Layby, *amount);
        // Typed 0 is a payment of 0 here (the step reads 0 as the due).
        if (amount->isZero())
            m_checkout.SetPaymentAmount(Currency());
    } else if (Mode == pmShopperDeposit) {
        // A refused deposit is asked for again until StartAmount answers with an empty text or the
        // clerk cancels. The payment amount is zeroed before each question, so cancelling leaves
        // none behind from a refused attempt.
        for (;;) {
            m_checkout.SetPaymentAmount(Currency());
            const std::optional<Currency> amount =
                keyboardPrompter().moneyOrCancel(Currency(), QStringLiteral("Shopper Deposit"));
            if (!amount)
                return false;
            if (m_checkout.StartAmount(TCheckout::Mode::ShopperDeposit, *amount).isEmpty())
                break;
        }
    } else {
        // The tip goes before the amount is asked (the due is without it).
        if (m_checkout.DropTipForPartPay())
            MiscFuncs::MessageOk(PaymentSession::TipCancelled, QLatin1String(PaymentSession::PartPayCaption));
        const std::optional<Currency> amount =
            keyboardPrompter().moneyOrCancel(m_parts.Money.GetAmountDue(), QStringLiteral("Part Pay: How Much?"));
        if (!amount)
            return false;
        // Unlike a shopper deposit, a refused part payment is not asked for again; the caller gets
        // false.
        if (!m_checkout.StartAmount(TCheckout::Mode::PartPay, *amount).isEmpty())
            return false;
    }
    UpdateSummary();
    ShowAmount();
    return CloseCode == ccPaid;
}

// Takes a payment of the given amount from a debtor. The amount comes from the caller, so no
// prompt precedes the window.
bool TfPayment::PayDebtor(Currency Amount)
{
    setMode(pmDebtor);
    startDialog(false);
    // Makes each click on a tender move the whole amount to it. It must follow startDialog, which
    // switches this off.
    MoveAllOnSelect = true;
    SB_Split->hide();
    // The checkout took the surcharge off.
    {
        const QSignalBlocker block(ID_Surcharge);
        ID_Surcharge->setChecked(false);
        ID_Surcharge->hide();
    }
    CloseCode = ccDebtor;
    m_checkout.StartAmount(TCheckout::Mode::Debtor, Amount);
    UpdateSummary();
    ShowDebtor();
    return CloseCode == ccPaid;
}

// Reads the count from the button's caption; a caption that is no number would give 0.
int TfPayment::ReceiptCopies() const
{
    return CM_Print->text().toInt();
}

// ---- Showing per mode -------------------------------------------------------------------------

void TfPayment::clearTenders()
{
    ID_Pay->clear();
    PayCodes.clear();
    // No row has been chosen in the new list yet; FormShow fills this in once the window appears.
    m_lastRow = -1;
}

// The list row and its entry in PayCodes are added together, because TenderCode looks a code up by
// row number. The plain name is also kept in UserRole, since rewriteList replaces the visible text
// with name and amount.
void TfPayment::addTender(const QString &Text, int Code)
{
    auto *item = new QListWidgetItem(Text, ID_Pay);
    item->setData(Qt::UserRole, Text);
    PayCodes << QString::number(Code);
}

void TfPayment::addTender(const TenderEntry &Tender)
{
    addTender(Tender.ListName(m_parts.Ini), Tender.FormCode);
}

// Fills the list anew: the part payment row first, if offered, then the checkout's tenders in its
// own order. That order matters to the Show routines, which preselect the shopper's dollars as the
// last row.
void TfPayment::listTenders(bool SplitShown)
{
    clearTenders();
    if (m_checkout.OffersPartPay(SplitShown))
        addTender(QStringLiteral("Part Payment"), tcPartPay);
    for (const TenderEntry *e : m_checkout.Offered())
        addTender(*e);
}

// Shows the stored amount in the edit FormShow has chosen. Whatever is not the cash edit is taken
// for one of the two shopper edits, so it suits just those three.
void TfPayment::showEntry(QLineEdit *Edit)
{
    setAmountText(Edit, Edit == ID_CashIn ? m_parts.Money.CashAmount()
                                          : m_parts.Money.Amount(TenderCatalogue::Get("SHOPPER")));
}

// Prepares the window for an ordinary sale, runs it and returns the CloseCode that the closing
// button left.
int TfPayment::ShowSale()
{
    TPosMoney &m = m_parts.Money;
    setMode(pmSale);
    setWindowTitle(QStringLiteral("Receive Payment"));
    ID_PayMethod->setText(QStringLiteral("Payment Method"));
    ID_PayMethod->setContentsMargins(81, 0, 0, 0);
    ID_PaySummary->setText(QStringLiteral("Payment Summary"));
    ID_CashOutValue->setText(QStringLiteral("  N/A"));
    ID_CashLab->setText(QStringLiteral("Cash Out"));
    ID_VIP->setVisible(m_parts.Ini.VIPSales.GetValue());
    // isHidden is asked rather than isVisible, because the dialog itself is not on screen yet and
    // isVisible would be false for all its children. The line keeps the button only if PaySale
    // showed it and the store allows splits, and the tender list below depends on the result.
    SB_Split->setVisible(!SB_Split->isHidden() && m_parts.Store.GetSplitSales());
    m_checkout.PrefillCash();
    ID_CashOut->hide();
    Book->setCurrentIndex(pgCash);

    listTenders(!SB_Split->isHidden());
    // Layby is offered only when the industry is 0, and then only if the option accepts it.
    if (m_parts.Store.GetIndustry() != 0)
        CM_Layby->hide();
    else
        CM_Layby->setVisible(m_parts.Ini.AcceptLayby.GetValue());
    CM_ChargePay->setVisible(bool(Hooks.ChargeAccount));
    CM_RoomCharge->setVisible(bool(Hooks.RoomCharge));
    if (m_checkout.ShopperListed()) {
        ID_FreqMax->setText(FormatMoney(true, m_checkout.ShopperAvailable()));
        m_checkout.PrefillShopperDollars();
        setAmountText(ID_FreqIn, m.Amount(TenderCatalogue::Get("SHOPPER")));
        // PrefillCash has already put an amount on cash. It is cleared once the shopper's dollars
        // are filled in, or both would count as tendered.
        m.SetAmount(TenderCatalogue::Cash(), Currency());
        // Relies on the shopper's dollars being listed last. Selecting the row by code moves no
        // amounts; FormShow sees its code and opens the matching page.
        ID_Pay->setCurrentRow(ID_Pay->count() - 1);
    }
    // Cancelled is the answer unless a closing button sets another one.
    CloseCode = ccCancelled;
    runModal();
    return CloseCode;
}

// Prepares and runs the window for paying money out. Split, layby and part payment are not
// offered, so the result comes down to Paid or Cancelled; an accepted account or room charge
// counts as Paid too.
int TfPayment::ShowRefund()
{
    TPosMoney &m = m_parts.Money;
    setMode(pmRefund);
    CM_Layby->hide();
    CM_ChargePay->setVisible(bool(Hooks.ChargeAccount));
    CM_RoomCharge->setVisible(bool(Hooks.RoomCharge));
    setWindowTitle(QStringLiteral("Pay Refund"));
    ID_PayMethod->setText(QStringLiteral("Refund Method"));
    ID_PayMethod->setContentsMargins(81, 0, 0, 0);
    ID_PaySummary->setText(QStringLiteral("Refund Summary"));
    ID_CashOutValue->setText(QStringLiteral("  N/A"));
    ID_CashLab->setText(QStringLiteral("Cash Out"));
    ID_VIP->setVisible(m_parts.Ini.VIPSales.GetValue());
    SB_Split->hide();

    // The checkout began the refund with its cash and the shopper's dollars prefilled.
    listTenders(false);
    // A refund has its own shopper page and edit (ID_FreqRef), which show no available balance and
    // are not capped by amountChanged.
    if (m_checkout.Offers(TenderCatalogue::Get("SHOPPER"))) {
        setAmountText(ID_FreqRef, m.Amount(TenderCatalogue::Get("SHOPPER")));
        ID_Pay->setCurrentRow(ID_Pay->count() - 1);
    }
    CloseCode = ccCancelled;
    runModal();
    return CloseCode == ccPaid ? Paid : Cancelled;
}

// Runs the window for a fixed amount, for both PayAmount and PayLaybyDeposit. The mode picks the
// wording, and the caller reads the outcome from CloseCode. The amount must have been given to the
// checkout before, as the cash prefill and the summary are drawn from it.
void TfPayment::ShowAmount()
{
    TPosMoney &m = m_parts.Money;
    CM_Layby->hide();
    CM_ChargePay->hide();
    CM_RoomCharge->hide();
    if (payMode() == pmLayby) {
        setWindowTitle(m_laybyPayment ? QStringLiteral("Receive Layby Payment")
                                      : QStringLiteral("Receive Layby Deposit"));
        ID_PayMethod->setText(QStringLiteral("Layby : ") + m_checkout.ShopperName());
        ID_PaySummary->setText(QStringLiteral("Layby Summary"));
        // The cash-out row is reused for a layby: UpdateSummary writes the payment amount next to
        // this caption.
        ID_CashLab->setText(QStringLiteral("Minimum Amount"));
    } else if (payMode() == pmShopperDeposit) {
        setWindowTitle(QStringLiteral("Receive Shopper Deposit"));
        ID_PayMethod->setText(QStringLiteral("Shopper : ") + m_checkout.ShopperName());
        ID_PaySummary->setText(QStringLiteral("Deposit Summary"));
        ID_CashLab->setText(QString());
    } else {
        setWindowTitle(QStringLiteral("Receive Part Payment"));
        ID_PayMethod->setText(QStringLiteral("Part Payment"));
        ID_PaySummary->setText(QStringLiteral("Part Payment Summary"));
        ID_CashLab->setText(QString());
    }
    ID_PayMethod->setContentsMargins(81, 0, 0, 0);
    ID_CashOutValue->setText(QStringLiteral("  N/A"));
    ID_VIP->hide();
    SB_Split->hide();
    // Cash out left over from the sale would otherwise still be counted in the amount due.
    m.SetCashOut(Currency());
    m_checkout.PrefillCash();
    ID_CashOut->hide();
    Book->setCurrentIndex(pgCash);

    listTenders(false);
    // Of the modes that come through here, only the layby prefills the shopper's dollars. As in
    // ShowSale, cash gives way to them and the last row is selected.
    if (payMode() == pmLayby && m_checkout.ShopperListed()) {
        ID_FreqMax->setText(FormatMoney(true, m_checkout.ShopperAvailable()));
        m_checkout.PrefillShopperDollars();
        setAmountText(ID_FreqIn, m.Amount(TenderCatalogue::Get("SHOPPER")));
        m.SetAmount(TenderCatalogue::Cash(), Currency());
        ID_Pay->setCurrentRow(ID_Pay->count() - 1);
    }
    UpdateSummary();
    runModal();
}

void TfPayment::ShowDebtor()
{
    TPosMoney &m = m_parts.Money;
    CM_Layby->hide();
    CM_ChargePay->hide();
    CM_RoomCharge->hide();
    setWindowTitle(QStringLiteral("Receive Debtor Payment"));
    // The debtor part may be absent; the heading is then blank.
    ID_PayMethod->setText(m_parts.Debtors ? m_parts.Debtors->CONTACT : QString());
    ID_PayMethod->setContentsMargins(16, 0, 0, 0);
    ID_PaySummary->setText(QStringLiteral("Payment Summary"));
    ID_CashLab->setText(QStringLiteral("Minimum Amount"));
    ID_CashOutValue->setText(QStringLiteral("  N/A"));
    ID_VIP->hide();
    SB_Split->hide();
    m.SetCashOut(Currency());
    m_checkout.PrefillCash();
    listTenders(false);
    UpdateSummary();
    runModal();
}

// Blocks until the window closes. A RunModal set from outside takes the place of exec; if it does
// not show the window, showEvent and with it FormShow do not run.
void TfPayment::runModal()
{
    if (RunModal)
        RunModal(*this);
    else
        exec();
}

void TfPayment::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Opens the page that fits the preselected tender and puts the caret in its amount. It runs on
// each showing, after the Show routine has filled the list and the amounts.
void TfPayment::FormShow()
{
    // A row above 0 was preselected by a Show routine and stays; -1 (nothing selected) and 0 both
    // become the first row.
    if (ID_Pay->count() > 0 && ID_Pay->currentRow() <= 0)
        ID_Pay->setCurrentRow(0);
    // Remembered so that ID_PayClick can go back to this row when the clerk keeps a cash-out that
    // the newly clicked tender does not allow.
    m_lastRow = ID_Pay->currentRow();
    if (TenderCode(ID_Pay->currentRow()) != tcShopper) {
        Book->setCurrentIndex(pgCash);
        setEntry(ID_CashIn, ekMoney);
        showEntry(ID_CashIn);
    } else if (refund()) {
        Book->setCurrentIndex(pgFreqShopRefund);
        setEntry(ID_FreqRef, ekMoney);
        showEntry(ID_FreqRef);
    } else {
        Book->setCurrentIndex(pgFreqShop);
        setEntry(ID_FreqIn, ekMoney);
        showEntry(ID_FreqIn);
    }
    // With the whole amount selected, the first digit replaces it instead of being added to it.
    EntryEdit->selectAll();
    EntryEdit->setFocus();
    UpdateSummary();
}

// Gives the quick-cash buttons their pictures, found by object name, such as ID_Q50.bmp in the
// media folder. It runs at the start of each payment, and a failure costs only the picture.
void TfPayment::loadPictures()
{
    // A button's picture is a small bitmap; anything larger is refused unread.
    constexpr std::size_t pictureLimit = 8 * 1024 * 1024;
    const QString media = m_parts.Paths.GetMediaPath();
    for (QPushButton *b : {ID_Q50, ID_Q20, ID_Q10, ID_Q5}) {
        const QString name = b->objectName() + QStringLiteral(".bmp");
        QPixmap picture;
        if (!media.isEmpty()) {
            const QString path = FileResolver::resolve(media, name);
            QByteArray bytes;
            QString error;
            if (!FileResolver::readInSubfolder(path, pictureLimit, bytes, error)) {
                // A missing picture is normal and is not logged. errno must be tested straight
                // after the read, before another call can change it.
                if (errno != ENOENT)
                    TillLog(QStringLiteral("Payment: %1; the button shows no picture").arg(error));
            } else if (!picture.loadFromData(bytes)) {
                TillLog(QStringLiteral("Payment: %1 is no picture; the button shows none").arg(path));
            }
        }
        // An empty icon is set as well, so that a picture loaded for an earlier payment does not
        // stay after its file has gone.
        b->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
        if (!picture.isNull())
            b->setIconSize(picture.size());
    }
}

// ---- Tenders ----------------------------------------------------------------------------------

int TfPayment::TenderCode(int Row) const
{
    // A row outside the list, such as the -1 of an empty selection, gives 0 instead of an
    // out-of-range access.
    return Row >= 0 && Row < PayCodes.size() ? PayCodes.at(Row).toInt() : 0;
}

// Gives -1 when the tender is not in the current list.
int TfPayment::TenderRow(int Code) const
{
    return int(PayCodes.indexOf(QString::number(Code)));
}

TfPayment::TPage TfPayment::CurrentPage() const
{
    return TPage(Book->currentIndex());
}

// Finds the tender whose amount a list row shows and changes. The result can be null for a code
// without a tender; tenderOf, moveAllTo and showPage allow for that.
const TenderEntry *TfPayment::tenderFor(int Code)
{
    // The layby and account pages take cash.
    if (Code == tcLayby || Code == tcAccount)
        return &TenderCatalogue::Cash();
    return TenderCatalogue::ByFormCode(Code);
}

Currency TfPayment::tenderOf(int Code) const
{
    const TenderEntry *tender = tenderFor(Code);
    return tender ? m_parts.Money.Amount(*tender) : Currency();
}

int TfPayment::CountTenders() const
{
    return paySession().CountTenders();
}

bool TfPayment::compulsoryTender() const
{
    return m_checkout.CompulsoryTender();
}

bool TfPayment::cashOutAllowedFor(int Code)
{
    return paySession().CashOutAllowedFor(tenderFor(Code));
}

// A code that has no tender of its own clears the tendered amounts instead of moving them.
void TfPayment::moveAllTo(int Code)
{
    if (const TenderEntry *tender = tenderFor(Code))
        paySession().MoveAllTo(*tender);
    else
        m_parts.Money.ClearTenders();
}

// Handles a click on a tender row: part payment closes the window, a clash with cash out is
// settled with the clerk, amounts are moved if the rules say so, and then the tender's page is
// shown. Nothing is changed until the clash is settled, so a "no" can simply go back.
void TfPayment::ID_PayClick()
{
    const int row = ID_Pay->currentRow();
    const int code = TenderCode(row);
    QLineEdit *previous = EntryEdit;
    // Stays null for a page without an amount edit (layby, account, room charge), which makes the
    // keypad, BS and quick-cash handlers do nothing there.
    EntryEdit = nullptr;
    if (code == tcPartPay && isVisible()) {
        CloseCode = ccPartPay;
        accept();
        return;
    }
    TPosMoney &m = m_parts.Money;
    if (!m.CashOutAmount().isZero() && !cashOutAllowedFor(code)) {
        if (!MiscFuncs::MessageYesNo(
                QStringLiteral("Cash-out is not allowed for tender type.\nCancel the cash-out?"),
                QStringLiteral("Cancel Cash-out?"))) {
            EntryEdit = previous;
            const QSignalBlocker block(ID_Pay);
            // The page was not switched, so the highlight goes back to the row that belongs to it.
            ID_Pay->setCurrentRow(m_lastRow);
            return;
        }
        m.SetCashOut(Currency());
        ID_CashOut->hide();
    }
    // The move must come before showPage, which copies the stored amounts into the edits.
    if (MoveAllOnSelect || paySession().MovesAllOnSelect(compulsoryTender()))
        moveAllTo(code);
    showPage(code);
    m_lastRow = row;
    UpdateSummary();
    if (EntryEdit) {
        EntryEdit->selectAll();
        EntryEdit->setFocus();
    }
}

// Switches to the tender's page and fills it from the stored values. Each setText here also fires
// the handler that stores the text, so whatever tells that handler which tender is meant has to be
// set first.
void TfPayment::showPage(int Code)
{
    TPosMoney &m = m_parts.Money;
    EntryKind = ekMoney;
    if (Code == tcCash) {
        Book->setCurrentIndex(pgCash);
        EntryEdit = ID_CashIn;
        setAmountText(ID_CashIn, m.CashAmount());
    } else if (Code == tcLayby) {
        Book->setCurrentIndex(pgLayby);
    } else if (Code == tcAccount) {
        Book->setCurrentIndex(pgAccount);
    } else if (Code == tcCheque) {
        Book->setCurrentIndex(pgCheque);
        SaleState &h = m_parts.State;
        setUpdatesEnabled(false);
        // All four details are read before the first setText, because each setText writes its
        // detail back to the sale.
        const SaleState::Cheque cheque = h.GetCheque();
        const QString number = cheque.No, name = cheque.Name, bank = cheque.Bank, branch = cheque.Branch;
        ID_ChqNum->setText(number);
        ID_ChqName->setText(name);
        ID_ChqBank->setText(bank);
        ID_ChqBranch->setText(branch);
        setUpdatesEnabled(true);
        EntryEdit = ID_Cheque;
        setAmountText(ID_Cheque, m.Amount(TenderCatalogue::Get("CHEQUE")));
    } else if (Code >= tcCard1 && Code <= tcCard6) {
        // Must precede the two setText calls below, since all the cards share one page. Going from
        // card 1 with $10.00 to card 2 with nothing changes the text to a zero amount; with the
        // old CardNo that zero would be stored on card 1.
        CardNo = Code - tcCard1 + 1;
        Book->setCurrentIndex(pgCredit);
        ID_CreditCap->setText(m_parts.Ini.CardName(CardNo).GetValue() + QStringLiteral(" Amount:"));
        const bool showNumber = m_parts.Store.GetShowNumber();
        ID_CardNum->setVisible(showNumber);
        ID_CardNumCap->setVisible(showNumber);
        EntryEdit = ID_CreditAmt;
        setAmountText(ID_CreditAmt, m.Amount(*TenderCatalogue::ByCard(CardNo)));
        ID_CardNum->setText(m_parts.State.GetCardNumber(CardNo));
        idCreditMinimum->setText(QStringLiteral("Minimum Tender : ") +
                                 FormatMoney(true, m_parts.Ini.CardMinimum(CardNo).GetValue()));
    } else if (Code == tcVoucher) {
        Book->setCurrentIndex(pgVoucher);
        EntryEdit = ID_VouchIn;
        setAmountText(ID_VouchIn, m.Amount(TenderCatalogue::Get("VOUCHER")));
    } else if (Code == tcShopper) {
        Book->setCurrentIndex(refund() ? pgFreqShopRefund : pgFreqShop);
        EntryEdit = refund() ? ID_FreqRef : ID_FreqIn;
        setAmountText(EntryEdit, m.Amount(TenderCatalogue::Get("SHOPPER")));
    } else if (Code == tcRoomCharge) {
        Book->setCurrentIndex(pgRoomCharge);
        // Opening the page clears the mark; only an accepted charge in CM_RoomChargeClick sets it.
        RoomChargePosted = false;
    } else if (const TenderEntry *other = tenderFor(Code)) {
        Book->setCurrentIndex(pgOther);
        // Set before the text for the same reason as CardNo: tenderOfEdit uses it to decide where
        // the shared edit's amount is stored.
        OtherTender = other;
        ID_OtherCap->setText(other->ListName(m_parts.Ini) + QStringLiteral(" Amount:"));
        EntryEdit = ID_OtherAmt;
        setAmountText(ID_OtherAmt, m.Amount(*other));
    }
}

// ---- Amount edits -----------------------------------------------------------------------------

void TfPayment::setAmountText(QLineEdit *Edit, Currency Value)
{
    // A changed text fires textChanged and is parsed and stored again, so the format written here
    // must be one that ParseMoney reads back to the same value.
    Edit->setText(FormatMoney(true, Value));
}

void TfPayment::setEntry(QLineEdit *Edit, int Kind)
{
    EntryEdit = Edit;
    EntryKind = Kind;
}

// Tells where an edit's amount belongs. The card edit and the "other" edit serve several tenders
// and depend on CardNo and OtherTender; null means that nothing is to be stored.
const TenderEntry *TfPayment::tenderOfEdit(QLineEdit *Edit) const
{
    if (Edit == ID_CashIn)
        return &TenderCatalogue::Cash();
    if (Edit == ID_Cheque)
        return &TenderCatalogue::Get("CHEQUE");
    if (Edit == ID_CreditAmt)
        return TenderCatalogue::ByCard(CardNo);
    if (Edit == ID_VouchIn)
        return &TenderCatalogue::Get("VOUCHER");
    if (Edit == ID_OtherAmt)
        return OtherTender;
    if (Edit == ID_FreqRef || Edit == ID_FreqIn)
        return &TenderCatalogue::Get("SHOPPER");
    return nullptr;
}

void TfPayment::amountChanged(QLineEdit *Edit)
{
    // Out of the money range or not offered in this mode: what was stored stays.
    if (const TenderEntry *tender = tenderOfEdit(Edit)) {
        // If $20.00 is available and $25 is typed, the box is set to $20.00. That change calls
        // this method again, and the second pass refreshes the summary, so the first one returns
        // early.
        if (m_checkout.SetAmount(*tender, ParseMoney(Edit->text())) == TCheckout::Typed::Capped &&
            Edit == ID_FreqIn) {
            // Capped at what the shopper holds; showing the cap refreshes again.
            setAmountText(ID_FreqIn, m_checkout.ShopperAvailable());
            return;
        }
    }
    UpdateSummary();
}

void TfPayment::cashOutChanged()
{
    // UpdateSummary writes this edit itself; without the flag its change would come back here and
    // call UpdateSummary again.
    if (m_settingCashOut)
        return;
    TPosMoney &m = m_parts.Money;
    // Kept so that a text SetCashOut rejects by throwing can be undone in both the stored value
    // and the edit.
    const Currency before = m.CashOutAmount();
    try {
        m.SetCashOut(ParseMoney(ID_CashOut->text()));
    } catch (const std::exception &) {
        // Not a cash-rounded amount: the current cash out stays and shows again.
        m.SetCashOut(before);
        m_settingCashOut = true;
        setAmountText(ID_CashOut, before);
        m_settingCashOut = false;
    }
    UpdateSummary();
}

// Sends clicks and keys in the edits through the same routines as the on-screen keypad, so typed
// and pressed digits are formatted alike. True swallows the event; false lets the edit and the
// dialog handle it.
bool TfPayment::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return QDialog::eventFilter(watched, event);
    const bool textField =
        edit == ID_ChqNum || edit == ID_ChqName || edit == ID_ChqBank || edit == ID_ChqBranch;
    const int kind = edit == ID_CardNum ? ekDigits : ekMoney;
    if (event->type() == QEvent::MouseButtonPress) {
        if (textField) {
            // On a touch screen a tap opens the on-screen keyboard; otherwise the cheque detail
            // behaves as an ordinary edit.
            if (m_parts.Store.GetTouchScreen()) {
                ID_ChqBranchClick(edit);
                return true;
            }
            return false;
        }
        // The click is swallowed after the whole amount has been selected, because the edit's own
        // handling would place the caret and drop the selection.
        ID_CashOutClick(edit);
        return true;
    }
    if (event->type() != QEvent::KeyPress || textField)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    // Focus can also arrive by Tab, without a click. The entry has to follow it, or the digit
    // would go into the edit used before.
    if (edit != EntryEdit)
        setEntry(edit, kind);
    if (text.size() == 1 && (text.at(0).isDigit() || text == QStringLiteral("."))) {
        KeypadInsert(text);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Backspace:
        CM_NumDelClick();
        return true;
    // These keys are left to Qt: Return presses OK, Escape cancels, Tab changes the edit and the
    // arrows move the caret.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return false;
    default:
        // Every other key is swallowed.
        return true;
    }
}

// Makes the clicked edit the keypad's target, for the card number and all the amount edits and not
// just cash out. Selecting everything lets the next digit replace the old content.
void TfPayment::ID_CashOutClick(QLineEdit *Edit)
{
    setEntry(Edit, Edit == ID_CardNum ? ekDigits : ekMoney);
    Edit->selectAll();
    Edit->setFocus();
}

// Serves all four cheque details. The text from the on-screen keyboard goes in by setText, whose
// change signal passes it on to the sale.
void TfPayment::ID_ChqBranchClick(QLineEdit *Edit)
{
    if (!m_parts.Store.GetTouchScreen())
        return;
    Edit->setText(keyboardPrompter().text(Edit->text(), Edit->maxLength(), QStringLiteral("Enter String")));
}

// ---- Keypad -----------------------------------------------------------------------------------

void TfPayment::KeypadInsert(const QString &Text)
{
    if (!EntryEdit)
        return;
    QLineEdit *e = EntryEdit;
    QString s = e->text();
    int caret = e->cursorPosition();
    // A selection is replaced, as in an ordinary edit: its text goes and the caret moves to where
    // it began.
    if (e->hasSelectedText()) {
        caret = e->selectionStart();
        s.remove(caret, int(e->selectedText().size()));
    }
    s.insert(caret, Text);
    caret += int(Text.size());
    if (EntryKind == ekPercent) {
        // The digits stay in front of a trailing "%".
        s.remove(caret - int(Text.size()), int(Text.size()));
        caret -= int(Text.size());
        // With the caret after the sign, "5%" plus "0" first gives "5%0". The digit is taken out
        // again, the caret is held in front of the "%", and the result is "50%".
        if (s.endsWith(u'%')) {
            caret = std::min(caret, int(s.size()) - 1);
            s.insert(caret, Text);
            caret += int(Text.size());
        } else {
            s.insert(caret, Text + QStringLiteral("%"));
            caret += int(Text.size());
        }
    } else if (EntryKind == ekMoney) {
        // An emptied edit gets its sign back: "5" becomes "$5", and the caret moves along with its
        // digit.
        if (!s.startsWith(u'$')) {
            s.prepend(u'$');
            ++caret;
        }
        const int L = e->maxLength();
        const int dot = int(s.indexOf(u'.'));
        // p is the place of the decimal point counted from 1, or the place it would take if typed
        // next: 5 for "$123", 3 for "$1.25".
        const int p = dot < 0 ? int(s.size()) + 1 : dot + 1;
        // The point and two decimals must still fit. With a maximum of 10, say, the point may be
        // at place 8 at most: "$1234567" gives p = 9, so the character at index 6 is removed,
        // leaving "$123457".
        if (p > L - 2) {
            // Too many dollars: the digit before the last place gives way.
            s.remove(L - 4, 1);
            if (caret > L - 4)
                --caret;
        } else if (int(s.size()) - p > 2) {
            // More than two decimals drops the last one. Typing 9 after the 2 in "$1.23" gives
            // "$1.293", which becomes "$1.29".
            s.chop(1);
        }
    }
    s.truncate(e->maxLength());
    e->setText(s);
    // setText moves the caret to the end, so it is put back afterwards, which is what allows
    // digits to be inserted in the middle.
    e->setCursorPosition(std::min(caret, int(s.size())));
}

void TfPayment::CM_NumDelClick()
{
    if (!EntryEdit)
        return;
    QLineEdit *e = EntryEdit;
    // The empty test matters because in an empty edit the selection equals the text too, and BS
    // would then write a "$". A fully selected amount is reduced to its sign; otherwise backspace
    // removes the selection or the character before the caret.
    if (!e->text().isEmpty() && e->selectedText() == e->text()) {
        e->setText(EntryKind == ekMoney ? QStringLiteral("$") : EntryKind == ekPercent ? QStringLiteral("%")
                                                                                      : QString());
        e->setCursorPosition(EntryKind == ekMoney ? 1 : 0);
        return;
    }
    e->backspace();
}

// Handles all four quick-cash buttons. The session works out the new amount from the one shown and
// says whether this press may finish the payment.
void TfPayment::ID_Q50Click(int Dollars)
{
    if (!EntryEdit)
        return;
    const PaymentSession::QuickCash quick =
        paySession().AddQuickCash(ParseMoney(EntryEdit->text()), Dollars, compulsoryTender());
    // Must be set before the amount is written, because the changed text runs UpdateSummary, which
    // uses the flag up and may press OK. If the text stays the same, the call at the end does it
    // instead.
    if (quick.Finish)
        QuickFinish = true;
    setAmountText(EntryEdit, quick.Amount);
    EntryEdit->selectAll();
    UpdateSummary();
}

// Fills the shown tender with the amount still due for it. The page decides the tender, so this
// works even while the cash-out or card number edit has the caret.
void TfPayment::CM_DueClick()
{
    QLineEdit *edit = nullptr;
    int code = 0;
    switch (CurrentPage()) {
    case pgCash:
        // On the cash page the button does nothing while a compulsory tender applies.
        if (compulsoryTender())
            return;
        edit = ID_CashIn;
        code = tcCash;
        break;
    case pgCheque:
        edit = ID_Cheque;
        code = tcCheque;
        break;
    case pgVoucher:
        edit = ID_VouchIn;
        code = tcVoucher;
        break;
    case pgCredit:
        edit = ID_CreditAmt;
        // The reverse of the step in showPage: card 3 has the code tcCard1 + 2.
        code = tcCard1 + CardNo - 1;
        break;
    case pgFreqShop:
        edit = ID_FreqIn;
        code = tcShopper;
        break;
    case pgFreqShopRefund:
        edit = ID_FreqRef;
        code = tcShopper;
        break;
    case pgOther:
        if (!OtherTender)
            return;
        edit = ID_OtherAmt;
        code = OtherTender->FormCode;
        break;
    default:
        return;
    }
    // Brings the keypad back to the amount. It also releases the cash-out edit, which
    // UpdateSummary leaves alone while it is the entry.
    setEntry(edit, ekMoney);
    setAmountText(edit, paySession().DueFor(*tenderFor(code)));
    edit->selectAll();
    UpdateSummary();
}

void TfPayment::CM_TipClick()
{
    if (!Hooks.Tip)
        return;
    TPosMoney &m = m_parts.Money;
    // The handler gets the due without the cash out, plus the present tip, and its answer becomes
    // the new tip. The due is then filled into the shown tender again, so that the tender follows
    // the changed tip.
    m.SetTip(Hooks.Tip(m.GetAmountDue() - m.CashOutAmount(), m.TipAmount()));
    UpdateSummary();
    CM_DueClick();
}

// ---- VIP, surcharge, copies and the closing buttons ----------------------------------------------

void TfPayment::ID_VIPClick()
{
    if (!m_checkout.SetVip(ID_VIP->isChecked()))
        return;
    // A Recalculate hook replaces the checkout's own recalculation. Either way the total is taken
    // from the items afterwards, since it depends on their new prices.
    if (Hooks.Recalculate)
        Hooks.Recalculate();
    else
        m_checkout.Recalculate(true);
    m_checkout.TotalFromItems();
    UpdateSummary();
}

// Stores the choice first, because the recalculation and the total that follow depend on it.
void TfPayment::ID_SurchargeClick()
{
    m_checkout.SetSurcharge(ID_Surcharge->isChecked());
    if (Hooks.Recalculate)
        Hooks.Recalculate();
    else
        m_checkout.Recalculate(false);
    m_checkout.TotalFromItems();
    UpdateSummary();
}

// Steps the copies on from the number shown and marks it as the clerk's choice, which stops
// UpdateSummary from replacing it.
void TfPayment::CM_PrintClick()
{
    CM_Print->setText(PaymentSession::NextCopies(CM_Print->text()));
    CopiesByHand = true;
}

void TfPayment::CM_MethodOKClick()
{
    // The checkout's checks at OK, the window's confirmations among them; refused, the form stays
    // open to correct it. The Total that called the form books the payment.
    const auto confirm = [this](bool) { return !Hooks.ConfirmOK || Hooks.ConfirmOK(); };
    // An empty text means the payment may close. Without a ConfirmOK hook the confirmation counts
    // as given.
    if (!m_checkout.PayRefusal(confirm).isEmpty())
        return;
    // Set before accept, because the Show routine reads it as soon as the modal loop ends. The
    // other closing buttons keep the same order.
    CloseCode = ccPaid;
    accept();
}

void TfPayment::CM_MethodCancelClick()
{
    reject();
}

// The Cancel button, Escape and the title bar's close button all end here, so a cancelled window
// leaves ccCancelled whatever was set before.
void TfPayment::reject()
{
    CloseCode = ccCancelled;
    QDialog::reject();
}

void TfPayment::SB_SplitClick()
{
    CloseCode = ccSplit;
    accept();
}

void TfPayment::CM_LaybyClick()
{
    // Replaces the number of copies even if the clerk set it by hand, as a layby has its own
    // receipt count. The account and room charge buttons do likewise.
    CM_Print->setText(QString::number(paySession().CopiesOf(TenderCatalogue::LaybyReceiptKind)));
    CloseCode = ccLayby;
    accept();
}

void TfPayment::CM_ChargePayClick()
{
    // A charge that is refused, or has no handler, leaves the window open so that another tender
    // can be used.
    if (!Hooks.ChargeAccount || !Hooks.ChargeAccount())
        return;
    CM_Print->setText(QString::number(paySession().CopiesOf(TenderCatalogue::ChargeReceiptKind)));
    CloseCode = ccPaid;
    accept();
}

void TfPayment::CM_RoomChargeClick()
{
    if (!Hooks.RoomCharge || !Hooks.RoomCharge())
        return;
    // The window closes with ccPaid just as after OK; this mark is what tells a posted room charge
    // apart.
    RoomChargePosted = true;
    CM_Print->setText(QString::number(paySession().CopiesOf(TenderCatalogue::RoomChargeReceiptKind)));
    CloseCode = ccPaid;
    accept();
}

// ---- Summary ----------------------------------------------------------------------------------

void TfPayment::rewriteList()
{
    for (int row = 0; row < ID_Pay->count(); ++row) {
        QListWidgetItem *item = ID_Pay->item(row);
        const int code = TenderCode(row);
        // Starts from the name in UserRole, not from the visible text, which already holds the
        // previous amount. "Cash" is padded to 13 places and followed by the 9 of payListMoney; a
        // longer name is cut.
        QString text = item->data(Qt::UserRole).toString().left(13).leftJustified(13, u' ');
        const Currency amount = tenderOf(code);
        if (code != tcPartPay && !amount.isZero())
            text += payListMoney(amount);
        item->setText(text);
    }
}

// Redraws everything that depends on the amounts and is called after each change. It also acts: it
// drops a cash out that is no longer allowed, enables OK and can press it. Writing to the cash-out
// edit is guarded here, so the method does not call itself through the change signal.
void TfPayment::UpdateSummary()
{
    TPosMoney &m = m_parts.Money;
    const PaymentSession &session = paySession();
    rewriteList();

    // Cash out.
    if (refund() || (payMode() != pmSale && payMode() != pmPartPay)) {
        ID_CashOut->hide();
        m.SetCashOut(Currency());
        if (refund())
            ID_OverTend->hide();
    } else {
        const TPage page = CurrentPage();
        const bool allowed = page != pgCash && page != pgRoomCharge && session.CashOutPossible();
        // True only when the edit's state is wrong, that is allowed but hidden or shown but not
        // allowed. An unchanged state touches neither the edit nor the stored cash out.
        if (allowed == ID_CashOut->isHidden()) {
            if (allowed) {
                ID_CashOut->show();
            } else {
                ID_CashOut->hide();
                // An amount in a hidden edit could not be seen or corrected. It has to go before
                // the due is read below, because the due includes the cash out.
                m.SetCashOut(Currency());
            }
        }
    }

    // Sale value, cash out, tendered and tip.
    const Currency due = m.GetAmountDue();
    const Currency tendered = m.GetTotalTendered();
    // A layby shows the total of all its items as the sale value, and the amount to pay now in the
    // cash-out row.
    if (payMode() == pmLayby) {
        ID_SaleValue->setText(payListMoney(m.GetItemsTotal()));
        ID_CashOutValue->setText(payListMoney(m.GetPaymentAmount()));
    } else {
        // With a due of $60 of which $10 is cash out, the sale value shown is $50.
        ID_SaleValue->setText(payListMoney(due - m.CashOutAmount()));
    }
    // While the clerk types a cash out the edit is left alone; reformatting it after each digit
    // would disturb the entry.
    if (EntryEdit != ID_CashOut) {
        m_settingCashOut = true;
        setAmountText(ID_CashOut, m.CashOutAmount());
        m_settingCashOut = false;
    }
    ID_Tendered->setText(payListMoney(tendered));
    // The tip is shown only when no separate payment amount is set; otherwise the row shows zero.
    ID_Tip->setText(payListMoney(m.GetPaymentAmount().isZero() ? m.TipAmount() : Currency()));

    // Balance.
    const PaymentBalance balance = session.Balance(refund());
    // While money is still owing both warnings stay hidden; over-tendering and a card below its
    // minimum are reported only once the amount is covered.
    if (balance.Owing) {
        ID_DiffCap->setText(QStringLiteral("Amount Due"));
        ID_Difference->setStyleSheet(QStringLiteral("color: red;"));
        ID_Difference->setText(payListMoney(balance.Amount));
        ID_OverTend->hide();
        idUnderTender->hide();
    } else {
        ID_DiffCap->setText(QStringLiteral("Change"));
        ID_Difference->setStyleSheet(QStringLiteral("color: black;"));
        ID_Difference->setText(payListMoney(balance.Amount));
        ID_OverTend->setVisible(balance.OverTendered);
        // 0 means no card is under-tendered; any other value is the card's number, used to look up
        // its name.
        idUnderTender->setVisible(balance.UnderTenderedCard != 0);
        if (balance.UnderTenderedCard != 0)
            idUnderTender->setText(QStringLiteral("Under Tendered on ") + m_parts.Ini.CardName(balance.UnderTenderedCard).GetValue());
    }

    CM_MethodOK->setEnabled(balance.Ok);
    // OK is pressed for the clerk only after a quick-cash press that may finish, with the balance
    // in order and the option switched on.
    const bool pressNow = balance.Ok && QuickFinish && m_parts.Ini.FastFinalise.GetValue();
    // Cleared before OK is pressed, so that another refresh on the way, or after a refusal, does
    // not press it again.
    QuickFinish = false;
    if (!CopiesByHand)
        CM_Print->setText(QString::number(m_checkout.ReceiptCopies()));
    if (Hooks.Display)
        Hooks.Display(ID_DiffCap->text(), balance.Amount);
    // This comes last because it can close the window; the summary, the copies and the display
    // hook are up to date by then.
    if (pressNow)
        CM_MethodOK->click();
}

} // namespace norvik
