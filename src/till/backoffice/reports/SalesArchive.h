#pragma once

#include "core/base/Currency.h"
#include "dbf/DbfTable.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvik {

class TDbfDataSet;

// One queued sales-archive row of a day Z: a reported sales-summary row with its day quantity and
// value, the business date, the time it was taken ("hhnn"), store and terminal.
struct TtrssaItem {
    QString Categ, Numbr, Descrip;
    Currency Qty, Value;
    QDate Date;
    QString Time, Store, Terminal;
};

// What the item-sales archive and the stock log take of one item, its stock record (when found)
// and its tax rate. Texts are the stored CP1252 bytes without their padding; amounts are the run's
// snapshot of the day.
struct ArchiveItem {
    std::string_view PluNum, Caption, StokCode;
    std::string_view QtyPerSale, Price1, Group, Dept; // as stored
    Currency Qty, Value, Cost;                        // QSALEP_YES, DSALEP_YES, DCOSTP_YES
    QDate StartDate, EndDate;
    Currency TaxRate; // percent
    bool StockFound = false;
    Currency StockLastCost, UnitsRatio, TotalStock, AvgCost;
};

// The three per-store archives of a confirmed day Z (Trssa<store>.dbf, Plusa<store>.dbf,
// Stlog<stock key>.dbf), written only when their files exist; none is ever created here. Rows
// are appended, never changed. Main thread; callers hold the report run's lock.
namespace SalesArchive {

// A stored text field without its padding: the blanks its text trims (space, tab to carriage
// return, no-break space).
std::string_view Unpadded(std::string_view Raw);

// Records of one table made as the bytes their append writes (deletion flag first), one after the
// other in the caller's buffer. The table is read for its layout once; the fields the rows fill are
// named once, in the writer's order (Place), and found by their number. What is set before the
// first Begin fills the template every record starts from (the values all rows share); the rest
// starts blank. A field the table lacks is left out; an empty text leaves the field as the
// template has it. A value whose field takes it otherwise (a number in a text field, a text in a
// numeric one) or that does not fit goes through the table's own setter, which converts it or
// throws DbfError as an append would. The table is left open and off its records; it is in append
// state, never posted, from the first such value until the writer goes.
class RecordWriter {
public:
    RecordWriter(dbf::DbfTable &Table, std::initializer_list<const char *> Fields);
    ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Starts a record at the end of Out; the setters fill it until the next Begin.
    void Begin(std::string &Out);
    void Text(int Place, std::string_view Cp1252);
    void Text(int Place, const QString &Text);
    void Amount(int Place, Currency Amount);
    // An invalid date leaves the field blank.
    void Date(int Place, const QDate &Date);
    void Logical(int Place, bool On);

private:
    struct Field {
        int index = -1;
        dbf::DbfField field;
    };
    template <class Set> void viaTable(const Field &F, Set S);

    dbf::DbfTable &m_table;
    std::vector<Field> m_fields;
    std::string m_template;
    char *m_at; // the record being filled
    bool m_appending = false;
};

// The sales-archive rows (TRSSA) of the reported sales-summary rows.
class SalesRows {
public:
    explicit SalesRows(dbf::DbfTable &Table);
    void Add(std::string &Out, const TtrssaItem &Item);

private:
    RecordWriter m_writer;
};

// The item-sales rows (PLUSA) of a day Z on Today at Time ("hhnn"), Store and Terminal.
class ItemRows {
public:
    ItemRows(dbf::DbfTable &Table, const QDate &Today, const QString &Time, const QString &Store,
             const QString &Terminal);
    void Add(std::string &Out, const ArchiveItem &Item);

private:
    RecordWriter m_writer;
    QDate m_today;
};

// The stock-log rows (STLOG) of items whose stock record was found, on Today.
class StockLogRows {
public:
    StockLogRows(dbf::DbfTable &Table, const QDate &Today);
    void Add(std::string &Out, const ArchiveItem &Item);

private:
    RecordWriter m_writer;
};

// Appends Records (rows made by the writers above, one after the other) to Table in order, under
// the table's append byte, as one batch (one write, one count update, the index entries sorted in
// one hold of each index) and forces the file to disk. From: the record count the caller
// journalled before the first try; a row counts as there (a resumed closing) when a record after
// From holds exactly its bytes: it is not appended again, and gets the index entries a kill may
// have cut off. Throws what the table throws.
void AppendRecords(TDbfDataSet &Table, std::string_view Records, std::uint32_t From);

} // namespace SalesArchive

} // namespace norvik
