#pragma once

#include "core/base/Currency.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace norvik {

namespace dbf {
class DbfTable;
}

class TDM;
class TDbfDataSet;
class TillUi;

// The setup pages' view of one table of the data module: the visible record numbers in an order
// (an index tag of the table or an in-memory order by fields; NTX files are never written for
// it), an optional key range on the tag and a row filter, a current row, and a buffered edit.
//
// Editing: Edit takes no lock; SetField collects values in the cursor's buffer, so the sale engine
// keeps booking the row while a person types. Post locks the row (TDM::RLock), re-reads it, applies
// only the changed fields through the dataset's setters (their validate hooks run), posts (the
// table's rules run) and unlocks. A lock another terminal keeps → "This record is in use at another
// terminal. Please try again." «Record in Use», the edit stays pending; a row deleted meanwhile →
// "This record was deleted at another terminal." «Record Deleted», nothing written (the edit is
// dropped and the list read again). Delete locks and re-reads alike. Insert appends at once (the
// new-record hooks run) and writes at Post; Copy inserts, and the fields the hooks left blank take
// the current row's values. The lock is held only while a post or delete writes.
//
// Refusals: a rule, validate hook or UpdateData handler that refuses throws (SilentAbort after its
// own message); the cursor then leaves row, state and pending changes as they were and passes the
// exception on. Post and Delete answer false instead after showing their «Record in Use» /
// «Record Deleted» box. Leaving the row (navigation, order, range or filter change, Close) posts a
// pending change first; a refused post ends the leaving with SilentAbort, cursor unmoved.
//
// Listing: in table order with no range and no filter (the cursor's or the dataset's) on a table of
// LazyListingFrom records or more, the list is not walked: its rows are the header's records and
// each page of LazyPageRecords records is read once, when a row of it is first asked for. A page
// holding a deleted record (or a table that shrank) makes the cursor walk the table once as any
// other order does, so deleted rows stay hidden; until then RecordCount and Row count the records
// of pages not yet read as visible. RecNos() walks the whole list first. Smaller tables, tag and
// field orders, ranges and filters are listed by a walk when the list is read.
//
// Order, range and filter changes keep the current record while it stays visible (else the first
// row). The dataset's own filter (a department table's CATEG) always applies; the cursor's filter
// narrows it. Close gives the dataset back its tag and closes it when Open opened it. Main thread
// only; one cursor per dataset at a time.
class TTableCursor {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // A test of the row under the reader; helpers below build them from typed text without ever
    // making filter text of it.
    using RowReader = std::function<QString(const QString &Field)>;
    using Filter = std::function<bool(const RowReader &Row)>;
    // Field upper-cased contains / equals the typed text upper-cased, both as the xBase engine
    // upper-cases Windows-1252 text; equality ignores trailing blanks on either side. Quotes and
    // "+" in the typed text are ordinary characters.
    static Filter FieldContains(const QString &Field, const QString &Typed);
    static Filter FieldEquals(const QString &Field, const QString &Typed);
    static Filter And(std::vector<Filter> Parts);
    static Filter Literal(bool Value);

    // Events. DataChange: the current row or a field of it changed (Field empty: the whole row).
    // StateChange: CurrentState() changed. UpdateData: before a post writes anything; a handler may
    // SetField or refuse by throwing. ListChange: the list of record numbers was rebuilt.
    using DataChangeEvent = std::function<void(TTableCursor &Cursor, const QString &Field)>;
    using NotifyEvent = std::function<void(TTableCursor &Cursor)>;
    int OnDataChange(DataChangeEvent Handler);
    int OnStateChange(NotifyEvent Handler);
    int OnUpdateData(NotifyEvent Handler);
    int OnListChange(NotifyEvent Handler);
    // Removes a handler by the id its On… gave.
    void Disconnect(int Id);

    TTableCursor(TDM &DM, TillUi &Ui);
    ~TTableCursor();
    TTableCursor(const TTableCursor &) = delete;
    TTableCursor &operator=(const TTableCursor &) = delete;

    // Opens DataSet (if closed) with Order as its tag (empty: the dataset's own tag) on the first
    // row. A damaged or missing table fails naming the table; the cursor stays closed.
    void Open(TDbfDataSet &DataSet, const QString &Order = {});
    // Posts a pending change (a refusal ends it with SilentAbort, the cursor open), then closes the
    // dataset if this cursor opened it.
    void Close();
    bool Active() const { return m_dataSet != nullptr; }
    TDbfDataSet &DataSet() const;
    State CurrentState() const { return m_state; }
    static QString StateName(State S);

    // Order by an index tag (empty: table order) or in memory by fields (ascending, text as read,
    // numbers by value); leaving the row first.
    void SetOrder(const QString &Tag);
    void SetOrderFields(const QStringList &Fields);
    QString Order() const;
    // Rows whose key of the current tag lies between Low and High (needs a tag order).
    void SetRange(const QString &Low, const QString &High);
    void ClearRange();
    void SetFilter(Filter Test);
    void ClearFilter();
    bool Filtered() const { return static_cast<bool>(m_filter); }
    // Re-reads the list and the current row (a pending change is posted first).
    void Refresh();

    // The visible rows in order (a lazy list is walked first), and the current one (0: none).
    const std::vector<std::uint32_t> &RecNos() const;
    int RecordCount() const;
    // The record of a visible row (0: no such row); reads at most the row's page.
    std::uint32_t RecNoAt(int Row) const;
    // Whether the list is still the header's records, unwalked.
    bool LazyList() const { return m_lazy; }
    // Counts each rebuild or walk of the list (a model compares it to know its rows are stale).
    int ListRevision() const { return m_revision; }
    static constexpr std::uint32_t LazyListingFrom = 1024;
    static constexpr std::uint32_t LazyPageRecords = 64;
    std::uint32_t RecNo() const { return m_recNo; }
    // Index of the current row in RecNos (-1: none).
    int Row() const;
    bool Eof() const { return m_recNo == 0; }

