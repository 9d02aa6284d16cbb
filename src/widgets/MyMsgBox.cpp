/*
 * Shows a large message box, either as a question that blocks until it is answered or as a wait
 * notice that returns at once. Each Show call starts with Prepare, which lays out the text and
 * hides the buttons, then shows the buttons it needs and goes on to runModal or showOver. Both of
 * those choose the owner window through TWindowStack while the box is hidden. A Cancel during a
 * wait is kept in m_waitCancelled until the next Prepare clears it. MyMsgBox hands out one shared
 * box and makes a new one if the old one went with its parent.
 */
#include "MyMsgBox.h"

#include "WindowStack.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace norvik {

namespace {

constexpr int GlyphSize = 18;
constexpr int GlyphCancel = 1;
constexpr int GlyphNo = 4;
constexpr int GlyphYes = 5;

// The box's glyphs: index 1 a cross (Cancel), 4 a barred circle (No), 5 a tick (Yes); the others
// are empty.
void makeGlyphs(ImageList &list)
{
    for (int i = 0; i <= GlyphYes; ++i) {
        QPixmap pm(GlyphSize, GlyphSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (i == GlyphCancel) {
            p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(14, 14));
            p.drawLine(QPointF(14, 4), QPointF(4, 14));
        } else if (i == GlyphNo) {
            p.setPen(QPen(QColor(200, 30, 30), 2.5));
            p.drawEllipse(QRectF(2.5, 2.5, 13, 13));
            p.drawLine(QPointF(4.8, 13.2), QPointF(13.2, 4.8));
        } else if (i == GlyphYes) {
            p.setPen(QPen(QColor(20, 140, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(3, 9.5);
            tick.lineTo(7, 14);
            tick.lineTo(15, 4);
            p.drawPath(tick);
        }
        // The painter must let go of the pixmap before it is handed on.
        p.end();
        list.add(pm);
    }
}

QFont boxFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    // A size in pixels does not follow the screen's DPI, which suits a box laid out in fixed
    // pixels.
    f.setPixelSize(19);
    return f;
}

} // namespace

// CustomizeWindowHint with just the title hint asks for a title bar without a close button.
TMyMsgBox::TMyMsgBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_glyphs(QSize(GlyphSize, GlyphSize))
{
    setObjectName(QStringLiteral("MyMsgBox"));
    setWindowTitle(QStringLiteral("Big Message Box"));
    setFont(boxFont());
    setFixedSize(ClientWidth, ClientHeight);
    makeGlyphs(m_glyphs);

    Lab_Msg = new QTextEdit(this);
    Lab_Msg->setObjectName(QStringLiteral("Lab_Msg"));
    Lab_Msg->setGeometry(15, 10, MemoWidth, MemoHeight);
    Lab_Msg->setReadOnly(true);
    Lab_Msg->setFrameShape(QFrame::NoFrame);
    Lab_Msg->setLineWrapMode(QTextEdit::WidgetWidth);
    Lab_Msg->setAcceptRichText(false);
    Lab_Msg->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    QPalette pal = Lab_Msg->palette();
    const QColor face = QApplication::palette().color(QPalette::Button);
    pal.setColor(QPalette::Base, face);
    pal.setColor(QPalette::Window, face);
    Lab_Msg->setPalette(pal);

    auto makeButton = [this](const char *name, const QString &caption, int glyph, int result) {
        auto *b = new TqkButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->resize(111, 41);
        b->setCaption(caption);
        b->setImageList(&m_glyphs);
        b->setImageIndex(glyph);
        b->setModalResult(result);
        return b;
    };
    // ShowOk reuses this button, so its Ok carries the modal result 6 as well.
    CM_Yes = makeButton("CM_Yes", QStringLiteral("Yes"), GlyphYes, 6);
    CM_Yes->setDefault(true);
    CM_No = makeButton("CM_No", QStringLiteral("No"), GlyphNo, 7);
    CM_Cancel = makeButton("CM_Cancel", QStringLiteral("Cancel"), GlyphCancel, 2);
    // Tab moves from Cancel through No to Yes, the left-to-right order in which Prepare places
    // them.
    setTabOrder(CM_Cancel, CM_No);
    setTabOrder(CM_No, CM_Yes);
    connect(CM_Cancel, &TqkButton::OnClick, this, [this] {
        // In a modal question Cancel is simply the answer; only a click during a wait is
        // remembered.
        if (!m_inModal)
            m_waitCancelled = true;
    });
}

void TMyMsgBox::Prepare(const QString &text, const QString &caption)
{
    // Undoes the "Ok" that ShowOk may have left on the shared button.
    CM_Yes->setCaption(QStringLiteral("&Yes"));

    // Short messages are pushed down to sit in the middle of the memo.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // One or two lines get two empty lines above them, three lines get one holding a space, and
    // longer texts stay as they are. An empty text counts as one line.
    if (lines.size() <= 2)
        lines = QStringList{QString(), QString()} + lines;
    else if (lines.size() == 3)
        lines.prepend(QStringLiteral(" "));
    Lab_Msg->setPlainText(lines.join(QLatin1Char('\n')));

    // A text longer than the memo makes the box taller, as far as the screen allows, so that its
    // last line shows.
    QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    QTextDocument *doc = Lab_Msg->document();
    // Wrapping at the memo's width first makes the document's height the one that will be shown.
    doc->setTextWidth(MemoWidth - 2 * Lab_Msg->frameWidth());
    const int textHeight = int(std::ceil(doc->size().height())) + 2 * Lab_Msg->frameWidth();
    int memo = std::max(MemoHeight, textHeight);
    // The whole box stays at least 40 pixels below the available screen height, unless its
    // standard size is already larger. The memo never shrinks under MemoHeight.
    if (scr)
        memo = std::min(memo, std::max(MemoHeight, scr->availableGeometry().height() - (ClientHeight - MemoHeight) - 40));
    setFixedSize(ClientWidth, ClientHeight + memo - MemoHeight);
    Lab_Msg->resize(MemoWidth, memo);

    if (scr) {
        const QRect sg = scr->geometry();
        // A hidden box may not know its frame yet, so its inner size is used for centring.
        const QSize outer = isVisible() ? frameGeometry().size() : size();
        move(sg.x() + (sg.width() - outer.width()) / 2, sg.y() + (sg.height() - outer.height()) / 2);
    }

    setWindowTitle(caption);

    // The box is reused, so what the previous Show call left must be cleared: visible buttons,
    // Escape roles and a remembered Cancel.
    for (TqkButton *b : {CM_Yes, CM_No, CM_Cancel})
        b->hide();
    CM_Cancel->setCancel(false);
    CM_Yes->setCancel(false);
    m_waitCancelled = false;

    // Taken from the height set above, so the buttons move down with a taller memo.
    const int top = height() - 47;
    CM_Yes->move(width() - 135, top);
    CM_No->move(width() - 269, top);
    CM_Cancel->move(width() - 403, top);
}

QStringList TMyMsgBox::lines() const
{
    // Includes the padding from Prepare: a message "Hello" comes back as three lines, the first
    // two empty.
    return Lab_Msg->toPlainText().split(QLatin1Char('\n'));
}

int TMyMsgBox::ShowOk(const QString &text, const QString &caption)
{
    Prepare(text, caption);
    CM_Yes->setCaption(QStringLiteral("&Ok"));
    CM_Yes->show();
    // The one way out: Escape presses it too.
    CM_Yes->setCancel(true);
    return runModal();
}

int TMyMsgBox::ShowCancel(const QString &text, const QString &caption)
{
    Prepare(text, caption);
    CM_Cancel->show();
    CM_Cancel->setCancel(true);
    return runModal();
}

int TMyMsgBox::ShowYesNo(const QString &text, const QString &caption)
{
    Prepare(text, caption);
    CM_Yes->show();
    CM_No->show();
    // No button has the cancel role here, since Prepare cleared it.
    return runModal();
}

int TMyMsgBox::ShowYesNoCancel(const QString &text, const QString &caption)
{
    Prepare(text, caption);
    CM_Yes->show();
    CM_No->show();
    CM_Cancel->show();
    return runModal();
}

void TMyMsgBox::ShowWait(const QString &text, const QString &caption)
{
    Prepare(text, caption);
    // No button is shown and the call returns at once; the notice stays until it is hidden or
    // reused.
    showOver(Qt::NonModal);
}

void TMyMsgBox::ShowCancellableWait(const QString &text, const QString &caption)
{
    Prepare(text, caption);
    CM_Cancel->show();
    CM_Cancel->setCancel(true);
    // Modal: its Cancel and Escape reach it over a modal window that asked (the payment).
    showOver(Qt::ApplicationModal);
}

void TMyMsgBox::placeOver()
{
    // Call this on a hidden box, because setParent hides a window. The flags are passed again
    // since setParent without them would make the box a plain child widget.
    QWidget *owner = TWindowStack::Asker(this);
    if (owner != parentWidget())
        setParent(owner, windowFlags());
}

void TMyMsgBox::Detach()
{
    // A hidden box without a parent is not destroyed along with the window it last lay over. A
    // visible one keeps its owner.
    if (isVisible() || !parentWidget())
        return;
    setParent(nullptr, windowFlags());
}

void TMyMsgBox::showOver(Qt::WindowModality modality)
{
    // A change of modality takes effect only on the next show, and a new owner needs a hidden box.
    // If neither differs, the visible notice is just updated in place.
    if (isVisible() && (windowModality() != modality || TWindowStack::Asker(this) != parentWidget()))
        hide();
    if (!isVisible()) {
        TWindowStack::Install();
        placeOver();
        setWindowModality(modality);
    }
    show(); // the window stack raises it
    if (modality != Qt::NonModal)
        activateWindow();
}

int TMyMsgBox::runModal()
{
    if (isVisible())
        hide(); // a wait box turns into the modal box
    TWindowStack::Install();
    placeOver();
    setWindowModality(Qt::NonModal); // exec makes it modal for the question only
    m_inModal = true;
    // The owner window may be destroyed while exec runs and take the box with it. After that no
    // member may be touched, so only the local result is returned.
    QPointer<TMyMsgBox> alive(this);
    const int result = exec();
    if (!alive)
        return result;
    m_inModal = false;
    Detach();
    return result;
}

void TMyMsgBox::done(int result)
{
    // Tells closeEvent that a close arising from here belongs to an answer and may pass.
    m_ending = true;
    QDialog::done(result);
    m_ending = false;
}

void TMyMsgBox::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The keypad's Enter carries KeypadModifier, so that one is allowed. With another modifier
        // the key does nothing, yet it is still accepted, and QDialog's own handling of Escape and
        // Enter is never reached.
        if (!(e->modifiers() & ~Qt::KeypadModifier))
            TqkButton::dialogKey(this, key);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TMyMsgBox::closeEvent(QCloseEvent *e)
{
    // A close from outside, such as Alt+F4, is refused so that a question cannot vanish without an
    // answer.
    if (m_ending)
        e->accept();
    else
        e->ignore();
}

void TMyMsgBox::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The focus starts in the memo and not on a button, so a stray Space does not press one.
    Lab_Msg->setFocus();
}

namespace {
// Guarded: a box parented to a window goes with it.
QPointer<TMyMsgBox> theBox;

void freeTheBox()
{
    // Widgets must be gone before the application object is. If a parent has already deleted the
    // box, the pointer is null and delete does nothing.
    delete theBox.data();
    theBox = nullptr;
}
} // namespace

TMyMsgBox *MyMsgBox()
{
    static bool routineAdded = false;
    if (!theBox) {
        theBox = new TMyMsgBox;
        // The box may be made more than once, but the clean-up is registered a single time and
        // frees whichever box exists then.
        if (!routineAdded)
            qAddPostRoutine(freeTheBox);
        routineAdded = true;
    }
    return theBox;
}

} // namespace norvik
