/*
 * Copies rows of a store's dBase item table into PLU_Item, PLU_Stock and PLU_CountDown, either for
 * a whole store or only for item numbers queued as modified. Both ways hold the writer lock and
 * share the same three prepared inserts, whose parameters are named after item-table fields. A
 * full load deletes the store's rows, reinserts them in index order and then refills the seed
 * attached as Client. The modified pass first moves entries queued in memory into PLU_Item_Modify,
 * then handles one store per call. A worker thread repeats that pass until nothing is queued and
 * sends notices of changed stores in its other rounds.
 */
#include "server/itemdb/SQL_PLU.h"

#include "core/base/AppLock.h"
#include "core/base/ByteText.h"
#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "server/itemdb/DataSQL.h"
#include "server/protocol/DataType.h"
#include "server/protocol/StatusLog.h"

#include <QDateTime>
#include <QSet>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

namespace norvik {

using FileResolver::nativePath;

namespace {

using Pair = std::pair<const char *, const char *>; // column, item-table field

// Insert orders of the three statements: the column each item-table field fills.
QList<Pair> itemPairs()
{
    // The second name is both the SQL parameter and the field looked up in the item table, so a
    // name the table lacks makes the load throw. STORE and LASTUPDATE are the exceptions: their
    // values come from the loader.
    QList<Pair> p = {{"PStatus", "PSTATUS"},     {"PLU_NUM", "PLU_NUM"},   {"StockCode", "STOKCODE"},
                     {"Caption", "CAPTION"},     {"GroupID", "GROUP"},     {"DeptID", "DEPT"},
                     {"Condiment", "CONDIMENT"}, {"PrepItem", "PREPITEM"}, {"CountDown", "COUNTDOWN"},
                     {"ZeroPrice", "ZEROPRICE"}, {"NEGITEM", "NEGITEM"},   {"Price1", "PRICE1"},
                     {"Price2", "PRICE2"},       {"Price3", "PRICE3"},     {"Price4", "PRICE4"},
                     {"Price5", "PRICE5"},       {"Price6", "PRICE6"},     {"AllowDiscount", "DISC"},
                     {"SpecialPrice", "SPECIAL1"}, {"StartDate", "STARTDATE"}, {"EndDate", "ENDDATE"},
                     {"Notes", "NOTES"},         {"Validation", "VALD"},   {"Tax", "TAX"},
                     {"CalcQty", "CALCQTY"},     {"AskDesc", "ASKDESC"},   {"AskQty", "ASKAMT"},
                     {"AskPrice", "ASKPRICE"},   {"WeighItem", "WEIGHITEM"}, {"PrintDesc", "DESC"},
                     {"RedPrint", "REDPRINT"},   {"Priority", "PRIORITY"}, {"KP1", "KP1"},
                     {"KP2", "KP2"},             {"KP3", "KP3"},           {"KP4", "KP4"},
                     {"KP5", "KP5"},             {"KPCaption", "KPCAPTION"}, {"MixMatch", "MIXMATCH"},
                     {"Menu1", "MENU1"},         {"Menu2", "MENU2"},       {"Menu3", "MENU3"},
                     {"Menu4", "MENU4"},         {"Cost", "COST"},         {"Store", "STORE"},
                     {"LastUpdate", "LASTUPDATE"}, {"PB1", "PB1"},         {"PB2", "PB2"},
                     {"PB3", "PB3"},             {"PB4", "PB4"},           {"PB5", "PB5"}};
    return p;
}

QList<Pair> stockPairs()
{
    return {{"PStatus", "PSTATUS"},         {"PLU_NUM", "PLU_NUM"},         {"QtyPerSale", "QTYPERSALE"},
            {"StockCode", "STOKCODE"},      {"QtyOnHand", "PQTYONHAND"},    {"DolSaleYTD", "DSALEP_YTD"},
            {"DolSaleMTD", "DSALEP_MTD"},   {"DolSaleWTD", "DSALEP_WTD"},   {"DolSaleYES", "DSALEP_YES"},
            {"DolSaleWK1", "DSALEP_WK1"},   {"DolSaleWK2", "DSALEP_WK2"},   {"DolSaleWK3", "DSALEP_WK3"},
            {"DolSaleWK4", "DSALEP_WK4"},   {"DolSaleWK5", "DSALEP_WK5"},   {"QtySaleYTD", "QSALEP_YTD"},
            {"QtySaleMTD", "QSALEP_MTD"},   {"QtySaleWTD", "QSALEP_WTD"},   {"QtySaleYES", "QSALEP_YES"},
            {"DolCostYTD", "DCOSTP_YTD"},   {"DolCostMTD", "DCOSTP_MTD"},   {"DolCostWTD", "DCOSTP_WTD"},
            {"DolCostYES", "DCOSTP_YES"},   {"Store", "STORE"},             {"LastUpdate", "LASTUPDATE"}};
}

QList<Pair> countDownPairs()
{
    return {{"Store", "STORE"},
            {"LastUpdate", "LASTUPDATE"},
            {"PLU_NUM", "PLU_NUM"},
            {"QtyOnHand", "PQTYONHAND"}};
}

// countDownPairs gives "INSERT OR IGNORE INTO PLU_CountDown(Store, LastUpdate, PLU_NUM, QtyOnHand)
// VALUES(:STORE, :LASTUPDATE, :PLU_NUM, :PQTYONHAND)". OR IGNORE skips a row that breaks a unique
// index instead of failing the load, so the first of two such rows wins.
QByteArray insertText(const char *table, const QList<Pair> &pairs)
{
    QList<QByteArray> columns, params;
    for (const Pair &p : pairs) {
        columns << p.first;
        params << ":" + QByteArray(p.second);
    }
    return "INSERT OR IGNORE INTO " + QByteArray(table) + "(" + columns.join(", ") + ") VALUES("
        + params.join(", ") + ")";
}
// Takes off blanks only, not tabs or zero bytes, and returns a view into the caller's bytes.
std::string_view rightTrimmed(std::string_view bytes)
{
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return bytes.substr(0, end);
}

// Borrows the array's bytes; the view dies when the array is changed or destroyed.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// Appends an exact decimal without trailing zeros: "12.5", "3", "-0.25".
void appendDecimal(QByteArray &out, const dbf::DbfNumber &n)
{
    const bool negative = n.mantissa < 0;
    // Negating as unsigned also works for the lowest 64-bit value, whose magnitude no signed
    // 64-bit number can hold.
    unsigned long long magnitude = negative ? 0ULL - (unsigned long long)(n.mantissa)
                                            : (unsigned long long)(n.mantissa);
    // Digits from the right, with zeros up to one whole digit.
    char digits[48];
    // Digits are stored lowest first. Mantissa 1250 with 2 decimals gives 0, 5, 2, 1; the zero at
    // the front is skipped as a trailing one, and reading backwards writes "12", the point and
    // "5".
    int count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The clamp keeps the digits within their 48 bytes and the text, with sign and point, within
    // its 52.
    const int decimals = std::max(0, std::min(n.decimals, 40));
    // Mantissa -25 with 2 decimals has only two digits; one zero is added so that a whole digit
    // exists and the text becomes "-0.25".
    while (count <= decimals)
        digits[count++] = '0';
    // Trailing zeros of the fraction go.
    int fractionFrom = 0;
    while (fractionFrom < decimals && digits[fractionFrom] == '0')
        ++fractionFrom;
    const bool zero = count == decimals + 1 && digits[decimals] == '0' && fractionFrom == decimals;
    char text[52];
    int at = 0;
    if (negative && !zero)
        text[at++] = '-';
    for (int i = count - 1; i >= decimals; --i)
        text[at++] = digits[i];
    if (fractionFrom < decimals) {
        text[at++] = '.';
        for (int i = decimals - 1; i >= fractionFrom; --i)
            text[at++] = digits[i];
    }
    out.append(text, at);
}

// Appends a date as "YYYY-MM-DD" (dashed) or "YYYYMMDD".
void appendDate(QByteArray &out, const dbf::DbfDate &d, bool dashed)
{
    // The fast path below writes exactly four year digits: for year 12345 it would turn 123 into
    // "23". Such years take the slower formatted route.
    if (d.year < 0 || d.year > 9999) {
        char text[48];
        std::snprintf(text, sizeof text, dashed ? "%04d-%02d-%02d" : "%04d%02d%02d", d.year, d.month, d.day);
        out.append(text);
        return;
    }
    // Ten bytes hold the dashed form exactly; no terminator is needed because the length is passed
    // to append.
    char text[10];
    int at = 0;
    const auto two = [&](int v) {
        text[at++] = char('0' + v / 10 % 10);
        text[at++] = char('0' + v % 10);
    };
    two(d.year / 100);
    two(d.year % 100);
    if (dashed)
        text[at++] = '-';
    two(d.month);
    if (dashed)
        text[at++] = '-';
    two(d.day);
    out.append(text, at);
}

// The table's number() widens a value to its field's decimals and fails when that leaves the 64-bit
// range; the text drops those zeros again, so only the failure is kept.
void checkWidening(const dbf::DbfNumber &n, int decimals)
{
    constexpr std::int64_t Safe = 1'000'000'000; // widened by up to 9 places it stays in range
    // A mantissa below 10^9 widened by at most 9 places stays below 10^18, within the 64-bit limit
    // of about 9.2 * 10^18, so ordinary values skip the call. For the others scaled is called just
    // for its exception.
    if (n.decimals < decimals && (decimals - n.decimals > 9 || n.mantissa >= Safe || n.mantissa <= -Safe))
        (void)n.scaled(decimals);
}

// LASTUPDATE of a row; the local time is worked out once per second.
const QByteArray &nowText()
{
    // The text belongs to the thread and is replaced by a call in a later second. The inserts bind
    // it without a copy, which works because each statement uses it once and steps before anything
    // asks for the time again.
    thread_local std::time_t second = -1;
    thread_local QByteArray text;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        second = now;
        text = TSrvDMS::DateTimeText(QDateTime::fromSecsSinceEpoch(now));
    }
    return text;
}

} // namespace

