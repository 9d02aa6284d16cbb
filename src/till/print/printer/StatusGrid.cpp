/*
 * Holds a grid of text cells and fills it from the printer list, one delimited line per printer.
 * The grid's column count selects the layout, so a caller sets it before FillStatusGrid, which
 * sets the row count itself.
 */
#include "StatusGrid.h"

#include "core/base/Cp1252.h"
#include "KavPrint.h"

#include <algorithm>

namespace norvik {

void TTextGrid::SetColCount(int Count)
{
    // Every row is kept exactly m_colCount long; Cell and SetCell check against that count alone
    // before they index a row.
    m_colCount = std::max(0, Count);
    for (QStringList &row : m_rows)
        row.resize(m_colCount);
}

void TTextGrid::SetRowCount(int Count)
{
    const int rows = std::max(0, Count);
    m_rows.resize(rows);
    // Rows just added hold no cells yet, so they are widened here.
    for (QStringList &row : m_rows)
        row.resize(m_colCount);
}

QString TTextGrid::Cell(int Col, int Row) const
{
    if (Row < 0 || Row >= RowCount() || Col < 0 || Col >= m_colCount)
        return QString();
    return m_rows[Row][Col];
}

void TTextGrid::SetCell(int Col, int Row, const QString &Text)
{
    if (Row < 0 || Row >= RowCount() || Col < 0 || Col >= m_colCount)
        return;
    m_rows[Row][Col] = Text;
}

QString StatusJobCount(const QString &Field)
{
    bool whole = false;
    const qlonglong jobs = Field.trimmed().toLongLong(&whole);
    if (!whole || jobs <= 0)
        return QString();
    return jobs == 1 ? QStringLiteral("1 Job") : QStringLiteral("%1 Jobs").arg(jobs);
}

QString StatusLocation(const QString &Field)
{
    if (Field.size() < 4)
        return Field;
    return Field.left(3) + u':' + Field.mid(3);
}

void TPosPrinter::FillStatusGrid(TTextGrid &Grid, const QList<QByteArray> &List)
{
    const int cols = Grid.ColCount();
    // Splitting keeps empty fields, so positions hold. The minimum of 8 covers the highest index
    // read below, f[7].
    const auto fieldsOf = [](const QByteArray &line) {
        QStringList fields;
        for (const QByteArray &field : line.split('\xA6'))
            fields << Cp1252::toUnicode(field);
        // A short line leaves the missing cells empty.
        fields.resize(std::max<qsizetype>(fields.size(), 8));
        return fields;
    };
    if (cols == 4) {
        // One row more than the list for the titles: three printers give four rows, and printer i
        // lands in row i + 1.
        Grid.SetRowCount(int(List.size()) + 1);
        const char *const titles[] = {"Name", "Description", "Redirect", "Location"};
        for (int c = 0; c < 4; ++c)
            Grid.SetCell(c, 0, QLatin1String(titles[c]));
        for (int i = 0; i < List.size(); ++i) {
            const QStringList f = fieldsOf(List[i]);
            Grid.SetCell(0, i + 1, f[0]);
            Grid.SetCell(1, i + 1, f[1]);
            // The line carries location before redirect, the grid shows them the other way round,
            // hence f[3] before f[2].
            Grid.SetCell(2, i + 1, f[3]);
            Grid.SetCell(3, i + 1, StatusLocation(f[2]));
        }
        return;
    }
    // Neither layout fits fewer than seven columns other than four, so old rows are cleared.
    if (cols < 7) {
        Grid.SetRowCount(0);
        return;
    }
    Grid.SetRowCount(int(List.size()));
    for (int i = 0; i < List.size(); ++i) {
        const QStringList f = fieldsOf(List[i]);
        for (int c = 0; c < 7; ++c)
            Grid.SetCell(c, i, f[c]);
        if (cols >= 8)
            Grid.SetCell(7, i, StatusJobCount(f[7]));
    }
}

void TPosPrinter::FillStatusGrid(TTextGrid &Grid)
{
    QList<QByteArray> list;
    GetPrinterStatus(list);
    FillStatusGrid(Grid, list);
}

} // namespace norvik
