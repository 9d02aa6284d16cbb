#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace norvik {

class TTableCursor;

// A grid's rows over a table cursor: one row per visible record number in the cursor's order, one
// column per listed field (header: the caption given, else the field name). Only the cells a view
// asks for are read, each from the file (the row being edited shows the cursor's buffer; a row being
// inserted shows once posted). The model follows the cursor's list and row changes and never
// edits. Over a lazy list a view reads only the pages of the rows it shows; when such a read finds
// deleted rows the cursor walks its list and the model resets from the event loop. A listed field
// the table lacks throws std::runtime_error naming table and field. QtCore only; main thread; the
// cursor outlives the model.
class TDbfTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Fields: the columns ("NAME" or "NAME=Caption"); empty: every field of the table.
    TDbfTableModel(TTableCursor &Cursor, const QStringList &Fields = {}, QObject *Parent = nullptr);
    ~TDbfTableModel() override;

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // The column's field name and the record of a row.
    QString FieldAt(int Column) const;
    std::uint32_t RecNoAt(int Row) const;
    // The row showing the cursor's current record (-1: none).
    int CurrentRow() const;
    // Cells read since the list was last rebuilt (shows that only the rows asked for are read).
    qint64 CellsRead() const { return m_cellsRead; }

signals:
    // The cursor moved to another row (Row -1: none).
    void CurrentRowChanged(int Row);

private:
    void columnsFromCursor();
    void reset();
    // Resets the model from the event loop once the cursor's list is no longer the one shown.
    void staleLater() const;
    TTableCursor &m_cursor;
    QStringList m_requested;
    QStringList m_fields;
    QStringList m_captions;
    std::vector<int> m_handlers;
    mutable qint64 m_cellsRead = 0;
    // The cursor's list revision the rows show.
    int m_revision = 0;
    mutable bool m_resetQueued = false;
};

} // namespace norvik