// The three prepared inserts and how each parameter is filled from the item table (named, not
// file-local, as the item inserter holds one).
class TItemInserts {
public:
    // Keeps a reference to the table and copies its field offsets into the plans, so the table
    // must outlive this object and stay the one it was built for.
    TItemInserts(TSQLiteDB &db, const dbf::DbfTable &table)
        : m_item(&db), m_stock(&db), m_countDown(&db), m_table(table)
    {
        prepare(m_item, m_itemPlan, insertText("PLU_Item", itemPairs()), true);
        prepare(m_stock, m_stockPlan, insertText("PLU_Stock", stockPairs()), false);
        prepare(m_countDown, m_countDownPlan, insertText("PLU_CountDown", countDownPairs()), true);
        m_pstatus = table.fieldIndex("PSTATUS");
        m_countDownField = table.fieldIndex("COUNTDOWN");
        if (m_pstatus < 0 || m_countDownField < 0)
            throw std::runtime_error("Item table " + table.path() + " lacks PSTATUS or COUNTDOWN");
    }

    // The current row: its stock row, then (unless PSTATUS is "#") its item row and, for a
    // count-down item, its count-down row.
    void InsertItem(const QByteArray &store)
    {
        // All three statements bind straight from this record, so the table must not move to
        // another row before the last of them has stepped.
        const std::string_view record = m_table.recordBytes();
        run(m_stock, m_stockPlan, m_stockValues, store, record);
        if (rightTrimmed(m_table.raw(m_pstatus)) == "#")
            return;
        run(m_item, m_itemPlan, m_itemValues, store, record);
        if (m_table.logical(m_countDownField))
            run(m_countDown, m_countDownPlan, m_countDownValues, store, record);
    }

private:
    // Store and LastUpdate ignore the record, and ItemNumber ignores the field's type. The rest
    // are converted by the dBase type; Date and Notes only alter the result for D and M fields.
    enum class Kind { Store, LastUpdate, ItemNumber, Date, Notes, Plain };
    // Holds the field's place in the record so that a row needs no lookup by name. For Store and
    // LastUpdate field stays -1 and the layout members are unused.
    struct Param {
        Kind kind;
        int field;
        QByteArray name;
        char type = 'C';
        size_t offset = 0; // of the field's bytes in the record
        size_t length = 0;
        int decimals = 0;
    };

