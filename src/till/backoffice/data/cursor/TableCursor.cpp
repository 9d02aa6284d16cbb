/*
 * Presents a dataset as a list of record numbers with one current row and a buffer of edited
 * fields. Open attaches the dataset; rebuild turns order, range and filter into the list; the
 * moving methods pick a record number from it and place the dataset there. SetField collects texts
 * in m_pending, and Post carries them to the dataset, taking a record lock for an existing row. A
 * second, read-only table on the same file, m_reader, serves cell reads, Locate and lazy pages, so
 * those leave the dataset's position alone. Listeners hear of changes to list, row and state.
 */
#include "TableCursor.h"

#include "core/base/Cp1252.h"
#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "dbf/DbfTable.h"
#include "dbf/ExpressionValue.h"
#include "dbf/NtxIndex.h"
#include "dbf/NtxTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "schema/FieldValues.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

std::string bytes(const QString &Text) { return Cp1252::fromUnicode(Text).toStdString(); }

// TDbfDataSet::AsString of a table's current record.
QString fieldText(const dbf::DbfTable &Table, const QString &Field)
{
    const std::string name = bytes(Field);
    const dbf::DbfField &f = Table.field(name);
    std::string value = Table.text(name);
    if (f.type == 'C') {
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    return Cp1252::toUnicode(value);
}

// The amount as a number field of that many decimals shows it (rounded half away from zero, as the
// table stores it).
QString fixedText(Currency Amount, int Decimals)
{
    // Currency is asked for at most four decimals and the rest is filled with zeros: 1.5 in a
    // field of six decimals is "1.5000" plus "00".
    QString text = QString::fromStdString(Amount.toFixed(std::clamp(Decimals, 0, 4)));
    if (Decimals > 4)
        text += QString(Decimals - 4, QLatin1Char('0'));
    return text;
}

// A field of the row by its index, found once per field name for the walk's table.
QString fieldTextAt(const dbf::DbfTable &Table, int Index)
{
    if (Table.fields()[size_t(Index)].type == 'C') {
        // Character fields are their stored bytes: read in place.
        std::string_view value = Table.raw(Index);
        while (!value.empty() && value.back() == ' ')
            value.remove_suffix(1);
        return Cp1252::toUnicode(QByteArrayView(value.data(), qsizetype(value.size())));
    }
    return Cp1252::toUnicode(Table.text(Index));
}

dbf::DbfTable::RecordFilter tableFilter(const TTableCursor::Filter &Test)
{
    // A filter names few fields: a short list beats hashing the name for every row.
    auto indexes = std::make_shared<std::vector<std::pair<QString, int>>>();
    // The index list sits behind a shared pointer so that copies of this function share it. The
    // indexes hold for one table's layout, so a filter made here must not be reused on another
    // table; rebuild makes a new one each time.
    return [Test, indexes](const dbf::DbfTable &Table) {
        return Test([&Table, &indexes](const QString &Field) {
            for (const auto &[name, index] : *indexes)
                if (name == Field)
                    return fieldTextAt(Table, index);
            // A missing field fails as fieldText does, naming table and field.
            Table.field(bytes(Field));
            indexes->emplace_back(Field, Table.fieldIndex(bytes(Field)));
            return fieldTextAt(Table, indexes->back().second);
        });
    };
}

} // namespace

// Each registration fills one of the four events and leaves the others empty; handlers() skips the
// empty ones. The ids come from one counter, so Disconnect needs no kind.
struct TTableCursor::Listener {
    int Id;
    DataChangeEvent DataChange;
    NotifyEvent StateChange;
    NotifyEvent UpdateData;
    NotifyEvent ListChange;
};

// ---- filters

namespace {

// Upper case as the xBase engine makes it (Windows-1252 bytes, no locale); trailing blanks kept.
QByteArray engineUpper(const QString &Text)
{
    QByteArray out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        // ASCII skips the code page conversion, since the field filters run this for each row they
        // test. A character whose conversion gives no byte counts as '?'.
        const char16_t u = c.unicode();
        const QByteArray wide = u < 0x80 ? QByteArray() : Cp1252::fromUnicode(QStringView(&c, 1));
        const char b = u < 0x80 ? char(u) : (wide.isEmpty() ? '?' : wide.at(0));
        out.append(dbf::xbUpper(b));
    }
    return out;
}

QByteArray withoutTrailingBlanks(QByteArray Text)
{
    while (Text.endsWith(' '))
        Text.chop(1);
    return Text;
}

} // namespace

TTableCursor::Filter TTableCursor::FieldContains(const QString &Field, const QString &Typed)
{
    // The typed text is upper-cased once, not per row. Its trailing blanks count: "ab " does not
    // match a field that ends in "AB", because field text arrives without its padding. Empty text
    // matches every row.
    const QByteArray wanted = engineUpper(Typed);
    return [Field, wanted](const RowReader &Row) { return engineUpper(Row(Field)).contains(wanted); };
}

