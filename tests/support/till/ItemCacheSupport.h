#pragma once

// The server's item tables and an in-process stand-in that answers the SQL commands the item cache
// sends (QUERY, EVENT GET, FIELDS) from a SQLite file of its own, formatted as the server formats
// them. Also makes seed databases.

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "sqlite/XRSQLite.h"
#include "till/foundation/KavSQL_PLU.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QHash>
#include <atomic>
#include <functional>
#include <mutex>

namespace item_test {

inline const QByteArray Bar("\xA6");

// The column definitions of the server's item and stock tables.
QList<QByteArray> itemColumns();
QList<QByteArray> stockColumns();
// The CREATE TABLE text of a table with these columns, laid out as the server writes it.
QByteArray createText(const QByteArray &table, const QList<QByteArray> &columns);

// The item database's tables (seed: without the server's paging indexes).
void createItemSchema(norvik::TSQLiteDB &db, bool seed);

// Binds ?1.. to the values and runs the statement.
void run(norvik::TSQLiteDB &db, const QByteArray &sql, const QList<QByteArray> &values = {});

// An item number as the tables key it: trimmed and right-justified to 16.
QByteArray key16(const QByteArray &item);

// An item row; extra holds "Column=value" pairs.
void addItem(norvik::TSQLiteDB &db, const QByteArray &store, const QByteArray &item,
             const QByteArray &lastUpdate, const QByteArray &caption,
             const QList<QByteArray> &extra = {});

// A stock row of an item.
void addStock(norvik::TSQLiteDB &db, const QByteArray &store, const QByteArray &item,
              const QByteArray &stockCode, const QByteArray &lastUpdate, const QByteArray &qty = "1");

// The time of an event.
void setEvent(norvik::TSQLiteDB &db, const QByteArray &name, const QByteArray &time);

// Answers the cache's SQL requests from its own database file, as the server does.
class FakeItemServer {
public:
    explicit FakeItemServer(const QString &file)
        : db(file)
    {
        db.Exec("PRAGMA synchronous=OFF");
        createItemSchema(db, false);
    }

    norvik::TSQLiteDB db;
    // Set: every request fails as a link that cannot connect.
    std::atomic<bool> down{false};
    // FIELDS replies by table name, in place of the stored table text.
    QHash<QByteArray, QByteArrayList> fieldLines;
    // Runs before each QUERY is answered (a change on the server between pages).
    std::function<void(const QByteArray &request)> beforeQuery;
    // Replaces the reply of a QUERY when it returns lines.
    std::function<QByteArrayList(const QByteArray &request, const QByteArrayList &reply)> editReply;

    QList<QByteArray> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void clearRequests()
    {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

    // Answers rx as the server would; false when the reply is not OK.
    bool send(norvik::TRxTx &rx);

    norvik::TSendQueryEvent path()
    {
        return [this](norvik::TRxTx &rx, int) { return send(rx); };
    }

private:
    QByteArrayList answer(const QByteArray &request);

    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
};

// The number of generated item n ("It" + n).
QByteArray generatedItem(int n);

// Seeds a cache database with count generated items of store 100, every column filled, plus a
// case-blind index on the item number.
void fillGeneratedItems(norvik::TSQLiteDB &db, int count);

} // namespace item_test
