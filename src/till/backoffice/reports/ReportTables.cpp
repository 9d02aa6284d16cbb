/*
 * Reads the journal's headers and lines for the back-office reports and formats some of their
 * columns. HeadScan drives a pass over the headers and lets StoredDateRange reject rows by their
 * raw date bytes; Heads() and HeadPlaces are both built on it, one keeping whole headers, the
 * other just a sortable place per number. Lines() makes its own pass over the line table for a set
 * of numbers. Columns are looked up once before a pass, and texts that must outlive a row are
 * copied out of it. The single-field readers work on a DbfTable's current record instead.
 */
#include "ReportTables.h"

#include "core/base/Cp1252.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/print/printer/PrintMarkup.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace norvik::ReportTables {

namespace {

// The result points into the caller's bytes and lives no longer than they do.
std::string_view rightTrimmedView(std::string_view raw)
{
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return raw;
}

// The eight stored bytes as a big-endian word: words compare as the bytes do.
std::uint64_t storedWord(const char *Bytes)
{
    // memcpy reads the eight bytes at any alignment. The swap puts the first character in the
    // highest byte on a little-endian machine, so "20240131" compares below "20240201". Eight
    // bytes must be readable.
    std::uint64_t w;
    std::memcpy(&w, Bytes, 8);
    return __builtin_bswap64(w);
}

} // namespace

// Padding and cutting to eight characters gives storedWord() its full length even for an invalid
// date, whose text is empty. HeadScan relies on this, as it builds its range before it checks the
// dates.
StoredDateRange::StoredDateRange(const QDate &From, const QDate &To)
    : m_from(storedWord(From.toString(QStringLiteral("yyyyMMdd")).toLatin1().leftJustified(8, '0', true).constData())),
      m_to(storedWord(To.toString(QStringLiteral("yyyyMMdd")).toLatin1().leftJustified(8, '0', true).constData()))
{
}

int StoredDateRange::day(std::string_view Stored)
{
    if (Stored.size() != 8)
        return 0;
    const std::uint64_t w = storedWord(Stored.data());
    // Rows outside the range leave here undecoded. A blank date does too, since blanks sort below
    // digits.
    if (w < m_from || w > m_to)
        return 0;
    // Bytes within the bounds may still be no date: "20240230" is remembered as day 0, so its
    // repeats are refused without decoding again. A valid 31 January 2024 gives 20240131.
    if (w != m_last) {
        const dbf::DbfDate d = dbf::decodeDate(Stored);
        m_last = w;
        m_lastDay = d.isValid() ? d.year * 10000 + d.month * 100 + d.day : 0;
    }
    return m_lastDay;
}

