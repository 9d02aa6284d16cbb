#pragma once

#include <QList>
#include <QWidget>
#include <memory>

namespace norvik {

class TMenuPainter;
class TMyMenuItem;
class TPosMenu;
class TStore;
class TillUi;

// The paged grid of touch-menu buttons: Menu1 and Menu2 of the sales form and the menu editor. The
// items of one menu are shown as equally sized buttons; when they do not fit, a previous-page and a
// next-page button take cells. Main thread only.
class TMenuFrame : public QWidget {
    Q_OBJECT
public:
    // FrameNo 1 (Menu1), 2 (Menu2) or another value (editor). Menus paints the buttons (null: a
    // till without menus, blank buttons); Store gives the columns; Ui the good beep. All outlive
    // the frame.
    TMenuFrame(int FrameNo, TPosMenu *Menus, TStore &Store, TillUi &Ui, QWidget *parent = nullptr);
    ~TMenuFrame() override;
    int FrameNo() const;
    // The item list shown (not owned; entry 0 is the menu's header). Null: no items.
    void SetItems(QList<TMyMenuItem *> *Items);
    QList<TMyMenuItem *> *Items() const;
    int Offset = 0;            // first-item offset of the page
    bool EditMode = false;
    void FirstPage();          // Offset 0, repaint
    // Geometry from TPosMenu's button settings and Store:MainCols/SecCols; the grid fills the frame
    // and the owner sizes the frame to FrameWidth(). Does nothing while the frame is hidden.
    void LayoutGrid();
    int FrameWidth() const;    // the computed width (gap + col width x cols + 2)
    int ColCount() const; int RowCount() const;
    int ItemIndexAt(int Col, int Row) const;   // >0 item, 0 empty, -1 previous page, -2 next page
    int IndexAtPoint(int X, int Y) const;
    int DropIndexAt(int X, int Y) const;
    int SelectedIndex() const;
    // A click on a cell (also what a mouse release on the grid does): pages or selects. An item cell
    // gives the good beep and itemClicked. Returns the selected index.
    int MGridClick(int Col, int Row);
    // The owner's pressed mark (grid tag 1 on mouse-down, 0 on mouse-up): the selected cell inverts.
    void SetPressed(bool Pressed);
    QWidget *Grid() const;     // the grid widget (for focus and event filters)

    // The cell a point of the grid lies in; false outside every cell.
    bool CellAtPoint(int X, int Y, int &Col, int &Row) const;
    // The current cell (the last one pressed or clicked).
    int Col() const { return m_col; }
    int Row() const { return m_row; }

signals:
    void itemClicked(int Index);   // an item cell (>0) was clicked; emitted after the good beep
    void gridPressed();            // mouse down on the grid
    void gridReleased();           // mouse up, after the click it makes

private:
    class TMenuGrid;
    friend class TMenuGrid;

    void paintGrid(QPainter &p, const QRect &dirty);
    void paintCell(QPainter &p, int col, int row);
    QRect cellRect(int col, int row) const;
    int count() const;
    int cells() const { return m_cols * m_rows; }
    void mousePressed(const QPoint &pos);
    void mouseReleased(const QPoint &pos);

    const int m_frameNo;
    TPosMenu *m_menus;
    TStore &m_store;
    TillUi &m_ui;
    TMenuGrid *m_grid;
    std::unique_ptr<TMenuPainter> m_painter; // of the menus last painted
    QList<TMyMenuItem *> *m_items = nullptr;
    int m_cols = 2;
    int m_rows = 1;
    int m_gap = 0;
    int m_colWidth = 40;
    int m_rowHeight = 44;
    int m_frameWidth = 0;
    int m_selected = 0;
    int m_col = 0;
    int m_row = 0;
    bool m_pressed = false;
    bool m_downInCell = false;
};

} // namespace norvik
