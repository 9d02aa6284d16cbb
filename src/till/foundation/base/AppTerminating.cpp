/*
 * Holds one process-wide atomic flag that, once set, is not cleared again.
 */
#include "AppTerminating.h"

#include <atomic>

namespace norvik {

namespace {

std::atomic<bool> terminating{false};

} // namespace

void SetApplicationTerminating()
{
    terminating = true;
}

bool ApplicationTerminating()
{
    return terminating;
}

} // namespace norvik
