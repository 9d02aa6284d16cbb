#pragma once

// The till's SQLite item cache Client.SQD in the program folder (TDMS): its local tables, the
// column-diff rule against the server's definitions, the reset from the store's seed database and
// the start of the refresh.

#include "till/foundation/base/KavTypes.h"
#include "sqlite/XRSQLite.h"
#include "till/foundation/TillServices.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace norvik {

class TSQL_PLU;
class TStore;

class TDMS {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavDataSQL";
    static constexpr int BusyTimeoutMs = 2000;
    // Seconds an item request waits for the server's reply.
    static constexpr int QueryTimeOut = 3;

    // Opens (creating) Client.SQD in the program folder. services: the folders and the site server;
    // store: the terminal's store settings (null: no store number, the item requests name none);
    // programFolder: empty means the services' program folder.
    TDMS(const TillServices &services, TStore *store, const QString &programFolder = {});
    ~TDMS();
    TDMS(const TDMS &) = delete;
    TDMS &operator=(const TDMS &) = delete;

    TSQLiteDB PosDB;
    const QString &CacheFile() const { return m_cacheFile; }
    QString BackupFile() const;
    // The item record; null before the first Init.
    TSQL_PLU *SQL_PLU() const { return m_plu.get(); }

    void ExecSQL(const QByteArray &SQL);
    // A closed query gets the text and is opened on its first row (false: no row).
    bool OpenQuery(TSQLQuery &Query, const QByteArray &SQL);
    qint64 Count(const QByteArray &Source);
    bool TableExists(const QByteArray &Name);
    QDateTime GetLocalEventTime(const QByteArray &Name);
    QDateTime GetServerEventTime(const QByteArray &Name);
    // A value by its column's declared type: "yyyy-mm-dd" for date, the time with milliseconds for
    // time, both for datetime and timestamp; other values as they are.
    static QByteArray FieldText(const QByteArray &DeclaredType, const QByteArray &Value);

    // The column-diff rule: AddSchemaColumn sorts one wanted column ("Name definition") into the
    // work set of Table (applying the previous table first); ApplyTableSchema rebuilds the current
    // table in one transaction (false, logged, nothing changed on failure); SyncTableSchema takes
    // the server's definitions of Table.
    void AddSchemaColumn(const QByteArray &Table, const QByteArray &Definition);
    bool ApplyTableSchema();
    bool SyncTableSchema(const QByteArray &Table);
    // A column line the rule accepts: a plain name and one of the item database's definitions.
    static bool ValidColumnDefinition(const QByteArray &Definition);

    // Starts the cache: local tables, reset from the seed when due (or forced), then the
    // incremental refresh. Nothing beyond the item record while the server is not connected.
    void Init(bool Force);

    // The terminal's store number (main thread); empty without a store.
    QString StoreNumber();
    // The store number as last read, for the item update thread; empty without a store. Any thread.
    QString PublishedStoreNumber() const;
    // The server request path of the main thread (the site server's) and of the item update thread (the
    // link's thread-safe path once Init found the link; tests may set it).
    TSendQueryEvent MainRequestPath();
    void SetThreadRequestPath(TSendQueryEvent Path);
    TSendQueryEvent ThreadRequestPath() const;

    // An item found by a text search of the cache: item number, caption and notes as stored.
    struct TFoundItem {
        QString PLU;
        QString Caption;
        QString Notes;
    };
    // The items of PLU_Item whose Caption (Notes when InNotes) holds every blank-separated word of
    // Text, each matched literally ("%", "_" and "\" are no wildcards), in table order. Raises
    // EXRSQL when the query fails; the statement is finalised on every path.
    QList<TFoundItem> SearchItems(const QString &Text, bool InNotes);
    // The same narrowed to one department (Filter 'D') or group ('G') by its number; another
    // Filter or a Number of -1 adds nothing.
    QList<TFoundItem> SearchItems(const QString &Text, bool InNotes, char Filter, int Number);
    // Text split into search words: a word ends at each blank after its first character.
    static QStringList SearchWords(const QString &Text);

    // A progress text of the item refresh ("+¦Updated N table records"); may be unset.
    TStringEvent OnUpdateProgress;

private:
    void openCache();
    // Closes the connection for a file change (statements first).
    void closeCache();
    bool resetCache(const QString &store, QString *reason);
    void ensureItemTables();
    QByteArray iniValue(const QByteArray &section);
    void setIniValue(const QByteArray &section, const QByteArray &value);

    TillServices m_services;
    TStore *m_store;
    QString m_programFolder;
    QString m_cacheFile;
    std::unique_ptr<TSQL_PLU> m_plu;

    mutable std::mutex m_pathMutex;
    TSendQueryEvent m_threadPath;

    // Schema work set.
    QByteArray m_table;
    bool m_newTable = false;
    QList<QByteArray> m_kept, m_changed, m_new; // "name=definition"
};

// The program's item cache while it exists; null otherwise.

} // namespace norvik
