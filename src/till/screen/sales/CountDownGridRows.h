#pragma once

#include "till/sale/menus/KavMenu.h"

namespace norvik {

class TqkStringGrid;

// The countdown list of the touch menus shown in a string grid of the sales screen. Fixed rows are
// the grid's heading rows: not selectable and not editable.
class TCountDownGridRows : public TCountDownRows {
public:
    explicit TCountDownGridRows(TqkStringGrid &Grid) : m_grid(Grid) {}
    void SetSize(int Rows, int Cols, int FixedRows, int FixedCols) override;
    void SetCell(int Col, int Row, const QString &Text) override;

private:
    TqkStringGrid &m_grid;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
};

} // namespace norvik
