/*
 * Holds the single definitions of the two objects the header declares extern.
 */
#include "KavMiscFuncs.h"

namespace norvik::KavMiscFuncs {

TAppLock AppLock;
TStopWatch StopWatch;

} // namespace norvik::KavMiscFuncs
