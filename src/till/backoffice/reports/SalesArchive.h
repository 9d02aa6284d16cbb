#pragma once

#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvik {

class TDbfDataSet;
namespace dbf {
class DbfTable;
}

// One queued sales-archive row of a day Z: a reported sales-summary row with its day quantity and
// value, the business date, the time it was taken ("hhnn"), store and terminal.
struct TtrssaItem {
    QString Categ, Numbr, Descrip;
    Currency Qty, Value;
    QDate Date;
    QString Time, Store, Terminal;
};

// One row for an archive table, field by field: type 'C' text, 'N' amount (Currency raw value in
// Number), 'D' date (yyyymmdd in Number, 0 none), 'L' logical ("T"/"F"). A field left out stays
// empty. Rows travel through the Z closing's journal as their Fields() (the amount's raw text, the
// date's yyyyMMdd) and come back by FromFields.
struct ArchiveRow {
    struct Value {
        QString Field;
        char Type = 'C';
        QString Text;
        qint64 Number = 0;
        QString text() const;
    };
    std::vector<Value> Values;

    void Text(const QString &Field, const QString &Text) { Values.push_back({Field, 'C', Text}); }
    void Amount(const QString &Field, Currency Amount) { Values.push_back({Field, 'N', {}, Amount.raw()}); }
    void Date(const QString &Field, const QDate &Date)
    {
        Values.push_back({Field, 'D', {}, Date.isValid() ? qint64(Date.year()) * 10000 + Date.month() * 100 + Date.day() : 0});
    }
    void Logical(const QString &Field, bool On)
    {
        Values.push_back({Field, 'L', On ? QStringLiteral("T") : QStringLiteral("F")});
    }

    QStringList Fields() const;
    static ArchiveRow FromFields(const QStringList &Fields);
    bool operator==(const ArchiveRow &o) const;
};

// What the item-sales archive and the stock log take of one item, its stock record (when found)
// and its tax rate. Amounts are the run's snapshot of the day.
struct ArchiveItem {
    QString PluNum, Caption, StokCode;
    QString QtyPerSale, Price1, Group, Dept; // as stored
    Currency Qty, Value, Cost;               // QSALEP_YES, DSALEP_YES, DCOSTP_YES
    QDate StartDate, EndDate;
    Currency TaxRate; // percent
    bool StockFound = false;
    Currency StockLastCost, UnitsRatio, TotalStock, AvgCost;
};

// The three per-store archives of a confirmed day Z (Trssa<store>.dbf, Plusa<store>.dbf,
// Stlog<stock key>.dbf), written only when their files exist; none is ever created here. Rows
// are appended, never changed. Main thread; callers hold the report run's lock.
namespace SalesArchive {

ArchiveRow SalesRow(const TtrssaItem &Item);
// The item-sales row of Item on Today at Time ("hhnn").
ArchiveRow ItemRow(const ArchiveItem &Item, const QDate &Today, const QString &Time, const QString &Store,
                   const QString &Terminal);
// The stock-log row of Item (its stock record found).
ArchiveRow StockLogRow(const ArchiveItem &Item, const QDate &Today);

// Appends Rows to Table in order, under the table's append byte, as one batch (one write, one count
// update, the index entries sorted in one hold of each index) and forces the file to disk.
// From: the record count the caller journalled before the first try; rows already after it (a
// resumed closing) are not appended again, and get the index entries a kill may have cut off.
// Throws what the table throws.
void Append(TDbfDataSet &Table, const std::vector<ArchiveRow> &Rows, std::uint32_t From);
// The same for rows already made record bytes (RecordOf, one after the other); a row counts as there
// when a record after From holds exactly its bytes.
void AppendRecords(TDbfDataSet &Table, std::string_view Records, std::uint32_t From);
// The record bytes an append of Row to Table writes (deletion flag first). Table open for writing,
// in browse state; it is left off its records.
std::string RecordOf(dbf::DbfTable &Table, const ArchiveRow &Row);

// RecordOf for many rows of one table, the field numbers kept by the values' places (rows of a
// table name the same fields in the same order; a different name there is looked up again).
class RecordMaker {
public:
    explicit RecordMaker(dbf::DbfTable &Table) : m_table(Table) {}
    std::string Of(const ArchiveRow &Row);

private:
    dbf::DbfTable &m_table;
    std::vector<std::pair<QString, int>> m_fields;
    // The stored bytes of the last date set at each place (rows of a closing share their dates).
    std::vector<std::pair<qint64, std::string>> m_dates;
};

} // namespace SalesArchive

} // namespace norvik