    void First();
    void Prior();
    void Next();
    void Last();
    // To a visible record; false (nothing moves) when it is not visible.
    bool GoTo(std::uint32_t RecNo);
    // The first visible row (from the top) passing Test; false leaves the cursor where it was.
    bool Locate(const Filter &Test);

    // The current row's field as TDbfDataSet::AsString gives it (C without trailing blanks, N as
    // stored, D "YYYYMMDD", L "T"/"F"), the pending value when edited. A field the table lacks
    // throws std::runtime_error naming table and field (as SetField does).
    QString Field(const QString &Name) const;
    bool HasField(const QString &Name) const;
    // A field of any record (stored values), for the models: reads that one row only (record 0:
    // empty).
    QString FieldOf(std::uint32_t RecNo, const QString &Name) const;
    // Field names and widths of the table.
    QStringList FieldNames() const;
    int FieldWidth(const QString &Name) const;
    char FieldType(const QString &Name) const;

    // Puts a value in the buffer (starting an edit in Browse), in Field's forms ("." numbers; L also
    // Y/N/1/0). A value the field cannot take (a bad number or date, C text too long or outside
    // Windows-1252) throws ConversionError and changes nothing. What a box may store at all is
    // StoredText's to say, before this.
    void SetField(const QString &Name, const QString &Value);
    bool Modified() const { return !m_pending.isEmpty(); }
    QStringList PendingFields() const;

    // Typed access to the current row's fields, through Field and SetField (so the bytes written
    // are those of the field's own form). A D field's date: blank or no date reads as a null QDate,
    // a null QDate is written blank. An N or F field's amount: blank or no number reads as 0; an
    // amount is written with the field's decimals. Text is Field itself.
    QDate DateField(const QString &Name) const;
    void SetDateField(const QString &Name, const QDate &Day);
    Currency MoneyField(const QString &Name) const;
    void SetMoneyField(const QString &Name, Currency Amount);

    void Edit();
    void Insert();
    void Copy();
    // True when written (or nothing pending in Edit); false after a «Record in Use» or «Record
    // Deleted» box. Rules refusing pass their exception on.
    bool Post();
    void Cancel();
    // Deletes the current row (no confirmation: the navigator asks). False after a lock box.
    bool Delete();
    // Posts a pending change before the cursor leaves its row; SilentAbort when refused.
    void PostIfModified();
    // Post and Delete for an editor's own buttons: false also when a rule refused (SilentAbort,
    // after its own box; cursor and pending changes as they were), and TryDelete false when there
    // is no current row.
    bool TryPost();
    bool TryDelete();

    static constexpr const char *InUseText = "This record is in use at another terminal. Please try again.";
    static constexpr const char *InUseCaption = "Record in Use";
    static constexpr const char *DeletedText = "This record was deleted at another terminal.";
    static constexpr const char *DeletedCaption = "Record Deleted";

private:
    struct Listener;
    template <class Event> std::vector<Event> handlers(Event Listener::*Member) const;
    void rebuild(std::uint32_t keep);
    void restoreDataSet();
    void setState(State S);
    void dataChanged(const QString &Field);
    void listChanged();
    void leaveRow();
    void moveTo(int Index);
    // Index of a record in RecNos (-1: not listed).
    int indexOf(std::uint32_t RecNo) const;
    // Whether the list may stay lazy: table order, no range, no filter, deleted rows hidden.
    bool lazyAllowed() const;
    // Reads the page of a lazy list's record once; a deleted record on it walks the list.
    void checkPage(std::uint32_t RecNo) const;
    // Lists every visible record of a lazy list in table order (the walk of the other orders).
    void walkLazy() const;
    // Tells the listeners about a walk a read of the list made.
    void announceWalk();
    bool lockCurrent();
    bool postEdit();
    bool postInsert();
    // The buffer written as row Row: back to Browse, the list read again on it.
    void posted(std::uint32_t Row);
    // Whether a change of Fields may move the row in the list or hide it: a field of the order (the
    // tag's key or FOR condition, or the order fields) or of the dataset's filter; always with the
    // cursor's own filter or a dataset predicate, whose fields are unknown.
    bool mayMove(const QStringList &Fields) const;
    void applyPending();
    QString convert(const QString &Name, const QString &Value) const;

    TDM &m_dm;
    TillUi &m_ui;
    TDbfDataSet *m_dataSet = nullptr;
    bool m_openedHere = false;
    // The dataset's tag before Open, given back at Close.
    QString m_ownTag;
    State m_state = State::Inactive;
    QString m_tag;
    QStringList m_orderFields;
    bool m_ranged = false;
    QString m_rangeLow;
    QString m_rangeHigh;
    Filter m_filter;
    // Empty while the list is lazy.
    mutable std::vector<std::uint32_t> m_recNos;
    mutable bool m_lazy = false;
    // Header record count the lazy list was made with.
    std::uint32_t m_lazyCount = 0;
    // Pages of the lazy list found free of deleted records.
    mutable std::vector<bool> m_pageRead;
    mutable bool m_walkUnannounced = false;
    mutable int m_revision = 0;
    // Row of each record number in m_recNos (-1: not listed); empty until first needed after a read.
    mutable std::vector<int> m_rowOf;
    std::uint32_t m_recNo = 0;
    // Buffered values by upper-cased field name, in the order they were set.
    QHash<QString, QString> m_pending;
    QStringList m_pendingOrder;
    std::unique_ptr<dbf::DbfTable> m_reader;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    int m_nextId = 1;
};

} // namespace norvik
