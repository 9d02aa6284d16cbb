#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

// The parts of the server that other modules plug into the start-up, the data-folder change, the
// shutdown and the window's menus. Each module fills its own entries (see PlugServerModules); an entry
// left empty is a step that is skipped, and a menu action left empty is shown disabled.
struct TServerPlugins {
    // General DBF tables (TSrvDM).
    std::function<void(const QString &dataPath)> generalSetDataPath;
    std::function<void()> checkGeneralTables;

    // Store registry (TDStore).
    std::function<void(const QString &dataPath)> storesSetDataPath;
    std::function<void()> storesReloadAll;
    std::function<void(const QString &store)> loadStore;
    std::function<QStringList()> storeList;                // active stores, sorted
    std::function<void(const QString &store)> updateStore; // "STORE¦<store>¦UPDATE" without a socket

    // Stock registry (TDStock).
    std::function<void(const QString &dataPath)> stockSetDataPath;
    std::function<void()> stockReloadAll;
    std::function<void(const QString &store)> loadStock;

    // SQL item database (TSrvDMS).
    std::function<void()> sqlOpen;
    std::function<void(bool force)> sqlRefreshAll;
    std::function<void()> sqlReconnect;
    std::function<void(const QString &store)> sqlReloadStore;
    std::function<void()> sqlClose;

    // Item loader (TS_PLU) and the stock-to-SQL module.
    std::function<void()> itemLoaderCreate;
    std::function<void(const QString &dataPath)> itemLoaderReopen;
    std::function<void()> itemLoaderStop;
    // The window-message channel's refresh of one item (TS_PLU.QueueOne).
    std::function<void(const QByteArray &store, const QByteArray &item)> queueOneItem;
    std::function<void()> stockToSqlCreate;
    // Set by the server before the modules plug in: appends CR LF to a line and queues it on
    // every connection of the push port; safe from any thread.
    std::function<void(const QByteArray &text)> pushToClients;

    // Reindex of all data: the first error text, empty on success.
    std::function<QString()> reindexAll;
    // Zip backup of the data folder.
    std::function<void()> backupData;

    // Print spooler, business-intelligence sender, archive.
    std::function<void()> spoolerCreate;
    std::function<void()> senderStart;
    std::function<void()> senderStop;
    std::function<void()> sendVardoFiles; // throws std::exception on failure

    // Windows of other modules (window mode only): shown modally, or created hidden.
    std::function<void()> showPrinterStatus;
    std::function<void()> showTestForm;
    std::function<void()> createArchiveWindow;
};

class TRequestDispatcher;

// Fills the entries of every module built into this server and registers their command families.
void PlugServerModules(TServerPlugins &plugins, TRequestDispatcher &dispatcher);

} // namespace norvik
