#include "DataFolderReindex.h"

#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_Stock.h"
#include "server/protocol/ServerUi.h"
#include "server/stores/SrvStore.h"
#include "server/stores/Stock.h"
#include "server/tables/HouseKeeper.h"
#include "server/tables/SrvDM.h"

#include <exception>

namespace norvik {

namespace {

// The server's window hooks for one run: progress lines and boxes to the caller; the hooks before
// are put back on every path.
class ServerHooksForRun {
public:
    explicit ServerHooksForRun(const ReindexHooks &hooks) : m_before(ServerUiHooks())
    {
        TServerUiHooks run;
        run.progress = hooks.Progress;
        if (hooks.Message) {
            run.messageBox = [message = hooks.Message](const QByteArray &Text, const QByteArray &Caption) {
                message(QString::fromLocal8Bit(Text), QString::fromLocal8Bit(Caption));
            };
        }
        SetServerUiHooks(std::move(run));
    }
    ~ServerHooksForRun() { SetServerUiHooks(m_before); }
    ServerHooksForRun(const ServerHooksForRun &) = delete;
    ServerHooksForRun &operator=(const ServerHooksForRun &) = delete;

private:
    TServerUiHooks m_before;
};

} // namespace

QString ReindexDataFolder(const QString &folder, const ReindexHooks &hooks)
{
    const ServerHooksForRun serverHooks(hooks);
    // The server's modules over the folder, for this run only; the item database is never opened.
    // Declared in the order the server makes them, freed in reverse on every path.
    TSrvDM tables;
    TSrvDMS itemDb;
    TS_Stock stockToSql(itemDb);
    TDStock stock;
    TDStore stores({tables, itemDb, stockToSql, stock, {}});
    struct FreeAll {
        TDStore &loadedStores;
        TDStock &loadedStock;
        ~FreeAll()
        {
            loadedStores.FreeAll();
            loadedStock.FreeAll();
        }
    } freeAll{stores, stock};
    QByteArray error;
    try {
        tables.SetDataPath(folder);
        stores.SetDataPath(folder);
        stock.SetDataPath(folder);
        error = tables.ReindexGeneral(nullptr, false);
        if (error.isEmpty()) {
            HouseKeeper keeper(folder, [log = hooks.Log](const QString &Line) {
                if (log)
                    log(Line);
            });
            for (const QString &store : keeper.preloadStores()) {
                stores.LoadStore(store.toLatin1());
                stock.LoadStock(store.toLatin1());
            }
            keeper.deleteOldSuspendFiles();
            keeper.deleteOldPrintFiles();
            keeper.deleteOldPrintLogs();
            error = stores.ReindexAll(nullptr, false);
        }
        if (error.isEmpty())
            error = stock.ReindexAll(nullptr, false);
    } catch (const std::exception &e) {
        error = QByteArray(e.what());
    }
    return QString::fromLocal8Bit(error);
}

} // namespace norvik
