#include "KillPoint.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace norvik {

void KillPoint(const char *point)
{
    static const char *const armed = std::getenv("NORVIK_KILL_AT");
    if (armed && std::strcmp(armed, point) == 0)
        std::raise(SIGKILL);
}

} // namespace norvik
