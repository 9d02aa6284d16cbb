/*
 * Shows a table cursor's records as a Qt table model. Cell values are not stored here: data asks
 * the cursor each time, and the model holds only the columns, their captions and the list revision
 * it last showed. A list change resets the whole model, while a data change refreshes just the
 * current row. Reading a cell can itself change the list, which data detects by comparing
 * revisions and answers with a delayed reset.
 */
#include "DbfTableModel.h"

#include "TableCursor.h"

#include "till/foundation/base/DbfDataSet.h"

namespace norvik {

TDbfTableModel::TDbfTableModel(TTableCursor &Cursor, const QStringList &Fields, QObject *Parent)
    : QAbstractTableModel(Parent), m_cursor(Cursor), m_requested(Fields)
{
    columnsFromCursor();
    m_revision = m_cursor.ListRevision();
    m_handlers.push_back(m_cursor.OnListChange([this](TTableCursor &) { reset(); }));
    m_handlers.push_back(m_cursor.OnDataChange([this](TTableCursor &, const QString &) {
        const int row = CurrentRow();
        // With no current row there is nothing to repaint, but CurrentRowChanged still goes out
        // with the negative number.
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit CurrentRowChanged(row);
    }));
}

void TDbfTableModel::reset()
{
    beginResetModel();
    columnsFromCursor();
    m_cellsRead = 0;
    // Taking over the cursor's revision marks the model as up to date; data and a queued reset
    // both compare against it.
    m_revision = m_cursor.ListRevision();
    endResetModel();
}

void TDbfTableModel::staleLater() const
{
    // One repaint reads many cells, and each may notice the same change; the flag lets them share
    // one reset.
    if (m_resetQueued)
        return;
    m_resetQueued = true;
    // The reset is queued because data is called while a view is reading, and resetting there
    // would invalidate the indexes in use. Passing the model as context drops the call if the
    // model is destroyed first.
    QMetaObject::invokeMethod(
        const_cast<TDbfTableModel *>(this),
        [this] {
            m_resetQueued = false;
            // A list change may have reset the model in the meantime, and then nothing is left to
            // do.
            if (m_revision != m_cursor.ListRevision())
                const_cast<TDbfTableModel *>(this)->reset();
        },
        Qt::QueuedConnection);
}

TDbfTableModel::~TDbfTableModel()
{
    // The handlers capture this model, so they must be gone before it is. The cursor therefore has
    // to outlive the model.
    for (int id : m_handlers)
        m_cursor.Disconnect(id);
}

void TDbfTableModel::columnsFromCursor()
{
    m_fields.clear();
    m_captions.clear();
    // A closed cursor gives a model without columns.
    if (!m_cursor.Active())
        return;
    const QStringList wanted = m_requested.isEmpty() ? m_cursor.FieldNames() : m_requested;
    for (const QString &entry : wanted) {
        // An entry is a field name, optionally with a caption: "PRODDESC=Description" reads
        // PRODDESC under the title Description. Only the first "=" splits, and without one the
        // name is also the title.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString field = eq < 0 ? entry : entry.left(eq);
        if (!m_cursor.HasField(field))
            throw std::runtime_error("Table " + m_cursor.DataSet().TableName.toStdString() +
                                     " has no field " + field.toStdString());
        m_fields << field;
        m_captions << (eq < 0 ? field : entry.mid(eq + 1));
    }
}

int TDbfTableModel::rowCount(const QModelIndex &Parent) const
{
    // Qt asks this for cells too; a table's cells have no children, hence 0 for a valid parent.
    return Parent.isValid() ? 0 : m_cursor.RecordCount();
}

int TDbfTableModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TDbfTableModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount())
        return {};
    if (Role != Qt::DisplayRole && Role != Qt::EditRole)
        return {};
    const std::uint32_t recNo = RecNoAt(Index.row());
    // Reading the row's page may have walked a lazy list that held deleted rows: rows moved.
    if (m_revision != m_cursor.ListRevision())
        staleLater();
    // The row may no longer have a record behind it; the cell then stays empty.
    if (recNo == 0)
        return {};
    const QString &field = m_fields[Index.column()];
    ++m_cellsRead;
    // The row being edited shows what is being typed (a row being inserted shows once posted).
    if (recNo == m_cursor.RecNo() && m_cursor.CurrentState() == TTableCursor::State::Edit)
        return m_cursor.Field(field);
    return m_cursor.FieldOf(recNo, field);
}

QVariant TDbfTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole)
        return {};
    if (Orientation == Qt::Horizontal)
        return Section >= 0 && Section < m_captions.size() ? QVariant(m_captions[Section]) : QVariant();
    // Row titles count from 1, so row 0 shows 1.
    return Section + 1;
}

QString TDbfTableModel::FieldAt(int Column) const
{
    return Column >= 0 && Column < m_fields.size() ? m_fields[Column] : QString();
}

std::uint32_t TDbfTableModel::RecNoAt(int Row) const
{
    return m_cursor.RecNoAt(Row);
}

int TDbfTableModel::CurrentRow() const { return m_cursor.Row(); }

} // namespace norvik
