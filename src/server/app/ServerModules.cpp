#include "server/app/ServerPlugins.h"

#include "server/archive/Backup.h"
#include "Cp1252.h"
#include "server/itemdb/DataSQL.h"
#include "server/protocol/Dispatcher.h"
#include "server/itemdb/SQL_PLU.h"
#include "server/itemdb/SQL_Stock.h"
#include "server/protocol/ServerUi.h"
#include "server/tables/SrvDM.h"
#include "server/spool/SrvPrinter.h"
#include "server/stores/SrvStore.h"
#include "server/bi/SrvVardoBI.h"
#include "server/stores/Stock.h"
#include "server/protocol/StatusLog.h"

namespace norvik {

namespace {

// A step of the item database run by the start-up, the window or the data-folder change: its failure
// is reported and does not end the server.
void itemDatabaseStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        ServerMessage(QByteArray(e.what()), "SQL Item Database");
    }
}

} // namespace

void PlugServerModules(TServerPlugins &plugins, TRequestDispatcher &dispatcher)
{
    // Each module of the server adds its entries and command families here.

    // General DBF tables.
    plugins.generalSetDataPath = [](const QString &dataPath) { SrvDM().SetDataPath(dataPath); };
    plugins.checkGeneralTables = [] { SrvDM().CheckGeneralTables(); };
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::General, [](TSvrRxTx *connection) {
        return SrvDM().ReindexGeneral(connection, false);
    });

    // Store registry (its tables are checked by the general data module, in the same folder).
    plugins.storesSetDataPath = [](const QString &dataPath) { DStore().SetDataPath(dataPath); };
    plugins.storesReloadAll = [] { DStore().ReloadAll(); };
    plugins.loadStore = [](const QString &store) { DStore().LoadStore(store.toLatin1()); };
    plugins.storeList = [] { return DStore().StoreList(); };
    dispatcher.RegisterFamily("TRSUM", [](TSvrRxTx &c) { DStore().Net_TrSum(c); });
    dispatcher.RegisterFamily("TABLE", [](TSvrRxTx &c) { DStore().Net_Table(c); });
    dispatcher.RegisterFamily("CLERK", [](TSvrRxTx &c) { DStore().Net_Clerk(c); });
    dispatcher.RegisterFamily("STORE", [](TSvrRxTx &c) { DStore().Net_Store(c); });
    plugins.updateStore = [](const QString &store) {
        // The window's "Update Stock && PLUs": the request a terminal would send, without a socket.
        TSvrRxTx run("UpdateStore");
        run.RequestLines = {"STORE\xA6" + store.toLatin1() + "\xA6UPDATE"};
        run.BeginRequest();
        DStore().Net_Store(run);
        for (const QByteArray &line : run.ReplyLines) {
            if (!line.startsWith("STAT\xA6OK"))
                StatusLog("Update of store " + store.toLatin1() + " : " + line);
        }
    };
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::Stores, [](TSvrRxTx *connection) {
        return DStore().ReindexAll(connection, false);
    });

    // Stock registry.
    plugins.stockSetDataPath = [](const QString &dataPath) { DStock().SetDataPath(dataPath); };
    plugins.stockReloadAll = [] { DStock().ReloadAll(); };
    plugins.loadStock = [](const QString &store) { DStock().LoadStock(store.toLatin1()); };
    dispatcher.RegisterFamily("STOCK", [](TSvrRxTx &c) { DStock().Net_Stock(c); });
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::Stock, [](TSvrRxTx *connection) {
        return DStock().ReindexAll(connection, false);
    });

    // Archive of old sales (BACKUP¦POSDATA).
    dispatcher.SetArchive([&dispatcher](TSvrRxTx &c, int days) {
        TArchiveEnv env;
        env.dataPath = dispatcher.DataPath();
        env.reindexAll = [&dispatcher](TSvrRxTx *connection) { return dispatcher.ReindexAll(connection); };
        env.checkTable = [](const QString &fileName, const std::vector<std::string> &specs) {
            SrvDM().CheckTableSpecs(fileName, specs, TableDef::Kind::Full);
        };
        ArchiveOldSales(c, days, env);
    });

    // DBF READ and APPEND.
    dispatcher.RegisterFamily("DBF", [](TSvrRxTx &c) { SrvDM().Net_DBF(c); });

    // Print spooler.
    SrvPrinter().SetDataPathSource([&dispatcher] { return dispatcher.DataPath(); });
    SrvPrinter().SetPush(plugins.pushToClients);
    plugins.spoolerCreate = [] { SrvPrinter().Create(); };
    dispatcher.RegisterFamily("PRINT", [](TSvrRxTx &c) { SrvPrinter().Net_PrintFamily(c); });

    // Business-intelligence sender.
    plugins.senderStart = [] { VardoBISender().Start(); };
    plugins.senderStop = [] { VardoBISender().Stop(); };
    plugins.sendVardoFiles = [] { SendVardoFiles(ServerVardoBIEnvironment()); };
    // SQL item database and item loader.
    dispatcher.RegisterFamily("SQL", [](TSvrRxTx &c) { SrvDMS().SQL_Command(c); });
    plugins.sqlOpen = [&plugins, &dispatcher] {
        SrvDMS().SetStoreList([&plugins] { return plugins.storeList ? plugins.storeList() : QStringList(); });
        itemDatabaseStep([&dispatcher] {
            SrvDMS().SetDataPath(dispatcher.DataPath());
            SrvDMS().Open(nullptr);
        });
    };
    plugins.sqlRefreshAll
        = [](bool force) { itemDatabaseStep([force] { SrvDMS().RefreshAll(nullptr, force); }); };
    plugins.sqlReconnect = [] { itemDatabaseStep([] { SrvDMS().Reconnect(); }); };
    plugins.sqlReloadStore = [](const QString &store) {
        itemDatabaseStep([&store] { SrvDMS().ReloadStore(nullptr, Cp1252::fromUnicode(store)); });
    };
    plugins.sqlClose = [] {
        SrvDMS().Close();
        SrvDMS().SetStoreList({});
    };
    plugins.itemLoaderCreate = [&plugins] {
        CreateItemLoader([push = plugins.pushToClients](const QByteArray &text) {
            if (push)
                push(text);
        });
    };
    plugins.itemLoaderReopen = [](const QString &dataPath) {
        if (TS_PLU *loader = ItemLoader())
            itemDatabaseStep([&] { loader->Reopen(dataPath); });
    };
    plugins.itemLoaderStop = [] { StopItemLoader(); };
    plugins.stockToSqlCreate = [] { S_Stock(); };
    plugins.queueOneItem = [](const QByteArray &store, const QByteArray &item) {
        TS_PLU *loader = ItemLoader();
        if (!loader)
            return;
        try {
            loader->QueueOne(store, item);
        } catch (const std::exception &e) {
            StatusLog("Item refresh not queued : " + QByteArray(e.what()));
        }
    };
}

} // namespace norvik
