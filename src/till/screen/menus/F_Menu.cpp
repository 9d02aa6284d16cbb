/*
 * Shows one menu's items as a paged grid of buttons and turns mouse clicks into page changes or
 * selections. The inner grid widget only forwards paint and left-button events; the frame holds
 * the geometry, the page offset, the current cell and the pressed mark. LayoutGrid computes cell
 * sizes and counts, and ItemIndexAt maps a cell to an item or page button from those counts and
 * Offset. Painting, clicks, drops and the UI map use that same mapping, so they agree. After a
 * size change LayoutGrid must run again, with the frame visible.
 */
#include "F_Menu.h"

#include "MenuPainter.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "widgets/UiMap.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace norvik {

namespace {

// Design geometry, used when there are no touch menus.
constexpr int DesignColWidth = 40;
constexpr int DesignRowHeight = 44;
constexpr int PictureSize = 32;

// Draws the up arrow; for the down arrow the painter is flipped first, mapping y to 32 - y, so the
// tip at y = 3 lands at y = 29.
QImage drawArrow(bool down)
{
    QImage img(PictureSize, PictureSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (down) {
        p.translate(0, PictureSize);
        p.scale(1, -1);
    }
    p.setPen(QPen(QColor(0, 0, 96), 1));
    p.setBrush(QColor(0, 64, 192));
    p.drawPolygon(QPolygon({QPoint(16, 3), QPoint(29, 17), QPoint(21, 17), QPoint(21, 29), QPoint(11, 29),
                            QPoint(11, 17), QPoint(3, 17)}));
    return img;
}

// The page-button pictures: 0 previous (arrow up), 1 next (arrow down).
const QImage &pagePicture(int index)
{
    static const std::array<QImage, 2> pictures{drawArrow(false), drawArrow(true)};
    return pictures[index == 0 ? 0 : 1];
}

} // namespace

// The owner-drawn grid: painting and mouse go to the frame.
class TMenuFrame::TMenuGrid : public QWidget, public UiMapEntries {
public:
    explicit TMenuGrid(TMenuFrame *frame) : QWidget(frame), m_frame(frame)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not clear an opaque widget before painting, so paintGrid has to fill the dirty
        // area itself, also beside the cells.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The buttons shown: an item's title, the page buttons as "<" and ">".
    QList<QPair<QString, QRect>> MapEntries() const override
    {
        QList<QPair<QString, QRect>> entries;
        for (int row = 0; row < m_frame->m_rows; ++row)
            for (int col = 0; col < m_frame->m_cols; ++col) {
                const int index = m_frame->ItemIndexAt(col, row);
                const TMyMenuItem *item = index > 0 && m_frame->m_items ? m_frame->m_items->at(index) : nullptr;
                const QString text = index == -1 ? QStringLiteral("<") : index == -2 ? QStringLiteral(">")
                                     : item                     ? item->TITLE
                                                                : QString();
                if (index < 0 || item)
                    entries.append({text, m_frame->cellRect(col, row)});
            }
        return entries;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        m_frame->paintGrid(p, event->rect());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_frame->mousePressed(event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_frame->mouseReleased(event->position().toPoint());
    }

private:
    TMenuFrame *m_frame;
};

TMenuFrame::TMenuFrame(int FrameNo, TPosMenu *Menus, TStore &Store, TillUi &Ui, QWidget *parent)
    : QWidget(parent), m_frameNo(FrameNo), m_menus(Menus), m_store(Store), m_ui(Ui),
      m_grid(new TMenuGrid(this))
{
    setObjectName(QStringLiteral("MenuFrame"));
    m_grid->setObjectName(QStringLiteral("MGrid"));
    const QString name = FrameNo == 1 || FrameNo == 2 ? QStringLiteral("Menu%1").arg(FrameNo)
                                                      : QStringLiteral("Menu");
    setAccessibleName(name);
    m_grid->setAccessibleName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid);
    resize(2 * DesignColWidth, 4 * DesignRowHeight);
}

// Defined here because the header only declares TMenuPainter, and the unique_ptr needs the full
// type to delete it.
TMenuFrame::~TMenuFrame() = default;

int TMenuFrame::FrameNo() const
{
    return m_frameNo;
}

// Keeps the pointer, not a copy, so the list must live as long as it is shown. Offset stays as it
// was; FirstPage goes back to the start.
void TMenuFrame::SetItems(QList<TMyMenuItem *> *Items)
{
    m_items = Items;
    m_pressed = false;
    m_grid->update();
}

QList<TMyMenuItem *> *TMenuFrame::Items() const
{
    return m_items;
}

void TMenuFrame::FirstPage()
{
    Offset = 0;
    m_grid->update();
}

void TMenuFrame::LayoutGrid()
{
    if (!isVisible())
        return;
    const int height = this->height();
    TPosMenu *m = m_menus;
    int cols = 2;
    int gap = 0;
    int colWidth = DesignColWidth;
    int rowHeight = DesignRowHeight;
    if (m_frameNo == 1) {
        cols = m_store.GetMainCols();
        if (m) {
            gap = m->GetButGap();
            colWidth = gap + m->GetButWid();
            rowHeight = gap + m->GetButHgt();
        }
    } else if (m_frameNo == 2) {
        cols = m_store.GetSecCols();
        if (m) {
            gap = m->GetSecButGap();
            colWidth = gap + m->GetSecButWid();
            rowHeight = gap + m->GetSecButHgt();
        }
    } else {
        if (m) {
            gap = m->GetPopButGap();
            colWidth = gap + m->GetPopButWid();
        }
        rowHeight = (height - gap) / 10;
    }
    if (cols <= 0)
        cols = 2;
    m_cols = cols;
    m_gap = gap;
    m_colWidth = colWidth;
    m_rowHeight = rowHeight;
    // With a gap of 4 and buttons 76 wide a column takes 80, so two columns need 4 + 160 + 2 =
    // 166.
    m_frameWidth = gap + colWidth * cols + 2;
    // Only whole rows count: height 184, gap 4 and rows of 44 give 176 / 44 = 4, height 183 gives
    // 3. One row is the least, and a row height of 0 gives 10 instead of a division by zero.
    m_rows = rowHeight > 0 ? std::max(1, (height - gap - 4) / rowHeight) : 10;
    m_pressed = false;
    m_grid->update();
}

int TMenuFrame::FrameWidth() const
{
    return m_frameWidth;
}

int TMenuFrame::ColCount() const
{
    return m_cols;
}

int TMenuFrame::RowCount() const
{
    return m_rows;
}

int TMenuFrame::count() const
{
    return m_items ? int(m_items->size()) : 0;
}

// In Menu1 and Menu2 the first cell turns into the previous-page button on later pages, and the
// last cell into the next-page button while more items follow. With 8 cells and 16 list entries
// (header and 15 items), Offset 0 shows items 1-7 and next, Offset 8 shows previous, items 8-13
// and next, Offset 14 shows previous and items 14-15. Other frames have no page buttons.
int TMenuFrame::ItemIndexAt(int Col, int Row) const
{
    if (Col < 0 || Row < 0 || Col >= m_cols || Row >= m_rows)
        return 0;
    // Cells are counted down the columns.
    const int n = Row + Col * m_rows;
    const int e = cells();
    const int total = count();
    int index;
    if (m_frameNo == 1 || m_frameNo == 2) {
        if (n == 0) {
            index = Offset == 0 ? 1 : -1;
        } else if (Offset == 0) {
            // The last cell takes an item only if that ends the list: with 8 cells, 9 entries put
            // item 8 there, 10 entries the next-page button, and 8 entries leave it empty.
            if (n + 1 != e)
                index = n + 1;
            else if (e + 1 < total)
                index = -2;
            else
                index = e + 1 > total ? 0 : e;
        } else {
            if (n + 1 != e)
                index = n + Offset - 1;
            else if (e - 1 < total - Offset)
                index = -2;
            else
                index = e == total - Offset + 1 ? total - 1 : 0;
        }
    } else {
        index = n + Offset + 1;
    }
    // Cells past the end of the list are empty; the page codes are negative and pass through.
    return index >= total ? 0 : index;
}

QRect TMenuFrame::cellRect(int col, int row) const
{
    return QRect(col * m_colWidth, row * m_rowHeight, m_colWidth + (col == m_cols - 1 ? m_gap : 0),
                 m_rowHeight + (row == m_rows - 1 ? m_gap : 0));
}

bool TMenuFrame::CellAtPoint(int X, int Y, int &Col, int &Row) const
{
    if (X < 0 || Y < 0 || m_colWidth <= 0 || m_rowHeight <= 0)
        return false;
    if (X >= m_cols * m_colWidth + m_gap || Y >= m_rows * m_rowHeight + m_gap)
        return false;
    // The last column and row are wider by the gap.
    Col = std::min(X / m_colWidth, m_cols - 1);
    Row = std::min(Y / m_rowHeight, m_rows - 1);
    return true;
}

int TMenuFrame::IndexAtPoint(int X, int Y) const
{
    int col = 0;
    int row = 0;
    return CellAtPoint(X, Y, col, row) ? ItemIndexAt(col, row) : 0;
}

// Gives the list position for a drop. The previous-page button stands for the last item of the
// page before, the next-page button for the first item of the page after: with 8 cells and Offset
// 8 these are 7 and 14. An empty cell or a point outside the cells gives the list size, one past
// the last item.
int TMenuFrame::DropIndexAt(int X, int Y) const
{
    const int index = IndexAtPoint(X, Y);
    if (index > 0)
        return index;
    if (index == -1)
        return Offset - 1;
    if (index == -2)
        return Offset == 0 ? cells() : cells() + Offset - 2;
    return count();
}

int TMenuFrame::SelectedIndex() const
{
    return m_selected;
}

int TMenuFrame::MGridClick(int Col, int Row)
{
    m_col = Col;
    m_row = Row;
    m_pressed = false;
    // Read before Offset moves, since the same cell can stand for something else on the new page.
    m_selected = ItemIndexAt(Col, Row);
    const int e = cells();
    // The first page holds e - 1 items beside its next-page button, a middle page e - 2. With 8
    // cells the offsets run 0, 8, 14, 20, and going back takes the same steps.
    if (m_selected == -1)
        Offset = Offset < 2 * e - 2 ? 0 : std::max(0, Offset - (e - 2));
    else if (m_selected == -2)
        Offset = Offset == 0 ? e : Offset + e - 2;
    m_grid->update();
    // A copy, because a slot of itemClicked may click again and change m_selected.
    const int selected = m_selected;
    if (selected > 0) {
        m_ui.GoodBeep();
        emit itemClicked(selected);
    }
    return selected;
}

void TMenuFrame::SetPressed(bool Pressed)
{
    if (m_pressed == Pressed)
        return;
    m_pressed = Pressed;
    m_grid->update(cellRect(m_col, m_row));
}

QWidget *TMenuFrame::Grid() const
{
    return m_grid;
}

// Makes the cell current before gridPressed goes out, so an owner calling SetPressed from that
// signal marks the new cell. A press outside the cells sends the signal too but keeps the current
// cell.
void TMenuFrame::mousePressed(const QPoint &pos)
{
    int col = 0;
    int row = 0;
    m_downInCell = CellAtPoint(pos.x(), pos.y(), col, row);
    if (m_downInCell) {
        m_grid->update(cellRect(m_col, m_row));
        m_col = col;
        m_row = row;
        m_grid->update(cellRect(m_col, m_row));
    }
    emit gridPressed();
}

void TMenuFrame::mouseReleased(const QPoint &pos)
{
    int col = 0;
    int row = 0;
    // The click goes to the cell pressed, when the press and the release were both on cells.
    if (m_downInCell && CellAtPoint(pos.x(), pos.y(), col, row))
        MGridClick(m_col, m_row);
    m_downInCell = false;
    emit gridReleased();
}

void TMenuFrame::paintGrid(QPainter &p, const QRect &dirty)
{
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(dirty, face);
    for (int col = 0; col < m_cols; ++col)
        for (int row = 0; row < m_rows; ++row)
            if (cellRect(col, row).intersects(dirty))
                paintCell(p, col, row);
}

void TMenuFrame::paintCell(QPainter &p, int col, int row)
{
    const QRect r = cellRect(col, row);
    p.fillRect(r, palette().color(QPalette::Button));
    // The gap stays button face at the left and top, and at the outer edges of the last column and row.
    const QRect inner =
        r.adjusted(m_gap, m_gap, col == m_cols - 1 ? -m_gap : 0, row == m_rows - 1 ? -m_gap : 0);
    const int index = ItemIndexAt(col, row);
    if (index < 0) {
        const QColor shadow = palette().color(QPalette::Dark);
        p.fillRect(inner.left(), inner.top(), inner.width(), 2, Qt::white);
        p.fillRect(inner.left(), inner.top(), 2, inner.height(), Qt::white);
        p.fillRect(inner.left(), inner.bottom() - 1, inner.width(), 2, shadow);
        p.fillRect(inner.right() - 1, inner.top(), 2, inner.height(), shadow);
        const QImage &picture = pagePicture(index == -1 ? 0 : 1);
        // For a button 40 wide starting at x = 0 the centre is 19, so the 32-pixel picture covers
        // 4 to 35, with 4 pixels free on both sides.
        p.drawImage(inner.center() - QPoint(PictureSize / 2 - 1, PictureSize / 2 - 1), picture);
    } else if (index > 0 && m_menus && inner.width() > 0 && inner.height() > 0) {
        // ItemIndexAt gives an index above 0 only when the list is longer than it, so m_items is
        // not null here; the entry itself may be.
        TMyMenuItem *item = m_items->at(index);
        if (item) {
            // Kept between repaints, because the painter holds the rendered faces and the shape
            // pictures.
            if (!m_painter || &m_painter->Menus() != m_menus)
                m_painter = std::make_unique<TMenuPainter>(*m_menus);
            m_painter->PaintItem(p, inner, *item);
        }
    }
    if (m_pressed && col == m_col && row == m_row) {
        p.save();
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(r, Qt::black);
        // The second fill inverts the inside back, so in edit mode only a border 5 pixels wide
        // stays inverted.
        if (EditMode)
            p.fillRect(r.adjusted(5, 5, -5, -5), Qt::black);
        p.restore();
    }
}

} // namespace norvik