TTableCursor::Filter TTableCursor::FieldEquals(const QString &Field, const QString &Typed)
{
    // Trailing blanks are dropped on both sides, so "abc " equals a stored "ABC".
    const QByteArray wanted = withoutTrailingBlanks(engineUpper(Typed));
    return [Field, wanted](const RowReader &Row) { return withoutTrailingBlanks(engineUpper(Row(Field))) == wanted; };
}

TTableCursor::Filter TTableCursor::And(std::vector<Filter> Parts)
{
    return [Parts = std::move(Parts)](const RowReader &Row) {
        // The first part that fails ends the test, so cheap or selective parts belong first. With
        // no parts every row passes.
        return std::all_of(Parts.begin(), Parts.end(), [&Row](const Filter &f) { return f(Row); });
    };
}

TTableCursor::Filter TTableCursor::Literal(bool Value)
{
    return [Value](const RowReader &) { return Value; };
}

// ---- events

int TTableCursor::OnDataChange(DataChangeEvent Handler)
{
    m_listeners.push_back(std::make_unique<Listener>(Listener{m_nextId, std::move(Handler), {}, {}, {}}));
    return m_nextId++;
}

int TTableCursor::OnStateChange(NotifyEvent Handler)
{
    m_listeners.push_back(std::make_unique<Listener>(Listener{m_nextId, {}, std::move(Handler), {}, {}}));
    return m_nextId++;
}

int TTableCursor::OnUpdateData(NotifyEvent Handler)
{
    m_listeners.push_back(std::make_unique<Listener>(Listener{m_nextId, {}, {}, std::move(Handler), {}}));
    return m_nextId++;
}

int TTableCursor::OnListChange(NotifyEvent Handler)
{
    m_listeners.push_back(std::make_unique<Listener>(Listener{m_nextId, {}, {}, {}, std::move(Handler)}));
    return m_nextId++;
}

void TTableCursor::Disconnect(int Id)
{
    std::erase_if(m_listeners, [Id](const std::unique_ptr<Listener> &l) { return l->Id == Id; });
}

// The handlers are copied before any runs: a handler may connect or disconnect others.
template <class Event> std::vector<Event> TTableCursor::handlers(Event Listener::*Member) const
{
    std::vector<Event> out;
    for (const auto &l : m_listeners) {
        if (l.get()->*Member)
            out.push_back(l.get()->*Member);
    }
    return out;
}

void TTableCursor::dataChanged(const QString &Field)
{
    for (const DataChangeEvent &h : handlers(&Listener::DataChange))
        h(*this, Field);
}

void TTableCursor::listChanged()
{
    for (const NotifyEvent &h : handlers(&Listener::ListChange))
        h(*this);
}

void TTableCursor::setState(State S)
{
    // Setting the same state again notifies nobody, so callers need not test first.
    if (m_state == S)
        return;
    // The state changes before the handlers run, so a handler that asks for it sees the new one.
    m_state = S;
    for (const NotifyEvent &h : handlers(&Listener::StateChange))
        h(*this);
}

// ---- open and close

TTableCursor::TTableCursor(TDM &DM, TillUi &Ui) : m_dm(DM), m_ui(Ui) {}

TTableCursor::~TTableCursor()
{
    // No post here: a destructor cannot refuse. Close() is the page's way out.
    if (m_dataSet) {
        // An unposted edit or append is dropped before the dataset goes back to its owner.
        m_dataSet->Cancel();
        restoreDataSet();
    }
}

void TTableCursor::restoreDataSet()
{
    // The range is lifted while the table is still open. The dataset then gets back the tag it had
    // before Open, and is closed only if Open had opened it.
    m_dataSet->Table().clearRange();
    if (m_openedHere)
        m_dataSet->Close();
    m_dataSet->SetIndexName(m_ownTag);
}

TDbfDataSet &TTableCursor::DataSet() const
{
    // Several methods call this only for its exception, as their check that the cursor is open.
    if (!m_dataSet)
        throw std::runtime_error("The table cursor is not open");
    return *m_dataSet;
}

QString TTableCursor::StateName(State S)
{
    switch (S) {
    case State::Inactive: return QStringLiteral("Inactive");
    case State::Browse: return QStringLiteral("Browse");
    case State::Edit: return QStringLiteral("Edit");
    case State::Insert: return QStringLiteral("Insert");
    }
    return {};
}

