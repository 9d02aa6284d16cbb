#include "KavClerk.h"

namespace norvik {

TPosClerk *PosClerk = nullptr;

} // namespace norvik
