#include "server/app/ServerRun.h"

#include "CrashReport.h"
#include "Folders.h"
#include "server/app/HeadlessFront.h"
#include "InstanceLock.h"
#include "server/app/ServerMain.h"
#include "server/app/ServerStartup.h"
#include "server/app/SignalWatcher.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace norvik {

int RunServerHeadless(int &argc, char **argv, const QString &configArg)
{
    CrashReport::install(QStringLiteral("Norvik_Server"), CrashReport::Style::PerProcess);
    QCoreApplication app(argc, argv);
    SignalWatcher stopSignals;

    const QString configDir = Folders::serverConfigDir(configArg);
    InstanceLock lock(InstanceLock::serverFileName());
    switch (lock.acquire(configDir)) {
    case InstanceLock::Acquired:
        break;
    case InstanceLock::Busy:
        std::fputs("POSServer is already running.\n", stderr);
        return ExitAlreadyRunning;
    case InstanceLock::Failed:
        std::fprintf(stderr, "Cannot lock %s in %s\n", qPrintable(lock.fileName()),
                     qPrintable(configDir));
        return ExitAlreadyRunning;
    }

    ServerMain::Options options;
    options.configDir = configDir;
    options.portBase = Folders::portBase();
    // $NORVIK_ONLINE_DELAY_MS (0 to 1000) shortens the pause before the listeners go online, so
    // that tests which start many servers do not wait a second for each.
    if (const char *text = std::getenv("NORVIK_ONLINE_DELAY_MS"); text && *text) {
        char *end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (*end == '\0' && ms >= 0 && ms <= 1000)
            options.onlineDelayMs = int(ms);
    }
    ServerMain server(options);
    HeadlessFront front(server);
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(ServerStartup::noDataPathText()));
        return ExitNoDataPath;
    }
    front.setStarting(false);
    QObject::connect(&stopSignals, &SignalWatcher::terminateRequested, &app, [&server] {
        server.shutdown();
        QCoreApplication::quit();
    });
    server.startOnlineTimer();
    app.exec();
    server.shutdown();
    return ExitNormal;
}

} // namespace norvik