void TTableCursor::Open(TDbfDataSet &DataSet, const QString &Order)
{
    // A cursor in use posts and closes first. If that post fails, the exception leaves the old
    // table open with its edit.
    if (m_dataSet)
        Close();
    const bool wasOpen = DataSet.Active();
    const QString ownTag = DataSet.IndexName();
    // The members are set only after this block, so a failure leaves the cursor closed; the
    // handler gives the dataset back its tag and its closed state.
    try {
        if (!wasOpen)
            DataSet.Open();
        if (!Order.isEmpty())
            DataSet.SetIndexName(Order);
        m_reader = std::make_unique<dbf::DbfTable>();
        m_reader->open(LocalPath(DataSet.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    } catch (const std::exception &e) {
        m_reader.reset();
        if (!wasOpen)
            DataSet.Close();
        DataSet.SetIndexName(ownTag);
        throw std::runtime_error("Cannot open table " + DataSet.TableName.toStdString() + ": " + e.what());
    }
    m_dataSet = &DataSet;
    m_openedHere = !wasOpen;
    m_ownTag = ownTag;
    // Read back from the dataset: when no order was given, the tag the dataset already had becomes
    // the cursor's order.
    m_tag = DataSet.IndexName();
    m_orderFields.clear();
    m_ranged = false;
    m_filter = nullptr;
    m_pending.clear();
    m_pendingOrder.clear();
    setState(State::Browse);
    rebuild(0);
}

void TTableCursor::Close()
{
    if (!m_dataSet)
        return;
    // The post comes before anything is dropped. When it throws, the cursor is still open and the
    // user can correct the row.
    PostIfModified();
    if (m_state == State::Insert)
        m_dataSet->Cancel();
    restoreDataSet();
    m_reader.reset();
    m_dataSet = nullptr;
    m_recNos.clear();
    m_rowOf.clear();
    m_lazy = false;
    m_walkUnannounced = false;
    // Closing counts as a list change, so a view comparing revisions sees that its rows are out of
    // date.
    ++m_revision;
    m_recNo = 0;
    m_pending.clear();
    m_pendingOrder.clear();
    setState(State::Inactive);
    listChanged();
    dataChanged({});
}

// ---- order, range, filter

void TTableCursor::rebuild(std::uint32_t keep)
{
    // Makes the list anew in one of three ways: lazily from the header's record count, by walking
    // the table in index or file order, or by sorting on field values in memory. The cursor then
    // stays on the record keep if it is still listed, else goes to the first row; keep 0 asks for
    // the first row.
    TDbfDataSet &ds = DataSet();
    dbf::NtxTable &t = ds.Table();
    // Sorting by fields walks without an index, because the order comes from the sort below.
    ds.SetIndexName(m_orderFields.isEmpty() ? m_tag : QString());
    // A range works on index keys, so it rests while order fields are set. It is not forgotten:
    // SetOrder with a tag applies the same bounds to that index until ClearRange.
    if (m_ranged && !m_tag.isEmpty() && m_orderFields.isEmpty())
        t.setRange(bytes(m_rangeLow), bytes(m_rangeHigh));
    else
        t.clearRange();
    // The dataset's own filter stays; the page's is tested on the rows it lets through.
    const dbf::DbfTable::RecordFilter passes = m_filter ? tableFilter(m_filter) : dbf::DbfTable::RecordFilter();

    m_recNos.clear();
    m_rowOf.clear();
    m_lazy = false;
    m_walkUnannounced = false;
    ++m_revision;
    // The header's count includes deleted records. The lazy list takes it as it is, and checkPage
    // corrects the list when a page shows otherwise.
    const std::uint32_t headerCount = lazyAllowed() ? t.table().recordCount() : 0;
    if (headerCount >= LazyListingFrom) {
        m_lazy = true;
        m_lazyCount = headerCount;
        // Rounded up so that a partly filled last page has its flag: with pages of 100 records,
        // 250 records need (250 + 99) / 100 = 3.
        m_pageRead.assign((headerCount + LazyPageRecords - 1) / LazyPageRecords, false);
    } else if (m_orderFields.isEmpty()) {
        for (t.goTop(); !t.eof(); t.skip(1)) {
            if (!passes || passes(t.table()))
                m_recNos.push_back(t.recNo());
        }
    } else {
        // The sort values are copied out during the walk, since the table holds one current record
        // and cannot be asked while sorting.
        struct Keyed {
            std::vector<QString> texts;
            std::vector<Currency> numbers;
            std::uint32_t recNo;
        };
        std::vector<char> types;
        for (const QString &f : m_orderFields)
            types.push_back(FieldType(f));
        std::vector<Keyed> rows;
        for (t.goTop(); !t.eof(); t.skip(1)) {
            if (passes && !passes(t.table()))
                continue;
            Keyed k{{}, {}, t.recNo()};
            for (size_t i = 0; i < size_t(m_orderFields.size()); ++i) {
                const QString text = fieldText(t.table(), m_orderFields[qsizetype(i)]);
                Currency n;
                if (types[i] == 'N' || types[i] == 'F')
                    Currency::tryParse(text.trimmed().toStdString(), n);
                k.texts.push_back(text);
                k.numbers.push_back(n);
            }
            rows.push_back(std::move(k));
        }
        // The first field that differs decides. Texts compare by character code, so "Z" comes
        // before "a"; numbers compare by value, so 9 comes before 10. The stable sort leaves equal
        // rows in the order they were walked.
        std::stable_sort(rows.begin(), rows.end(), [&types](const Keyed &a, const Keyed &b) {
            for (size_t i = 0; i < types.size(); ++i) {
                if (types[i] == 'N' || types[i] == 'F') {
                    if (a.numbers[i] != b.numbers[i])
                        return a.numbers[i] < b.numbers[i];
                } else if (a.texts[i] != b.texts[i]) {
                    return a.texts[i] < b.texts[i];
                }
            }
            return false;
        });
        for (const Keyed &k : rows)
            m_recNos.push_back(k.recNo);
    }
    // On a lazy list this look-up reads the record's page and may replace the list by a walked
    // one. The flag is cleared below because the listChanged that follows covers that walk too.
    const bool kept = keep != 0 && indexOf(keep) >= 0;
    m_recNo = kept ? keep : RecNoAt(0);
    if (m_recNo)
        t.goTo(m_recNo);
    m_walkUnannounced = false;
    listChanged();
    dataChanged({});
}

void TTableCursor::SetOrder(const QString &Tag)
{
    // The open edit is posted before the order changes. If the post throws, order and list stay as
    // they were; the range and filter methods rely on the same sequence.
    leaveRow();
    m_tag = Tag;
    m_orderFields.clear();
    rebuild(m_recNo);
}

void TTableCursor::SetOrderFields(const QStringList &Fields)
{
    // All names are checked before the row is left, so a wrong one posts nothing and changes
    // nothing.
    for (const QString &f : Fields) {
        if (!HasField(f))
            throw std::runtime_error("Table " + DataSet().TableName.toStdString() + " has no field " +
                                     f.toStdString());
    }
    leaveRow();
    m_orderFields = Fields;
    rebuild(m_recNo);
}

QString TTableCursor::Order() const
{
    return m_orderFields.isEmpty() ? m_tag : m_orderFields.join(QLatin1Char('+'));
}

void TTableCursor::SetRange(const QString &Low, const QString &High)
{
    if (m_tag.isEmpty() || !m_orderFields.isEmpty())
        throw std::runtime_error("A range needs an index order");
    leaveRow();
    m_ranged = true;
    m_rangeLow = Low;
    m_rangeHigh = High;
    rebuild(m_recNo);
}

void TTableCursor::ClearRange()
{
    leaveRow();
    m_ranged = false;
    rebuild(m_recNo);
}

void TTableCursor::SetFilter(Filter Test)
{
    leaveRow();
    m_filter = std::move(Test);
    rebuild(m_recNo);
}

void TTableCursor::ClearFilter()
{
    leaveRow();
    m_filter = nullptr;
    rebuild(m_recNo);
}

void TTableCursor::Refresh()
{
    leaveRow();
    rebuild(m_recNo);
}

// ---- navigation

int TTableCursor::Row() const
{
    return indexOf(m_recNo);
}

int TTableCursor::indexOf(std::uint32_t RecNo) const
{
    // Gives the row of a record number, or -1 when it is not listed; record number 0 stands for no
    // record.
    if (RecNo == 0)
        return -1;
    if (m_lazy) {
        if (RecNo > m_lazyCount)
            return -1;
        // Reading the page may end the lazy list, so m_lazy is tested again. While it holds,
        // record n is row n - 1; otherwise the search goes on in the walked list.
        checkPage(RecNo);
        if (m_lazy)
            return int(RecNo) - 1;
    }
    // Built on the first look-up after the list was read, so a find of one record costs no walk.
    if (m_rowOf.empty() && !m_recNos.empty()) {
        // The table is indexed by record number, with -1 for records not listed: the list 5, 2
        // gives six entries, with row 0 at 5 and row 1 at 2.
        const std::uint32_t top = *std::max_element(m_recNos.begin(), m_recNos.end());
        m_rowOf.assign(size_t(top) + 1, -1);
        for (size_t i = 0; i < m_recNos.size(); ++i)
            m_rowOf[m_recNos[i]] = int(i);
    }
    return RecNo < m_rowOf.size() ? m_rowOf[RecNo] : -1;
}

// ---- lazy listing

bool TTableCursor::lazyAllowed() const
{
    const dbf::NtxTable &t = m_dataSet->Table();
    // The lazy list equates row and record number, which holds only for the plain file order. An
    // index, order fields, a range or a filter of either the page or the dataset breaks it.
    return m_orderFields.isEmpty() && m_tag.isEmpty() && !m_ranged && !m_filter && !m_dataSet->Filtered() &&
           t.filterText().empty() && !t.table().showDeleted();
}

const std::vector<std::uint32_t> &TTableCursor::RecNos() const
{
    // Handing out the whole list needs real record numbers, so a lazy list is walked first.
    // Listeners hear of it at the next announceWalk, not from here.
    if (m_lazy)
        walkLazy();
    return m_recNos;
}

int TTableCursor::RecordCount() const
{
    // While the list is lazy this may still include deleted records, and it can shrink after a
    // page is read.
    return m_lazy ? int(m_lazyCount) : int(m_recNos.size());
}

std::uint32_t TTableCursor::RecNoAt(int Row) const
{
    if (Row < 0 || Row >= RecordCount())
        return 0;
    if (m_lazy) {
        // The page check may replace the list by a shorter one, so the row is tested against the
        // count a second time before it is used as an index.
        checkPage(std::uint32_t(Row) + 1);
        if (m_lazy)
            return std::uint32_t(Row) + 1;
        if (Row >= RecordCount())
            return 0;
    }
    return m_recNos[size_t(Row)];
}

void TTableCursor::checkPage(std::uint32_t RecNo) const
{
    // Records count from 1 and pages from 0. With pages of 100 and 250 records, record 201 is on
    // page 2, which starts at 201 and wants min(100, 250 - 201 + 1) = 50 records.
    const std::uint32_t page = (RecNo - 1) / LazyPageRecords;
    if (m_pageRead[page])
        return;
    const std::uint32_t first = page * LazyPageRecords + 1;
    const std::uint32_t wanted = std::min(LazyPageRecords, m_lazyCount - first + 1);
    std::string records;
    // The page is read in one block, and only the first byte of each record is examined, where the
    // dbf format marks a deleted record with '*'. Getting fewer records than wanted also ends the
    // lazy list, because the count no longer fits the file.
    const std::uint32_t got = m_reader->readRecords(first, wanted, records);
    const size_t length = size_t(m_reader->recordLength());
    bool clean = got == wanted;
    for (std::uint32_t i = 0; clean && i < got; ++i)
        clean = records[i * length] != '*';
    // A page without deleted records is not checked again until the list is rebuilt. The other
    // branch empties m_pageRead and clears m_lazy, so callers must test m_lazy before they go on.
    if (clean)
        m_pageRead[page] = true;
    else
        walkLazy();
}

void TTableCursor::walkLazy() const
{
    // Turns the lazy list into a real one. The numbers gather in a local vector and are moved in
    // at the end, so an exception during the walk leaves the lazy list in force.
    std::vector<std::uint32_t> recNos;
    recNos.reserve(m_lazyCount);
    m_reader->setReadAhead(true);
    for (m_reader->goTop(); !m_reader->eof(); m_reader->skip(1))
        recNos.push_back(m_reader->recNo());
    m_reader->setReadAhead(false);
    m_recNos = std::move(recNos);
    m_rowOf.clear();
    m_pageRead.clear();
    m_lazy = false;
    // Const look-ups end up here, so no listener is called in the middle of one. The flag leaves
    // that to announceWalk, and the new revision lets a view notice by itself.
    m_walkUnannounced = true;
    ++m_revision;
}

void TTableCursor::announceWalk()
{
    if (!m_walkUnannounced)
        return;
    // Cleared before the handlers run, so a handler that moves the cursor does not announce the
    // same walk again.
    m_walkUnannounced = false;
    listChanged();
}

void TTableCursor::leaveRow()
{
    DataSet();
    // Throws when the row cannot be written, which stops the caller before it moves. What can
    // remain afterwards is an Edit with no field set, and Cancel ends that.
    PostIfModified();
    if (m_state == State::Insert || m_state == State::Edit)
        Cancel();
}

void TTableCursor::moveTo(int Index)
{
    // Positions outside the list are clamped: Next on the last row stays there, and an empty list
    // gives target 0.
    std::uint32_t target = RecNoAt(std::clamp(Index, 0, std::max(RecordCount() - 1, 0)));
    announceWalk();
    // Only a cursor in Browse may skip the rest. Moving to the same row during an edit still posts
    // it.
    if (target == m_recNo && m_state == State::Browse)
        return;
    // Posting may change the list (a key edited, a row added): the target is looked up again.
    leaveRow();
    if (RecordCount() == 0)
        return;
    // If the wanted record has left the list, the row now at the same position is taken instead.
    if (indexOf(target) < 0)
        target = RecNoAt(std::clamp(Index, 0, RecordCount() - 1));
    announceWalk();
    if (target == 0)
        return;
    m_recNo = target;
    DataSet().Table().goTo(m_recNo);
    dataChanged({});
}

void TTableCursor::First() { moveTo(0); }
void TTableCursor::Last() { moveTo(RecordCount() - 1); }
// Without a current row Row() is -1, so this goes to the first row.
void TTableCursor::Next() { moveTo(Row() + 1); }
void TTableCursor::Prior() { moveTo(std::max(Row() - 1, 0)); }

bool TTableCursor::GoTo(std::uint32_t RecNo)
{
    const int row = indexOf(RecNo);
    // The look-up may have walked a lazy list, so listeners are told even when the record is not
    // found.
    announceWalk();
    if (row < 0)
        return false;
    moveTo(row);
    return true;
}

bool TTableCursor::Locate(const Filter &Test)
{
    // Searches from the first row, whatever the current one. The count is asked at each step
    // because RecNoAt may shorten a lazy list on the way.
    for (int row = 0; row < RecordCount(); ++row) {
        const std::uint32_t r = RecNoAt(row);
        if (r == 0)
            break;
        // The test sees the stored values through the reader: the dataset does not move and a
        // pending edit is not considered. Only a hit goes through GoTo, which posts the open row.
        m_reader->goTo(r);
        if (!m_reader->eof() && Test([this](const QString &f) { return fieldText(*m_reader, f); }))
            return GoTo(r);
    }
    announceWalk();
    return false;
}

// ---- fields

bool TTableCursor::HasField(const QString &Name) const
{
    return m_dataSet && m_dataSet->HasField(Name);
}

QString TTableCursor::Field(const QString &Name) const
{
    TDbfDataSet &ds = DataSet();
    if (!ds.HasField(Name))
        throw std::runtime_error("Table " + ds.TableName.toStdString() + " has no field " + Name.toStdString());
    // The pending text wins, then the dataset's buffer for a row being inserted, then the file.
    // Names are kept in upper case, so the spelling a caller uses does not matter.
    const auto it = m_pending.constFind(Name.toUpper());
    if (it != m_pending.constEnd())
        return it.value();
    if (m_state == State::Insert)
        return ds.AsString(Name);
    if (m_recNo == 0)
        return {};
    return FieldOf(m_recNo, Name);
}

QString TTableCursor::FieldOf(std::uint32_t RecNo, const QString &Name) const
{
    if (!m_reader)
        throw std::runtime_error("The table cursor is not open");
    if (RecNo == 0)
        return {};
    // A reader already on the record is refreshed instead of moved, so repeated reads do not keep
    // showing an earlier state of the row.
    if (m_reader->recNo() != RecNo || m_reader->eof())
        m_reader->goTo(RecNo);
    else
        m_reader->refresh();
    if (m_reader->eof())
        return {};
    return fieldText(*m_reader, Name);
}

QStringList TTableCursor::FieldNames() const
{
    QStringList names;
    for (const dbf::DbfField &f : DataSet().Table().table().fields())
        names << Cp1252::toUnicode(f.name);
    return names;
}

int TTableCursor::FieldWidth(const QString &Name) const
{
    return DataSet().Table().table().field(bytes(Name)).length;
}

char TTableCursor::FieldType(const QString &Name) const
{
    return DataSet().Table().table().field(bytes(Name)).type;
}

QStringList TTableCursor::PendingFields() const { return m_pendingOrder; }

QString TTableCursor::convert(const QString &Name, const QString &Value) const
{
    // Gives the text in the form the buffer keeps for this field type, or throws ConversionError.
    // applyPending relies on this form when it parses the texts again.
    const dbf::DbfField &f = DataSet().Table().table().field(bytes(Name));
    const auto refuse = [&](const char *why) {
        return ConversionError(QuotedForLog(Value).toStdString() + " " + why + " for field " +
                               Name.toUpper().toStdString());
    };
    switch (f.type) {
    case 'C': {
        QString text = Value;
        // Padding is dropped before the length check, so "ABC  " fits a field of width 3. Once the
        // text is known to be Windows-1252, one character is one byte and size() is the stored
        // width.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        bool lossy = false;
        Cp1252::fromUnicode(text, &lossy);
        if (lossy)
            throw refuse("is not Windows-1252 text");
        if (text.size() > f.length)
            throw refuse("is too long");
        return text;
    }
    case 'N':
    case 'F': {
        const QString text = Value.trimmed();
        // A blank number stays blank in the buffer, where Field shows it as such; applyPending
        // writes it as a zero amount.
        if (text.isEmpty())
            return text;
        Currency c;
        if (!Currency::tryParse(text.toStdString(), c))
            throw refuse("is not a number");
        // Rounded to the field's decimals now, so the buffer shows what will be stored: "2.345"
        // with two decimals becomes "2.35".
        return fixedText(c, f.decimals);
    }
    case 'D': {
        if (Value.trimmed().isEmpty())
            return {};
        const QDate d = QDate::fromString(Value, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            throw refuse("is not a date YYYYMMDD");
        return Value;
    }
    case 'L': {
        const QString v = Value.trimmed().toUpper();
        if (v == QLatin1String("T") || v == QLatin1String("Y") || v == QLatin1String("1"))
            return QStringLiteral("T");
        if (v == QLatin1String("F") || v == QLatin1String("N") || v == QLatin1String("0") || v.isEmpty())
            return QStringLiteral("F");
        throw refuse("is not T or F");
    }
    default:
        return Value;
    }
}

Currency TTableCursor::MoneyField(const QString &Name) const
{
    Currency amount;
    // A blank or unreadable amount reads as zero, so callers cannot tell it from a stored zero.
    if (!Currency::tryParse(Field(Name).trimmed().toStdString(), amount))
        return Currency();
    return amount;
}

void TTableCursor::SetMoneyField(const QString &Name, Currency Amount)
{
    SetField(Name, QString::fromStdString(Amount.toPlain()));
}

QDate TTableCursor::DateField(const QString &Name) const
{
    return fields::dateOfText(Field(Name));
}

void TTableCursor::SetDateField(const QString &Name, const QDate &Day)
{
    SetField(Name, fields::dateText(Day));
}

void TTableCursor::SetField(const QString &Name, const QString &Value)
{
    TDbfDataSet &ds = DataSet();
    if (!ds.HasField(Name))
        throw std::runtime_error("Table " + ds.TableName.toStdString() + " has no field " + Name.toStdString());
    // Converted before the state or the buffer is touched: a refused value leaves a browsing
    // cursor in Browse and an earlier pending text in place.
    const QString value = convert(Name, Value);
    if (m_state == State::Browse) {
        if (m_recNo == 0)
            throw std::runtime_error("Table " + ds.TableName.toStdString() + " has no current row");
        setState(State::Edit);
    }
    const QString key = Name.toUpper();
    // The order of first setting is kept, and applyPending follows it. Setting a field again
    // replaces its text but not its place.
    if (!m_pending.contains(key))
        m_pendingOrder << key;
    m_pending.insert(key, value);
    dataChanged(key);
}

// ---- editing

void TTableCursor::Edit()
{
    DataSet();
    if (m_state != State::Browse)
        return;
    if (m_recNo == 0)
        throw std::runtime_error("Table " + m_dataSet->TableName.toStdString() + " has no current row");
    // No record lock is taken yet. postEdit takes it for the write, so a row left open on the
    // screen does not hold up other terminals.
    setState(State::Edit);
}

void TTableCursor::Insert()
{
    leaveRow();
    m_dataSet->Append(); // the new-record hooks run; a refusal leaves the cursor in Browse
    // m_recNo still names the row that was current before, which is where Cancel returns and what
    // Copy reads from.
    setState(State::Insert);
    dataChanged({});
}

void TTableCursor::Copy()
{
    if (m_recNo == 0) {
        Insert();
        return;
    }
    leaveRow();
    // Taken after leaveRow, because posting may rebuild the list and make another row current.
    const std::uint32_t from = m_recNo;
    const QStringList names = FieldNames();
    Insert();
    // The new record's own values (keys the hooks gave) stay; blank fields take the copied row's.
    for (const QString &f : names) {
        if (m_dataSet->AsString(f).trimmed().isEmpty()) {
            // Read from the file by record number, as the dataset now stands on the new row.
            // SetField puts the value in the buffer, so Post is still needed to store it.
            const QString value = FieldOf(from, f);
            if (!value.trimmed().isEmpty())
                SetField(f, value);
        }
    }
}

void TTableCursor::applyPending()
{
    TDbfDataSet &ds = *m_dataSet;
    for (const QString &f : m_pendingOrder) {
        const QString &v = m_pending[f];
        switch (FieldType(f)) {
        case 'N':
        case 'F':
            // The text has been through convert, so parse gets either a number or the blank
            // handled here.
            ds.SetAsCurrency(f, v.isEmpty() ? Currency() : Currency::parse(v.toStdString()));
            break;
        case 'D':
            ds.SetAsDate(f, fields::dateOfText(v));
            break;
        case 'L':
            ds.SetAsBoolean(f, v == QLatin1String("T"));
            break;
        default:
            ds.SetAsString(f, v);
            break;
        }
    }
}

bool TTableCursor::lockCurrent()
{
    dbf::NtxTable &t = m_dataSet->Table();
    // RLock is given the dataset, so the dataset must stand on the cursor's row first. When the
    // lock is refused the edit stays open and can be posted again.
    t.goTo(m_recNo);
    if (!m_dm.RLock(*m_dataSet)) {
        m_ui.MessageOk(QString::fromLatin1(InUseText), QString::fromLatin1(InUseCaption));
        return false;
    }
    // The lock re-read the row: another terminal may have deleted it meanwhile.
    if (t.table().deleted()) {
        // The lock is released before the message, so it is not held while the user reads. The
        // edit is then dropped, since its row is gone, and the list is rebuilt from the first row.
        t.table().unlockRecord();
        m_ui.MessageOk(QString::fromLatin1(DeletedText), QString::fromLatin1(DeletedCaption));
        m_pending.clear();
        m_pendingOrder.clear();
        setState(State::Browse);
        rebuild(0);
        return false;
    }
    return true;
}

bool TTableCursor::postEdit()
{
    // With no field set there is nothing to write, so the edit ends without lock, write or
    // rebuild.
    if (m_pending.isEmpty()) {
        setState(State::Browse);
        return true;
    }
    if (!lockCurrent())
        return false;
    TDbfDataSet &ds = *m_dataSet;
    dbf::DbfTable &t = ds.Table().table();
    const std::uint32_t row = m_recNo;
    try {
        ds.Edit();
        applyPending();
        ds.Post();
    } catch (...) {
        // Refused before the write: nothing written, the edit stays. Failed after it (an after-post
        // rule, an index): the row is written and the edit done.
        const bool written = !ds.Editing();
        // The dataset was asked about its edit just before, because this call ends it.
        ds.Cancel();
        // Unlocked by the saved number, which does not depend on where the table stands after a
        // failed post.
        t.unlockRecord(row);
        if (written)
            posted(row);
        throw;
    }
    t.unlockRecord(row);
    // A changed field that may affect order or selection costs a full rebuild, which also finds
    // the row's new position.
    if (mayMove(m_pending.keys())) {
        posted(row);
        return true;
    }
    // The row keeps its place: the list stands, only the row is shown again.
    m_pending.clear();
    m_pendingOrder.clear();
    setState(State::Browse);
    ds.Table().goTo(row);
    dataChanged({});
    return true;
}

bool TTableCursor::mayMove(const QStringList &Fields) const
{
    // The page's filter is a function and cannot be asked which fields it reads, so any change may
    // take the row out of the list.
    if (m_filter)
        return true;
    TDbfDataSet &ds = *m_dataSet;
    dbf::NtxTable &t = ds.Table();
    QStringList texts;
    if (!m_orderFields.isEmpty()) {
        for (const QString &f : m_orderFields)
            texts << f;
    } else if (const dbf::NtxIndex *ix = t.currentIndex()) {
        // Index key, index condition and filter are searched as text for the changed field names.
        // A needless match only costs a rebuild, while a missed one would leave the row in the
        // wrong place.
        texts << QString::fromStdString(ix->keyExpression().text());
        if (const dbf::Expression *cond = ix->forExpression())
            texts << QString::fromStdString(cond->text());
    }
    if (ds.Filtered() && !ds.Filter().isEmpty()) {
        // A predicate leaves no condition text in the table.
        if (t.filterText().empty())
            return true;
        texts << QString::fromStdString(t.filterText());
    }
    for (const QString &f : Fields) {
        // Whole words only, in any case: a change to NO matches "UPPER(no)" but not "ARTNO".
        const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(f) + QStringLiteral("\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
        for (const QString &text : texts)
            if (text.contains(word))
                return true;
    }
    return false;
}

bool TTableCursor::postInsert()
{
    TDbfDataSet &ds = *m_dataSet;
    // A refusal keeps the appended row with the buffer; applying it again at the next post is the same.
    try {
        applyPending();
        ds.Post();
    } catch (...) {
        // A dataset that is no longer editing has written the row, so the row is listed and made
        // current although the error goes on to the caller. Otherwise the cursor stays in Insert
        // with its buffer.
        if (!ds.Editing())
            posted(ds.Table().recNo());
        throw;
    }
    posted(ds.Table().recNo());
    return true;
}

void TTableCursor::posted(std::uint32_t Row)
{
    // The buffer is emptied before any listener runs, so handlers read stored values. rebuild then
    // keeps the written row current, or takes the first one if range or filter exclude it.
    m_pending.clear();
    m_pendingOrder.clear();
    setState(State::Browse);
    rebuild(Row);
}

bool TTableCursor::Post()
{
    DataSet();
    if (m_state == State::Browse || m_state == State::Inactive)
        return true;
    // Controls get their chance to hand over text with SetField before the write, so the buffer is
    // not looked at until they have run.
    for (const NotifyEvent &h : handlers(&Listener::UpdateData))
        h(*this);
    return m_state == State::Insert ? postInsert() : postEdit();
}

void TTableCursor::PostIfModified()
{
    if (!m_dataSet)
        return;
    // An inserted row is posted even when no field was set; an Edit without changed fields is not.
    if (m_state == State::Insert || (m_state == State::Edit && !m_pending.isEmpty())) {
        // Post gives false after lockCurrent has shown its message, so the exception only stops
        // the caller.
        if (!Post())
            throw SilentAbort("The row could not be written");
    }
}

bool TTableCursor::TryPost()
{
    // Only the silent abort becomes false; conversion, rule and file errors still reach the
    // caller.
    try {
        return Post();
    } catch (const SilentAbort &) {
        return false;
    }
}

bool TTableCursor::TryDelete()
{
    // No current row gives false here, where Delete would throw.
    if (RecNo() == 0)
        return false;
    try {
        return Delete();
    } catch (const SilentAbort &) {
        return false;
    }
}

void TTableCursor::Cancel()
{
    DataSet();
    const State was = m_state;
    m_pending.clear();
    m_pendingOrder.clear();
    if (was == State::Insert) {
        // Drops the appended row and puts the dataset back on the row that was current before the
        // insert.
        m_dataSet->Cancel();
        if (m_recNo)
            m_dataSet->Table().goTo(m_recNo);
    }
    setState(State::Browse);
    if (was != State::Browse)
        dataChanged({});
}

bool TTableCursor::Delete()
{
    DataSet();
    // A row not yet posted is removed by cancelling the insert, without a lock and without moving
    // to a neighbour.
    if (m_state == State::Insert) {
        Cancel();
        return true;
    }
    if (m_recNo == 0)
        throw std::runtime_error("Table " + m_dataSet->TableName.toStdString() + " has no current row");
    if (!lockCurrent())
        return false;
    dbf::DbfTable &t = m_dataSet->Table().table();
    // Noted before the delete, since the neighbour to move to is found from this position.
    const int row = Row();
    try {
        m_dataSet->Delete();
    } catch (...) {
        // The lock is released and the dataset put back on the row; pending fields and state stay
        // as they were.
        t.unlockRecord(m_recNo);
        m_dataSet->Table().goTo(m_recNo);
        throw;
    }
    t.unlockRecord(m_recNo);
    m_pending.clear();
    m_pendingOrder.clear();
    setState(State::Browse);
    // The row after the deleted one, else the one before.
    std::uint32_t next = 0;
    // The list still holds the deleted record here. With rows 4, 7, 9, deleting 7 goes on to 9 and
    // deleting 9 goes back to 7; deleting the only row leaves 0.
    if (row >= 0 && row + 1 < RecordCount())
        next = RecNoAt(row + 1);
    else if (row > 0)
        next = RecNoAt(row - 1);
    const std::uint32_t gone = m_recNo;
    rebuild(next);
    // A lazy list would count the deleted record until its page is read: read it now.
    if (m_lazy && gone <= m_lazyCount)
        checkPage(gone);
    // Reading that page has normally just replaced the lazy list, after rebuild had already
    // notified, so the listeners are told once more.
    announceWalk();
    return true;
}

} // namespace norvik
