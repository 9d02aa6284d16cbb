#pragma once

#include "till/foundation/TillServices.h"

namespace norvik {

// The oldest frequent-shopper server the till works with.
inline constexpr const char *MinShopperServerVersion = "07.01.29";

// Sends "VERS¦" and this program's version on the site server's frequent-shopper link. A failed
// request or an older server is logged, shown and ends the program (the user side's Terminate);
// the result is then false. No shopper link is an assertion failure.
bool CheckShopperServerVersion(const TillServices &services);

} // namespace norvik
