#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace norvik {

// A grid of text cells without a window: what TPosPrinter::FillStatusGrid tabulates the server's
// printer list into for the status window and the hardware page. Cells outside the grid read empty;
// writing one outside it is ignored. Main thread (a grid belongs to its one user).
class TTextGrid {
public:
    explicit TTextGrid(int ColCount = 0) : m_colCount(ColCount) {}

    int ColCount() const { return m_colCount; }
    void SetColCount(int Count);
    int RowCount() const { return int(m_rows.size()); }
    // Rows added are empty; rows removed are lost.
    void SetRowCount(int Count);

    QString Cell(int Col, int Row) const;
    void SetCell(int Col, int Row, const QString &Text);
    QStringList Row(int Row) const { return m_rows.value(Row); }

private:
    int m_colCount = 0;
    QList<QStringList> m_rows;
};

// The job-count cell of the status window: empty for 0 or a count that is no whole number above 0,
// "1 Job", "<n> Jobs".
QString StatusJobCount(const QString &Field);
// The location cell of the hardware page: ":" put in front of the fourth character (store 100 and
// terminal 001 show as 100:001); a location shorter than four characters as it is.
QString StatusLocation(const QString &Field);

} // namespace norvik
