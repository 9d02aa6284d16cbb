/*
 * Runs the server process without a display, from the first lock to the exit status. The config
 * folder is locked first, then the data folder if it is valid, and after that the server and its
 * headless front are built and started. A timer then brings the listeners online while the event
 * loop runs. A stop signal or a failed start shuts the server down and quits the loop. The locks
 * are declared before the server, so they are released after it is destroyed.
 */
#include "server/app/ServerRun.h"

#include "core/CrashReport.h"
#include "core/Folders.h"
#include "server/app/HeadlessFront.h"
#include "server/app/ServerLocks.h"
#include "server/app/ServerMain.h"
#include "server/app/ServerStartup.h"
#include "server/app/SignalWatcher.h"
#include "server/tables/DataPath.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace norvik {

int RunServerHeadless(int &argc, char **argv, const QString &configArg)
{
    CrashReport::install(QStringLiteral("Norvik_Server"), CrashReport::Style::PerProcess);
    QCoreApplication app(argc, argv);
    // Built after the application object and so destroyed before it. A stop signal that arrives
    // during start-up waits in the watcher's socket until an event loop reads it.
    SignalWatcher stopSignals;

    const QString configDir = Folders::serverConfigDir(configArg);
    ServerLocks locks;
    QString error;
    if (const int status = locks.lockConfig(configDir, error); status != ExitNormal) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return status;
    }
    // The data folder is locked before anything is written there or any port is opened.
    const QString dataPath = DataPath::readDataPath(configDir);
    // An invalid folder stays unlocked and is no error yet; a start() that returns false below
    // ends the run with ExitNoDataPath.
    if (DataPath::isValid(dataPath)) {
        if (const int status = locks.lockData(dataPath, error); status != ExitNormal) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return status;
        }
    }

    ServerMain::Options options;
    options.configDir = configDir;
    options.portBase = Folders::portBase();
    // $NORVIK_ONLINE_DELAY_MS (0 to 1000) shortens the pause before the listeners go online, so
    // that tests which start many servers do not wait a second for each. $NORVIK_SHUTDOWN_WAIT_MS
    // (0 to 10000) shortens how long the end waits for running requests, for tests of that end.
    const auto shorterMs = [](const char *name, int &ms, long most) {
        if (const char *text = std::getenv(name); text && *text) {
            char *end = nullptr;
            const long value = std::strtol(text, &end, 10);
            // The whole text must be a number in range, otherwise ms keeps its default: with a
            // limit of 1000, "250" is taken, while "250ms", "-1" and "1001" are ignored.
            if (*end == '\0' && value >= 0 && value <= most)
                ms = int(value);
        }
    };
    shorterMs("NORVIK_ONLINE_DELAY_MS", options.onlineDelayMs, 1000);
    shorterMs("NORVIK_SHUTDOWN_WAIT_MS", options.shutdownWaitMs, 10000);
    ServerMain server(options);
    HeadlessFront front(server);
    if (!server.start()) {
        HeadlessFront::report(ServerStartup::noDataPathText());
        HeadlessFront::report(DataPath::problem(configDir));
        return ExitNoDataPath;
    }
    front.setStarting(false);
    int status = ExitNormal;
    QObject::connect(&stopSignals, &SignalWatcher::terminateRequested, &app, [&server] {
        server.shutdown();
        QCoreApplication::quit();
    });
    // The handler writes the local status by reference, so the failure reaches the return after
    // exec(); a stop signal leaves it at ExitNormal.
    QObject::connect(&server, &ServerMain::startFailed, &app, [&server, &status] {
        status = ExitCannotServe;
        server.shutdown();
        QCoreApplication::quit();
    });
    bool announced = false;
    QObject::connect(&server, &ServerMain::statusChanged, &app, [&] {
        if (!server.online() || announced)
            return;
        // Later changes of status, such as going offline and online again, print no second line.
        announced = true;
        QString folder = server.startup().dataPath();
        if (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        std::printf("Serving %s on ports %d and %d\n", qPrintable(folder), options.portBase,
                    options.portBase + 1);
        std::fflush(stdout);
    });
    server.startOnlineTimer();
    app.exec();
    // Also reached after a handler above has shut the server down, so shutdown() has to bear a
    // second call.
    server.shutdown();
    return status;
}

} // namespace norvik
