/*
 * Shows a grid of menu colours in which the user picks a foreground and a background square, and
 * presents the squares to assistive tools. Left and right mouse buttons or the F and B keys lead
 * to the index setters, which store the value, ask for a repaint and call OnChange. The selection
 * is a separate cursor, moved by arrows and mouse, and is highlighted while the grid has the
 * focus. AdjustSize keeps the widget an exact multiple of the cell size; hit testing, painting and
 * the accessible rectangles all depend on those cells. The accessible classes hold no copy of the
 * state but ask the grid each time.
 */
#include "ColourGr.h"

#include "MenuColours.h"
#include "widgets/FormLook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <limits>
#include <map>

namespace norvik {

namespace {

struct Shape {
    int columns;
    int rows;
};

// Indexed by the value of the grid ordering, so the order here has to match that enum. The first
// four shapes have 8 squares, the next three 16 and the last 40.
constexpr Shape Shapes[] = {{8, 1}, {4, 2}, {2, 4}, {1, 8}, {8, 2}, {4, 4}, {2, 8}, {8, 5}};

// An index no square has: a colour enabled by a click takes the clicked square whatever it was.
constexpr int NoIndex = std::numeric_limits<int>::min();

// White text on dark colours (R + G + B below 384), black on the others.
QColor textColourOn(const QColor &c)
{
    // Pure red sums to 255 and gets white text; a sum of exactly 384 gets black.
    return c.red() + c.green() + c.blue() < 384 ? Qt::white : Qt::black;
}

// One square of the grid for assistive tools; it holds no object of its own.
class ColourSquareAccessible : public QAccessibleInterface {
public:
    ColourSquareAccessible(TColourGrid *grid, int index) : m_grid(grid), m_index(index) {}

