#include "ServerPlugins.h"

namespace norvik {

void PlugServerModules(TServerPlugins &plugins)
{
    // Each module of the server adds its entries here.
    (void)plugins;
}

} // namespace norvik
