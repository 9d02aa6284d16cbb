/*
 * Writes the countdown list into the string grid; SetSize must run first, as it empties the grid
 * and stores the fixed counts SetCell reads.
 */
#include "CountDownGridRows.h"

#include "widgets/QKControls.h"

namespace norvik {

void TCountDownGridRows::SetSize(int Rows, int Cols, int FixedRows, int FixedCols)
{
    m_grid.clearContents();
    m_grid.setRowCount(Rows);
    m_grid.setColumnCount(Cols);
    m_fixedRows = FixedRows;
    m_fixedCols = FixedCols;
}

void TCountDownGridRows::SetCell(int Col, int Row, const QString &Text)
{
    QTableWidgetItem *item = m_grid.item(Row, Col);
    if (!item) {
        item = new QTableWidgetItem;
        m_grid.setItem(Row, Col, item);
    }
    item->setText(Text);
    // With one fixed row, row 0 can't be selected but row 1 can.
    if (Row < m_fixedRows || Col < m_fixedCols)
        item->setFlags(Qt::ItemIsEnabled);
    else
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

} // namespace norvik
