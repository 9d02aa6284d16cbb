/*
 * Gives the version macros of NorvikVersion.h out as a struct of numbers and as two zero-padded
 * texts.
 */
#include "Version.h"

#include "core/NorvikVersion.h"

#include <cstdio>

namespace norvik {

VersionNumber programVersion()
{
    return {NORVIK_VERSION_MAJOR, NORVIK_VERSION_MINOR, NORVIK_VERSION_PATCH, NORVIK_VERSION_BUILD};
}

std::string versionText()
{
    char buf[32];
    // The precision is a minimum of digits, not a cut: 7 prints as "07", 123 in full.
    std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d", NORVIK_VERSION_MAJOR, NORVIK_VERSION_MINOR,
                  NORVIK_VERSION_PATCH);
    return buf;
}

std::string versionTextWithBuild()
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d.%.4d", NORVIK_VERSION_MAJOR, NORVIK_VERSION_MINOR,
                  NORVIK_VERSION_PATCH, NORVIK_VERSION_BUILD);
    return buf;
}

} // namespace norvik
