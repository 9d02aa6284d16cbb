#pragma once

#include <string>

namespace norvik {

struct VersionNumber {
    int major, minor, patch, build;
};

VersionNumber programVersion();
// "07.19.09": two digits for each of major, minor and patch.
std::string versionText();
// "07.19.09.0366".
std::string versionTextWithBuild();

} // namespace norvik
