#pragma once

#include "ByteKeyMap.h"
#include "core/base/Currency.h"
#include "dbf/DbfScan.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace norvik {

namespace dbf {
class DbfTable;
}

class TDM;

// One journal header (POSHEAD) as the list reports read it; texts without trailing blanks.
struct TenderEntry;

struct JournalHead {
    std::uint32_t RecNo = 0;
    QDate Date;
    QByteArray Type, Time, Clerk, Terminal, Store, Number, SaleId, Customer;
    // The tenders of the header (TenderCatalogue::InHead), in the catalogue's order.
    std::vector<std::pair<const TenderEntry *, Currency>> Tenders;
};

// One journal line (POSLINE); TrsNum trimmed.
struct JournalLine {
    std::uint32_t RecNo = 0;
    QByteArray TrsNum, Code, Desc, Clerk, Status;
    Currency Qty, Price, LineTotal;
    int Dept = 0, Group = 0;
    bool Condiment = false, Prep = false;
};

// Field reading shared by the back-office list reports (payouts, item list, best/worst, journal,
// supplies): texts without trailing blanks, amounts as Currency, dates as QDate. A field index of
// -1 (a field the table lacks) reads as empty or 0. Any thread; no locking of its own.
namespace ReportTables {

// Which stored dates ("YYYYMMDD", as DbfScan::raw() gives a date field) lie within From to To
// (whole days, both included) for a pass over a journal or archive: the bytes are compared as they
// stand and decoded only when they differ from the row before (rows come day by day). The range
// must be valid (From <= To).
class StoredDateRange {
public:
    StoredDateRange(const QDate &From, const QDate &To);
    // The date as year * 10000 + month * 100 + day when Stored is a valid date in the range; 0
    // otherwise.
    int day(std::string_view Stored);

private:
    std::uint64_t m_from, m_to; // the bounds' stored bytes as big-endian words
    std::uint64_t m_last = 0;   // the stored bytes decoded last, and their day
    int m_lastDay = 0;
};

// A pass over the journal headers (POSHEAD) dated From to To (whole days, both included), in
// record order, deleted records left out, the file opened read-only: next() steps to the next
// header of the range, day() is its date (year * 10000 + month * 100 + day) and row() reads its
// fields at the columns column() gives (-1 for a field the table lacks: read as empty or 0).
// With no range (From or To invalid, To before From) the file is not opened and there is no
// header. A file that cannot be read is a dbf::DbfError. One thread.
class HeadScan {
public:
    HeadScan(TDM &Data, const QDate &From, const QDate &To);
    ~HeadScan();
    HeadScan(const HeadScan &) = delete;
    HeadScan &operator=(const HeadScan &) = delete;

    int column(std::string_view Name) const { return m_scan ? m_scan->optionalColumn(Name) : -1; }
    // Inline: a step of every report's pass over the journal.
    bool next()
    {
        if (!m_scan)
            return false;
        while (m_scan->next()) {
            ++m_read;
            m_day = m_range.day(m_scan->raw(m_invdate));
            if (m_day != 0)
                return true;
        }
        return false;
    }
    int day() const { return m_day; }
    const dbf::DbfScan &row() const { return *m_scan; }
    // The headers read so far, in the range or not.
    std::uint32_t read() const { return m_read; }

private:
    std::unique_ptr<dbf::DbfTable> m_table;
    std::unique_ptr<dbf::DbfScan> m_scan;
    StoredDateRange m_range;
    int m_invdate = -1;
    int m_day = 0;
    std::uint32_t m_read = 0;
};

// The bytes without leading and trailing white space (as QByteArray::trimmed()), without a copy.
std::string_view trimmedView(std::string_view Bytes);

int field(const dbf::DbfTable &T, const char *Name);
QString text(const dbf::DbfTable &T, int Field);
// The stored CP1252 bytes without trailing blanks.
QByteArray bytes(const dbf::DbfTable &T, int Field);
Currency amount(const dbf::DbfTable &T, int Field);
QDate date(const dbf::DbfTable &T, int Field);
bool logical(const dbf::DbfTable &T, int Field);
// "%W.Wx": Text cut to Width characters, right-aligned in Width.
QByteArray cutRight(const QByteArray &Text, int Width);
// An item's code and caption as the item reports print them, 31 columns: the code whole,
// right-aligned in at least 8, a blank, the caption cut and right-aligned in the rest (22 for a
// code of up to 8 characters; a longer code takes its room from the caption).
QByteArray itemColumns(const QByteArray &Number, const QByteArray &Caption);
// A department's or group's heading: its number, then three blanks and the name of the first of
// Numbers (trimmed) that is Number, as Names has it at the same place (none: the number alone).
QByteArray heading(int Number, const QStringList &Names, const QStringList &Numbers);
// "$" + two places of the absolute value, "-" in front when negative (never "-$0.00").
QByteArray money(Currency Value);

// The headers dated From to To (whole days, both included) in sale-date order (date, then type,
// then record number), deleted records left out.
std::vector<JournalHead> Heads(TDM &Data, const QDate &From, const QDate &To);
// The headers dated From to To whose TR_TYPE is one of Types (fewer than 256), found by their
// number (trimmed), each with a key that orders them as Heads() does (date, then type, then record
// number; a number met twice keeps its later place). Reads only the date, type and number of each
// header. Made for a pass over the journal lines: asked in ascending number order (as the journal
// is written), a lookup is a step along the sorted numbers.
class HeadPlaces {
public:
    HeadPlaces(TDM &Data, const QDate &From, const QDate &To, const QList<QByteArray> &Types);
    bool empty() const { return m_heads.empty() && m_long.empty(); }
    std::size_t size() const { return m_heads.size() + m_long.size(); }
    // The place of transaction Number (trimmed); nullptr when it is not among the headers.
    const std::uint64_t *find(std::string_view Number);

private:
    struct Head {
        std::array<char, 16> key; // the number right-aligned: sorts as the numbers do
        std::uint64_t place;
    };
    std::vector<Head> m_heads;        // by key, each key once
    ByteKeyMap<std::uint64_t> m_long; // numbers longer than a key
    std::size_t m_cursor = 0;
};
// The lines of the transactions Numbers (trimmed), each transaction's lines in record order.
QHash<QByteArray, std::vector<JournalLine>> Lines(TDM &Data, const QSet<QByteArray> &Numbers);

} // namespace ReportTables

} // namespace norvik