    // run binds by position, so the plan is built in the order in which the statement reports its
    // parameters. Each name occurs once in its pair list, which keeps plan entries and positions
    // one to one.
    void prepare(TSQLQuery &query, QList<Param> &plan, const QByteArray &sql, bool datesAndNotes)
    {
        query.SetSQL(sql);
        query.ReadParamNames();
        for (const QByteArray &name : query.ParamNames()) {
            Param p{Kind::Plain, -1, name};
            if (name == "STORE") {
                p.kind = Kind::Store;
            } else if (name == "LASTUPDATE") {
                p.kind = Kind::LastUpdate;
            } else {
                p.field = m_table.fieldIndex(name.toStdString());
                if (p.field < 0)
                    throw std::runtime_error("Item table " + m_table.path() + " has no field "
                                             + name.toStdString());
                const dbf::DbfField &field = m_table.fields()[size_t(p.field)];
                p.type = field.type;
                p.offset = size_t(field.offset);
                p.length = size_t(field.length);
                p.decimals = field.decimals;
                if (name == "PLU_NUM")
                    p.kind = Kind::ItemNumber;
                else if (datesAndNotes && (name == "STARTDATE" || name == "ENDDATE"))
                    p.kind = Kind::Date;
                else if (datesAndNotes && name == "NOTES")
                    p.kind = Kind::Notes;
            }
            plan << p;
        }
    }

    // values keeps the texts made for the row alive until the statement's next run; each keeps its
    // room from row to row, so a row costs no allocation. Field texts that need no change are bound
    // straight from the record.
    void run(TSQLQuery &query, const QList<Param> &plan, QList<QByteArray> &values, const QByteArray &store,
             std::string_view record)
    {
        // Must come before any text in values is rewritten, because the bindings of the previous
        // row still point into them.
        query.Reset();
        // Every parameter has a buffer of its own; a shared one would be overwritten by the next
        // parameter before Step reads it. After the first row the size is already right.
        values.resize(plan.size());
        for (qsizetype i = 0; i < plan.size(); ++i)
            query.BindTextNoCopy(int(i + 1), value(plan[i], store, record, values[i]));
        query.Step();
    }

    // Stops the load or the modified pass at this row, rather than storing an empty value in place
    // of an unreadable one.
    [[noreturn]] void conversionError(const Param &p) const
    {
        throw std::runtime_error("Error converting : " + p.name.toStdString());
    }

