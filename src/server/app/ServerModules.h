#pragma once

#include "server/app/ServerStartup.h"
#include "server/app/SrvConfig.h"
#include "server/bi/SrvVardoBI.h"
#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_PLU.h"
#include "server/itemdb/SQL_Stock.h"
#include "server/protocol/ServerSettings.h"
#include "server/spool/SrvPrinter.h"
#include "server/stores/SrvStore.h"
#include "server/stores/Stock.h"
#include "server/tables/SrvDM.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace norvik {

class TRequestDispatcher;

// The owner of the server's modules. They are members in the order they are made (and the reverse
// of the order they go): config, settings, general tables, item database, stock-to-SQL, stock and
// store registries, item loader, print spooler and business-intelligence sender. Each module gets the
// others it works with from here, through its constructor; the command families are registered on
// the dispatcher when the owner is made. The start-up (ServerStartup) makes every step on the modules
// through this object.
class ServerModules : public ServerStartup::Modules {
public:
    // Appends CR LF to a line and queues it on every connection of the push port; safe from any thread.
    using Push = std::function<void(const QByteArray &text)>;

    // configDir: the server's config folder (ServerConfig.ini, the password key). The dispatcher
    // outlives this object.
    ServerModules(const QString &configDir, TRequestDispatcher &dispatcher, Push push);
    ~ServerModules() override;
    ServerModules(const ServerModules &) = delete;
    ServerModules &operator=(const ServerModules &) = delete;

    TConfig &config() { return m_config; }
    ServerSettings &settings() { return m_settings; }
    TSrvDM &tables() { return m_tables; }
    TSrvDMS &itemDb() { return m_itemDb; }
    TDStock &stock() { return m_stock; }
    TDStore &stores() { return m_stores; }
    TSrvPrinter &spooler() { return m_spooler; }
    // The item loader while it runs (between itemLoaderCreate and the end), else null.
    TS_PLU *itemLoader() const { return m_loader.get(); }

    // The window-message channel's refresh of one item (TS_PLU.QueueOne); failures are logged.
    void queueOneItem(const QByteArray &store, const QByteArray &item);
    // One upload of the business-intelligence files now; throws std::exception on failure.
    void sendVardoFiles();

    // ServerStartup::Modules.
    void generalSetDataPath(const QString &dataPath) override;
    void storesSetDataPath(const QString &dataPath) override;
    void stockSetDataPath(const QString &dataPath) override;
    void itemLoaderReopen(const QString &dataPath) override;
    void checkGeneralTables() override;
    void storesReloadAll() override;
    void stockReloadAll() override;
    void loadStore(const QString &store) override;
    void loadStock(const QString &store) override;
    void sqlOpen() override;
    void sqlReconnect() override;
    void sqlRefreshAll(bool force) override;
    void sqlReloadStore(const QString &store) override;
    void sqlClose() override;
    void itemLoaderCreate() override;
    void itemLoaderStop() override;
    void spoolerCreate() override;
    void senderStart() override;
    void senderStop() override;
    QString reindexAll() override;
    QStringList storeList() override;
    void updateStore(const QString &store) override;

private:
    void registerCommands();

    TRequestDispatcher &m_dispatcher;
    Push m_push;
    TConfig m_config;
    ServerSettings m_settings;
    TSrvDM m_tables;
    TSrvDMS m_itemDb;
    TS_Stock m_stockToSql;
    TDStock m_stock;
    TDStore m_stores;
    std::unique_ptr<TS_PLU> m_loader;
    TSrvPrinter m_spooler;
    tVardoBISender m_sender;
};

} // namespace norvik
