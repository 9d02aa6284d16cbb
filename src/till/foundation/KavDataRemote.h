#pragma once

namespace norvik {

class TPosGlobals;

// The oldest frequent-shopper server the till works with.
inline constexpr const char *MinShopperServerVersion = "07.01.29";

// Sends "VERS¦" and this program's version on the frequent-shopper link (the hub's GetPosShopper).
// A failed request or an older server is logged, shown and ends the program (the hub's Terminate);
// the result is then false. hub: null means the program's hub.
bool CheckShopperServerVersion(TPosGlobals *hub = nullptr);

} // namespace norvik
