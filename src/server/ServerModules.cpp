#include "ServerPlugins.h"

#include "Dispatcher.h"
#include "SrvDM.h"
#include "SrvStore.h"

namespace norvik {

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
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::Stores, [](TSvrRxTx *connection) {
        return DStore().ReindexAll(connection, false);
    });
}

} // namespace norvik
