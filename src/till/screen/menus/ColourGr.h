#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace norvik {

// Columns x rows of the colour grid; only go8x5 shows all 40 menu colours, the others the first 8 or 16.
enum class TGridOrdering { go8x1, go4x2, go2x4, go1x8, go8x2, go4x4, go2x8, go8x5 };

// The button editor's colour picker: the 40 touch-menu colours as a grid of squares, numbered row by
// row. The left button or F picks the foreground (text) colour, any other button or B the background;
// the squares show "FG", "BG" or "FB" (both on one square). Arrows, Space, Home and End move the
// keyboard selection. Indexes are stored as given, also outside 0-39 (a damaged menu table): an
// index outside the grid is drawn as no square and no label, and the colour table is never read
// outside 0-39. Each square is an accessible child named by its index and, when shown, its label.
// Main thread.
class TColourGrid : public QWidget {
    Q_OBJECT

public:
    explicit TColourGrid(QWidget *parent = nullptr);

    // Fired after the foreground or background index changed.
    std::function<void()> OnChange;
    // Fired by a left click, and by the F and B keys.
    std::function<void()> OnClick;

    TGridOrdering GridOrdering() const { return m_ordering; }
    void SetGridOrdering(TGridOrdering ordering);
    int Columns() const;
    int Rows() const;
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }

    int ForegroundIndex() const { return m_foreground; }
    int BackgroundIndex() const { return m_background; }
    // Ignored when equal to the current index or while that colour is disabled.
    void SetForegroundIndex(int index);
    void SetBackgroundIndex(int index);
    bool ForegroundEnabled() const { return m_foregroundEnabled; }
    bool BackgroundEnabled() const { return m_backgroundEnabled; }
    void SetForegroundEnabled(bool enabled);
    void SetBackgroundEnabled(bool enabled);
    // A click or key on a disabled colour enables it first.
    bool ClickEnablesColor = false;
    // 3D squares (default) or flat ones with black frames.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);

    int Selection() const { return m_selection; }
    void SetSelection(int index);

    // Cell size = size div columns and rows; the control shrinks to whole cells (once).
    void AdjustSize();
    QSize sizeHint() const override;

    // The square under a point of the control (clamped to it); -1 while a cell has no size.
    int SquareAt(const QPoint &point) const;
    // The square's rectangle; empty for an index outside the grid.
    QRect SquareRect(int index) const;
    // "FG", "BG", "FB" or empty: the label the square shows.
    QString LabelOf(int index) const;
    // The square's accessible name: its index, and its label when shown ("4 FG").
    QString SquareName(int index) const;
    // Colour of a square; the face colour outside 0-39.
    static QColor SquareColour(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void drawSquare(QPainter &painter, int index, bool highlighted) const;
    void drawLabels(QPainter &painter) const;
    // Sets the foreground (or background) from a click or key, enabling it first with ClickEnablesColor.
    void pick(bool foreground, int index);
    bool inGrid(int index) const { return index >= 0 && index < Columns() * Rows(); }

    TGridOrdering m_ordering = TGridOrdering::go2x4;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_foreground = 0;
    int m_background = 0;
    bool m_foregroundEnabled = true;
    bool m_backgroundEnabled = true;
    bool m_ctl3D = true;
    int m_selection = 0;
    // The button that started a press, Qt::NoButton when none.
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_grabbed = false;
    bool m_adjusting = false;
};

} // namespace norvik
