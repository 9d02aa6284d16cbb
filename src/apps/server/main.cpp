// Norvik_Server: the site server. Only the command line is handled here.
#include "DbfTable.h"
#include "server/app/ServerRun.h"
#include "server/app/SiteInit.h"
#include "server/ui/ServerWindowRun.h"
#include "Version.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char *const Usage =
    "usage: Norvik_Server [--headless] [--config-dir DIR] [--version] [--help]\n"
    "       Norvik_Server [--config-dir DIR] --init-site [--store NNN]...\n"
    "  --headless        run without a window, tray or dialogs (for a service)\n"
    "  --config-dir DIR  folder of Halcyon.cfg, ServerConfig.ini and Backup.Ini\n"
    "                    (default: $NORVIK_HOME, else ~/.config/norvik)\n"
    "  --version         print the version and end\n"
    "  --help            print this text and end\n"
    "  --init-site       prepare a new site in the data folder Halcyon.cfg names: every missing\n"
    "                    general table, the tables of each store (default 100), PreLoad.Txt and\n"
    "                    the general indexes; then end\n"
    "  --store NNN       a store for --init-site (may be given several times)\n"
    "The server listens on $NORVIK_PORT_BASE and the next port (default 7524 and 7525).\n";

// $NORVIK_LOCK_RETRY_MS (0 to 1000) replaces the 50 ms wait between two tries of a record or table
// lock, so that tests of a lock held to the end do not wait for every try.
void applyLockRetryWait()
{
    const char *text = std::getenv("NORVIK_LOCK_RETRY_MS");
    char *end = nullptr;
    const long ms = text && *text ? std::strtol(text, &end, 10) : -1;
    if (ms < 0 || ms > 1000 || *end != '\0')
        return;
    norvik::dbf::setRetryPause([ms](std::chrono::milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    bool headless = false;
    bool initSite = false;
    QStringList stores;
    QString configDir;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(a, "--config-dir") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            configDir = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(a, "--config-dir=", 13) == 0 && a[13] != '\0') {
            configDir = QString::fromLocal8Bit(a + 13);
        } else if (std::strcmp(a, "--init-site") == 0) {
            initSite = true;
        } else if (std::strcmp(a, "--store") == 0 && i + 1 < argc) {
            stores << QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(a, "--store=", 8) == 0) {
            stores << QString::fromLocal8Bit(a + 8);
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
    if (!stores.isEmpty() && !initSite) {
        std::fputs("Norvik_Server: --store is only used with --init-site\n", stderr);
        std::fputs(Usage, stderr);
        return norvik::ExitBadCommandLine;
    }
    applyLockRetryWait();
    if (initSite)
        return norvik::RunInitSite(configDir, stores);
    return headless ? norvik::RunServerHeadless(argc, argv, configDir)
                    : norvik::RunServerWindow(argc, argv, configDir);
}
