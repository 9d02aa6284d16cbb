/*
 * Draws a gradient push button and turns Return and its accelerator into clicks. A paint event
 * builds an image of the widget's size in a fixed order, face colour, gradient, frame, caption and
 * focus mark, and then copies it to the screen. Pressing can exchange the gradient's ends,
 * reverses the plain frame's colours and shifts the caption by a pixel. Setters that go through
 * setColour or setValue ask for a repaint only when the value really changes.
 */
#include "GradBtn.h"

#include "FormLook.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace norvik {

namespace {

// a * b / c with a 64-bit product, truncated toward zero.
int mulDiv(qint64 a, qint64 b, qint64 c)
{
    // A zero divisor gives 0. A negative span works as well: 128, -100, 255 gives -50.
    return c == 0 ? 0 : int(a * b / c);
}

// Start colour plus the share i / n of the way to the end colour, per component.
QColor blend(const QColor &from, const QColor &to, int i, int n)
{
    // i = 0 gives from and i = n gives to exactly. A component going from 0 to 255 is 128 at i =
    // 128 of 255.
    return QColor(from.red() + mulDiv(i, to.red() - from.red(), n),
                  from.green() + mulDiv(i, to.green() - from.green(), n),
                  from.blue() + mulDiv(i, to.blue() - from.blue(), n));
}

// A rectangle given as left, top, right, bottom with the right and bottom edges excluded.
QRect edges(int left, int top, int right, int bottom)
{
    // QRect includes both corner points, hence the - 1: edges(0, 0, 75, 25) is 75 wide and 25
    // high.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

TGradBtn::TGradBtn(QWidget *parent)
    : QAbstractButton(parent)
    , m_disabled(sysColour(SysColour::GrayText))
    , m_btnHilite(sysColour(SysColour::BtnHighlight))
    , m_btnShadow(sysColour(SysColour::BtnShadow))
    , m_txtHilite(sysColour(SysColour::BtnHighlight))
    , m_txtShadow(sysColour(SysColour::BtnShadow))
    , m_begin(fromBgr(0x800000))
    , m_end(fromBgr(0xFFFF00))
    , m_fontColour(sysColour(SysColour::BtnText))
{
    setFocusPolicy(Qt::StrongFocus);
    // The image covers the whole widget, so Qt need not clear the background before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(75, 25);
}

void TGradBtn::setColour(QColor &slot, const QColor &value)
{
    if (slot == value)
        return;
    slot = value;
    update();
}

void TGradBtn::SetBtnFrameSize(int size)
{
    // A size over a limit is dropped, not clamped, and the limits follow the button's present
    // size. At 75 by 25 they are 32 and 7, so 8 leaves the old frame; set the geometry first.
    if (size == m_frameSize || size > width() / 2 - 5 || size > height() / 2 - 5)
        return;
    m_frameSize = size;
    update();
}

QString TGradBtn::DisplayText() const
{
    const QString caption = text();
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        // The first & of a pair is skipped and the second kept, while a single one is dropped:
        // "&Save && Go" gives "Save & Go".
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        shown += caption[i];
    }
    return shown;
}

void TGradBtn::Assign(const TGradBtn &other)
{
    // The caption, frame width, fancy frame, colour swap, focus mark, justification and preset of
    // this button stay as they are.
    m_disabled = other.m_disabled;
    m_begin = other.m_begin;
    m_end = other.m_end;
    setFont(other.font());
    m_fontColour = other.m_fontColour;
    m_style = other.m_style;
    m_shade = other.m_shade;
    m_textStyle = other.m_textStyle;
    m_txtHilite = other.m_txtHilite;
    m_txtShadow = other.m_txtShadow;
    m_btnHilite = other.m_btnHilite;
    m_btnShadow = other.m_btnShadow;
    update();
}

void TGradBtn::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == 0) {
        click();
        // The key ends here and does not travel on to a parent dialog, which could press its
        // default button.
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool TGradBtn::event(QEvent *event)
{
    // The accelerator clicks at once (the base would animate the press on a timer).
    if (event->type() == QEvent::Shortcut) {
        if (isEnabled()) {
            setFocus(Qt::ShortcutFocusReason);
            click();
        }
        return true;
    }
    return QAbstractButton::event(event);
}

void TGradBtn::changeEvent(QEvent *event)
{
    // Both alter the caption: drawText uses the font, and draws a disabled button's text inset in
    // its own colour.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

void TGradBtn::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    emit MouseEnter();
}

void TGradBtn::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    emit MouseLeave();
}

