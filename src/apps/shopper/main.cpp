// Norvik_Shopper: the frequent-shopper server. Only the command line is handled here.
#include "core/KillPoint.h"
#include "core/Version.h"
#include "server/app/ServerRun.h"
#include "server/shopper/ShopperService.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads the shopper server's command line and passes the config folder to RunShopperHeadless,
// whose result becomes the exit status. An unknown argument or a missing --headless prints a
// message and this text to stderr and ends with the bad command line status, before any service is
// started.
const char *const Usage =
    "usage: Norvik_Shopper --headless [--config-dir DIR] [--version] [--help]\n"
    "  --headless        run without a window (the only way it runs)\n"
    "  --config-dir DIR  folder of Halcyon.cfg and Shopper.ini\n"
    "                    (default: $NORVIK_HOME, else ~/.config/norvik)\n"
    "The shopper tables are those of the data folder Halcyon.cfg names. Shopper.ini [Shopper]\n"
    "AllowedPeers lists the peers that may read and append tables and change shoppers\n"
    "(default 127.0.0.1; empty: none).\n"
    "It listens on $NORVIK_SHOPPER_PORT_BASE and the next port (default 7522 and 7523).\n";

} // namespace

int main(int argc, char *argv[])
{
    norvik::ArmKillPoint();
    bool headless = false;
    QString configDir;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            // Only noted here and checked after the loop, so the option may stand anywhere.
            headless = true;
        } else if (std::strcmp(a, "--config-dir") == 0 && i + 1 < argc) {
            // The next word is taken even if it starts with dashes. As the last argument,
            // "--config-dir" fails the range test and ends up as an unknown argument.
            configDir = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(a, "--config-dir=", 13) == 0) {
            // 13 is the length of "--config-dir=", so the folder starts right after the sign.
            configDir = QString::fromLocal8Bit(a + 13);
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("Norvik_Shopper %s\n", norvik::versionText().c_str());
            return norvik::ExitNormal;
        } else if (std::strcmp(a, "--help") == 0) {
            std::fputs(Usage, stdout);
            return norvik::ExitNormal;
        } else {
            std::fprintf(stderr, "Norvik_Shopper: unknown argument %s\n", a);
            std::fputs(Usage, stderr);
            return norvik::ExitBadCommandLine;
        }
    }
    // --version and --help have already returned by now, so they work without --headless.
    if (!headless) {
        std::fputs("Norvik_Shopper: --headless is needed\n", stderr);
        std::fputs(Usage, stderr);
        return norvik::ExitBadCommandLine;
    }
    return norvik::RunShopperHeadless(argc, argv, configDir);
}
