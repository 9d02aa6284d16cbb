/*
 * Implements a self-painted push button, with the glyph list, table row moves and banded gradient
 * fill that accompany it. Mouse, keyboard, shortcut and repeat-timer events end in Click(), which
 * emits the signal and may then close the owning dialog. Painting reads the pressed and hover
 * flags those events keep: paintFace() lays down frame and face, then paintEvent() adds text,
 * focus dots, glyph and mnemonic underline. A click handler may delete the button, so code that
 * touches the button after a click checks a QPointer first.
 */
#include "QKControls.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace norvik {

namespace {

// Shapes follow the classic GDI rules: a box (x1, y1, x2, y2) covers x1..x2-1 and y1..y2-1, a line
// stops one pixel before its end point, and a corner w x h is the size of the corner ellipse.

QRect box(int x1, int y1, int x2, int y2)
{
    // QRect wants a size, not a second corner: box(4, 4, 71, 21) is 67 wide and 17 high, and its
    // last column is 70.
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

// Outline with the current pen, filled with the current brush.
void roundRect(QPainter &p, int x1, int y1, int x2, int y2, int cw, int ch)
{
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the - 1.
    // Qt takes corner radii where cw and ch are full ellipse sizes, hence the halves.
    p.drawRoundedRect(QRectF(x1, y1, x2 - x1 - 1, y2 - y1 - 1), cw / 2.0, ch / 2.0);
}

void frameRect(QPainter &p, int x1, int y1, int x2, int y2)
{
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

void line(QPainter &p, int x1, int y1, int x2, int y2)
{
    if (x1 == x2 && y1 == y2)
        return;
    // drawLine() paints both end points, so the end is pulled back one pixel towards the start.
    // This works in either direction: a line from y = 21 up to y = 2 stops at 3.
    p.drawLine(QPoint(x1, y1), QPoint(x2 - sign(x2 - x1), y2 - sign(y2 - y1)));
}

// A one-pixel raised or sunken edge around r: top and left in tl, bottom and right in br.
void edge(QPainter &p, const QRect &r, const QColor &tl, const QColor &br)
{
    // right() and bottom() of a QRect name the last pixel inside, so the exclusive ends are
    // computed from the size. The br strips run the full length and are painted last, which gives
    // them the top-right and bottom-left corner pixels.
    const int x1 = r.left(), y1 = r.top(), x2 = r.left() + r.width(), y2 = r.top() + r.height();
    p.fillRect(box(x1, y1, x2 - 1, y1 + 1), tl);
    p.fillRect(box(x1, y1, x1 + 1, y2 - 1), tl);
    p.fillRect(box(x1, y2 - 1, x2, y2), br);
    p.fillRect(box(x2 - 1, y1, x2, y2), br);
}

// The classic push-button frame: two-pixel raised edge (sunken when pushed) over a face fill.
void pushFrame(QPainter &p, int w, int h, bool pushed, const QPalette &pal)
{
    p.fillRect(box(0, 0, w, h), pal.color(QPalette::Button));
    if (pushed) {
        edge(p, box(0, 0, w, h), pal.color(QPalette::Dark), pal.color(QPalette::Light));
        edge(p, box(1, 1, w - 1, h - 1), pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
    } else {
        edge(p, box(0, 0, w, h), pal.color(QPalette::Light), pal.color(QPalette::Shadow));
        edge(p, box(1, 1, w - 1, h - 1), pal.color(QPalette::Midlight), pal.color(QPalette::Dark));
    }
}

// a * b / c rounded to the nearest, halves away from zero (c > 0).
int mulDiv(int a, int b, int c)
{
    // The product is formed in 64 bits so that it cannot overflow. Rounding works on the absolute
    // value and the sign returns afterwards: -5 * 1 / 2 gives (5 + 1) / 2 = 3, so -3.
    const long long prod = static_cast<long long>(a) * b;
    const long long q = (std::llabs(prod) + c / 2) / c;
    return static_cast<int>(prod < 0 ? -q : q);
}

QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

} // namespace

int ImageList::add(const QPixmap &image)
{
    m_images.append(image.size() == m_size
                        ? image
                        : image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return count() - 1;
}

QPixmap ImageList::image(int index) const
{
    return index >= 0 && index < count() ? m_images.at(index) : QPixmap();
}

TqkButton::TqkButton(QWidget *parent) : QWidget(parent), m_colour(buttonFace())
{
    resize(75, 25);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that paintEvent() covers every pixel, as the background is no longer erased
    // beforehand. The fill of the whole rect there keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TqkButton::~TqkButton() = default;

void TqkButton::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The old key must be given up before a new one is grabbed, or it would go on reaching this
    // button. An id of 0 stands for no shortcut, as with a caption that has no mnemonic; "&Yes"
    // grabs Alt+Y.
    if (m_shortcutId)
        releaseShortcut(m_shortcutId);
    m_shortcutId = 0;
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (!mnemonic.isEmpty())
        m_shortcutId = grabShortcut(mnemonic);
    update();
}

void TqkButton::setCancel(bool on)
{
    if (on != m_cancel) {
        m_cancel = on;
        update();
    }
}

void TqkButton::setColour(const QColor &colour)
{
    if (colour != m_colour) {
        m_colour = colour;
        update();
    }
}

void TqkButton::setDefault(bool on)
{
    if (on != m_default) {
        m_default = on;
        update();
    }
}

void TqkButton::setDrawStyle(TqkDrawStyle style)
{
    if (style != m_drawStyle) {
        m_drawStyle = style;
        update();
    }
}

void TqkButton::setImageList(const ImageList *list)
{
    if (list != m_imageList) {
        m_imageList = list;
        update();
    }
}

void TqkButton::setImageIndex(int index)
{
    if (index != m_imageIndex) {
        m_imageIndex = index;
        update();
    }
}

void TqkButton::setGlyphLayout(TButtonLayout layout)
{
    if (layout != m_layout) {
        m_layout = layout;
        update();
    }
}

void TqkButton::setMargin(int margin)
{
    if (margin != m_margin) {
        m_margin = margin;
        update();
    }
}

void TqkButton::setSpacing(int spacing)
{
    if (spacing != m_spacing) {
        m_spacing = spacing;
        update();
    }
}

void TqkButton::Click()
{
    QPointer<TqkButton> self(this);
    // Stays set while the handlers run, including any event loop they start, so that repeatTick()
    // does not click again on top of an unfinished click.
    m_clickRunning = true;
    try {
        emit OnClick();
    } catch (...) {
        // A throwing handler also skips the modal result, so the dialog stays open.
        if (self)
            m_clickRunning = false;
        throw;
    }
    if (!self)
        return;
    m_clickRunning = false;
    // Read only after the handlers have run, so a handler can still change the result, or set it
    // to 0 to keep the dialog open.
    if (m_modalResult != 0) {
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->done(m_modalResult);
    }
}

bool TqkButton::dialogKey(QWidget *form, int key)
{
    const bool isEscape = key == Qt::Key_Escape;
    const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!form || (!isEscape && !isEnter))
        return false;
    QWidget *top = form->window();
    const auto buttons = top->findChildren<TqkButton *>();
    for (TqkButton *b : buttons) {
        // findChildren() also descends into child windows, whose buttons must not answer for this
        // form. isVisibleTo() asks whether the button would show along with the form, so it does
        // not depend on the form itself being on screen.
        if (b->window() != top || !b->isEnabled() || !b->isVisibleTo(top))
            continue;
        if ((isEscape && b->cancel()) || (isEnter && b->isDefault())) {
            // The search ends with the first match. Going on would be unsafe, because the handler
            // may have deleted other buttons in the list.
            b->Click();
            return true;
        }
    }
    return false;
}

bool TqkButton::event(QEvent *e)
{
    if (e->type() == QEvent::Shortcut) {
        auto *se = static_cast<QShortcutEvent *>(e);
        if (se->shortcutId() == m_shortcutId && m_shortcutId != 0) {
            // A disabled or hidden button does not click, yet the shortcut still counts as
            // handled.
            if (isEnabled() && isVisible())
                Click();
            return true;
        }
    }
    return QWidget::event(e);
}

void TqkButton::mousePressEvent(QMouseEvent *e)
{
    // A press that is already under way, by mouse or by key, is not started a second time.
    if (e->button() != Qt::LeftButton || m_pressed)
        return;
    m_hover = true;
    m_pressed = true;
    if (!hasFocus() && isEnabled())
        setFocus(Qt::MouseFocusReason);
    update();
    if (m_repeater) {
        QPointer<TqkButton> self(this);
        // Tells mouseReleaseEvent() that this press has clicked already, so letting go only stops
        // the timer. A repeater clicks at once on the press, then after FirstRepeatMs, then every
        // NextRepeatMs: at about 0, 400, 450 and 500 ms.
        m_repeating = true;
        Click();
        if (!self)
            return;
        if (!m_repeatTimer) {
            m_repeatTimer = new QTimer(this);
            connect(m_repeatTimer, &QTimer::timeout, this, &TqkButton::repeatTick);
        }
        m_repeatTimer->setInterval(FirstRepeatMs);
        m_repeatTimer->start();
    }
}

void TqkButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // No double clicks: the second press of a double click is a press like the first.
    mousePressEvent(e);
}

void TqkButton::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed)
        return;
    // While the button is held, Qt keeps sending moves to this widget even from outside it.
    // Dragging off therefore lifts the pushed look, and dragging back restores it.
    const bool over = rect().contains(e->position().toPoint());
    if (over != m_hover) {
        m_hover = over;
        update();
    }
}

void TqkButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_hover = rect().contains(e->position().toPoint());
    if (m_pressed) {
        // Cleared before Click(), so that an event loop started by a handler does not find the
        // button still held down.
        m_pressed = false;
        update();
        if (m_repeating) {
            m_repeating = false;
            if (m_repeatTimer)
                m_repeatTimer->stop();
        } else if (m_hover) {
            // An ordinary press clicks only when let go over the button; dragging off before
            // releasing cancels it.
            QPointer<TqkButton> self(this);
            Click();
            if (!self)
                return;
        }
    }
    m_clickRunning = false;
}

void TqkButton::repeatTick()
{
    // The first tick came after the long delay; from here on the short interval applies. The timer
    // keeps running while the pointer is off the button, so clicks resume once it comes back.
    m_repeatTimer->setInterval(NextRepeatMs);
    if (!m_pressed || !m_hover || m_clickRunning)
        return;
    QPointer<TqkButton> self(this);
    try {
        Click();
    } catch (...) {
        // Stops the repetition, or a failing handler would be called again at every tick.
        if (self && m_repeatTimer)
            m_repeatTimer->stop();
        throw;
    }
}

void TqkButton::enterEvent(QEnterEvent *)
{
    // During a press the hover flag belongs to mouseMoveEvent(), so enter and leave events do not
    // touch it.
    if (!m_pressed && !m_hover) {
        m_hover = true;
        update();
    }
}