void TGradBtn::paintEvent(QPaintEvent *)
{
    QImage image(size(), QImage::Format_RGB32);
    paintImage(image);
    QPainter(this).drawImage(0, 0, image);
}

void TGradBtn::paintImage(QImage &image) const
{
    // A new QImage holds undefined pixels, and the centred gradients draw nothing on a button
    // under two pixels.
    image.fill(sysColour(SysColour::BtnFace));
    QPainter p(&image);
    p.setFont(font());
    const int w = width();
    const int h = height();
    const int s = m_frameSize;
    const bool down = isDown();
    // While down the colours change places.
    const QColor begin = down && m_swap ? m_end : m_begin;
    const QColor end = down && m_swap ? m_begin : m_end;

    QRect work = rect();
    if (m_fancy) {
        fillGradient(p, work, end, begin);
        work = edges(s, s, w - s, h - s);
    }
    fillGradient(p, work, begin, end);
    if (!m_fancy) {
        // Exchanging light and dark makes the pressed frame look sunken.
        const QColor &light = down ? m_btnShadow : m_btnHilite;
        const QColor &dark = down ? m_btnHilite : m_btnShadow;
        // Ring i lies i pixels in from the edge. The dark sides are drawn after the light ones and
        // so own the top right and bottom left corners.
        for (int i = 0; i < s; ++i) {
            p.fillRect(edges(i, i, w - i, i + 1), light);
            p.fillRect(edges(i, i, i + 1, h - i), light);
            p.fillRect(edges(i, h - i - 1, w - i, h - i), dark);
            p.fillRect(edges(w - i - 1, i, w - i, h - i), dark);
        }
    }
    drawText(p, down ? 1 : 0);

    if (m_showFocus && hasFocus()) {
        if (m_fancy) {
            p.fillRect(edges(s + 2, s + 2, s + 7, h - s - 2), m_fontColour);
        } else {
            QPen pen(m_fontColour);
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(edges(2, 2, w - 2, h - 2));
        }
    }
}

