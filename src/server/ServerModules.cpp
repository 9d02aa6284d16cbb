#include "ServerPlugins.h"

#include "Dispatcher.h"
#include "SrvDM.h"

namespace norvik {

void PlugServerModules(TServerPlugins &plugins, TRequestDispatcher &dispatcher)
{
    // Each module of the server adds its entries and command families here.

    // General DBF tables.
    plugins.generalSetDataPath = [](const QString &dataPath) { SrvDM().SetDataPath(dataPath); };
    plugins.checkGeneralTables = [] { SrvDM().CheckGeneralTables(); };
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::General,
                              [](TSvrRxTx *connection) { return SrvDM().ReindexGeneral(connection, false); });
}

} // namespace norvik
