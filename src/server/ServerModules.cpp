#include "ServerPlugins.h"

namespace norvik {

void PlugServerModules(TServerPlugins &plugins, TRequestDispatcher &dispatcher)
{
    // Each module of the server adds its entries and command families here.
    (void)plugins;
    (void)dispatcher;
}

} // namespace norvik