    // The parameter's text: a constant, the field's bytes in the record, or written into room.
    std::string_view value(const Param &p, const QByteArray &store, std::string_view record,
                           QByteArray &room) const
    {
        switch (p.kind) {
        case Kind::Store:
            return view(store);
        case Kind::LastUpdate:
            return view(nowText());
        default:
            break;
        }
        std::string_view raw = record.substr(p.offset, p.length);
        // Letters keep their case here, unlike in NormalizeItemNumberInto, so later deletes must
        // compare with NOCASE to find the row. "ab12" becomes twelve blanks and "ab12"; a number
        // of 16 or more characters is bound uncut from the record.
        if (p.kind == Kind::ItemNumber) {
            // Trimmed and padded on the left with blanks to 16 characters.
            while (!raw.empty() && isBlankByte(raw.front()))
                raw.remove_prefix(1);
            while (!raw.empty() && isBlankByte(raw.back()))
                raw.remove_suffix(1);
            if (raw.size() >= 16)
                return raw;
            // resize(0) keeps the allocated room for the next row, whereas clear() would give it
            // back.
            room.resize(0);
            room.append(qsizetype(16 - raw.size()), ' ');
            room.append(raw.data(), qsizetype(raw.size()));
            return view(room);
        }
        switch (p.type) {
        case 'N':
        case 'F': {
            const dbf::DbfNumber n = dbf::decodeNumber(raw);
            if (!n.invalid)
                checkWidening(n, p.decimals);
            // An unreadable number is an error, but a blank one goes in as empty text, not as "0".
            if (n.invalid)
                conversionError(p);
            room.resize(0);
            if (!n.empty)
                appendDecimal(room, n);
            return view(room);
        }
        case 'D': {
            const dbf::DbfDate d = dbf::decodeDate(raw);
            // Tested before invalid, so a blank date is stored rather than reported. The view
            // points at "" because a default view holds a null pointer, which SQLite binds as NULL
            // instead of empty text.
            if (d.empty)
                return {"", 0};
            if (d.invalid)
                conversionError(p);
            room.resize(0);
            // STARTDATE and ENDDATE get "2024-03-09"; any other date field gets "20240309".
            appendDate(room, d, p.kind == Kind::Date);
            return view(room);
        }
        case 'L': {
            // Only the first byte counts. Anything but the eight letters below, such as a blank or
            // "?", is stored as empty text, a third state beside True and False.
            const char ch = raw.empty() ? ' ' : raw[0];
            if (ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y')
                return "True";
            if (ch == 'F' || ch == 'f' || ch == 'N' || ch == 'n')
                return "False";
            return {"", 0};
        }
        case 'M': {
            // The memo is a local string, so its bytes are copied into room before the view is
            // returned.
            const std::string memo = m_table.memo(p.field);
            room.resize(0);
            room.append(memo.data(), qsizetype(memo.size()));
            if (p.kind == Kind::Notes) {
                for (char &ch : room) {
                    // A tab becomes a blank while line breaks stay. Without the unsigned cast,
                    // bytes from 0x80 up would count as negative where char is signed and be
                    // blanked as well.
                    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\r')
                        ch = ' ';
                }
            }
            return view(room);
        }
        default:
            // Leading blanks are part of the value and stay; only the padding on the right goes.
            return rightTrimmed(raw);
        }
    }

    TSQLQuery m_item, m_stock, m_countDown;
    QList<Param> m_itemPlan, m_stockPlan, m_countDownPlan;
    QList<QByteArray> m_itemValues, m_stockValues, m_countDownValues;
    const dbf::DbfTable &m_table;
    int m_pstatus = -1;
    int m_countDownField = -1;
};

namespace {

// Returns the first column of the first row, or 0 when there is no row. The statement is finalized
// on both ways out, as an open one would keep hold of the connection.
qint64 scalar(TSQLiteDB &db, const QByteArray &sql, const QList<QByteArray> &params = {})
{
    sqlite3_stmt *st = db.Prepare(sql);
    qint64 value = 0;
    try {
        for (qsizetype i = 0; i < params.size(); ++i)
            db.BindText(st, int(i + 1), params[i]);
        if (db.Step(st) == SQLITE_ROW)
            value = db.ColumnInt(st, 0);
    } catch (...) {
        db.Finalize(st);
        throw;
    }
    db.Finalize(st);
    return value;
}

// One step is enough because an INSERT, UPDATE or DELETE runs to its end in it; rows of a SELECT
// would be lost.
void execBound(TSQLiteDB &db, const QByteArray &sql, const QList<QByteArray> &params)
{
    sqlite3_stmt *st = db.Prepare(sql);
    try {
        for (qsizetype i = 0; i < params.size(); ++i)
            db.BindText(st, int(i + 1), params[i]);
        db.Step(st);
    } catch (...) {
        db.Finalize(st);
        throw;
    }
    db.Finalize(st);
}

// Reads every row before returning, so no read statement is still open when the caller goes on to
// change the same table.
QList<QByteArray> textColumn(TSQLiteDB &db, const QByteArray &sql, const QList<QByteArray> &params)
{
    sqlite3_stmt *st = db.Prepare(sql);
    QList<QByteArray> out;
    try {
        for (qsizetype i = 0; i < params.size(); ++i)
            db.BindText(st, int(i + 1), params[i]);
        while (db.Step(st) == SQLITE_ROW)
            out << db.ColumnText(st, 0);
    } catch (...) {
        db.Finalize(st);
        throw;
    }
    db.Finalize(st);
    return out;
}

// Lets the connection's cache spill dirty pages to their files mid-transaction while it lives.
class TCacheSpill {
public:
    // Spilling makes SQLite lock the written file exclusively before the commit, which shuts its
    // readers out. Use this only around transactions that leave the item database itself
    // unwritten.
    explicit TCacheSpill(TSQLiteDB &db) : m_db(db) { m_db.Exec("PRAGMA cache_spill=ON"); }
    ~TCacheSpill()
    {
        // An exception leaving a destructor would end the program, for instance while another
        // error is unwinding; a failed OFF merely leaves spilling on.
        try {
            m_db.Exec("PRAGMA cache_spill=OFF");
        } catch (...) {
        }
    }
    TCacheSpill(const TCacheSpill &) = delete;
    TCacheSpill &operator=(const TCacheSpill &) = delete;

private:
    TSQLiteDB &m_db;
};

// True when every row of the item-database table holds the store (letter case aside); the store
// column leads each table's unique index, so its least and greatest values come from there.
bool onlyStore(TSQLiteDB &db, const QByteArray &table, const QByteArray &store)
{
    // Rows of "001" and "002" give different ends and so false, and the caller then copies by
    // store. An empty table still yields one row from each query, holding NULL.
    const QList<QByteArray> least = textColumn(db, "SELECT min(Store) FROM main." + table, {});
    const QList<QByteArray> greatest = textColumn(db, "SELECT max(Store) FROM main." + table, {});
    return least.size() == 1 && least == greatest && least[0].compare(store, Qt::CaseInsensitive) == 0;
}

// The columns of a table in order, each as name, declared type, not-null flag and default.
QList<QByteArray> columnLayout(TSQLiteDB &db, const QByteArray &schema, const QByteArray &table)
{
    // quote() turns a missing default into the word NULL; without it the joined text would itself
    // be NULL and the column's name and type would be lost. A line reads like "Store char(3) 1
    // NULL".
    return textColumn(db,
                      "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || quote(dflt_value) "
                      "FROM pragma_table_info(?, ?) ORDER BY cid",
                      {table, schema});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TItemInserter

struct TItemInserter::Impl {
    Impl(TSQLiteDB &db, const dbf::DbfTable &table) : inserts(db, table) {}
    TItemInserts inserts;
};

TItemInserter::TItemInserter(TSQLiteDB &db, const dbf::DbfTable &table)
    : d(std::make_unique<Impl>(db, table))
{
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TItemInserter::~TItemInserter() = default;

void TItemInserter::InsertItem(const QByteArray &store)
{
    d->inserts.InsertItem(store);
}

// ---------------------------------------------------------------------------------------------
// TS_PLU

TS_PLU::TS_PLU(TSrvDMS &dms, tPLUThread::Push push) : m_dms(dms)
{
    m_dms.SetItemLoader(this);
    // The worker starts last, since its thread calls back into this object. Without a push
    // function there is no worker, and queued items wait until somebody calls ProcessModified.
    if (push)
        m_worker = std::make_unique<tPLUThread>(*this, std::move(push));
}

TS_PLU::~TS_PLU()
{
    // The thread is joined first because it uses this object; after that the pointer held by
    // TSrvDMS is cleared so that it cannot dangle.
    Stop();
    m_dms.SetItemLoader(nullptr);
}

void TS_PLU::Stop()
{
    if (m_worker)
        m_worker->Stop();
}

void TS_PLU::Wake()
{
    if (m_worker)
        m_worker->Wake();
}

int TS_PLU::WorkerRounds() const
{
    return m_worker ? m_worker->Rounds() : 0;
}

void TS_PLU::Reopen(const QString &dataPath)
{
    // Held across both the path change and the reconnect, so no writer works with the new folder
    // on the old connection.
    std::lock_guard lock(m_dms.WriterLock());
    if (m_dms.DataPath() == dataPath)
        return;
    m_dms.SetDataPath(dataPath);
    m_dms.Reconnect();
}

// " 123 " becomes thirteen blanks and "123". Case is kept, and a number longer than 16 characters
// is not cut.
QByteArray TS_PLU::PaddedItemNumber(const QByteArray &item)
{
    return trimBytes(item).rightJustified(16, ' ');
}

QByteArray TS_PLU::NormalizeItemNumber(const QByteArray &item)
{
    QByteArray out;
    NormalizeItemNumberInto(item, out);
    return out;
}

// Makes the key by which queued numbers and table rows are matched: trimmed, padded on the left to
// 16, with a to z raised. Bytes of accented letters stay as they are and longer numbers are not
// cut. item must not point into out, which is emptied first.
void TS_PLU::NormalizeItemNumberInto(QByteArrayView item, QByteArray &out)
{
    qsizetype b = 0, e = item.size();
    while (b < e && isBlankByte(item[b]))
        ++b;
    while (e > b && isBlankByte(item[e - 1]))
        --e;
    out.resize(0);
    if (e - b < 16)
        out.append(16 - (e - b), ' ');
    for (qsizetype i = b; i < e; ++i) {
        const char ch = item[i];
        out.append(ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch);
    }
}

// The length is measured after trimming, and the result is trimmed but not padded.
QByteArray TS_PLU::CheckItemNumber(const QByteArray &item)
{
    const QByteArray trimmed = trimBytes(item);
    if (trimmed.isEmpty() || trimmed.size() > 16)
        throw EItemNumber("Item number must be 1 to 16 characters : " + item.toStdString());
    return trimmed;
}

void TS_PLU::QueueOne(const QByteArray &store, const QByteArray &item)
{
    QueueMany(store, {item});
}

void TS_PLU::QueueMany(const QByteArray &store, const QList<QByteArray> &items)
{
    const QByteArray number = ItemStoreNumber(store);
    // All numbers are checked before the queue is touched, so one bad number throws and none of
    // the call's items is queued.
    QList<Entry> entries;
    for (const QByteArray &item : items)
        entries.append({number, CheckItemNumber(item)});
    {
        // Only the queue's own mutex is taken, so queuing does not wait for a load that holds the
        // writer lock.
        std::lock_guard lock(m_queueMutex);
        for (const Entry &e : entries)
            m_queue.push_back(e);
    }
    // Comes after the entries are in, so that the pass it asks for finds them.
    Wake();
}

// Counts entries still in memory, not those already moved into PLU_Item_Modify.
int TS_PLU::QueuedCount() const
{
    std::lock_guard lock(m_queueMutex);
    return int(m_queue.size());
}

// Moves the queued entries into PLU_Item_Modify; they stay queued when that fails.
void TS_PLU::drainQueue()
{
    std::deque<Entry> entries;
    {
        std::lock_guard lock(m_queueMutex);
        // Taking the whole queue in one swap frees the mutex before the database work, so others
        // can go on queuing meanwhile.
        entries.swap(m_queue);
    }
    if (entries.empty())
        return;
    try {
        TSQLiteDB &db = m_dms.Writer();
        TSQLTransaction transaction(db);
        TSQLQuery insert(&db);
        insert.SetSQL("INSERT INTO PLU_Item_Modify(Store, PLU_NUM) VALUES(?, ?)");
        for (const Entry &e : entries) {
            insert.Reset();
            insert.BindText(1, e.store);
            insert.BindText(2, NormalizeItemNumber(e.item));
            insert.Step();
        }
        insert.Finalize();
        transaction.Commit();
    } catch (...) {
        std::lock_guard lock(m_queueMutex);
        // Back to the front, ahead of anything queued in the meantime, because the pass serves
        // stores by the order of their rows.
        m_queue.insert(m_queue.begin(), entries.begin(), entries.end());
        throw;
    }
}

void TS_PLU::dropStore(const QByteArray &storeField, const QByteArray &why)
{
    // Compares the first three characters with case, so rows queued for "001" and "001X" go
    // together. It runs before the pass opens its transaction and therefore stands by itself.
    execBound(m_dms.Writer(), "DELETE FROM PLU_Item_Modify WHERE substr(Store, 1, 3) = ?",
              {storeField.left(3)});
    StatusLog(why);
}

// Deals with one store per call. True means call again, with store left empty when the rows were
// dropped; false means nothing is queued. store is filled only after the commit, so an exception
// never names a store whose changes were not kept.
bool TS_PLU::ProcessModified(QByteArray &store)
{
    store.clear();
    std::lock_guard lock(m_dms.WriterLock());
    if (!m_dms.Connected())
        throw std::runtime_error("The item database is not open");
    // Comes before the count, so that entries in memory are seen together with rows left from an
    // earlier failed pass.
    drainQueue();
    TSQLiteDB &db = m_dms.Writer();
    if (scalar(db, "SELECT count(*) FROM PLU_Item_Modify") == 0)
        return false;

    // The oldest row picks the store, and that store's other rows join the same pass.
    const QList<QByteArray> first
        = textColumn(db, "SELECT Store FROM PLU_Item_Modify ORDER BY rowid LIMIT 1", {});
    const QByteArray storeField = first.value(0);
    QByteArray number;
    try {
        number = ItemStoreNumber(storeField);
    } catch (const std::exception &) {
    }
    // A field such as " 01" trims to "01", which the comparisons on substr(Store, 1, 3) below
    // would not match; its row would stay first in line for good.
    if (number.isEmpty() || number != storeField.left(3)) {
        dropStore(storeField, "Queued items of store \"" + storeField + "\" dropped: not a store number");
        return true;
    }
    const QString dataPath = m_dms.DataPath();
    const QString itemFile = QStringLiteral("PLU__") + QString::fromLatin1(number) + QStringLiteral(".DBF");
    // Checked before any delete, as without the table the items would be removed and nothing put
    // back.
    if (!FileResolver::exists(dataPath, itemFile)) {
        dropStore(storeField,
                  "Queued items of store " + number + " dropped: " + itemFile.toLatin1() + " not found");
        return true;
    }

    // Deletes, reinserts, events and the removal of the queue rows commit together.
    TSQLTransaction transaction(db);
    // The mark fixes which rows belong to this pass; the closing delete removes only these. NOCASE
    // lets "a01" and "A01" be served together.
    execBound(db, "UPDATE PLU_Item_Modify SET Processed = 1 WHERE substr(Store, 1, 3) = ? COLLATE NOCASE",
              {number});
    // Merges repeats: an item queued five times is deleted and reinserted once.
    QSet<QByteArray> items;
    for (const QByteArray &item : textColumn(db, "SELECT PLU_NUM FROM PLU_Item_Modify WHERE Processed = 1 "
                                                 "AND substr(Store, 1, 3) = ? COLLATE NOCASE",
                                             {number}))
        items.insert(NormalizeItemNumber(item));
    {
        TSQLQuery item(&db), stock(&db), countDown(&db);
        item.SetSQL("DELETE FROM PLU_Item WHERE Store = ? COLLATE NOCASE AND PLU_NUM = ? COLLATE NOCASE");
        stock.SetSQL("DELETE FROM PLU_Stock WHERE Store = ? COLLATE NOCASE AND PLU_NUM = ? COLLATE NOCASE");
        countDown.SetSQL(
            "DELETE FROM PLU_CountDown WHERE Store = ? COLLATE NOCASE AND PLU_NUM = ? COLLATE NOCASE");
        // Keys that the item table no longer holds are deleted as well and simply not reinserted
        // below, which is how a removed item leaves the database.
        for (const QByteArray &key : items) {
            for (TSQLQuery *q : {&item, &stock, &countDown}) {
                q->Reset();
                q->BindText(1, number);
                q->BindText(2, key);
                q->Step();
            }
        }
    }
    {
        dbf::DbfTable table;
        table.open(nativePath(FileResolver::resolve(dataPath, itemFile)), dbf::DbfTable::OpenMode::Shared);
        TItemInserts inserts(db, table);
        const int plu = table.fieldIndex("PLU_NUM");
        if (plu < 0)
            throw std::runtime_error("Item table " + table.path() + " has no field PLU_NUM");
        QByteArray key;
        // Reads the whole table once and tests each row against the set, so the cost depends on
        // the table's size far more than on the number of queued items.
        for (table.goTop(); !table.eof(); table.skip()) {
            const std::string_view raw = table.raw(plu);
            NormalizeItemNumberInto(QByteArrayView(raw.data(), qsizetype(raw.size())), key);
            if (items.contains(key))
                inserts.InsertItem(number);
        }
    }
    execBound(db,
              "DELETE FROM PLU_Item_Modify WHERE Processed = 1 AND substr(Store, 1, 3) = ? COLLATE NOCASE",
              {number});
    // Set inside the transaction, so a reader never sees the new time with the old rows.
    TSrvDMS::SetEvent(db, number + " PLU_Item", QDateTime::currentDateTime());
    TSrvDMS::SetEvent(db, number + " PLU_Stock", QDateTime::currentDateTime());
    transaction.Commit();
    store = number;
    return true;
}

void TS_PLU::LoadStore(TSvrRxTx *target, const QByteArray &store)
{
    const QByteArray number = ItemStoreNumber(store);
    std::lock_guard lock(m_dms.WriterLock());
    if (!m_dms.Connected())
        m_dms.Open(target);
    // Attaches the seed before the load, which writes to Client. If the load throws, Finish is not
    // reached and the old seed stays in place.
    TSeedUpdate seed(m_dms, number);
    LoadStoreRows(target, number, seed);
    seed.Finish();
}

void TS_PLU::LoadStoreRows(TSvrRxTx *target, const QByteArray &store, TSeedUpdate &seed)
{
    const QByteArray number = ItemStoreNumber(store);
    // LoadStore already holds this lock on the same thread; that works because the mutex is
    // recursive.
    std::lock_guard lock(m_dms.WriterLock());
    TSQLiteDB &db = m_dms.Writer();

    ReportWorkProgress(target, "Delete old PLU data for store " + number);
    {
        // Committed before the load begins: peers reading meanwhile find the store empty or partly
        // filled, and a load that fails later does not bring the old rows back.
        TSQLTransaction transaction(db);
        for (const char *table : {"PLU_Item", "PLU_Stock", "PLU_CountDown", "PLU_Item_Delete"})
            execBound(db, "DELETE FROM " + QByteArray(table) + " WHERE Store = ? COLLATE NOCASE", {number});
        transaction.Commit();
    }

    ReportWorkProgress(target, "Add PLU data for store " + number);
    ReportWorkProgress(target, " Progress = 0%");
    {
        const QString dataPath = m_dms.DataPath();
        dbf::NtxTable items;
        items.open(
            nativePath(FileResolver::resolve(dataPath, "PLU__" + QString::fromLatin1(number) + ".DBF")),
            dbf::DbfTable::OpenMode::ReadOnly);
        // Item-number order mostly follows the file's order: records come in blocks.
        items.table().setReadAhead(true);
        // Store 001 is read from PLU__001.DBF through PLNML001.NTX.
        const QString index = "PLNML" + QString::fromLatin1(number);
        items.attach({nativePath(FileResolver::resolve(dataPath, index + ".NTX"))});
        items.setOrder(index.toStdString());
        // Item-number order: the index's entries in one consistent pass, then each record by number.
        const dbf::NtxFile::Scan order = items.currentIndex()->file().scan();
        // A damaged index could leave out items without notice, so the load stops before its first
        // insert.
        if (!order.faults.empty())
            throw std::runtime_error("Index " + index.toStdString() + " is damaged: " + order.faults.front());
        dbf::DbfTable &table = items.table();
        const qint64 total = std::max<qint64>(1, qint64(order.entries.size()));
        TItemInserts inserts(db, table);
        TAppLock appLock;
        // Must be declared before the transaction: locals are destroyed in reverse order, and
        // SQLite cannot leave log mode while a transaction is open.
        TBulkLoad logged(m_dms);
        TSQLTransaction transaction(db);
        qint64 seen = 0;
        int sinceCommit = 0;
        for (const dbf::NtxEntry &entry : order.entries) {
            table.goTo(entry.recNo);
            // Entries beyond the table's end or on deleted records are passed over and not
            // counted, so the reported share can stay short of 100 until the closing line.
            if (table.eof() || table.deleted())
                continue;
            ++seen;
            // Fires on reaching the FullLoadCommitEvery-th row, before that row is inserted. Were
            // the limit 1000, the first batch would hold 999 rows and each later full one 1000.
            if (++sinceCommit > FullLoadCommitEvery - 1) {
                // Rounds to the nearest whole percent in integers: 2 of 3 gives (400 + 3) / 6 =
                // 67.
                const qint64 percent = (seen * 200 + total) / (2 * total);
                ReportWorkProgress(target, "+Progress = " + QByteArray::number(percent) + "%");
                appLock.ProcessMessages();
                transaction.Restart();
                sinceCommit = 0;
            }
            inserts.InsertItem(number);
        }
        transaction.Commit();
        ReportWorkProgress(target, "+Progress = 100%");
    }

    ReportWorkProgress(target, "Update Client Copy of Data");
    {
        // Only the seed, which nobody reads before it is renamed into place, gets pages in this
        // step: they may go to its file before the commit.
        TCacheSpill spill(db);
        TSchemaWork schema(db);
        TSQLTransaction transaction(db);
        // PLU_CountDown is filled by the load but not copied here. PLU_Item_Delete was emptied for
        // the store above, so its turn only clears the seed's rows.
        for (const char *table : {"PLU_Item", "PLU_Stock", "PLU_Item_Delete"}) {
            const QByteArray name(table);
            // The seed began as a copy of the old one, so the store's former rows must go before
            // the new ones arrive.
            execBound(db, "DELETE FROM Client." + name + " WHERE Store = ? COLLATE NOCASE", {number});
            // SELECT * pairs columns by position; with a different column order values would land
            // in the wrong columns, hence the layout test.
            if (onlyStore(db, name, number)
                && columnLayout(db, "main", name) == columnLayout(db, "Client", name)) {
                // Every row is the store's and both tables are laid out alike: SQLite copies the
                // records and index entries as they are stored.
                db.Exec("INSERT INTO Client." + name + " SELECT * FROM main." + name);
                continue;
            }
            QList<QByteArray> columns;
            // Keeps the name in front of the first blank: "Store char(3) not null" gives "Store".
            // Naming the columns makes the copy independent of their order.
            for (const QByteArray &line : schema.TableColumns(name))
                columns << line.left(line.indexOf(' '));
            const QByteArray list = columns.join(", ");
            // The table after FROM has no prefix, and SQLite looks in main before the attached
            // Client.
            execBound(db, "INSERT INTO Client." + name + "(" + list + ") SELECT " + list + " FROM " + name
                              + " WHERE Store = ? COLLATE NOCASE",
                      {number});
        }
        transaction.Commit();
    }
    // Follows the commit, so a copy that fails leaves the seed's event time as it was.
    seed.SetEvent(number + " PLU_Item", QDateTime::currentDateTime());
    ReportWorkProgress(target, "PLU Update Complete");
}

// ---------------------------------------------------------------------------------------------
// tPLUThread

tPLUThread::tPLUThread(TS_PLU &loader, Push push) : m_loader(loader), m_push(std::move(push))
{
    // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
    // finished Execute leaves.
    m_running = true;
    m_thread = std::thread([this] { Execute(); });
}

tPLUThread::~tPLUThread()
{
    Stop();
}

void tPLUThread::Stop()
{
    {
        std::lock_guard lock(m_sleepMutex);
        // Set under the mutex so that the change cannot fall between the worker's test and its
        // sleep, where the notification would be missed.
        m_stop = true;
    }
    m_sleep.notify_all();
    // The test lets Stop be called again once the thread has been joined. The worker must not call
    // it, as a thread cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
}

void tPLUThread::Execute()
{
    pthread_setname_np(pthread_self(), "PLUThread");
    while (true) {
        {
            std::unique_lock lock(m_sleepMutex);
            // Only a stop ends the sleep early; a Wake is noticed when the tick is over.
            m_sleep.wait_for(lock, Tick, [this] { return m_stop.load(); });
        }
        if (m_stop)
            break;
        ++m_rounds;
        const auto now = std::chrono::steady_clock::now();
        // After a failure the retry time alone decides: new entries do not bring the next attempt
        // forward, and it comes even when nothing new was queued.
        const bool due = m_failed ? now >= m_retryAt : m_pending.load();
        if (due)
            ProcessPending();
        else
            NotifyNext();
    }
    m_running = false;
}

void tPLUThread::ProcessPending()
{
    // Cleared before the work, so an item queued during the pass sets it again and gets another
    // round. Clearing it afterwards could lose that request.
    m_pending = false;
    try {
        QByteArray store;
        // Goes on store by store until nothing is queued, looking for a stop in between. A store
        // changed in several passes waits as a single notice, and dropped stores give none.
        while (!m_stop && m_loader.ProcessModified(store)) {
            if (!store.isEmpty() && !m_notices.contains(store))
                m_notices << store;
        }
        m_failed = false;
    } catch (const std::exception &e) {
        // Notices collected before the failure are kept and still go out, since those stores were
        // committed.
        StatusLog("Item update failed : " + QByteArray(e.what()));
        m_failed = true;
        m_retryAt = std::chrono::steady_clock::now() + RetryAfter;
    }
}

void tPLUThread::NotifyNext()
{
    // The list is touched only on the worker thread, by this method and ProcessPending, and so
    // needs no lock.
    if (m_notices.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now();
    // Spaces the notices at least one tick apart, so that several changed stores are not announced
    // all at once.
    if (now - m_lastNotice < Tick)
        return;
    // The message names the store but no items: for 001 it is STORE, 001 and PLU_MANY with
    // FieldBar between them.
    const QByteArray store = m_notices.takeFirst().left(5);
    m_lastNotice = now;
    if (m_push)
        m_push("STORE" + FieldBar + store + FieldBar + "PLU_MANY");
}

} // namespace norvik
