#include "ServerPlugins.h"

#include "Dispatcher.h"
#include "SrvDM.h"
#include "SrvPrinter.h"
#include "SrvVardoBI.h"

namespace norvik {

void PlugServerModules(TServerPlugins &plugins, TRequestDispatcher &dispatcher)
{
    // Each module of the server adds its entries and command families here.

    // General DBF tables.
    plugins.generalSetDataPath = [](const QString &dataPath) { SrvDM().SetDataPath(dataPath); };
    plugins.checkGeneralTables = [] { SrvDM().CheckGeneralTables(); };
    dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::General,
                              [](TSvrRxTx *connection) { return SrvDM().ReindexGeneral(connection, false); });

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
}

} // namespace norvik
