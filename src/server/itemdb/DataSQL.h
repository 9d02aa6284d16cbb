#pragma once

// The server's item database POS_SQL.sqd (TSrvDMS): schema by the column-diff rule, events, the
// per-store seed databases CLNT_<store>.SQD, reload of one store or all, and the SQL command family.
//
// Locking: every write (schema runs, loads, the modified pass, reloads, EXEC, EVENT SET) runs under
// the writer lock on the one writer connection. Reads by peers (QUERY, COUNT, FIELDS, TABLES,
// HAVETABLE, EVENT GET) use pooled connections of their own and never wait for that lock; SQLite's
// file locks (5 s busy time-out, rollback journal) keep readers and the writer apart.

#include "sqlite/XRSQLite.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace norvik {

class TSvrRxTx;
class TS_PLU;
class TSrvDMS;

// A store number as the item database and its files take it: trimmed, at most its first three
// characters, each a letter, a digit, "_" or "-". Throws std::runtime_error otherwise.
QByteArray ItemStoreNumber(const QByteArray &store);

// The column-diff rule over one connection: SetTable, AddColumn for every wanted column, then the
// next SetTable (or ApplyTable) rebuilds the table when a column is missing or defined otherwise.
class TSchemaWork {
public:
    explicit TSchemaWork(TSQLiteDB &db) : m_db(db) {}

    // "Name" or "Client.Name"; an empty name applies the current table and leaves none current.
    void SetTable(const QByteArray &name);
    // "Store char(3) not null".
    void AddColumn(const QByteArray &definition);
    void ApplyTable();

    bool TableExists(const QByteArray &name);
    bool IndexExists(const QByteArray &name);
    bool TriggerExists(const QByteArray &name);
    // The stored CREATE text of a table as column lines ("Store char(3) not null"); empty when none.
    QList<QByteArray> TableColumns(const QByteArray &name);

private:
    bool objectExists(const QByteArray &kind, const QByteArray &name);

    TSQLiteDB &m_db;
    QByteArray m_prefix;
    QByteArray m_table;
    bool m_newTable = false;
    QList<QByteArray> m_kept, m_changed, m_new;
};

// The seed database of one store, rebuilt beside itself: the old seed (when there is one) is copied
// to "CLNT_<store>.SQD.tmp", attached as Client on the writer connection and brought to the seed
// schema; Finish detaches it, flushes it and renames it over the seed, so that a terminal copying the
// seed always gets a whole file. Events set through it reach the seed at once and the item database
// after the rename. Under the writer lock only.
class TSeedUpdate {
public:
    TSeedUpdate(TSrvDMS &dms, const QByteArray &store);
    ~TSeedUpdate();
    TSeedUpdate(const TSeedUpdate &) = delete;
    TSeedUpdate &operator=(const TSeedUpdate &) = delete;

    const QByteArray &Store() const { return m_store; }
    // The event in Client.Events now and in Events once the seed is in place.
    void SetEvent(const QByteArray &name, const QDateTime &time);
    void Finish();

private:
    void detach();

    TSrvDMS &m_dms;
    QByteArray m_store;
    QString m_seed;
    QString m_temp;
    bool m_attached = false;
    bool m_finished = false;
    QList<std::pair<QByteArray, QDateTime>> m_mainEvents;
};

// A bulk load's commits go to a write-ahead log beside the item database without waiting for the
// disk (WAL with synchronous NORMAL: a power cut can lose the last commits, never damage the file).
// Leaving folds the log into the database file and puts the file back into rollback-journal mode
// with full syncs, so that the file alone holds every committed row again. A load killed on the way
// leaves the log, which the next open folds in. Under the writer lock only.
class TBulkLoad {
public:
    explicit TBulkLoad(TSrvDMS &dms);
    ~TBulkLoad();
    TBulkLoad(const TBulkLoad &) = delete;
    TBulkLoad &operator=(const TBulkLoad &) = delete;

private:
    TSrvDMS &m_dms;
    bool m_logging = false;
};

class TSrvDMS {
public:
    static constexpr const char *DatabaseName = "POS_SQL.sqd";