void TqkButton::leaveEvent(QEvent *)
{
    if (!m_pressed && m_hover) {
        m_hover = false;
        update();
    }
}

namespace {
bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}
} // namespace

void TqkButton::keyPressEvent(QKeyEvent *e)
{
    // Other keys, and presses with Alt or Ctrl, go to the base class, which lets the parent see
    // them. Auto-repeats of a held press key are swallowed here, so the form does not act on them.
    if (!isPressKey(e->key()) || e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (!m_pressed && !e->isAutoRepeat()) {
        m_pressed = true;
        m_keyDown = true;
        update();
    }
}

void TqkButton::keyReleaseEvent(QKeyEvent *e)
{
    // m_keyDown marks a press that began on the keyboard; without it, releasing a key during a
    // mouse press would click.
    if (!isPressKey(e->key()) || e->isAutoRepeat() || !m_keyDown || !m_pressed) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    m_keyDown = false;
    m_pressed = false;
    update();
    Click();
}

void TqkButton::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    m_focused = true;
    update();
    emit OnEnter();
}

void TqkButton::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    m_focused = false;
    m_keyDown = false;
    update();
    emit OnExit();
}

void TqkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const int w = width(), h = height();
    const QPalette &pal = palette();
    const QColor face = buttonFace();
    // Behind the rounded corners.
    p.fillRect(rect(), pal.color(backgroundRole()));

    // Only the first ampersand is dropped. Its position then names the letter to underline: "&Yes"
    // gives 0 and the text "Yes", so the Y is marked.
    const int amp = int(m_caption.indexOf(QLatin1Char('&')));
    QString text = m_caption;
    if (amp >= 0)
        text.remove(amp, 1);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int textHeight = fm.height();
    int textTop = (h - textHeight) / 2;
    int textLeft = (w - fm.horizontalAdvance(text)) / 2;

    int glyphLeft = 0, glyphTop = 0;
    const bool hasImages = m_imageList && m_imageList->count() > 0;
    if (m_imageList) {
        const int gw = hasImages ? m_imageList->width() : 0;
        const int gh = hasImages ? m_imageList->height() : 0;
        // A negative margin centres glyph and text as one group. With w = 75, a text 25 wide, a
        // glyph 16 wide and spacing 4, the text moves from 25 to 35 and the glyph starts at 15,
        // leaving 15 pixels free on both sides.
        if (m_margin < 0) {
            if (m_layout == blGlyphLeft && hasImages) {
                textLeft = (gw + m_spacing) / 2 + textLeft;
                glyphLeft = textLeft - gw - m_spacing;
                glyphTop = (h - gh) / 2;
            } else if (m_layout == blGlyphTop && hasImages) {
                textTop = textTop + (gh + m_spacing + 1) / 2;
                glyphTop = textTop - gh - m_spacing;
                glyphLeft = (w - gw) / 2;
            }
        } else if (m_layout == blGlyphLeft) {
            // A margin of 0 or more fixes the group near the edge instead: margin 0 with a glyph
            // 16 wide and spacing 4 puts the glyph at 4 and the text at 24.
            textLeft = m_margin + 4 + (hasImages ? gw + m_spacing : 0);
            glyphLeft = m_margin + 4;
            glyphTop = (h - gh) / 2;
        } else if (m_layout == blGlyphTop) {
            textTop = m_margin + 4 + (hasImages ? gh + m_spacing : 0);
            glyphTop = m_margin + 4;
            glyphLeft = (w - gw) / 2;
        }
    }

    // Text, glyph and underline all move one pixel right and down while the button looks pushed,
    // so each must add s.
    const int s = m_pressed && m_hover ? 1 : 0;
    const bool enabled = isEnabled();
    QColor textBack; // invalid: the text goes on the face as it is
    QColor textColour = enabled ? pal.color(QPalette::Active, QPalette::ButtonText) : QColor(161, 161, 146);
    paintFace(p, enabled);
    if (m_drawStyle == dsOlderStyle)
        textBack = m_colour;
    else if (m_drawStyle == dsFlat)
        textBack = face;

    const QRect textRect = box(0, 0, w - 4, h - 4);
    p.save();
    p.setClipRect(textRect);
    if (textBack.isValid())
        p.fillRect(textRect, textBack);
    p.setPen(textColour);
    p.drawText(textLeft + s, textTop + s + fm.ascent(), text);
    p.restore();

    if (enabled && m_focused && m_showFocus) {
        // Dotted focus frame on (4, 4, W - 4, H - 4).
        const int x1 = 4, y1 = 4, x2 = w - 5, y2 = h - 5;
        for (int x = x1; x <= x2; x += 2) {
            p.fillRect(x, y1, 1, 1, textColour);
            p.fillRect(x, y2, 1, 1, textColour);
        }
        for (int y = y1; y <= y2; y += 2) {
            p.fillRect(x1, y, 1, 1, textColour);
            p.fillRect(x2, y, 1, 1, textColour);
        }
    }

    if (hasImages && m_imageIndex >= 0 && m_imageIndex < m_imageList->count())
        p.drawPixmap(glyphLeft + s, glyphTop + s, m_imageList->image(m_imageIndex));

    // The size check covers a caption ending in an ampersand, where no letter is left to
    // underline.
    if (amp >= 0 && amp < text.size()) {
        const int y = textTop + textHeight + s;
        const int from = textLeft + fm.horizontalAdvance(text.left(amp)) + s;
        const int to = textLeft + fm.horizontalAdvance(text.left(amp + 1)) + s;
        p.setPen(textColour);
        line(p, from, y, to, y);
    }
}

