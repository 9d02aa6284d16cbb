/*
 * Keeps a local SQLite cache of items and their stock in step with a server and reads single items
 * back from it. A refresh asks for a table page by page in key order, parses each text reply into
 * rows and stores every page in a transaction of its own, while the next page may already be under
 * way on a helper thread. Database writes stay on the calling thread; the helper thread passes
 * just requests and answers, under one mutex. Lookups load one row into a record whose getters
 * convert the stored text on demand, so a getter needs a successful Find first.
 */
#include "KavSQL_PLU.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/RxTx.h"
#include "KavDataSQL.h"
#include "KavStore.h"
#include "PLUUpdateThread.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <utility>

namespace norvik {

namespace {

// Closes a block. A line that starts with plain DATA opens one, so the leading bar is what tells
// the two apart.
const QByteArray EndData = FieldBar + "DATA";
// Serves both as the limit in the request and as the test for a last page in Fetch, so the two
// must stay the same number.
constexpr int PageRows = 100;
constexpr int MaxColumns = 255;

bool isBlank(const QByteArray &line)
{
    for (char ch : line)
        if (ch != ' ' && ch != '\t' && ch != '\r')
            return false;
    return true;
}

// Reads exactly count decimal digits starting at from. Text that is too short fails before
// anything is read; after a failure on a bad character, value may hold a partial number.
bool digits(const QByteArray &text, int from, int count, int &value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + (ch - '0');
    }
    return true;
}

// Kinds of declared column types that FieldText formats.
enum TypeKind { Other = 0, Date = 1, Time = 2, DateTime = 3 };

// Matches the whole declared type without regard to case, so a type with a length, such as
// "datetime(3)", counts as Other and its text is left alone.
int typeKind(const QByteArray &declared)
{
    const QByteArray type = declared.toLower();
    if (type == "date")
        return Date;
    if (type == "time")
        return Time;
    if (type == "datetime" || type == "timestamp")
        return DateTime;
    return Other;
}

// Looks at the length and the two dashes alone; whether the digits form a real date is not tested
// here.
bool dateShape(const QByteArray &v)
{
    return v.size() >= 10 && v[4] == '-' && v[7] == '-';
}

bool timeShape(const QByteArray &v, int at)
{
    return v.size() >= at + 12 && v[at + 2] == ':' && v[at + 5] == ':' && v[at + 8] == '.';
}

// Brings a date or time value to one fixed layout for its kind. Text that cannot be read as such
// is returned as it came, so odd data stays visible instead of turning into a zero date.
QByteArray kindText(int kind, const QByteArray &value)
{
    if (kind == Other || value.isEmpty())
        return value;
    // The layouts the cache stores come back unchanged.
    if (kind == Date && value.size() == 10 && dateShape(value))
        return value;
    if (kind == DateTime && value.size() == 23 && dateShape(value) && value[10] == ' ' &&
        timeShape(value, 11))
        return value;
    if (kind == DateTime && value.size() == 19 && dateShape(value) && value[10] == ' ')
        return value + ".000";
    QDateTime when = ParseSQLiteDateText(value);
    // The zero date is also the parser's sign of failure, so the prefix check is what lets a value
    // that really is 1899-12-30 through. A failed Time value may still be a bare time of day,
    // which is tried next.
    if (when == QDateTime(QDate(1899, 12, 30), QTime(0, 0)) && !value.startsWith("1899-12-30")) {
        if (kind != Time)
            return value;
        // The length picks the format: "08:30" has 5 characters and is read as hours and minutes,
        // which ends up as "08:30:00.000".
        const QString format = value.size() > 8   ? QStringLiteral("hh:mm:ss.zzz")
                               : value.size() > 5 ? QStringLiteral("hh:mm:ss")
                                                  : QStringLiteral("hh:mm");
        const QTime t = QTime::fromString(QString::fromLatin1(value), format);
        if (!t.isValid())
            return value;
        when = QDateTime(when.date(), t);
    }
    if (kind == Date)
        return when.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    if (kind == Time)
        return when.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dates and keys

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Reads fields at fixed positions and ignores the characters between them, so both a space and a
// "T" may stand before the time. The date alone is enough; "2024-03-05 14:30" gives 14:30:00.
// Whatever cannot be read, or is no real date or time, gives ZeroDateTime.
QDateTime ParseSQLiteDateText(const QByteArray &text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (text.size() <= 9 || !digits(text, 0, 4, y) || !digits(text, 5, 2, mo) || !digits(text, 8, 2, d))
        return ZeroDateTime();
    if (text.size() > 10 && (!digits(text, 11, 2, h) || !digits(text, 14, 2, mi)))
        return ZeroDateTime();
    if (text.size() > 16 && !digits(text, 17, 2, s))
        return ZeroDateTime();
    if (text.size() >= 20) {
        // At most three digits of the fraction count, and a shorter one is filled up on the right:
        // ".5" gives n = 1 and ms = 5, which the loop turns into 500.
        const int n = int(std::min<qsizetype>(3, text.size() - 20));
        if (n > 0 && !digits(text, 20, n, ms))
            return ZeroDateTime();
        for (int i = n; i < 3; ++i)
            ms *= 10;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return ZeroDateTime();
    return QDateTime(date, time);
}

QByteArray SQLiteFieldText(const QByteArray &declaredType, const QByteArray &value)
{
    return kindText(typeKind(declaredType), value);
}

// Accepts exactly three bytes, each an ASCII letter, digit, underscore or dash. Fetch checks this
// before the store goes into a request.
bool ValidItemStore(const QByteArray &store)
{
    if (store.size() != 3)
        return false;
    for (char ch : store)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
              ch == '_' || ch == '-'))
            return false;
    return true;
}

// Pads on the left to 16 characters, so "123" becomes 13 spaces and "123". A longer item is not
// cut. Lookups must use this form, as Find compares it with PLU_NUM as stored.
QByteArray ItemKey(const QString &item)
{
    return Cp1252::fromUnicode(item.trimmed()).rightJustified(16, ' ');
}

// Doubles quotes inside the value, so O'Neil becomes 'O''Neil'. The copy is needed because replace
// changes the array it is called on.
QByteArray SqlLiteral(const QByteArray &value)
{
    return "'" + QByteArray(value).replace("'", "''") + "'";
}

// ---------------------------------------------------------------------------------------------
// Replies and pages

bool ParseItemReply(const QByteArrayList &reply, TItemPage &page, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // Cleared first, so a page object used again cannot keep rows of an earlier reply. After a
    // failure it may hold the rows read up to then.
    page = TItemPage();
    qsizetype i = 0;
    while (i < reply.size() && !reply[i].startsWith("DATA"))
        ++i;
    if (i == reply.size())
        return fail(QStringLiteral("the reply has no DATA block"));
    ++i;
    while (i < reply.size() && isBlank(reply[i]))
        ++i;
    if (i == reply.size())
        return fail(QStringLiteral("the reply ends before the end of its DATA block"));
    // A block that closes at once is a valid answer with no columns and no rows, which Fetch takes
    // as the end of the table.
    if (reply[i].startsWith(EndData))
        return true;
    QByteArray header = reply[i];
    while (header.endsWith('\r'))
        header.chop(1);
    page.columns = header.split(FieldSep);
    if (page.columns.size() > MaxColumns)
        return fail(QStringLiteral("the reply has more than 255 columns"));
    // StoreItemPage writes these names unquoted into its INSERT, so a name that is no plain
    // identifier has to stop the reply here.
    for (const QByteArray &name : page.columns)
        if (!IsSqlIdentifier(name))
            return fail(QStringLiteral("the reply names a column \"%1\"").arg(Cp1252::toUnicode(name)));
    const qsizetype bars = page.columns.size() - 1;
    ++i;
    for (;;) {
        while (i < reply.size() && isBlank(reply[i]))
            ++i;
        if (i == reply.size())
            return fail(QStringLiteral("the reply ends before the end of its DATA block"));
        if (reply[i].startsWith(EndData))
            return true;
        QByteArray line = reply[i];
        qsizetype found = line.count(FieldSep);
        // A field value may contain line breaks, which split its row over several reply lines.
        // With four columns bars is 3: a line with one separator is joined to the following ones
        // until three are found. Blank lines met here belong to the value and are kept, unlike
        // those between rows.
        while (found < bars) {
            ++i;
            if (i == reply.size() || reply[i].startsWith(EndData))
                return fail(QStringLiteral("a row of the reply is cut short"));
            line += "\r\n" + reply[i];
            found += reply[i].count(FieldSep);
        }
        if (found > bars)
            return fail(QStringLiteral("a row of the reply has more fields than its header"));
        // The values point into the line, which the page keeps; the line holds exactly bars + 1.
        QList<QByteArray> row(bars + 1);
        QByteArray *value = row.data();
        const char *from = line.constData();
        const char *end = from + line.size();
        for (const char *at = from; at != end; ++at) {
            if (*at == FieldSep) {
                *value++ = QByteArray::fromRawData(from, at - from);
                from = at + 1;
            }
        }
        *value = QByteArray::fromRawData(from, end - from);
        // Moving the line hands over its buffer without copying the bytes, so the row's pointers
        // stay valid. Copying a value out of the page needs a deep copy if it is to outlive
        // page.lines.
        page.lines << std::move(line);
        page.rows << std::move(row);
        ++i;
    }
}

// Writes a page through one cached statement. A row that clashes with a cached one on a unique key
// replaces it, so fetching the same row twice does no harm. The caller supplies the transaction.
void StoreItemPage(TSQLiteDB &db, const QByteArray &table, const TItemPage &page)
{
    if (page.rows.isEmpty())
        return;
    QByteArray params;
    // Two columns give "?1, ?2"; the numbers match the indexes bound below, which start at 1.
    for (qsizetype c = 0; c < page.columns.size(); ++c)
        params += (c ? ", ?" : "?") + QByteArray::number(c + 1);
    sqlite3_stmt *insert = db.PrepareCached("INSERT OR REPLACE INTO " + table + "(" + page.columns.join(", ") +
                                            ") VALUES(" + params + ")");
    try {
        for (const QList<QByteArray> &row : page.rows) {
            // Bound without a copy: SQLite reads the bytes straight from the page during Step, so
            // the page must stay unchanged until the bindings are replaced or cleared.
            for (qsizetype c = 0; c < row.size(); ++c)
                db.BindTextNoCopy(insert, int(c + 1), row[c]);
            db.Step(insert);
            db.Reset(insert);
        }
    } catch (...) {
        // The statement stays for the next page; the error was its step's.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        throw;
    }
    // The cached statement outlives the page, so it must not keep pointers into the page's lines.
    sqlite3_clear_bindings(insert);
}

// ---------------------------------------------------------------------------------------------
// TItemPager

namespace {

// What one page request gave: the reply, or why there is none.
struct PageAnswer {
    TRxTx rx;
    bool sent = false;
    QString failure;
    // Anything else the request path raised on the requesting thread, raised again for the caller.
    std::exception_ptr raised;
};

// Turns a refused request or a standard exception into a failure text for the caller. Exceptions
// of other types pass through; on the helper thread, run catches them.
void askForPage(const TSendQueryEvent &send, const QByteArray &request, PageAnswer &answer)
{
    answer.rx.AddLine(request);
    try {
        answer.sent = send(answer.rx, TDMS::QueryTimeOut);
        if (!answer.sent)
            answer.failure = QStringLiteral("request failed: ") + Cp1252::toUnicode(answer.rx.GetStat());
    } catch (const std::exception &e) {
        answer.sent = false;
        answer.failure = QStringLiteral("request failed: ") + QString::fromLocal8Bit(e.what());
    }
}

// Asks for one page at a time on a thread of its own, kept for the whole download.
class PageAhead {
public:
    explicit PageAhead(TSendQueryEvent send)
        : m_send(std::move(send))
    {
    }
    // Joining waits for a request still in progress, because the thread uses m_send and the other
    // members until it returns. The flag is set under the mutex so that the thread cannot miss it
    // between its test and its wait.
    ~PageAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    PageAhead(const PageAhead &) = delete;
    PageAhead &operator=(const PageAhead &) = delete;