HeadScan::HeadScan(TDM &Data, const QDate &From, const QDate &To) : m_range(From, To)
{
    // Leaving m_scan null is what makes next() return false and column() return -1. row() must not
    // be called then, as it dereferences the scan.
    if (!From.isValid() || !To.isValid() || To < From)
        return;
    // The scan is built on this table, so the table has to outlive it; the members' order in the
    // class sees to that.
    m_table = std::make_unique<dbf::DbfTable>();
    m_table->open(LocalPath(Data.tPosHead.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    m_scan = std::make_unique<dbf::DbfScan>(*m_table);
    m_invdate = m_scan->optionalColumn("INVDATE");
}

// Defined here because the header just forward-declares DbfTable, and deleting it needs the
// complete type.
HeadScan::~HeadScan() = default;

std::string_view trimmedView(std::string_view Bytes)
{
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!Bytes.empty() && white(Bytes.front()))
        Bytes.remove_prefix(1);
    while (!Bytes.empty() && white(Bytes.back()))
        Bytes.remove_suffix(1);
    return Bytes;
}

int field(const dbf::DbfTable &T, const char *Name)
{
    return T.fieldIndex(Name);
}

QByteArray bytes(const dbf::DbfTable &T, int Field)
{
    if (Field < 0)
        return QByteArray();
    std::string_view raw = T.raw(Field);
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

QString text(const dbf::DbfTable &T, int Field)
{
    return Cp1252::toUnicode(bytes(T, Field));
}

Currency amount(const dbf::DbfTable &T, int Field)
{
    // Currency counts ten-thousandths, hence four places: a stored 12.50 becomes raw 125000.
    return Field < 0 ? Currency() : Currency::fromRaw(T.number(Field).scaled(4));
}

QDate date(const dbf::DbfTable &T, int Field)
{
    if (Field < 0)
        return QDate();
    const dbf::DbfDate d = T.date(Field);
    // A blank or impossible stored date becomes a null QDate.
    return d.isValid() ? QDate(d.year, d.month, d.day) : QDate();
}

bool logical(const dbf::DbfTable &T, int Field)
{
    return Field >= 0 && T.logical(Field);
}

QByteArray cutRight(const QByteArray &Text, int Width)
{
    // Cuts on the right, pads on the left: "Coffee" gives "Coff" in 4 columns and two blanks
    // before it in 8.
    return Text.left(Width).rightJustified(Width, ' ');
}

QByteArray itemColumns(const QByteArray &Number, const QByteArray &Caption)
{
    // A 10-character code leaves 20 columns for the caption, so the total stays 31. From 30
    // characters on the caption is gone, and a still longer code widens the line.
    const int codeWidth = std::max(8, int(Number.size()));
    return Number.rightJustified(codeWidth, ' ') + ' ' + cutRight(Caption, std::max(0, 30 - codeWidth));
}

QByteArray heading(int Number, const QStringList &Names, const QStringList &Numbers)
{
    QByteArray line = QByteArray::number(Number);
    // Stops at the shorter list, so a number without a name at its place is not matched.
    for (qsizetype n = 0; n < Numbers.size() && n < Names.size(); ++n)
        if (Numbers[n].trimmed().toInt() == Number)
            return line + "   " + PrintMarkup::plain(Names[n]);
    return line;
}

QByteArray money(Currency Value)
{
    // The sign is decided after rounding: -0.004 formats as "0.00" and prints "$0.00", while -1.5
    // prints "-$1.50".
    const QByteArray digits = ReportFormat::fixed(Value < Currency() ? -Value : Value, 2, 0);
    const bool negative = Value < Currency() && digits != "0.00";
    return (negative ? "-$" : "$") + digits;
}

std::vector<JournalHead> Heads(TDM &Data, const QDate &From, const QDate &To)
{
    std::vector<JournalHead> out;
    HeadScan heads(Data, From, To);
    const int type = heads.column("TR_TYPE"), time = heads.column("TRN_TIME"), clerk = heads.column("CLERK"),
              terminal = heads.column("TERMINAL"), store = heads.column("STORNUM"),
              number = heads.column("NUMBER"), saleId = heads.column("SALE_ID"),
              customer = heads.column("CUSTOMER");
    // Pairs each catalogue entry with its column, so the row loop needs no lookup by name. The
    // headers keep these entry pointers, not copies.
    std::vector<std::pair<const TenderEntry *, int>> tenders;
    for (const TenderEntry *e : TenderCatalogue::InHead())
        tenders.push_back({e, heads.column(e->HeadAmount)});
    auto bytesOf = [&heads](int field) {
        const std::string_view raw = rightTrimmedView(heads.row().raw(field));
        return QByteArray(raw.data(), qsizetype(raw.size()));
    };
    auto amountOf = [&heads](int field) { return Currency::fromRaw(heads.row().scaled(field, 4)); };
    while (heads.next()) {
        const int day = heads.day();
        JournalHead h;
        h.RecNo = heads.row().recNo();
        // Splits the packed day: 20240131 gives 2024, 1 and 31.
        h.Date = QDate(day / 10000, day / 100 % 100, day % 100);
        h.Type = bytesOf(type);
        h.Time = bytesOf(time);
        h.Clerk = bytesOf(clerk);
        h.Terminal = bytesOf(terminal);
        h.Store = bytesOf(store);
        h.Number = bytesOf(number);
        h.SaleId = bytesOf(saleId);
        h.Customer = bytesOf(customer);
        for (const auto &[tender, field] : tenders)
            h.Tenders.push_back({tender, amountOf(field)});
        out.push_back(std::move(h));
    }
    // The scan delivers record order and the sort is stable, so headers of equal date and type
    // stay in record order without comparing RecNo.
    std::stable_sort(out.begin(), out.end(), [](const JournalHead &a, const JournalHead &b) {
        if (a.Date != b.Date)
            return a.Date < b.Date;
        // Types are stored without trailing blanks: the same order as the padded key.
        return a.Type < b.Type;
    });
    return out;
}

// Packs date, type and record number into one 64-bit place, so comparing two integers gives the
// order of Heads(). Numbers of up to 16 bytes go to a sorted array, longer ones to a map.
HeadPlaces::HeadPlaces(TDM &Data, const QDate &From, const QDate &To, const QList<QByteArray> &Types)
{
    HeadScan heads(Data, From, To);
    const int type = heads.column("TR_TYPE"), number = heads.column("NUMBER");
    // The types with their ranks in byte order (types are stored without trailing blanks).
    std::vector<QByteArray> sorted(Types.begin(), Types.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<QByteArray, std::uint64_t>> kinds;
    // The rank is the type's position in the sorted list: for "S" and "R", R gets 0 and S gets 1.
    // A type listed twice gets the same rank both times. The mask keeps the rank within its eight
    // bits, below the Julian day.
    for (const QByteArray &k : Types)
        kinds.push_back({k, std::uint64_t(std::lower_bound(sorted.begin(), sorted.end(), k) - sorted.begin()) & 0xFF});
    int lastDay = 0;
    std::uint64_t julian = 0; // of lastDay
    while (heads.next()) {
        const dbf::DbfScan &scan = heads.row();
        const int day = heads.day();
        const std::string_view kind = rightTrimmedView(scan.raw(type));
        const QByteArrayView kindView(kind.data(), qsizetype(kind.size()));
        const auto k = std::find_if(kinds.begin(), kinds.end(), [&](const auto &e) { return e.first == kindView; });
        if (k == kinds.end())
            continue;
        // The Julian day is worked out again only when the date changes from the last accepted
        // header.
        if (day != lastDay) {
            lastDay = day;
            julian = std::uint64_t(QDate(day / 10000, day / 100 % 100, day % 100).toJulianDay());
        }
        // The Julian day (below 2^23 up to the year 9999), the type's rank and the record number.
        const std::uint64_t place = julian << 40 | k->second << 32 | scan.recNo();
        const std::string_view n = scan.trimmed(number);
        if (n.size() > 16) {
            // A number already in the map keeps the larger place, the same rule the array follows
            // below.
            std::uint64_t &at = *m_long.insert(n, place).first;
            at = std::max(at, place);
            continue;
        }
        Head h;
        // Blank padding on the left makes byte order follow numeric order: "99" sorts before "100"
        // because a blank is below "1".
        h.key.fill(' ');
        std::memcpy(h.key.data() + 16 - n.size(), n.data(), n.size());
        h.place = place;
        m_heads.push_back(h);
    }
    // Journals are written in number order: mostly sorted already.
    const auto before = [](const Head &a, const Head &b) { return a.key != b.key ? a.key < b.key : a.place < b.place; };
    if (!std::is_sorted(m_heads.begin(), m_heads.end(), before))
        std::sort(m_heads.begin(), m_heads.end(), before);
    // A number met twice keeps its later place: the last of its run.
    std::size_t kept = 0;
    // Compacts in place. Equal keys are sorted by place, so each repeat steps back and overwrites
    // the earlier one: 7, 7, 8 ends as the second 7 and the 8. The write position never passes the
    // read position.
    for (std::size_t n = 0; n < m_heads.size(); ++n) {
        if (kept > 0 && m_heads[kept - 1].key == m_heads[n].key)
            --kept;
        m_heads[kept++] = m_heads[n];
    }
    m_heads.resize(kept);
}

const std::uint64_t *HeadPlaces::find(std::string_view Number)
{
    // Must split at the same length as the constructor, or a number would be sought in the wrong
    // store.
    if (Number.size() > 16)
        return m_long.find(Number);
    std::array<char, 16> key;
    key.fill(' ');
    std::memcpy(key.data() + 16 - Number.size(), Number.data(), Number.size());
    // Where the last lookup ended, or the next number; otherwise searched for.
    for (std::size_t at = m_cursor; at < m_heads.size() && at <= m_cursor + 1; ++at)
        if (m_heads[at].key == key) {
            // Lookups move the cursor, so one object cannot serve several threads at once.
            m_cursor = at;
            return &m_heads[at].place;
        }
    const auto at = std::lower_bound(m_heads.begin(), m_heads.end(), key,
                                     [](const Head &h, const std::array<char, 16> &k) { return h.key < k; });
    // The cursor also moves on a miss, to the first larger key. With 5, 7 and 9 stored, asking for
    // 8 leaves it at 9, ready for the next ascending number. Past the end it equals the size, and
    // a smaller number is still found by the binary search.
    m_cursor = std::size_t(at - m_heads.begin());
    return at != m_heads.end() && at->key == key ? &at->place : nullptr;
}

QHash<QByteArray, std::vector<JournalLine>> Lines(TDM &Data, const QSet<QByteArray> &Numbers)
{
    QHash<QByteArray, std::vector<JournalLine>> out;
    // With nothing asked for, the line table is not even opened.
    if (Numbers.isEmpty())
        return out;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosLine.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    dbf::DbfScan scan(t);
    const int trsnum = scan.optionalColumn("TRSNUM"), code = scan.optionalColumn("CODE"),
              desc = scan.optionalColumn("DESC"), clerk = scan.optionalColumn("CLERK"),
              status = scan.optionalColumn("PSTATUS"), qty = scan.optionalColumn("QTY"),
              price = scan.optionalColumn("PRICE"), linetot = scan.optionalColumn("LINETOT"),
              dept = scan.optionalColumn("DEPT"), group = scan.optionalColumn("GROUP"),
              cond = scan.optionalColumn("LCOND"), prep = scan.optionalColumn("LPREP");
    auto bytesOf = [&scan](int field) {
        const std::string_view raw = rightTrimmedView(scan.raw(field));
        return QByteArray(raw.data(), qsizetype(raw.size()));
    };
    auto amountOf = [&scan](int field) { return Currency::fromRaw(scan.scaled(field, 4)); };
    // A transaction's lines follow each other: its number is looked up once for them.
    std::string last;
    // Needed for the first row: a blank number there equals the empty last and would otherwise
    // pass as already looked up.
    bool looked = false;
    bool lastAsked = false;
    while (scan.next()) {
        // Looked up without a copy; most lines of a long journal are not asked for.
        const std::string_view raw = scan.trimmed(trsnum);
        if (!looked || raw != last) {
            looked = true;
            // Copied because raw is a view of the current row, while last is compared with later
            // rows.
            last.assign(raw);
            // fromRawData() wraps the row's bytes without copying, which is enough for a lookup
            // that ends within this statement.
            lastAsked = Numbers.contains(QByteArray::fromRawData(raw.data(), qsizetype(raw.size())));
        }
        if (!lastAsked)
            continue;
        // A real copy this time, since it is kept as the hash key and in the line.
        const QByteArray number(raw.data(), qsizetype(raw.size()));
        JournalLine l;
        l.RecNo = scan.recNo();
        l.TrsNum = number;
        l.Code = bytesOf(code);
        l.Desc = bytesOf(desc);
        l.Clerk = bytesOf(clerk);
        l.Status = bytesOf(status).trimmed();
        l.Qty = amountOf(qty);
        l.Price = amountOf(price);
        l.LineTotal = amountOf(linetot);
        // Back from ten-thousandths to a whole number: raw 120000 gives 12, and a fraction is cut
        // off. A missing column gives 0.
        l.Dept = int(amountOf(dept).raw() / 10000);
        l.Group = int(amountOf(group).raw() / 10000);
        l.Condiment = scan.logical(cond);
        l.Prep = scan.logical(prep);
        // Appending keeps record order within a transaction, even if its lines are not adjacent. A
        // requested number without lines gets no entry in the result.
        out[number].push_back(std::move(l));
    }
    return out;
}

} // namespace norvik::ReportTables