void TGradBtn::fillGradient(QPainter &p, const QRect &work, const QColor &from, const QColor &to) const
{
    const int W = width();
    const int H = height();
    switch (m_style) {
    case gsHorizontal:
        // Each band ends where the next begins, as both edges use the same rounding, so no gap
        // appears. With a width of 75 many bands are empty and skipped: bands 0 to 2 have no
        // pixels, band 3 fills the first column.
        for (int i = 0; i < 256; ++i) {
            const int x0 = work.left() + mulDiv(i, work.width(), 256);
            const int x1 = work.left() + mulDiv(i + 1, work.width(), 256);
            if (x1 > x0)
                p.fillRect(edges(x0, work.top(), x1, work.top() + work.height()), blend(from, to, i, 255));
        }
        break;
    case gsVertical:
        for (int i = 0; i < 256; ++i) {
            const int y0 = mulDiv(i, H, 256);
            const int y1 = mulDiv(i + 1, H, 256);
            if (y1 > y0)
                p.fillRect(edges(0, y0, W, y1), blend(from, to, i, 255));
        }
        break;
    case gsElliptic: {
        // The box overhangs the widget by a third on each side so that the first ellipse reaches
        // past the corners. Each later one is painted over the last, inset by a further hundredth,
        // down to the centre at i = 50.
        const QRect box = edges(-(W / 3), -(H / 3), W + W / 3, H + H / 3);
        const int dx = box.width();
        const int dy = box.height();
        p.setPen(Qt::NoPen);
        for (int i = 0; i <= 50; ++i) {
            p.setBrush(blend(from, to, i, 50));
            p.drawEllipse(box.adjusted(dx * i / 100, dy * i / 100, -(dx * i / 100), -(dy * i / 100)));
        }
        p.setPen(Qt::SolidLine);
        break;
    }
    case gsRectangle: {
        // Nested rectangles, each painted over the larger one before. The edges are kept as
        // doubles because a step can be under a pixel, 0.147 for a width of 75; rounding only the
        // drawn copy keeps errors from adding up.
        double left = 0, top = 0, right = W + 2, bottom = H + 2;
        const double stepX = W / 2.0 / 255.0;
        const double stepY = H / 2.0 / 255.0;
        for (int i = 0; i < 256; ++i) {
            left += stepX;
            top += stepY;
            right -= stepX;
            bottom -= stepY;
            const int l = int(std::lround(left)), t = int(std::lround(top));
            const int r = int(std::lround(right)), b = int(std::lround(bottom));
            if (r > l && b > t)
                p.fillRect(edges(l, t, r, b), blend(from, to, i, 255));
        }
        break;
    }
    case gsVertCenter: {
        // Rows are painted in pairs from the top and bottom towards the middle. With H = 25, half
        // is 12 and both rows of the last pair are row 12, in the end colour. The check for 0
        // keeps a height under 2 out of the loop.
        const int half = H / 2;
        if (half == 0)
            break;
        for (int i = 0; i <= half; ++i) {
            const QColor c = blend(from, to, i, half);
            p.fillRect(edges(0, i, W, i + 1), c);
            p.fillRect(edges(0, H - i - 1, W, H - i), c);
        }
        break;
    }
    case gsHorizCenter: {
        // The same from the two sides: with W = 75, half is 37 and the strips meet in column 37.
        const int half = W / 2;
        if (half == 0)
            break;
        for (int i = 0; i <= half; ++i) {
            const QColor c = blend(from, to, i, half);
            p.fillRect(edges(i, 0, i + 1, H), c);
            p.fillRect(edges(W - i - 1, 0, W - i, H), c);
        }
        break;
    }
    case gsNone:
        // One flat colour. While pressed with m_swap on, from is the end colour, so the press can
        // still show.
        p.fillRect(rect(), from);
        break;
    }
}

void TGradBtn::drawText(QPainter &p, int o) const
{
    const int W = width();
    const int H = height();
    const bool enabled = isEnabled();
    const TTextStyle style = enabled ? m_textStyle : tsInset;
    QRect box;
    int align = Qt::TextWordWrap;
    switch (m_just) {
    case jLeft:
        box = edges(o + 4, o, W, H);
        align |= Qt::AlignLeft;
        break;
    case jCenter:
        box = edges(o + 2, o + 2, W - 2, H - 2);
        align |= Qt::AlignHCenter;
        break;
    case jRight:
        box = style == tsNormal ? edges(o, o, W, H) : edges(o - 1, o - 1, W, H);
        align |= Qt::AlignRight;
        break;
    }
    // Measured without the marks, but drawn from text(), where TextShowMnemonic turns & into an
    // underline. A box 21 high with text 15 high gives a drop of 3.
    const int textHeight = p.boundingRect(box, align | Qt::AlignTop, DisplayText()).height();
    const int drop = (box.height() - textHeight) / 2;
    auto copy = [&](const QColor &colour, int d) {
        p.setPen(colour);
        p.drawText(box.translated(d, drop + d), align | Qt::AlignTop | Qt::TextShowMnemonic, text());
    };
    const QColor main = enabled ? m_fontColour : m_disabled;
    // The shaded copies go first so that the main colour lies on top. Raised text has its
    // highlight up and to the left, inset text down and to the right; stHeavy adds a shadow on the
    // opposite side.
    switch (style) {
    case tsNormal:
        copy(main, 0);
        break;
    case tsRaised:
        copy(m_txtHilite, -1);
        if (m_shade == stHeavy)
            copy(m_txtShadow, 1);
        copy(main, 0);
        break;
    case tsInset:
        if (m_shade == stHeavy)
            copy(m_txtShadow, -1);
        copy(m_txtHilite, 1);
        copy(main, 0);
        break;
    }
}

} // namespace norvik