void TqkButton::paintFace(QPainter &p, bool enabled)
{
    const int w = width(), h = height();
    const QPalette &pal = palette();
    const QColor face = buttonFace();
    const bool down = m_pressed && m_hover;

    if (m_drawStyle == dsOlderStyle) {
        pushFrame(p, w, h, enabled && down, pal);
        return;
    }
    if (m_drawStyle == dsFlat) {
        p.fillRect(box(0, 0, w, h), face);
        if (!enabled)
            return;
        // A flat button shows no edge at rest. It is sunken while pushed and raised under the
        // pointer, or when held with the pointer dragged off.
        if (down)
            edge(p, box(0, 0, w, h), pal.color(QPalette::Dark), pal.color(QPalette::Light));
        else if (m_hover || m_pressed)
            edge(p, box(0, 0, w, h), pal.color(QPalette::Light), pal.color(QPalette::Dark));
        return;
    }

    p.setPen(QPen(QColor(214, 211, 211), 1));
    if (!enabled) {
        p.setBrush(QColor(241, 241, 237));
        roundRect(p, 0, 0, w, h, 3, 3);
        // Puts the four corner pixels back to the face colour, so that the shape looks rounded.
        for (const QPoint &c : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            p.fillRect(c.x(), c.y(), 1, 1, face);
        p.setBrush(Qt::NoBrush);
        p.setPen(QColor(196, 195, 191));
        roundRect(p, 1, 1, w - 1, h - 1, 5, 5);
        return;
    }
    // The order matters from here on: each step paints over part of the one before, from the
    // filled outer shape through border and gradient to the highlight lines, with the hover frame
    // last.
    p.setBrush(QColor(214, 211, 211));
    roundRect(p, 0, 0, w, h, 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 60, 116));
    roundRect(p, 1, 1, w - 1, h - 1, 5, 5);
    // Pushing swaps the two colours and uses more bands. In a button 25 high the gradient covers
    // 17 rows: raised, 8 bands of 2 rows and 1 row of the end colour; pushed, 12 bands of 1 row
    // and 5 rows of the end colour.
    if (down)
        GradientFill(p, box(4, 4, w - 4, h - 4), QColor(205, 204, 223), QColor(253, 253, 253), 0, h / 2);
    else
        GradientFill(p, box(4, 4, w - 4, h - 4), QColor(253, 253, 253), QColor(205, 204, 223), 0, h / 3);
    p.setPen(QColor(206, 231, 255));
    line(p, 3, 2, w - 3, 2);
    p.setPen(QColor(105, 130, 238));
    line(p, 3, h - 3, w - 3, h - 3);
    p.setPen(QColor(188, 212, 246));
    frameRect(p, 2, 3, w - 2, h - 3);
    p.setPen(Qt::white);
    line(p, 3, 4, 3, h - 4);
    line(p, w - 4, 4, w - 4, h - 4);
    line(p, 3, h - 1, w - 3, h - 1);
    line(p, w - 1, h - 4, w - 1, 2);
    if (m_hover || m_pressed) {
        p.setPen(QColor(248, 179, 48));
        roundRect(p, 3, 3, w - 3, h - 3, 2, 2);
    }
}

