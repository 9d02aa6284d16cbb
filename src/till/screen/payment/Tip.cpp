/*
 * Works out a tip against a base that leaves the tip itself out, so each new choice replaces the
 * last tip instead of adding to it. Execute splits the amount it gets into base and tip, runs the
 * form modally and returns whatever m_tip holds at the end. The three tip buttons write m_tip and
 * redraw through display; Cancel puts back the value remembered in m_before. The form refuses to
 * close until Done or Cancel has set m_done.
 */
#include "Tip.h"

#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/TillUi.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

namespace {

QPushButton *tipButton(const QString &Caption, QWidget *Parent, bool Coloured)
{
    auto *b = new QPushButton(Caption, Parent);
    // The & only marks the shortcut key, so "&Done" is announced as "Done"; remove works in place,
    // hence the copy.
    b->setAccessibleName(QString(Caption).remove(u'&'));
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    b->setMinimumHeight(48);
    if (Coloured)
        b->setStyleSheet(QStringLiteral("background-color: #C7E2F2; color: black;"));
    return b;
}

} // namespace

TfTip::TfTip(TillUi &Ui, QWidget *parent) : QDialog(parent), m_ui(Ui)
{
    setWindowTitle(QStringLiteral("Tip"));
    setObjectName(QStringLiteral("TfTip"));
    // No close button: Done is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Sale Total :"), this), 0, 0);
    ID_SaleTotal = new QLabel(this);
    ID_SaleTotal->setObjectName(QStringLiteral("ID_SaleTotal"));
    grid->addWidget(ID_SaleTotal, 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Current Tip :"), this), 1, 0);
    ID_CurrentTip = new QLabel(this);
    ID_CurrentTip->setObjectName(QStringLiteral("ID_CurrentTip"));
    grid->addWidget(ID_CurrentTip, 1, 1, Qt::AlignRight);
    CM_Percentage = tipButton(QStringLiteral("Tip a Percentage of the Sale"), this, true);
    CM_RoundUp = tipButton(QStringLiteral("Tip to Round up the Total"), this, true);
    CM_Amount = tipButton(QStringLiteral("Tip a pre-determined Amount"), this, true);
    CM_Done = tipButton(QStringLiteral("&Done"), this, false);
    CM_Cancel = tipButton(QStringLiteral("Cancel"), this, false);
    CM_Cancel->setObjectName(QStringLiteral("CM_Cancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    for (QPushButton *b : {CM_Percentage, CM_RoundUp, CM_Amount})
        layout->addWidget(b);
    auto *ends = new QHBoxLayout;
    ends->addWidget(CM_Done);
    ends->addWidget(CM_Cancel);
    layout->addLayout(ends);
    connect(CM_Percentage, &QPushButton::clicked, this, [this] { CM_PercentageClick(); });
    connect(CM_RoundUp, &QPushButton::clicked, this, [this] { CM_RoundUpClick(); });
    connect(CM_Amount, &QPushButton::clicked, this, [this] { CM_AmountClick(); });
    connect(CM_Done, &QPushButton::clicked, this, [this] {
        // Set before accept, so that closeEvent lets through a close that follows from it.
        m_done = true;
        accept();
    });
    connect(CM_Cancel, &QPushButton::clicked, this, [this] {
        // Execute returns m_tip whatever the dialog's result, so cancelling has to restore the
        // value itself.
        m_tip = m_before;
        m_done = true;
        reject();
    });
    resize(360, 300);
}

// Leaves m_before alone: Cancel still goes back to the tip that Execute was given.
void TfTip::SetAmounts(Currency Base, Currency Tip)
{
    m_base = Base;
    m_tip = Tip;
    display();
}

Currency TfTip::Execute(Currency Amount, Currency CurrentTip)
{
    // An amount of 55.00 with a tip of 5.00 gives a base of 50.00, and display shows 55.00 again
    // as the total.
    SetAmounts(Amount - CurrentTip, CurrentTip);
    m_before = CurrentTip;
    m_done = false;
    exec();
    return m_tip;
}

void TfTip::display()
{
    ID_CurrentTip->setText(FormatMoney(true, m_tip));
    ID_SaleTotal->setText(FormatMoney(true, m_base + m_tip));
}

// With a base of 50.00, an entry of 10 gives a tip of 5.00, whatever tip stood before.
void TfTip::CM_PercentageClick()
{
    Currency tip;
    do {
        const Currency p = m_ui.KeyBoardPercent(Currency::fromInt(10), false, QStringLiteral("Enter a % to Tip"));
        // Base x p / 100, to the currency unit.
        tip = Currency::div(Currency::mul(m_base, p), Currency::fromInt(100));
    } while (tip < Currency());
    m_tip = tip;
    display();
}

void TfTip::CM_RoundUpClick()
{
    Currency tip;
    do {
        // The entry is the wanted total: on a base of 50.00, 60.00 means a tip of 10.00, while
        // 48.00 would give -2.00 and is asked again.
        tip = m_ui.KeyBoardMoney(m_base + m_tip, QStringLiteral("Round up to")) - m_base;
    } while (tip < Currency());
    m_tip = tip;
    display();
}

void TfTip::CM_AmountClick()
{
    Currency tip;
    do {
        tip = m_ui.KeyBoardMoney(m_tip, QStringLiteral("Enter a Tip amount"));
    } while (tip < Currency());
    m_tip = tip;
    display();
}

void TfTip::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own Escape would reject without restoring m_tip, so the key goes through Cancel.
    if (event->key() == Qt::Key_Escape) {
        CM_Cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfTip::closeEvent(QCloseEvent *event)
{
    if (!m_done) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace norvik