    // Holds one request at a time, so each Start needs its Take before the next one. Clearing
    // m_answered keeps Take from returning the previous answer.
    void Start(const QByteArray &request)
    {
        {
            std::lock_guard lock(m_mutex);
            m_request = request;
            m_answer = PageAnswer();
            m_asked = true;
            m_answered = false;
        }
        // Started at the first request and reused after that. The request is already recorded, so
        // the new thread finds it even if the notification comes before its wait.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_changed.notify_all();
    }

    // The answer to the request last started.
    PageAnswer Take()
    {
        // Blocks until run has stored an answer, then moves it out, so it can be taken once per
        // Start.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_answered; });
        return std::move(m_answer);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Stopping is tested before new work, so a request that has not begun when the object
            // is destroyed is dropped.
            m_changed.wait(lock, [this] { return m_stop || m_asked; });
            if (m_stop)
                return;
            m_asked = false;
            const QByteArray request = m_request;
            PageAnswer answer;
            // The lock is released for the slow request, which works on local copies; otherwise
            // Start and the destructor would be held up for its whole length.
            lock.unlock();
            try {
                askForPage(m_send, request, answer);
            } catch (...) {
                // An exception that left the thread function would end the program, so it is
                // carried to Fetch and raised there.
                answer.raised = std::current_exception();
            }
            lock.lock();
            m_answer = std::move(answer);
            m_answered = true;
            m_changed.notify_all();
        }
    }

