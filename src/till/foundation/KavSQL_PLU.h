#pragma once

// The item record of the till's item cache (TSQL_PLU) over a generic record loaded from one SQLite
// row (TSQL_Internal_Data), and the paged download of the store's item tables from the server.

#include "core/base/Currency.h"
#include "till/foundation/base/KavTypes.h"
#include "sqlite/XRSQLite.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace norvik {

class TDMS;
class TPLUUpdateThread;

class EKavSQLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SQLite date text "YYYY-MM-DD[ HH:NN[:SS[.ZZZ]]]" as a time; empty or unreadable text is the zero
// date-time (30/12/1899), which is earlier than every real time.
QDateTime ParseSQLiteDateText(const QByteArray &text);
QDateTime ZeroDateTime();
// A value by its column's declared type: "yyyy-mm-dd" for date, "hh:nn:ss.zzz" for time, both with a
// blank between for datetime and timestamp; other values (and unreadable dates) as they are.
QByteArray SQLiteFieldText(const QByteArray &declaredType, const QByteArray &value);

// One page of a QUERY reply: the header's column names and the rows' values. The values point into
// the reply lines that the page keeps (copy one to keep it beyond the page).
struct TItemPage {
    QList<QByteArray> columns;
    QList<QList<QByteArray>> rows;
    QList<QByteArray> lines;
};

// Reads the DATA block of a QUERY reply. Row lines with fewer fields than the header are joined with
// the following lines by CR LF (a value holding line breaks arrives split). False with *error set
// when the block is missing or cut short, a row has too many fields or a column name is no plain
// identifier.
bool ParseItemReply(const QByteArrayList &reply, TItemPage &page, QString *error);

// Stores a page with INSERT OR REPLACE (values bound, the statement kept on the connection for the
// next page); no transaction of its own.
void StoreItemPage(TSQLiteDB &db, const QByteArray &table, const TItemPage &page);

// A store number the cache asks for: exactly three of 0-9, A-Z, a-z, "_" and "-".
bool ValidItemStore(const QByteArray &store);
// An item number trimmed and padded on the left with blanks to 16 characters.
QByteArray ItemKey(const QString &item);
// A single-quoted SQL literal, quotes doubled.
QByteArray SqlLiteral(const QByteArray &value);

// Pages one of PLU_Item, PLU_Stock and PLU_Item_Delete of a store from the server: 100 rows a page,
// ordered by LastUpdate and the unique key, each page continuing after the last row received.
class TItemPager {
public:
    using PageHandler = std::function<void(const TItemPage &page, int total)>;

    // ahead, when given, is a request path that may be used from another thread: the next page is
    // then asked for on it while the handler takes the current one.
    TItemPager(TSendQueryEvent send, QByteArray store, TSendQueryEvent ahead = {})
        : m_send(std::move(send))
        , m_store(std::move(store))
        , m_ahead(std::move(ahead))
    {
    }

    // The request line of one page. condition: "" or "AND ..."; after: the last row's key values
    // (empty for the first page).
    static QByteArray RequestText(const QByteArray &table, const QByteArray &store,
                                  const QByteArray &condition, const QList<QByteArray> &after);
    static QList<QByteArray> KeyColumns(const QByteArray &table);

    // Every page goes to handler (which may throw), in order; false (*error set) when a request or a
    // reply failed or the handler threw. Pages handled before a failure stay handled.
    bool Fetch(const QByteArray &table, const QByteArray &condition, const PageHandler &handler,
               QString *error);

private:
    TSendQueryEvent m_send;
    QByteArray m_store;
    TSendQueryEvent m_ahead;
};

// A record loaded from one SQLite row as name=value pairs; names found without regard to case.
class TSQL_Internal_Data {
public:
    explicit TSQL_Internal_Data(QString recordName)
        : m_recordName(std::move(recordName))
    {
    }
    virtual ~TSQL_Internal_Data() = default;

    bool Loaded() const { return m_loaded; }
    const QString &RecordName() const { return m_recordName; }

    // The index of the column; raises EKavSQLError when nothing is loaded or there is no such column.
    int CheckField(const QByteArray &Name) const;
    QString GetString(const QByteArray &Name) const;
    QByteArray GetBytes(const QByteArray &Name) const;
    bool GetBool(const QByteArray &Name) const;
    qint64 GetInt(const QByteArray &Name) const;
    double GetFloat(const QByteArray &Name) const;
    QDateTime GetDate(const QByteArray &Name) const;
    // The decimal text as currency, extra places rounded half to even.
    Currency GetMoney(const QByteArray &Name) const;
    // "name=value" lines.
    QStringList Values() const;

protected:
    // Loads the current row of a stepped statement (names and declared types read when they change).
    void loadRow(TSQLiteDB &db, sqlite3_stmt *statement);
    void unload() { m_loaded = false; }

private:
    QString m_recordName;
    bool m_loaded = false;
    QList<QByteArray> m_names;
    QList<int> m_kinds;             // date and time kinds of the declared types
    QHash<QByteArray, int> m_index; // name as declared and in upper case -> column
    QList<QByteArray> m_values;
    // The last dates read and their texts: items share a few dates, and each local date costs a
    // time-zone lookup.
    mutable QByteArray m_dateTexts[2];
    mutable QDateTime m_dates[2];
    mutable int m_nextDate = 0;
};

