/*
 * Builds the server's modules, links them to each other and to the dispatcher, and passes the
 * steps of the start-up and the window on to them. Client requests arrive through the handlers set
 * in registerCommands(), and text for the clients leaves through m_push. Opening, refreshing and
 * reloading the item database run inside itemDatabaseStep(), which turns an exception into a
 * message. The item loader is made later than the rest, by itemLoaderCreate(), so code that uses
 * it tests m_loader first.
 */
#include "server/app/ServerModules.h"

#include "core/base/Cp1252.h"
#include "server/archive/Backup.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/ServerUi.h"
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
        // Only exceptions derived from std::exception end here; others pass on to the caller.
        ServerMessage(QByteArray(e.what()), "SQL Item Database");
    }
}

} // namespace

// The stores get the item loader as a function, not a pointer, because it does not exist yet: each
// call returns the current m_loader, null until itemLoaderCreate(). The spooler likewise asks the
// dispatcher for the data folder when it needs it, so a changed folder needs no further call.
ServerModules::ServerModules(const QString &configDir, TRequestDispatcher &dispatcher, Push push)
    : m_dispatcher(dispatcher),
      m_push(std::move(push)),
      m_config(configDir),
      m_tables(&m_settings),
      m_stockToSql(m_itemDb),
      m_stores(TStoreLinks{m_tables, m_itemDb, m_stockToSql, m_stock, [this] { return itemLoader(); }}),
      m_sender(ServerVardoBIEnvironment(m_settings))
{
    m_spooler.SetDataPathSource([&dispatcher] { return dispatcher.DataPath(); });
    m_spooler.SetPush(m_push);
    registerCommands();
}

// The threads end before the modules they use go: the sender, then the item loader's worker.
ServerModules::~ServerModules()
{
    m_sender.Stop();
    // Null when itemLoaderCreate() never ran. After a full run ServerMain::shutdown() has already
    // stopped the loader; this covers an owner that goes without it.
    if (m_loader)
        m_loader->Stop();
}

// Ties each command family to the module that answers it, and gives the dispatcher the general,
// stores and stock steps of a reindex. The handlers capture this and the destructor does not
// withdraw them, so no request may be dispatched once this object is gone; ServerMain frees the
// listeners first.
void ServerModules::registerCommands()
{
    TRequestDispatcher &d = m_dispatcher;
    d.SetReindexStep(TRequestDispatcher::ReindexPart::General,
                     [this](TSvrRxTx *connection) { return m_tables.ReindexGeneral(connection, false); });
    d.RegisterFamily("DBF", [this](TSvrRxTx &c) { m_tables.Net_DBF(c); });

    d.RegisterFamily("TRSUM", [this](TSvrRxTx &c) { m_stores.Net_TrSum(c); });
    d.RegisterFamily("TABLE", [this](TSvrRxTx &c) { m_stores.Net_Table(c); });
    d.RegisterFamily("CLERK", [this](TSvrRxTx &c) { m_stores.Net_Clerk(c); });
    d.RegisterFamily("STORE", [this](TSvrRxTx &c) { m_stores.Net_Store(c); });
    d.SetReindexStep(TRequestDispatcher::ReindexPart::Stores,
                     [this](TSvrRxTx *connection) { return m_stores.ReindexAll(connection, false); });

    d.RegisterFamily("STOCK", [this](TSvrRxTx &c) { m_stock.Net_Stock(c); });
    d.SetReindexStep(TRequestDispatcher::ReindexPart::Stock,
                     [this](TSvrRxTx *connection) { return m_stock.ReindexAll(connection, false); });

    // Archive of old sales (BACKUP¦POSDATA).
    d.SetArchive([this](TSvrRxTx &c, int days) {
        // Filled anew for each archive request, so it names the data folder in force at that
        // moment. The archive reaches the reindex and the table check only through these two
        // functions.
        TArchiveEnv env;
        env.dataPath = m_dispatcher.DataPath();
        env.reindexAll = [this](TSvrRxTx *connection) { return m_dispatcher.ReindexAll(connection); };
        env.checkTable = [this](const QString &fileName, const std::vector<std::string> &specs) {
            m_tables.CheckTableSpecs(fileName, specs, TableDef::Kind::Full);
        };
        ArchiveOldSales(c, days, env);
    });

    d.RegisterFamily("PRINT", [this](TSvrRxTx &c) { m_spooler.Net_PrintFamily(c); });
    d.RegisterFamily("SQL", [this](TSvrRxTx &c) { m_itemDb.SQL_Command(c); });
}

// ----- the data folder -----

void ServerModules::generalSetDataPath(const QString &dataPath)
{
    m_tables.SetDataPath(dataPath);
}

void ServerModules::storesSetDataPath(const QString &dataPath)
{
    m_stores.SetDataPath(dataPath);
}