    TSendQueryEvent m_send;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The request, the answer and the three flags are shared by both threads and are touched under
    // m_mutex.
    QByteArray m_request;
    PageAnswer m_answer;
    bool m_asked = false;
    bool m_answered = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

// These columns both sort the pages and mark where the next one begins, so together they should
// single out a row. PLU_Stock adds StockCode to tell apart rows of one item.
QList<QByteArray> TItemPager::KeyColumns(const QByteArray &table)
{
    if (table.compare("PLU_Stock", Qt::CaseInsensitive) == 0)
        return {"LastUpdate", "PLU_NUM", "StockCode"};
    if (table.compare("PLU_Item_Delete", Qt::CaseInsensitive) == 0)
        return {"PLU_NUM"};
    return {"LastUpdate", "PLU_NUM"};
}

// Pages by key instead of by offset: after a last row of '2024-03-05 14:30:15' and '123' it adds
// "AND (LastUpdate, PLU_NUM)>('2024-03-05 14:30:15', '123')". The condition follows the STORE test
// directly, so one that is not empty must bring its own leading AND.
QByteArray TItemPager::RequestText(const QByteArray &table, const QByteArray &store,
                                   const QByteArray &condition, const QList<QByteArray> &after)
{
    const QList<QByteArray> keys = KeyColumns(table);
    QByteArray where = condition;
    if (!after.isEmpty()) {
        QList<QByteArray> values;
        for (const QByteArray &v : after)
            values << SqlLiteral(v);
        if (!where.isEmpty())
            where += ' ';
        where += "AND (" + keys.join(", ") + ")>(" + values.join(", ") + ")";
    }
    return "SQL" + FieldBar + "QUERY" + FieldBar + "SELECT * FROM " + table + " WHERE STORE="
           + SqlLiteral(store) + " " + where + " ORDER BY " + keys.join(", ") + " limit "
           + QByteArray::number(PageRows);
}

// Hands the pages to the handler in order, on the calling thread. A false result does not undo
// pages already handled, so a caller may be left with part of the table.
bool TItemPager::Fetch(const QByteArray &table, const QByteArray &condition, const PageHandler &handler,
                       QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!ValidItemStore(m_store))
        return fail(QStringLiteral("\"%1\" is not a store number").arg(Cp1252::toUnicode(m_store)));
    if (!m_send)
        return fail(QStringLiteral("no server link"));
    const QList<QByteArray> keys = KeyColumns(table);
    QList<QByteArray> after;
    int total = 0;
    // A request is sent as a single line, so a key value with a line break in it cannot be used to
    // ask for the next page.
    auto requestFor = [&](const QList<QByteArray> &from, QByteArray &request) {
        request = RequestText(table, m_store, condition, from);
        return !request.contains('\r') && !request.contains('\n');
    };
    // Lives outside the loop so that one thread serves all later pages; each return destroys it
    // and so waits for a page still being fetched.
    std::unique_ptr<PageAhead> ahead;
    QByteArray request;
    if (!requestFor(after, request))
        return fail(QStringLiteral("a request value holds a line break"));
    PageAnswer answer;
    askForPage(m_send, request, answer);
    for (;;) {
        if (!answer.sent)
            return fail(answer.failure);
        TItemPage page;
        QString why;
        if (!ParseItemReply(answer.rx.ReplyLines, page, &why))
            return fail(why);
        if (page.rows.isEmpty())
            return true;
        // The request selects *, so the key columns are looked up by name in each page's header
        // instead of at fixed places.
        QList<qsizetype> keyAt;
        for (const QByteArray &key : keys) {
            qsizetype at = -1;
            for (qsizetype c = 0; c < page.columns.size() && at < 0; ++c)
                if (page.columns[c].compare(key, Qt::CaseInsensitive) == 0)
                    at = c;
            if (at < 0)
                return fail(QStringLiteral("the reply has no column ") + QString::fromLatin1(key));
            keyAt << at;
        }
        // A page that is not full ends the table. 250 rows come as 100, 100 and 50; 200 rows need
        // a third request, whose empty page ends the loop above.
        const bool last = page.rows.size() < PageRows;
        // Why no next page can be asked for; the page is handled first all the same.
        QString stuck;
        if (!last) {
            QList<QByteArray> next;
            const QList<QByteArray> &lastRow = page.rows.last();
            for (qsizetype k = 0; k < keyAt.size(); ++k) {
                // A copy of its own: the page and the line its values point into end with this round.
                const QByteArray &v = lastRow[keyAt[k]];
                // LastUpdate is cut to 19 characters, which drops fractions of a second:
                // "2024-03-05 14:30:15.250" continues from "2024-03-05 14:30:15".
                next << QByteArray(v.constData(),
                                   keys[k] == "LastUpdate" ? std::min<qsizetype>(19, v.size()) : v.size());
            }
            // Asking again from the same key would bring the same page for ever, so the loop has
            // to end here.
            if (next == after)
                stuck = QStringLiteral("paging made no progress");
            else if (!requestFor(next, request))
                stuck = QStringLiteral("a request value holds a line break");
            after = next;
            // The next page is on its way while this one is handled.
            if (stuck.isEmpty() && m_ahead) {
                if (!ahead)
                    ahead = std::make_unique<PageAhead>(m_ahead);
                ahead->Start(request);
            }
        }
        // A standard exception from the handler, such as a failed store, becomes the error text
        // and ends the download.
        try {
            handler(page, total + int(page.rows.size()));
        } catch (const std::exception &e) {
            return fail(QString::fromLocal8Bit(e.what()));
        }
        total += int(page.rows.size());
        if (last)
            return true;
        if (!stuck.isEmpty())
            return fail(stuck);
        // Reaching this point means the page was full and nothing was stuck, so a helper that
        // exists was given a request in this round and Take has an answer to wait for.
        if (ahead) {
            answer = ahead->Take();
            if (answer.raised)
                std::rethrow_exception(answer.raised);
        } else {
            answer = PageAnswer();
            askForPage(m_send, request, answer);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TSQL_Internal_Data

int TSQL_Internal_Data::CheckField(const QByteArray &Name) const
{
    if (!m_loaded)
        throw EKavSQLError(("There is no " + m_recordName + " data loaded").toStdString());
    // The index holds the names as declared and in upper case, so those two spellings are found at
    // once and others after conversion.
    auto it = m_index.constFind(Name);
    if (it == m_index.constEnd())
        it = m_index.constFind(Name.toUpper());
    if (it == m_index.constEnd())
        throw EKavSQLError((m_recordName + " does not have field " + QString::fromLatin1(Name) +
                            "\r\nKnown fields are " + QString::number(m_names.size()) + " " +
                            QString::fromLatin1(m_names.join(", ")))
                               .toStdString());
    return it.value();
}

QByteArray TSQL_Internal_Data::GetBytes(const QByteArray &Name) const
{
    return m_values[CheckField(Name)];
}

QString TSQL_Internal_Data::GetString(const QByteArray &Name) const
{
    return Cp1252::toUnicode(GetBytes(Name));
}

// False means blank or starting with 0, F or f; other text counts as true, "-1" included.
// GetExtraBool follows different rules.
bool TSQL_Internal_Data::GetBool(const QByteArray &Name) const
{
    const QByteArray v = GetBytes(Name).trimmed();
    return !(v.isEmpty() || v[0] == '0' || v[0] == 'F' || v[0] == 'f');
}

qint64 TSQL_Internal_Data::GetInt(const QByteArray &Name) const
{
    const QByteArray v = GetBytes(Name).trimmed();
    // A blank numeric column (an item file's empty field) holds no value: 0.
    if (v.isEmpty())
        return 0;
    bool ok = false;
    // The whole text must be an integer: "12" is read, while "12.0" raises the error below.
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw ConversionError("'" + v.toStdString() + "' is not a valid integer value");
    return n;
}

double TSQL_Internal_Data::GetFloat(const QByteArray &Name) const
{
    const QByteArray v = GetBytes(Name).trimmed();
    if (v.isEmpty())
        return 0;
    bool ok = false;
    const double n = v.toDouble(&ok); // C locale
    if (!ok)
        throw ConversionError("'" + v.toStdString() + "' is not a valid floating point value");
    return n;
}

// Remembers the last two texts parsed, replacing them in turn, so reading two date fields of a
// record over and over parses each once. The getter is const but updates this memory, so calls on
// one object from several threads need a lock.
QDateTime TSQL_Internal_Data::GetDate(const QByteArray &Name) const
{
    const QByteArray v = GetBytes(Name).trimmed();
    for (int i = 0; i < 2; ++i)
        if (!m_dateTexts[i].isNull() && m_dateTexts[i] == v)
            return m_dates[i];
    const QDateTime when = v.isEmpty() ? ZeroDateTime() : ParseSQLiteDateText(v);
    // A null text marks an unused slot, so a blank value is stored as an empty text that is not
    // null.
    m_dateTexts[m_nextDate] = v.isNull() ? QByteArray("") : v;
    m_dates[m_nextDate] = when;
    m_nextDate = 1 - m_nextDate;
    return when;
}

Currency TSQL_Internal_Data::GetMoney(const QByteArray &Name) const
{
    const QByteArray v = GetBytes(Name).trimmed();
    if (v.isEmpty())
        return Currency();
    return Currency::parse(std::string_view(v.constData(), size_t(v.size())));
}

QStringList TSQL_Internal_Data::Values() const
{
    QStringList lines;
    if (!m_loaded)
        return lines;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        lines << Cp1252::toUnicode(m_names[i] + "=" + m_values[i]);
    return lines;
}

// Rows with the same column names as the last one reuse the names, kinds and index; otherwise all
// three are rebuilt together, since they share the column position.
void TSQL_Internal_Data::loadRow(TSQLiteDB &db, sqlite3_stmt *statement)
{
    const int count = db.ColumnCount(statement);
    bool same = count == m_names.size();
    for (int i = 0; same && i < count; ++i)
        same = m_names[i] == sqlite3_column_name(statement, i);
    if (!same) {
        m_names.clear();
        m_kinds.clear();
        m_index.clear();
        for (int i = 0; i < count; ++i) {
            m_names << db.ColumnName(statement, i);
            m_kinds << typeKind(db.ColumnDeclType(statement, i));
            m_index.insert(m_names.last().toUpper(), i);
        }
        // The names as declared too, each to the column its upper-case form names.
        for (const QByteArray &name : std::as_const(m_names))
            m_index.insert(name, m_index.value(name.toUpper()));
    }
    m_values.resize(count);
    for (int i = 0; i < count; ++i) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
        // Copied, because SQLite's pointer is good just until the statement moves on or is reset.
        // A NULL column becomes a null array.
        QByteArray value = text ? QByteArray(text, sqlite3_column_bytes(statement, i)) : QByteArray();
        m_values[i] = m_kinds[i] == Other ? std::move(value) : kindText(m_kinds[i], value);
    }
    m_loaded = true;
}

// ---------------------------------------------------------------------------------------------
// TSQL_PLU

TSQL_PLU::TSQL_PLU(TDMS &dms)
    : TSQL_Internal_Data(QStringLiteral("PLU_Item"))
    , m_dms(dms)
    , m_find(&dms.PosDB)
{
    // The callbacks hold dms by reference, so the TDMS object must outlive this one.
    m_thread = std::make_unique<TPLUUpdateThread>(
        dms.CacheFile(), [&dms] { return dms.ThreadRequestPath(); }, [&dms] { return dms.PublishedStoreNumber(); });
}

TSQL_PLU::~TSQL_PLU()
{
    m_thread.reset();
    CloseStatements();
}

void TSQL_PLU::CloseStatements()
{
    m_find.Finalize();
}

// The previous record is dropped first, so after a miss or an error nothing is loaded and the
// getters throw instead of showing another item's data.
bool TSQL_PLU::Find(const QString &Item)
{
    unload();
    if (!m_find.Prepared())
        m_find.SetSQL("SELECT * FROM PLU_Item WHERE PLU_NUM = ?1 COLLATE NOCASE");
    const QByteArray key = ItemKey(Item);
    // The statement is closed again in every case (a reset repeats an earlier step's error: ignored).
    sqlite3_reset(m_find.Statement());
    // Bound without a copy, so key must live until the step is done. The resets that follow also
    // end the read, which would otherwise hold back checkpoints of the write-ahead log.
    m_find.BindTextNoCopy(1, key);
    try {
        if (m_find.Step() == TSQLQuery::Row)
            loadRow(m_dms.PosDB, m_find.Statement());
    } catch (...) {
        sqlite3_reset(m_find.Statement());
        throw;
    }
    sqlite3_reset(m_find.Statement());
    return Loaded();
}

// Upper-case names match the index at the first try, however the table spells them. An index
// outside 0 to 2 is a programming error and throws.
QByteArray TSQL_PLU::extraName(int Index)
{
    switch (Index) {
    case 0:
        return "STOCKCODE";
    case 1:
        return "KPCAPTION";
    case 2:
        return "NEGITEM";
    default:
        throw AssertionFailure(Module, "Extra field index out of range");
    }
}

QString TSQL_PLU::GetExtraText(int Index) const
{
    return GetString(extraName(Index));
}

// Knows True and False in either case, then numbers, where anything but zero is true. Blank or
// other text, such as "yes", is false.
bool TSQL_PLU::GetExtraBool(int Index) const
{
    const QByteArray v = GetBytes(extraName(Index)).trimmed();
    if (v.compare("True", Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare("False", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok && n != 0;
}

namespace {

// Raises the cache's write-ahead log size that starts a checkpoint for its lifetime.
class CheckpointSpan {
public:
    explicit CheckpointSpan(TSQLiteDB &db)
        : m_db(db)
    {
        // Only a tuning: a cache that refuses it is refreshed all the same.
        try {
            m_db.Exec("PRAGMA wal_autocheckpoint=" + QByteArray::number(DownloadCheckpointPages));
        } catch (...) {
        }
    }
    // Puts the usual size back on every way out of Download. Errors are swallowed, as an exception
    // leaving a destructor would end the program.
    ~CheckpointSpan()
    {
        try {
            m_db.Exec("PRAGMA wal_autocheckpoint=" + QByteArray::number(DefaultCheckpointPages));
        } catch (...) {
        }
    }
    CheckpointSpan(const CheckpointSpan &) = delete;
    CheckpointSpan &operator=(const CheckpointSpan &) = delete;

private:
    static constexpr int DownloadCheckpointPages = 8192;
    static constexpr int DefaultCheckpointPages = 1000;
    TSQLiteDB &m_db;
};

} // namespace

// Stores a table's pages as they arrive and reports success; a failure is logged and the pages
// committed before it stay in the cache.
bool TSQL_PLU::Download(const QByteArray &Table, const QByteArray &Condition)
{
    TSQLiteDB &db = m_dms.PosDB;
    // A page a transaction: the log is copied back into the file in larger runs meanwhile.
    const CheckpointSpan span(db);
    // The first page uses the main request path; later ones use the thread path if there is one,
    // because they are asked for on the helper thread.
    TItemPager pager(m_dms.MainRequestPath(), Cp1252::fromUnicode(m_dms.StoreNumber()),
                     m_dms.ThreadRequestPath());
    QString error;
    const bool ok = pager.Fetch(
        Table, Condition,
        [&](const TItemPage &page, int total) {
            TSQLTransaction transaction(db);
            StoreItemPage(db, Table, page);
            transaction.Commit();
            if (m_dms.OnUpdateProgress)
                m_dms.OnUpdateProgress(QStringLiteral("+\u00A6Updated %1 %2 records")
                                    .arg(total)
                                    .arg(QString::fromLatin1(Table)));
        },
        &error);
    if (!ok)
        TillLog(QStringLiteral("TSQL_PLU.Download ") + QString::fromLatin1(Table) + " - " + error);
    return ok;
}

// Asks for rows from the newest cached second onwards, or for the whole table if the cache has
// none. With "2024-03-05 14:30:15.250" as the newest it sends >='2024-03-05 14:30:15', so rows of
// that second come again and replace themselves.
bool TSQL_PLU::DownloadNewer(const QByteArray &Table)
{
    QByteArray condition;
    if (m_dms.Count(Table) > 0) {
        TSQLQuery q(&m_dms.PosDB);
        if (q.Open("SELECT Max(LastUpdate) AS LastUpdate FROM " + Table)) {
            const QByteArray newest = q.ColumnText(0).left(19);
            if (!newest.isEmpty())
                condition = "AND LastUpdate>=" + SqlLiteral(newest);
        }
    }
    return Download(Table, condition);
}

bool TSQL_PLU::UpdateAllFromServer(bool Full)
{
    // All three tables are checked before the first DELETE, so a missing one leaves the cache as
    // it was.
    for (const char *table : {"PLU_Item_Delete", "PLU_Item", "PLU_Stock"}) {
        if (!m_dms.TableExists(table)) {
            // The server gave no definition for it (yet): nothing can be stored.
            TillLog(QStringLiteral("Item cache not refreshed: the table ") + QLatin1String(table) +
                    QStringLiteral(" is missing"));
            return false;
        }
    }
    bool ok = true;
    m_dms.ExecSQL("DELETE FROM PLU_Item_Delete");
    // Emptying the table makes DownloadNewer find no rows and fetch everything. Without Full, the
    // server's list of deleted items is loaded and applied before the newer rows arrive, so a row
    // sent now is not removed again.
    if (Full) {
        m_dms.ExecSQL("DELETE FROM PLU_Item");
    } else {
        ok = Download("PLU_Item_Delete", {}) && ok;
        m_dms.ExecSQL(
            "DELETE FROM PLU_Item WHERE PLU_NUM COLLATE NOCASE IN (SELECT PLU_NUM FROM PLU_Item_Delete)");
    }
    // The call stands before "&& ok" so that it runs even after an earlier step has failed; the
    // result still reports that failure.
    ok = DownloadNewer("PLU_Item") && ok;
    // Uses the deletion list loaded above, so PLU_Item_Delete must not be cleared before this
    // point.
    if (Full)
        m_dms.ExecSQL("DELETE FROM PLU_Stock");
    else
        m_dms.ExecSQL(
            "DELETE FROM PLU_Stock WHERE PLU_NUM COLLATE NOCASE IN (SELECT PLU_NUM FROM PLU_Item_Delete)");
    ok = DownloadNewer("PLU_Stock") && ok;
    return ok;
}

void TSQL_PLU::UpdatePLUFromServer(const QString &Item)
{
    m_thread->Queue(Item);
}

} // namespace norvik