void TqkStringGrid::MoveRow(int from, int to)
{
    const int rows = rowCount();
    if (from < 0 || from >= rows || to < 0 || to >= rows)
        throw std::out_of_range("Grid index out of range");
    if (from == to)
        return;
    const int cols = columnCount();
    QList<QTableWidgetItem *> items;
    for (int c = 0; c < cols; ++c)
        items.append(takeItem(from, c));
    QTableWidgetItem *header = takeVerticalHeaderItem(from);
    const int height = rowHeight(from);
    removeRow(from);
    // With the row already taken out, to is its final position, and the last index simply appends.
    // For rows A B C D, MoveRow(0, 2) leaves B C D and then gives B C A D.
    insertRow(to);
    for (int c = 0; c < cols; ++c) {
        if (items.at(c))
            setItem(to, c, items.at(c));
    }
    if (header)
        setVerticalHeaderItem(to, header);
    // The inserted row starts with the default height, so the old one is carried over by hand.
    setRowHeight(to, height);
}

void TqkStringGrid::SwapRows(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    if (a == b) {
        MoveRow(a, b); // range check only
        return;
    }
    // Bringing b next to a first lets the second move restore the rows between. Swapping 1 and 3
    // in A B C D E gives A B D C E, then A D C B E. For neighbours the second move alone is
    // enough.
    if (b > a + 1)
        MoveRow(b, a + 1);
    MoveRow(a, b);
}

void GradientFill(QPainter &canvas, const QRect &rect, const QColor &fromColour, const QColor &toColour,
                  int style, int steps)
{
    if (rect.isEmpty())
        return;
    if (steps <= 1) {
        canvas.fillRect(rect, fromColour);
        return;
    }
    const bool across = style == 2 || style == 3; // vertical bands, left to right
    const bool reverse = style == 1 || style == 3;
    const QColor start = reverse ? toColour : fromColour;
    const QColor end = reverse ? fromColour : toColour;
    const int extent = across ? rect.width() : rect.height();
    // At least two bands and no more than one per pixel. An extent of 1 still gives n = 2, so band
    // is 0, the loop is skipped and the single pixel gets the end colour.
    const int n = std::max(2, std::min(steps, extent));
    const int band = extent / n;
    auto strip = [&](int offset, int size) {
        return across ? QRect(rect.left() + offset, rect.top(), size, rect.height())
                      : QRect(rect.left(), rect.top() + offset, rect.width(), size);
    };
    if (band > 0) {
        for (int i = 0; i < n; ++i) {
            // Band i lies i / n of the way, so the last band stops one step short of the end
            // colour. From red 253 to 205 in 8 bands, band 1 has 247 and band 7 has 211.
            const QColor c(start.red() + mulDiv(end.red() - start.red(), i, n),
                           start.green() + mulDiv(end.green() - start.green(), i, n),
                           start.blue() + mulDiv(end.blue() - start.blue(), i, n));
            canvas.fillRect(strip(i * band, band), c);
        }
    }
    // Whole bands seldom fill the extent exactly; the pixels left over at the far side take the
    // pure end colour, so the rectangle is covered completely.
    const int rest = extent - band * n;
    if (rest > 0)
        canvas.fillRect(strip(extent - rest, rest), end);
}

} // namespace norvik