void ServerModules::stockSetDataPath(const QString &dataPath)
{
    m_stock.SetDataPath(dataPath);
}

void ServerModules::itemLoaderReopen(const QString &dataPath)
{
    // Before the loader is made there is nothing to reopen, and a change of the data folder passes
    // by without effect.
    if (m_loader)
        itemDatabaseStep([&] { m_loader->Reopen(dataPath); });
}

void ServerModules::checkGeneralTables()
{
    // The store registry's tables are checked store by store, in the same folder.
    m_tables.CheckGeneralTables();
}

void ServerModules::storesReloadAll()
{
    m_stores.ReloadAll();
}

void ServerModules::stockReloadAll()
{
    m_stock.ReloadAll();
}

void ServerModules::loadStore(const QString &store)
{
    m_stores.LoadStore(store.toLatin1());
}

void ServerModules::loadStock(const QString &store)
{
    m_stock.LoadStock(store.toLatin1());
}

// ----- the item database and its loader -----

void ServerModules::sqlOpen()
{
    // Set before Open(), so that the database can already ask for the stores while it opens. The
    // list is fetched on each call and follows later changes.
    m_itemDb.SetStoreList([this] { return m_stores.StoreList(); });
    itemDatabaseStep([this] {
        m_itemDb.SetDataPath(m_dispatcher.DataPath());
        m_itemDb.Open(nullptr);
    });
}

void ServerModules::sqlReconnect()
{
    itemDatabaseStep([this] { m_itemDb.Reconnect(); });
}

void ServerModules::sqlRefreshAll(bool force)
{
    itemDatabaseStep([this, force] { m_itemDb.RefreshAll(nullptr, force); });
}

void ServerModules::sqlReloadStore(const QString &store)
{
    // The step runs before this method returns, so capturing the name by reference is enough.
    itemDatabaseStep([this, &store] { m_itemDb.ReloadStore(nullptr, Cp1252::fromUnicode(store)); });
}

void ServerModules::sqlClose()
{
    m_itemDb.Close();
    // Takes back the function set in sqlOpen(), so the closed database no longer reaches into the
    // store registry.
    m_itemDb.SetStoreList({});
}

void ServerModules::itemLoaderCreate()
{
    // A second call keeps the loader that is there, so its worker and queue are not replaced.
    if (m_loader)
        return;
    // The loader gets its own copy of the push function; an empty one is tested for, since calling
    // it would throw.
    m_loader = std::make_unique<TS_PLU>(m_itemDb, [push = m_push](const QByteArray &text) {
        if (push)
            push(text);
    });
}

void ServerModules::itemLoaderStop()
{
    // The object is kept after the stop and goes only with this owner, so the pointer handed out
    // by itemLoader() stays valid.
    if (m_loader)
        m_loader->Stop();
}

void ServerModules::queueOneItem(const QByteArray &store, const QByteArray &item)
{
    if (!m_loader)
        return;
    try {
        m_loader->QueueOne(store, item);
    } catch (const std::exception &e) {
        // The failure ends in the log; the caller in the message channel neither sees an exception
        // nor gets a result.
        StatusLog("Item refresh not queued : " + QByteArray(e.what()));
    }
}

// ----- spooler, sender, reindex, stores -----

void ServerModules::spoolerCreate()
{
    m_spooler.Create();
}

void ServerModules::senderStart()
{
    m_sender.Start();
}

void ServerModules::senderStop()
{
    m_sender.Stop();
}

void ServerModules::sendVardoFiles()
{
    // The environment is built from the settings at each call, apart from the one m_sender got in
    // the constructor. Nothing is caught here, so the caller must handle a failure.
    SendVardoFiles(ServerVardoBIEnvironment(m_settings));
}

QString ServerModules::reindexAll()
{
    // Null stands for no client connection: the result comes back only as the returned text,
    // converted from the server's Windows-1252 bytes.
    return Cp1252::toUnicode(m_dispatcher.ReindexAll(nullptr));
}

QStringList ServerModules::storeList()
{
    return m_stores.StoreList();
}

void ServerModules::updateStore(const QString &store)
{
    // The window's "Update Stock && PLUs": the request a terminal would send, without a socket.
    TSvrRxTx run("UpdateStore");
    // For store "12" the request line is STORE, 12 and UPDATE, separated by the byte A6, just as
    // the STORE family expects it from the network.
    run.RequestLines = {"STORE\xA6" + store.toLatin1() + "\xA6UPDATE"};
    run.BeginRequest();
    // Called directly and not through the dispatcher, so the replies gather in run.ReplyLines and
    // can be read below.
    m_stores.Net_Store(run);
    for (const QByteArray &line : run.ReplyLines) {
        // Success leaves no trace; each other reply line is logged with the store's name.
        if (!line.startsWith("STAT\xA6OK"))
            StatusLog("Update of store " + store.toLatin1() + " : " + line);
    }
}

} // namespace norvik
