/*
 * Lets the clerk pick a seat or flag in a modal dialog and hands it back as short text. A choice,
 * however made, is stored in m_seat before the dialog accepts, and the static functions read it
 * after exec and shape it for their caller. Keys are caught in two places, by an event filter on
 * the buttons and by the dialog's own handler; both lead to FormKeyPress, which clicks the
 * matching button.
 */
#include "Seat.h"

#include "KeyboardPrompter.h"
#include "widgets/FormLook.h"

#include <QKeyEvent>
#include <QPushButton>

namespace norvik {

namespace {

constexpr int Columns = 5;
// Distance from one seat button to the next: 50 pixels of button and a gap of 5.
constexpr int Cell = 55;

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QRect &place)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFont(formFont(QStringLiteral("Arial"), 14, true));
    b->setGeometry(place);
    return b;
}

} // namespace

TfSeat::TfSeat(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fSeat"));
    setWindowTitle(QStringLiteral("Select seat at table"));
    setModal(true);
    setFixedSize(278, 224);
    for (int i = 0; i < int(Seats.size()); ++i) {
        const QString caption = QString::number(i + 1);
        // Index 7 is seat 8: column 2, row 1, so its corner lies at 114, 59.
        Seats[size_t(i)] = makeButton(this, QStringLiteral("SB_Seat") + caption, caption,
                                      QRect(4 + (i % Columns) * Cell, 4 + (i / Columns) * Cell, 50, 50));
        connect(Seats[size_t(i)], &QPushButton::clicked, this, [this, i] { SeatClick(i); });
    }
    SB_Keypad = makeButton(this, QStringLiteral("SB_Keypad"), QStringLiteral("&Keypad"), QRect(4, 172, 132, 48));
    SB_None = makeButton(this, QStringLiteral("SB_None"), QStringLiteral("&None"), QRect(142, 172, 132, 48));
    SB_None->setDefault(true);
    connect(SB_Keypad, &QPushButton::clicked, this, &TfSeat::SB_KeypadClick);
    connect(SB_None, &QPushButton::clicked, this, &TfSeat::SB_NoneClick);
    // Runs after the buttons are made, because findChildren sees only those that already exist.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->installEventFilter(this);
    SB_None->setFocus();
}

QString TfSeat::SelectSeat(QWidget *parent)
{
    TfSeat dialog(parent);
    dialog.exec();
    return dialog.Seat().rightJustified(3, u' ', true);
}

QString TfSeat::SelectTableFlag(QWidget *parent)
{
    TfSeat dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Select table flag"));
    dialog.exec();
    return dialog.Seat().trimmed();
}

void TfSeat::SeatClick(int index)
{
    m_seat = Seats[size_t(index)]->text().left(3);
    accept();
}

void TfSeat::SB_NoneClick()
{
    m_seat = QStringLiteral("-");
    accept();
}

void TfSeat::SB_KeypadClick()
{
    try {
        const Currency n = keyboardPrompter().number(Currency(), false, QStringLiteral("Enter Seat Number"));
        // 2.5 becomes "2" and 1234 becomes "123".
        m_seat = QString::fromStdString(n.toFixed(0, Rounding::HalfEven)).left(3);
    } catch (const std::exception &) {
        // The pad failed: no seat, the dialog stays.
        return;
    }
    accept();
}

bool TfSeat::FormKeyPress(int key, const QString &text)
{
    // Taking Escape here keeps it from QDialog, which would reject and leave the seat empty
    // instead of "-".
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        SB_None->click();
        return true;
    }
    if (text.size() == 1 && text[0] >= u'1' && text[0] <= u'9') {
        // "7" clicks index 6; 0 is not taken, and seats 10 to 15 have no key of their own.
        Seats[size_t(text[0].unicode() - u'1')]->click();
        return true;
    }
    return false;
}

bool TfSeat::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Alt and Ctrl combinations stay with Qt, so the captions' mnemonics such as Alt+K keep
        // working.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QDialog::eventFilter(watched, event);
        if (FormKeyPress(key->key(), key->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfSeat::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && FormKeyPress(event->key(), event->text()))
        return;
    QDialog::keyPressEvent(event);
}

} // namespace norvik