    // Turns false when the grid is destroyed, which empties the QPointer, or when its shape
    // shrinks: square 12 exists in 8 x 2 but not in 8 x 1.
    bool isValid() const override { return m_grid && m_index < m_grid->Columns() * m_grid->Rows(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_grid ? m_grid->SquareName(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_grid)
            return {};
        const QRect r = m_grid->SquareRect(m_index);
        // Assistive tools expect screen coordinates, while SquareRect gives the grid's own.
        return QRect(m_grid->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        s.selectable = true;
        // The selected square stays selected without the focus, but reports itself focused just
        // while the grid has it.
        if (m_grid && m_grid->Selection() == m_index) {
            s.selected = true;
            s.focused = m_grid->hasFocus();
        }
        return s;
    }

private:
    QPointer<TColourGrid> m_grid;
    int m_index;
};

// The grid for assistive tools: its squares are its children.
class ColourGridAccessible : public QAccessibleWidget {
public:
    explicit ColourGridAccessible(TColourGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~ColourGridAccessible() override
    {
        // Registered interfaces belong to Qt's accessibility cache, so they are released by id and
        // not with delete.
        for (const auto &[index, id] : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return grid()->Columns() * grid()->Rows(); }
    // Makes a square's interface on first request and finds it by id afterwards, so a tool keeps
    // getting the same object for the same index. Entries stay in m_ids when the grid shrinks; the
    // range check hides them until it grows again.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const auto found = m_ids.find(index);
        if (found != m_ids.end())
            return QAccessible::accessibleInterface(found->second);
        auto *square = new ColourSquareAccessible(grid(), index);
        m_ids[index] = QAccessible::registerAccessibleInterface(square);
        return square;
    }
    // A square that was made for a larger shape and now lies outside the grid gives -1.
    int indexOfChild(const QAccessibleInterface *square) const override
    {
        for (const auto &[index, id] : m_ids)
            if (QAccessible::accessibleInterface(id) == square)
                return index < childCount() ? index : -1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = grid()->mapFromGlobal(QPoint(x, y));
        // SquareAt clamps to the nearest square, so without the contains test a point outside the
        // grid would report an edge square.
        return grid()->rect().contains(local) ? child(grid()->SquareAt(local)) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return grid()->hasFocus() ? child(grid()->Selection()) : nullptr;
    }

private:
    // The constructor accepts nothing but a TColourGrid, which makes the static cast valid.
    TColourGrid *grid() const { return static_cast<TColourGrid *>(widget()); }
    // Mutable because child() is const but fills it.
    mutable std::map<int, QAccessible::Id> m_ids;
};

// Qt asks this factory about other objects too; null passes them on to the next factory.
QAccessibleInterface *colourGridAccessible(const QString &, QObject *object)
{
    if (auto *grid = dynamic_cast<TColourGrid *>(object))
        return new ColourGridAccessible(grid);
    return nullptr;
}

} // namespace

TColourGrid::TColourGrid(QWidget *parent) : QWidget(parent)
{
    // The static initialiser runs once per process, so the factory is installed with the first
    // grid and not again.
    static const bool accessible = (QAccessible::installFactory(colourGridAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    // A hidden widget gets its resize event only when it is shown, so the cell sizes are worked
    // out here directly.
    AdjustSize();
}

int TColourGrid::Columns() const
{
    return Shapes[int(m_ordering)].columns;
}

int TColourGrid::Rows() const
{
    return Shapes[int(m_ordering)].rows;
}

// The indexes and the selection are kept as they are, even if the new shape has no such square;
// the drawing code skips those.
void TColourGrid::SetGridOrdering(TGridOrdering ordering)
{
    if (ordering == m_ordering)
        return;
    m_ordering = ordering;
    AdjustSize();
    update();
}

// Rounds the cells down to whole pixels and shrinks the widget to fit them: 100 x 100 with 8
// columns and 5 rows gives cells of 12 x 20 and a size of 96 x 100. A widget narrower than its
// column count gets cells of width 0, which SquareAt checks for.
void TColourGrid::AdjustSize()
{
    if (m_adjusting)
        return;
    m_cellWidth = width() / Columns();
    m_cellHeight = height() / Rows();
    const QSize shrunk(Columns() * m_cellWidth, Rows() * m_cellHeight);
    if (shrunk != size()) {
        // The resize below comes back here: once is enough.
        m_adjusting = true;
        resize(shrunk);
        m_adjusting = false;
    }
    // Tells a surrounding layout that sizeHint, which is built from the cells, may have changed.
    updateGeometry();
}

QSize TColourGrid::sizeHint() const
{
    return QSize(Columns() * m_cellWidth, Rows() * m_cellHeight);
}

// Ignored while the foreground is disabled. OnChange runs after the new index is stored, and not
// at all when the index stays the same.
void TColourGrid::SetForegroundIndex(int index)
{
    if (index == m_foreground || !m_foregroundEnabled)
        return;
    m_foreground = index;
    update();
    if (OnChange)
        OnChange();
}

void TColourGrid::SetBackgroundIndex(int index)
{
    if (index == m_background || !m_backgroundEnabled)
        return;
    m_background = index;
    update();
    if (OnChange)
        OnChange();
}

// Changes which labels are shown but not the index, so OnChange is not called.
void TColourGrid::SetForegroundEnabled(bool enabled)
{
    if (enabled == m_foregroundEnabled)
        return;
    m_foregroundEnabled = enabled;
    update();
}

void TColourGrid::SetBackgroundEnabled(bool enabled)
{
    if (enabled == m_backgroundEnabled)
        return;
    m_backgroundEnabled = enabled;
    update();
}

void TColourGrid::SetCtl3D(bool on)
{
    if (on == m_ctl3D)
        return;
    m_ctl3D = on;
    update();
}

// Moves the cursor only; neither colour changes and OnChange is not called.
void TColourGrid::SetSelection(int index)
{
    if (index == m_selection)
        return;
    m_selection = index;
    update();
}

// Points outside are pulled to the nearest edge square, which lets a drag go on beyond the border.
// With 12 x 20 cells in 8 columns, (30, 45) is row 2, column 2, so 2 * 8 + 2 = 18. Gives -1 while
// the cells have no size.
int TColourGrid::SquareAt(const QPoint &point) const
{
    if (m_cellWidth <= 0 || m_cellHeight <= 0)
        return -1;
    const int x = std::clamp(point.x(), 0, std::max(width() - 1, 0));
    const int y = std::clamp(point.y(), 0, std::max(height() - 1, 0));
    return (y / m_cellHeight) * Columns() + x / m_cellWidth;
}

// The reverse of SquareAt: index 18 with 12 x 20 cells in 8 columns starts at (24, 40). An index
// outside the grid gives an empty rectangle.
QRect TColourGrid::SquareRect(int index) const
{
    if (!inGrid(index))
        return {};
    return QRect((index % Columns()) * m_cellWidth, (index / Columns()) * m_cellHeight, m_cellWidth, m_cellHeight);
}

QString TColourGrid::LabelOf(int index) const
{
    if (!inGrid(index))
        return {};
    // "FB" needs both colours enabled; if one is disabled, the shared square carries the label of
    // the other.
    if (m_foregroundEnabled && m_backgroundEnabled && m_foreground == m_background)
        return index == m_foreground ? QStringLiteral("FB") : QString();
    if (m_foregroundEnabled && index == m_foreground)
        return QStringLiteral("FG");
    if (m_backgroundEnabled && index == m_background)
        return QStringLiteral("BG");
    return {};
}

// Square 18 reads as "18", or as "18 FG" when it holds the foreground.
QString TColourGrid::SquareName(int index) const
{
    const QString label = LabelOf(index);
    return label.isEmpty() ? QString::number(index) : QString::number(index) + u' ' + label;
}

QColor TColourGrid::SquareColour(int index)
{
    // Squares past the end of the colour table look like empty button face.
    return index >= 0 && index < MenuColourCount ? QColor(MenuColour(index, 0)) : sysColour(SysColour::BtnFace);
}

void TColourGrid::drawSquare(QPainter &painter, int index, bool highlighted) const
{
    if (!inGrid(index))
        return;
    QRect r = SquareRect(index);
    const QColor colour = SquareColour(index);
    painter.setBrush(Qt::NoBrush);
    if (m_ctl3D) {
        painter.setPen(sysColour(SysColour::BtnFace));
        // A 1-pixel pen draws drawRect's right and bottom edges one pixel outside the rectangle,
        // hence the -1 here and below.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
        // A 2-pixel sunken frame: shadow top and left, highlight bottom and right.
        for (int k = 0; k < 2 && r.width() > 1 && r.height() > 1; ++k) {
            painter.setPen(sysColour(SysColour::BtnShadow));
            painter.drawLine(r.left(), r.top(), r.right(), r.top());
            painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
            painter.setPen(sysColour(SysColour::BtnHighlight));
            painter.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
            painter.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
            r.adjust(1, 1, -1, -1);
        }
        painter.fillRect(r, colour);
        if (highlighted && r.width() > 2 && r.height() > 2) {
            r.adjust(1, 1, -1, -1);
            painter.setPen(QPen(textColourOn(colour), 1, Qt::DotLine));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
        return;
    }
    painter.setPen(Qt::black);
    painter.setBrush(colour);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    if (highlighted) {
        // The outline inverted, and a black-framed square inset by 2 pixels in the square's colour.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(textColourOn(colour));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.setBrush(colour);
        painter.drawRect(r.adjusted(2, 2, -3, -3));
    }
}

void TColourGrid::drawLabels(QPainter &painter) const
{
    painter.setFont(font());
    // One label per square: "FB" (or the one enabled colour) where both indexes meet.
    const int indexes[] = {m_foreground, m_background};
    // The second pass is skipped when the indexes are equal, as LabelOf has already chosen the one
    // label for that square.
    for (int k = 0; k < 2 && !(k == 1 && m_background == m_foreground); ++k) {
        const QString label = LabelOf(indexes[k]);
        if (label.isEmpty())
            continue;
        painter.setPen(textColourOn(SquareColour(indexes[k])));
        painter.drawText(SquareRect(indexes[k]), Qt::AlignCenter, label);
    }
}

// The order matters: the highlighted selection is painted over its plain square, and the labels
// come last because the colour fills would cover them.
void TColourGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), sysColour(SysColour::BtnFace));
    for (int i = 0; i < Columns() * Rows(); ++i)
        drawSquare(painter, i, false);
    if (hasFocus())
        drawSquare(painter, m_selection, true);
    drawLabels(painter);
}

void TColourGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This also runs for the resize made inside AdjustSize, where m_adjusting turns it back.
    AdjustSize();
}

// With ClickEnablesColor a disabled colour is switched on first. Resetting its index to NoIndex
// makes the setter see a change, so OnChange fires even if the old index was this same square.
// Without ClickEnablesColor the setter ignores a disabled colour.
void TColourGrid::pick(bool foreground, int index)
{
    bool &enabled = foreground ? m_foregroundEnabled : m_backgroundEnabled;
    if (ClickEnablesColor && !enabled) {
        enabled = true;
        (foreground ? m_foreground : m_background) = NoIndex;
        update();
    }
    if (foreground)
        SetForegroundIndex(index);
    else
        SetBackgroundIndex(index);
}

void TColourGrid::keyPressEvent(QKeyEvent *event)
{
    const int n = Columns() * Rows();
    const int c = Columns();
    const int s = m_selection;
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    int next = s;
    // With Ctrl, Alt or Meta held the key becomes 0 and falls to the default, so shortcuts still
    // reach the base class. Shift does not count.
    switch (plain ? event->key() : 0) {
    case Qt::Key_Space:
    case Qt::Key_Right:
        // Wraps from the last square to 0; a selection outside the grid also starts at 0.
        next = s < 0 || s >= n - 1 ? 0 : s + 1;
        break;
    case Qt::Key_Left:
        next = s <= 0 || s >= n ? n - 1 : s - 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = n - 1;
        break;
    // In 8 x 5, Up from 11 gives 3, and Up from 3 gives 40 + 3 - 8 - 1 = 34, the bottom row's
    // column 2.
    case Qt::Key_Up:
        // From the top row to the bottom row one column left; from 0 to the last square.
        next = s >= c && s < n ? s - c : s <= 0 || s >= n ? n - 1 : n + s - c - 1;
        break;
    // Undoes Up: in 8 x 5, 34 + 8 is past the end, so the result is 34 % 8 + 1 = 3.
    case Qt::Key_Down:
        // From the bottom row to the top row one column right; from the last square to 0.
        next = s >= 0 && s + c < n ? s + c : s < 0 || s >= n - 1 ? 0 : s % c + 1;
        break;
    case Qt::Key_B:
    case Qt::Key_F:
        // Sets a colour at the selection, which itself stays put. OnClick follows even if the
        // colour did not change.
        pick(event->key() == Qt::Key_F, s);
        if (OnClick)
            OnClick();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    SetSelection(next);
}

void TColourGrid::mousePressEvent(QMouseEvent *event)
{
    // A second button while one is down changes nothing.
    if (m_pressButton != Qt::NoButton)
        return;
    m_pressButton = event->button();
    if (m_pressButton != Qt::LeftButton) {
        // The mouse stays with the grid until this button is let go.
        grabMouse();
        m_grabbed = true;
    }
    const int index = SquareAt(event->position().toPoint());
    if (index >= 0) {
        // Any button but the left one sets the background. The colour is set before the selection
        // moves, so an OnChange handler still sees the old selection.
        pick(m_pressButton == Qt::LeftButton, index);
        SetSelection(index);
    }
    if (focusPolicy() & Qt::TabFocus)
        setFocus(Qt::MouseFocusReason);
}

void TColourGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressButton == Qt::NoButton)
        return;
    const int index = SquareAt(event->position().toPoint());
    if (index < 0)
        return;
    // Uses the setters and not pick, so dragging does not enable a disabled colour; only the press
    // can. The selection follows the mouse either way.
    if (m_pressButton == Qt::LeftButton)
        SetForegroundIndex(index);
    else
        SetBackgroundIndex(index);
    SetSelection(index);
}

void TColourGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != m_pressButton)
        return;
    // The press state and the mouse grab are cleared before OnClick, so its handler may open a
    // window without the grid still holding the mouse.
    m_pressButton = Qt::NoButton;
    if (m_grabbed) {
        releaseMouse();
        m_grabbed = false;
    }
    // Letting go outside the grid, or letting go of another button, keeps the colours picked but
    // is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

// Repaints because the highlight on the selected square depends on the focus; focusOutEvent does
// the same to remove it.
void TColourGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TColourGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace norvik