// One item of the cache, loaded by number; also refreshes the cache from the server and hands pushed
// single items to the item update thread. Main thread, except UpdatePLUFromServer.
class TSQL_PLU : public TSQL_Internal_Data {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavSQL_PLU";

    // Starts the item update thread on the cache file of dms.
    explicit TSQL_PLU(TDMS &dms);
    ~TSQL_PLU() override;
    TSQL_PLU(const TSQL_PLU &) = delete;
    TSQL_PLU &operator=(const TSQL_PLU &) = delete;

    bool Find(const QString &Item);
    // Frees the prepared lookup (before the cache connection closes).
    void CloseStatements();

    bool AllowDiscount() const { return GetBool("AllowDiscount"); }
    bool AskDesc() const { return GetBool("AskDesc"); }
    bool AskPrice() const { return GetBool("AskPrice"); }
    bool AskQty() const { return GetBool("AskQty"); }
    bool CalcQty() const { return GetBool("CalcQty"); }
    bool Condiment() const { return GetBool("Condiment"); }
    bool CountDown() const { return GetBool("CountDown"); }
    bool KP1() const { return GetBool("KP1"); }
    bool KP2() const { return GetBool("KP2"); }
    bool KP3() const { return GetBool("KP3"); }
    bool KP4() const { return GetBool("KP4"); }
    bool KP5() const { return GetBool("KP5"); }
    bool PrepItem() const { return GetBool("PrepItem"); }
    bool PrintDesc() const { return GetBool("PrintDesc"); }
    bool RedPrint() const { return GetBool("RedPrint"); }
    bool Validation() const { return GetBool("Validation"); }
    bool WeighItem() const { return GetBool("WeighItem"); }
    bool ZeroPrice() const { return GetBool("ZeroPrice"); }

    QString Caption() const { return GetString("Caption"); }
    QString Menu1() const { return GetString("Menu1"); }
    QString Menu2() const { return GetString("Menu2"); }
    QString Menu3() const { return GetString("Menu3"); }
    QString Menu4() const { return GetString("Menu4"); }
    QString MixMatch() const { return GetString("MixMatch"); }
    QString Notes() const { return GetString("Notes"); }
    QString PLU_NUM() const { return GetString("PLU_NUM"); }
    QString PStatus() const { return GetString("PStatus"); }

    int DeptID() const { return int(GetInt("DeptID")); }
    int GroupID() const { return int(GetInt("GroupID")); }
    int Priority() const { return int(GetInt("Priority")); }
    int Tax() const { return int(GetInt("Tax")); }

    Currency Price1() const { return GetMoney("Price1"); }
    Currency Price2() const { return GetMoney("Price2"); }
    Currency Price3() const { return GetMoney("Price3"); }
    Currency Price4() const { return GetMoney("Price4"); }
    Currency Price5() const { return GetMoney("Price5"); }
    Currency Price6() const { return GetMoney("Price6"); }
    Currency SpecialPrice() const { return GetMoney("SpecialPrice"); }
    Currency PB1() const { return GetMoney("PB1"); }
    Currency PB2() const { return GetMoney("PB2"); }
    Currency PB3() const { return GetMoney("PB3"); }
    Currency PB4() const { return GetMoney("PB4"); }
    Currency PB5() const { return GetMoney("PB5"); }

    QDateTime StartDate() const { return GetDate("StartDate"); }
    QDateTime EndDate() const { return GetDate("EndDate"); }

    // 0 STOCKCODE, 1 KPCAPTION, 2 NEGITEM.
    QString GetExtraText(int Index) const;
    bool GetExtraBool(int Index) const;

    void SetUpdateMode(bool On) { m_updateMode = On; }
    bool UpdateMode() const { return m_updateMode; }

    // Pages a table down into the cache, each page in one transaction; condition "" or "AND ...".
    // False (logged) when a page failed; the pages stored before it stay.
    bool Download(const QByteArray &Table, const QByteArray &Condition);
    // Rows at or after the newest local LastUpdate second; all rows when the table is empty.
    bool DownloadNewer(const QByteArray &Table);
    // Deleted items, then items and stock; Full first empties the local tables. False when a
    // download failed.
    bool UpdateAllFromServer(bool Full);
    // Queues the item for the item update thread; returns at once. Any thread.
    void UpdatePLUFromServer(const QString &Item);

    TPLUUpdateThread &UpdateThread() { return *m_thread; }

private:
    static QByteArray extraName(int Index);

    TDMS &m_dms;
    bool m_updateMode = false;
    TSQLQuery m_find;
    std::unique_ptr<TPLUUpdateThread> m_thread;
};

} // namespace norvik
