#pragma once

#include "server/protocol/LockOrder.h"
#include "server/tables/DbfCommands.h"
#include "schema/TableDefs.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvik {

class ServerSettings;
class TSvrRxTx;

// A table check or upgrade that could not be done; the table is left as it was.
class ETableCheck : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's data module for the general DBF tables of the data folder: table checks and the
// automatic upgrade of old tables, the start-up check of the general tables, the general reindex
// and the field specs of a table. Every user of its work tables holds WorkLock().
class TSrvDM {
public:
    // Asks the operator for the default store number, proposing `proposed`; nullopt when no answer
    // can be had (cancelled, or no one to ask).
    using StoreQuestion = std::function<std::optional<QByteArray>(const QByteArray &proposed)>;
    // Called at named points of an upgrade: "copy" once per row, "swap" before the files move,
    // "moved" before the last rename.
    using TestPoint = std::function<void(const char *point)>;

    // settings: Server.Ini of the running server, for the peers of the DBF family (none: only
    // 127.0.0.1 may use it).
    explicit TSrvDM(const ServerSettings *settings = nullptr);
    TSrvDM(const TSrvDM &) = delete;
    TSrvDM &operator=(const TSrvDM &) = delete;

    // The data folder (with or without a trailing "/").
    void SetDataPath(const QString &folder);
    QString DataPath() const;

    // Checks a table of the data folder against the definitions held under `component` and creates
    // or upgrades it. True when the table was created or rebuilt; false when it was up to date or the
    // component has no definitions. Throws ETableCheck naming the table when it cannot be done.
    bool CheckTable(const QString &fileName, const std::string &component);
    // The same for explicit definitions (the archive tables follow their live tables this way).
    bool CheckTableSpecs(const QString &fileName, const std::vector<std::string> &specs, TableDef::Kind kind,
                         bool copyRows = true);

    // Start-up: checks every general table, completes REPORTS.DBF and rebuilds the general indexes
    // when a table changed or an index file is missing. Throws on the first table that fails.
    void CheckGeneralTables();
    // Packs the general tables and rebuilds their indexes; the error text, empty on success.
    QByteArray ReindexGeneral(TSvrRxTx *request, bool quiet);

    // Creates a missing table of the site from its site list with its initial rows. True when made.
    bool CreateFromSite(const TableDef &def, const QString &fileName);

    // "NAME;T;LEN;DEC" of every field of a data-folder table, in field order; FieldSpecs joins them
    // with the broken bar.
    std::vector<std::string> TableFieldSpecs(const QString &fileName);
    QByteArray FieldSpecs(const QString &fileName);

    // The DBF family (READ, APPEND, HELP) for the peers listed in Server.Ini [DBF] AllowedPeers
    // (default 127.0.0.1; socketless requests of the window always). Each request opens its own
    // table object: no store lock is needed.
    void Net_DBF(TSvrRxTx &c);
    void DBF_Read(TSvrRxTx &c);
    void DBF_Append(TSvrRxTx &c);
    bool DbfPeerAllowed(TSvrRxTx &c) const;

    // Held by every user of the work tables (table checks, store, stock and general reindex).
    static TRankedMutex &WorkLock();

    void SetStoreQuestion(StoreQuestion question) { m_storeQuestion = std::move(question); }
    static void SetTestPoint(TestPoint point);

    // The default store for the offers conversion without an operator: the first line of
    // PreLoad.Txt when it has exactly three characters.
    static std::optional<QByteArray> PreloadDefaultStore(const QString &dataPath);

private:
    DbfAccess dbfAccess() const;
    struct CreateList {
        std::vector<std::string> specs;
        bool changed = false;
    };

    QString pathOf(const QString &fileName) const;
    bool checkWith(const QString &path, const std::vector<std::string> &listed, TableDef::Kind kind,
                   const TableDef *siteDef, bool copyRows, const std::function<void()> &beforeRebuild);
    void rebuild(const std::string &path, const std::vector<std::string> &specs, bool copyRows);
    void checkOffers();
    void convertOffers(const QByteArray &store);
    void completeReports();
    bool indexFileMissing() const;
    void reindexTable(const TableIndexes &table, TSvrRxTx *request, bool quiet, std::string &working);

    const ServerSettings *m_settings;
    mutable std::mutex m_pathMutex;
    QString m_dataPath;
    StoreQuestion m_storeQuestion;
};

// Checks each index of the table (file paths) against the table's records and rebuilds one out
// of step, with a line in the status log; a failure is logged too, never thrown.
void RebuildStaleIndexes(const std::string &Table, const std::vector<std::string> &Indexes);

} // namespace norvik
