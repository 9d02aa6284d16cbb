// Norvik_Server: the site server. Only the command line is handled here.
#include "ServerRun.h"
#include "ServerWindowRun.h"
#include "Version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char *const Usage =
    "usage: Norvik_Server [--headless] [--config-dir DIR] [--version] [--help]\n"
    "  --headless        run without a window, tray or dialogs (for a service)\n"
    "  --config-dir DIR  folder of Halcyon.cfg, ServerConfig.ini and Backup.Ini\n"
    "                    (default: $NORVIK_HOME, else ~/.config/norvik)\n"
    "  --version         print the version and end\n"
    "  --help            print this text and end\n"
    "The server listens on $NORVIK_PORT_BASE and the next port (default 7524 and 7525).\n";

} // namespace

int main(int argc, char *argv[])
{
    bool headless = false;
    QString configDir;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(a, "--config-dir") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            configDir = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(a, "--config-dir=", 13) == 0 && a[13] != '\0') {
            configDir = QString::fromLocal8Bit(a + 13);
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("Norvik_Server %s\n", norvik::versionText().c_str());
            return norvik::ExitNormal;
        } else if (std::strcmp(a, "--help") == 0) {
            std::fputs(Usage, stdout);
            return norvik::ExitNormal;
        } else {
            std::fprintf(stderr, "Norvik_Server: unknown option %s\n", a);
            std::fputs(Usage, stderr);
            return norvik::ExitBadCommandLine;
        }
    }
    return headless ? norvik::RunServerHeadless(argc, argv, configDir)
                    : norvik::RunServerWindow(argc, argv, configDir);
}