    TSrvDMS();
    ~TSrvDMS();
    TSrvDMS(const TSrvDMS &) = delete;
    TSrvDMS &operator=(const TSrvDMS &) = delete;

    // The thread holding it may take it again.
    std::recursive_mutex &WriterLock() { return m_writerLock; }

    void SetDataPath(const QString &folder);
    QString DataPath() const;
    QString DatabaseFile() const;
    QString SeedFile(const QByteArray &store) const;

    // Connects (creating a missing file) and brings the schema up to date; progress to target.
    void Open(TSvrRxTx *target);
    // When connected: closes every connection and opens again (the data folder may have changed).
    void Reconnect();
    void Close();
    bool Connected() const;
    // The writer connection; only under the writer lock.
    TSQLiteDB &Writer() { return m_writer; }

    void UpdateSchema(TSvrRxTx *target);
    // With the seed attached as Client on the writer connection.
    void UpdateClientSchema();

    // Events: "YYYY-MM-DD HH:NN:SS" texts; a missing event reads as the zero date-time.
    static QDateTime GetEventTime(TSQLiteDB &db, const QByteArray &name);
    // prefix "" or "Client.".
    static void SetEvent(TSQLiteDB &db, const QByteArray &name, const QDateTime &time,
                         const QByteArray &prefix = {});
    static QByteArray NowText();
    static QByteArray DateTimeText(const QDateTime &time);
    // SQLite date text ("YYYY-MM-DD[ HH:NN[:SS[.ZZZ]]]"); empty or unreadable text is the zero date-time.
    static QDateTime ParseSQLiteDate(const QByteArray &text);
    static QDateTime ZeroDateTime();

    // Reloads stores through this loader (ReloadStore's full load).
    void SetItemLoader(TS_PLU *loader);
    // The stores loaded in the store registry, in registry order.
    void SetStoreList(std::function<QStringList()> storeList);
    void ReloadStore(TSvrRxTx *target, const QByteArray &store);
    void RefreshAll(TSvrRxTx *target, bool force);

    // The SQL command family.
    void SQL_Command(TSvrRxTx &c);
    void SQL_Query(TSvrRxTx &c);
    void SQL_Exec(TSvrRxTx &c);
    void SQL_Count(TSvrRxTx &c);
    void SQL_Event(TSvrRxTx &c);
    void SQL_Fields(TSvrRxTx &c);
    void SQL_Tables(TSvrRxTx &c);
    void SQL_HaveTable(TSvrRxTx &c);

    // A QUERY value by its column's declared type.
    static QByteArray FieldText(const QByteArray &declaredType, const QByteArray &value);

    class TPeerPool;

    // Server.Ini [SQL] MaxSeconds: the longest a peer's statement may run.
    static constexpr int DefaultMaxSeconds = 10;
    int MaxSeconds() const { return m_maxSeconds.load(); }
    void SetMaxSeconds(int seconds) { m_maxSeconds = seconds; }

private:
    friend class TBulkLoad;
    // Back to rollback-journal mode (logged when another program keeps the log open).
    void leaveLogMode();
    void openWriter(TSvrRxTx *target);
    // The data folder ending in "/"; empty without one.
    QString settingsFolder() const;
    // The peer gate of the commands that change data; false after the refusal was added.
    bool peerMayChange(TSvrRxTx &c, const QByteArray &prefix) const;
    void closeAll();
    void reopenPool();
    // Runs read on the connection the peer reads with: the operator's box on the writer (under its
    // lock), everyone else on a pooled reader.
    template <class Read> auto onReader(const TSvrRxTx &c, Read read);

    mutable std::mutex m_pathMutex;
    QString m_dataPath;
    std::recursive_mutex m_writerLock;
    TSQLiteDB m_writer;
    bool m_connected = false;
    std::unique_ptr<TPeerPool> m_pool;
    TS_PLU *m_loader = nullptr;
    std::function<QStringList()> m_storeList;
    std::atomic<int> m_maxSeconds{DefaultMaxSeconds};
};

} // namespace norvik
