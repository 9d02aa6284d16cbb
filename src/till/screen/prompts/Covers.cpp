/*
 * Asks for the number of guests in a small modal dialog whose only state is the text of the field
 * ID_Covers. AskCovers seeds that field, runs the dialog and reads the result back through Covers.
 * The arrows, the quick buttons and the number pad write to the field as text, so each handler
 * parses it afresh with wholeNumber and decides for itself what to do with text that is not a
 * number. The upper limit MaxCovers is applied by the up arrow, by Done and again by Covers.
 */
#include "Covers.h"

#include "KeyboardPrompter.h"
#include "widgets/FormLook.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace norvik {

namespace {

constexpr int MaxCovers = 99;

// The whole number the text holds; false for anything else.
bool wholeNumber(const QString &text, int &value)
{
    // toInt reports through ok whether the whole trimmed text is an int: " 12 " gives 12, while
    // "", "1.5" and "12a" give false and must not be used as a value.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TfCovers::TfCovers(bool TouchScreen, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_touchScreen(TouchScreen)
{
    setObjectName(QStringLiteral("fCovers"));
    setWindowTitle(QStringLiteral("Covers"));
    setModal(true);
    setFixedSize(271, 266);
    Heading = new QLabel(QStringLiteral("Number of Covers"), this);
    Heading->setObjectName(QStringLiteral("Label1"));
    Heading->setFont(formFont(QStringLiteral("Arial"), 16, true));
    Heading->setAlignment(Qt::AlignCenter);
    Heading->setGeometry(8, 6, 255, 32);

    ID_Covers = new QLineEdit(QStringLiteral("0"), this);
    ID_Covers->setObjectName(QStringLiteral("ID_Covers"));
    ID_Covers->setFont(formFont(QStringLiteral("Arial"), 20, true));
    ID_Covers->setAlignment(Qt::AlignCenter);
    ID_Covers->setGeometry(62, 44, 147, 50);
    // A QLineEdit has no clicked signal, so the tap that opens the number pad is caught in
    // eventFilter.
    ID_Covers->installEventFilter(this);

    const auto arrow = [this](const QString &name, char16_t glyph, int left) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(QString(QChar(glyph)));
        b->setFont(formFont(QStringLiteral("Arial"), 18));
        b->setAutoRepeat(true);
        b->setGeometry(left, 44, 50, 50);
        return b;
    };
    CM_Down = arrow(QStringLiteral("CM_Down"), u'\u25BC', 8);
    CM_Up = arrow(QStringLiteral("CM_Up"), u'\u25B2', 213);
    connect(CM_Up, &QToolButton::clicked, this, &TfCovers::CM_UpClick);
    connect(CM_Down, &QToolButton::clicked, this, &TfCovers::CM_DownClick);

    for (int i = 0; i < int(Quick.size()); ++i) {
        auto *b = new QPushButton(QString::number(i + 1), this);
        b->setObjectName(QStringLiteral("CM_Quick%1").arg(i + 1));
        b->setAutoDefault(false);
        b->setAutoRepeat(true);
        b->setFont(formFont(QStringLiteral("Arial"), 18, true));
        // Four buttons of 60 with gaps of 5: i = 3 starts at 8 + 195 = 203 and ends at 263, in
        // line with the right edge of the up arrow.
        b->setGeometry(8 + i * 65, 104, 60, 60);
        connect(b, &QPushButton::clicked, this, [this, i] { QuickClick(i); });
        Quick[size_t(i)] = b;
    }
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName(QStringLiteral("CM_Done"));
    CM_Done->setAutoDefault(false);
    CM_Done->setFont(formFont(QStringLiteral("Arial"), 16, true));
    CM_Done->setGeometry(8, 176, 124, 82);
    connect(CM_Done, &QPushButton::clicked, this, &TfCovers::CM_DoneClick);
    CM_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    CM_Cancel->setObjectName(QStringLiteral("CM_Cancel"));
    CM_Cancel->setAutoDefault(false);
    CM_Cancel->setFont(formFont(QStringLiteral("Arial"), 16, true));
    CM_Cancel->setGeometry(139, 176, 124, 82);
    connect(CM_Cancel, &QPushButton::clicked, this, &TfCovers::reject);
}

int TfCovers::AskCovers(int Number, bool TouchScreen, QWidget *parent)
{
    TfCovers dialog(TouchScreen, parent);
    dialog.ID_Covers->setText(QString::number(Number));
    // A cancelled dialog gives back Number itself, not the field, so a Number above 99 survives a
    // cancel unchanged.
    return dialog.exec() == QDialog::Accepted ? dialog.Covers() : Number;
}

int TfCovers::Covers() const
{
    int n = 0;
    return wholeNumber(ID_Covers->text(), n) && n >= 0 && n <= MaxCovers ? n : 0;
}

void TfCovers::CM_UpClick()
{
    int n = 0;
    // The limit is applied after adding: "99" stays at min(100, 99) = 99, and a field already
    // above the limit, such as "150", drops to 99.
    ID_Covers->setText(wholeNumber(ID_Covers->text(), n) ? QString::number(std::min(n + 1, MaxCovers))
                                                          : QStringLiteral("1"));
}

void TfCovers::CM_DownClick()
{
    int n = 0;
    // An unreadable field starts over at "0". A number of 0 or less matches neither branch and
    // stays, so the arrow cannot lead below zero.
    if (!wholeNumber(ID_Covers->text(), n))
        ID_Covers->setText(QStringLiteral("0"));
    else if (n > 0)
        ID_Covers->setText(QString::number(n - 1));
}

void TfCovers::QuickClick(int index)
{
    // A repeat of a held button after the dialog closed changes nothing.
    if (!isVisible())
        return;
    ID_Covers->setText(Quick[size_t(index)]->text());
    accept();
}

void TfCovers::ID_CoversClick()
{
    if (!m_touchScreen)
        return;
    int n = 0;
    if (!wholeNumber(ID_Covers->text(), n))
        n = 0;
    try {
        const Currency typed =
            keyboardPrompter().number(Currency::fromInt(n), false, QStringLiteral("# of Covers"));
        // The field takes whole numbers only, so a fraction is rounded half to even: 2.5 becomes
        // "2" and 3.5 becomes "4". The range is not checked here; a typed 120 stands in the field
        // until Done refuses it.
        ID_Covers->setText(QString::fromStdString(typed.toFixed(0, Rounding::HalfEven)));
    } catch (const std::exception &) {
        // The pad failed: the field stays.
    }
}

void TfCovers::CM_DoneClick()
{
    int n = 0;
    // This is the same test as in Covers, so after Done the caller receives exactly the number the
    // clerk saw.
    if (wholeNumber(ID_Covers->text(), n) && n >= 0 && n <= MaxCovers) {
        accept();
        return;
    }
    ID_Covers->setText(QStringLiteral("0"));
}

void TfCovers::reject()
{
    QDialog::reject();
}

bool TfCovers::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release inside the field counts as a click; a press that is dragged off
    // the field opens nothing.
    if (watched == ID_Covers && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && ID_Covers->rect().contains(
            static_cast<QMouseEvent *>(event)->position().toPoint())) {
        ID_CoversClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace norvik
