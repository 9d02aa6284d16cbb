/*
 * Keeps the sales grid in memory so that tests can read back what was written to it. Row 0 starts
 * out as the column headings, and resizing adds or drops rows at the bottom. Reading outside the
 * grid gives an empty string, while writing there throws.
 */
#include "FakeSalesView.h"

#include <stdexcept>
#include <string>

namespace norvik::test {

FakeSalesView::FakeSalesView()
{
    SetRowCount(1);
    Rows[0] = QStringList{"#", "@", "Code", "Description", "Qty", "$", "-%", "Total"};
}

void FakeSalesView::SetRowCount(int Count)
{
    while (Rows.size() > Count)
        Rows.removeLast();
    while (Rows.size() < Count) {
        QStringList row;
        // Cell and SetCell check a column against Columns alone, so each new row needs that many
        // cells.
        for (int c = 0; c < Columns; ++c)
            row << QString();
        Rows << row;
    }
}

QString FakeSalesView::Cell(int C, int R) const
{
    return R >= 0 && R < Rows.size() && C >= 0 && C < Columns ? Rows[R][C] : QString();
}

void FakeSalesView::SetCell(int C, int R, const QString &Text)
{
    // A cell outside the grid is a fault of the controller.
    if (R < 0 || R >= Rows.size() || C < 0 || C >= Columns)
        throw std::out_of_range("No grid cell " + std::to_string(C) + "," + std::to_string(R));
    Rows[R][C] = Text;
}

QString FakeSalesView::RowText(int R) const
{
    return R >= 0 && R < Rows.size() ? Rows[R].join(u'|') : QString();
}

} // namespace norvik::test
