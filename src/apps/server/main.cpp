// Norvik_Server: the site server. Only the command line is handled here.
#include "core/KillPoint.h"
#include "core/Version.h"
#include "dbf/DbfTable.h"
#include "server/app/ServerRun.h"
#include "server/app/SiteInit.h"
#include "server/ui/ServerWindowRun.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <string>
#include <thread>

namespace {

// Reads the server's command line and hands over to one of four runs: preparing a site, adding the
// first manager, serving headless or serving with a window. main collects the options, stops at
// the first bad one, then checks which go together; the chosen run's result becomes the exit
// status. The lock retry wait is set before a run starts. This text is printed for --help and
// after each command line error, and has to be kept in step with the parser by hand.
const char *const Usage =
    "usage: Norvik_Server [--headless] [--config-dir DIR] [--version] [--help]\n"
    "       Norvik_Server [--config-dir DIR] --init-site [--store NNN]... [--first-manager CODE NAME]\n"
    "       Norvik_Server [--config-dir DIR] --first-manager CODE NAME\n"
    "  --headless        run without a window, tray or dialogs (for a service)\n"
    "  --config-dir DIR  folder of Halcyon.cfg, ServerConfig.ini and Backup.Ini\n"
    "                    (default: $NORVIK_HOME, else ~/.config/norvik)\n"
    "  --version         print the version and end\n"
    "  --help            print this text and end\n"
    "  --init-site       prepare a new site in the data folder Halcyon.cfg names: every missing\n"
    "                    general table, the tables of each store (default 100), PreLoad.Txt and\n"
    "                    the general indexes; then end\n"
    "  --store NNN       a store for --init-site (may be given several times)\n"
    "  --first-manager CODE NAME\n"
    "                    add the clerk that the site is first entered with: code (1 to 99999)\n"
    "                    and name, in every store, with the rights \"Manager\" and every report;\n"
    "                    refused when a store has a clerk of that code\n"
    "The server listens on $NORVIK_PORT_BASE and the next port (default 7524 and 7525).\n"
    "Exit status: 0 ended normally, 1 bad command line, 2 no valid data folder, 3 already\n"
    "running (config folder or data folder), 4 could not start serving (a port or the general\n"
    "tables), 5 the config folder cannot be created or written.\n";

// $NORVIK_LOCK_RETRY_MS (0 to 1000) replaces the 50 ms wait between two tries of a record or table
// lock, so that tests of a lock held to the end do not wait for every try.
void applyLockRetryWait()
{
    const char *text = std::getenv("NORVIK_LOCK_RETRY_MS");
    char *end = nullptr;
    const long ms = text && *text ? std::strtol(text, &end, 10) : -1;
    // For an unset or empty variable ms is -1 and end is still null, so the range test must come
    // before *end is read. "20ms" stops at the m and "abc" at the a, and both are ignored; "0" is
    // accepted and means no wait.
    if (ms < 0 || ms > 1000 || *end != '\0')
        return;
    // The replacement disregards the pause it is handed and sleeps for ms, which is captured by
    // value because the function outlives this call.
    norvik::dbf::setRetryPause([ms](std::chrono::milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
}

// Returns the exit status, so a caller can report and leave main in one statement.
int badCommandLine(const std::string &what)
{
    std::fprintf(stderr, "Norvik_Server: %s\n", what.c_str());
    std::fputs(Usage, stderr);
    return norvik::ExitBadCommandLine;
}

// A store number: three letters or digits.
bool validStore(const char *s)
{
    if (std::strlen(s) != 3)
        return false;
    // isalnum needs the unsigned cast, since a negative char is undefined for it, and it follows
    // the locale, so bytes over 127 are refused separately. "A1b" passes and "1-2" does not.
    for (const char *p = s; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) || static_cast<unsigned char>(*p) > 127)
            return false;
    return true;
}

} // namespace

// Options are read from left to right. --version and --help return at once, so whatever follows
// them is not looked at, while an error before them is reported instead.
int main(int argc, char *argv[])
{
    // Two hundred connection threads would each get an arena of their own, keeping what a request
    // once took: a few shared arenas give the memory of large requests back when they end.
    ::mallopt(M_ARENA_MAX, 2);
    norvik::ArmKillPoint();
    bool headless = false;
    bool initSite = false;
    QStringList stores;
    QString configDir;
    std::optional<norvik::FirstManager> manager;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // The value of "--name VALUE" or "--name=VALUE"; null when this is not that option.
        auto value = [&](const char *name) -> const char * {
            const std::size_t n = std::strlen(name);
            // After n equal characters a[n] is at worst the terminator, so reading it stays inside
            // the string. For "--store=101" n is 7 and the value starts at position 8.
            if (std::strncmp(a, name, n) == 0 && a[n] == '=')
                return a + n + 1;
            if (std::strcmp(a, name) != 0)
                return nullptr;
            // Taking the next word moves i past it. A word that starts with two dashes is left
            // alone: "--config-dir --headless" gives an empty value, which the caller reports just
            // like a missing one.
            return i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0 ? argv[++i] : "";
        };
        if (std::strcmp(a, "--headless") == 0) {
            headless = true;
        } else if (const char *dir = value("--config-dir")) {
            if (*dir == '\0')
                return badCommandLine("--config-dir needs a folder");
            configDir = QString::fromLocal8Bit(dir);
        } else if (std::strcmp(a, "--init-site") == 0) {
            initSite = true;
        } else if (std::strcmp(a, "--first-manager") == 0) {
            // Both following words are taken as they stand, even if they start with dashes, and
            // there is no form with an equals sign.
            if (i + 2 >= argc)
                return badCommandLine("--first-manager needs a code and a name");
            manager = norvik::FirstManager{QString::fromLocal8Bit(argv[i + 1]),
                                           QString::fromLocal8Bit(argv[i + 2])};
            i += 2;
            if (const QString bad = norvik::CheckFirstManager(*manager); !bad.isEmpty())
                return badCommandLine("--first-manager: " + bad.toStdString());
        } else if (const char *store = value("--store")) {
            if (*store == '\0')
                return badCommandLine("--store needs a store number");
            if (!validStore(store))
                return badCommandLine(std::string("--store ") + store
                                      + ": a store number is three letters or digits");
            stores << QString::fromLocal8Bit(store);
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("Norvik_Server %s\n", norvik::versionText().c_str());
            return norvik::ExitNormal;
        } else if (std::strcmp(a, "--help") == 0) {
            std::fputs(Usage, stdout);
            return norvik::ExitNormal;
        } else {
            return badCommandLine(std::string("unknown option ") + a);
        }
    }
    // Checked after the loop, so --store may come before --init-site.
    if (!stores.isEmpty() && !initSite)
        return badCommandLine("--store is only used with --init-site");
    applyLockRetryWait();
    if (manager && headless)
        return badCommandLine("--first-manager is not used with --headless");
    // Must be tested before the manager branch: with both options the site is prepared and the
    // manager passed along, as a pointer into the local optional that is valid for the whole call.
    if (initSite)
        return norvik::RunInitSite(configDir, stores, manager ? &*manager : nullptr);
    if (manager)
        return norvik::RunFirstManager(configDir, *manager);
    return headless ? norvik::RunServerHeadless(argc, argv, configDir)
                    : norvik::RunServerWindow(argc, argv, configDir);
}
