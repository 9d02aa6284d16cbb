/*
 * Defines two program-wide TSell pointers, both null until something assigns them.
 */
#include "KavSellItem.h"

namespace norvik {

TSell *PosSell = nullptr;
TSell *PosKitchenCancel = nullptr;

} // namespace norvik
