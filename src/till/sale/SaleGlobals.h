#pragma once

namespace norvik {

// Has TPosGlobals::CreateGlobals make the sale engine's singletons right after TStore, owned by the
// hub and freed in reverse. Called once by each program (and test) before CreateGlobals; repeated
// calls change nothing.
void InstallSaleGlobals();

} // namespace norvik
