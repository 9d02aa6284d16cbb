/*
 * Ends the process at a point chosen through the environment: arming stores the name and installs
 * a handler that compares it with each point reached.
 */
#include "KillPoint.h"

#include "dbf/DbfTestPoints.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace norvik {

namespace {

const char *armed = nullptr;

void killAtArmed(const char *point)
{
    if (std::strcmp(armed, point) == 0)
        std::raise(SIGKILL);
}

} // namespace

void ArmKillPoint()
{
    armed = std::getenv("NORVIK_KILL_AT");
    // The handler is installed only with a name set, so its strcmp never gets a null pointer.
    if (armed && *armed)
        dbf::setTestPointHandler(killAtArmed);
}

void KillPoint(const char *point)
{
    dbf::testPoint(point);
}

} // namespace norvik
