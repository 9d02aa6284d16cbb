/*
 * Keeps the sales grid as a list of text rows. Reads outside the grid give an empty string while a
 * write there throws, so the grid must be grown before a new row is filled.
 */
#include "TextSalesView.h"

#include <stdexcept>
#include <string>

namespace norvik {

TTextSalesView::TTextSalesView()
{
    SetRowCount(1);
    Rows[0] = QStringList{"#", "@", "Code", "Description", "Qty", "$", "-%", "Total"};
}

void TTextSalesView::SetRowCount(int Count)
{
    // Rows leave and join at the bottom, so the remaining ones keep their texts.
    while (Rows.size() > Count)
        Rows.removeLast();
    while (Rows.size() < Count) {
        QStringList row;
        for (int c = 0; c < Columns; ++c)
            row << QString();
        Rows << row;
    }
}

QString TTextSalesView::Cell(int C, int R) const
{
    return R >= 0 && R < Rows.size() && C >= 0 && C < Columns ? Rows[R][C] : QString();
}

void TTextSalesView::SetCell(int C, int R, const QString &Text)
{
    if (R < 0 || R >= Rows.size() || C < 0 || C >= Columns)
        throw std::out_of_range("No grid cell " + std::to_string(C) + "," + std::to_string(R));
    Rows[R][C] = Text;
}

QString TTextSalesView::RowText(int R) const
{
    return R >= 0 && R < Rows.size() ? Rows[R].join(u'|') : QString();
}

} // namespace norvik
