// Norvik_Server: command line and start-up.
#include "Dispatcher.h"
#include "Folders.h"
#include "IniFile.h"
#include "MessageChannel.h"
#include "ServerListeners.h"
#include "StatusLog.h"
#include "XRSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace norvik;

namespace {

void usage()
{
    std::fputs("usage: Norvik_Server [--headless] [--config-dir DIR]\n", stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    // SIGTERM and SIGINT end the server in order: every thread blocks them and the main loop reads them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QString configArg;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--headless")) {
            continue;
        } else if (a == QLatin1String("--config-dir") && i + 1 < args.size()) {
            configArg = args[++i];
        } else if (a.startsWith(QLatin1String("--config-dir="))) {
            configArg = a.mid(13);
        } else {
            usage();
            return 1;
        }
    }

    const QString configDir = Folders::serverConfigDir(configArg);
    const QString dataPath = readProfileString(configDir + QStringLiteral("/Halcyon.cfg"),
                                               QStringLiteral("Alias"), QStringLiteral("POSPATH")).trimmed();
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir()) {
        std::fputs("A valid data path has not been found.\n", stderr);
        return 2;
    }
    const QString dataFolder = QDir::cleanPath(dataPath);
    SetStatusLogDataPath(dataFolder);
    const IniFile serverConfig(configDir + QStringLiteral("/ServerConfig.ini"));

    TRequestDispatcher dispatcher;
    dispatcher.SetDataPath(dataFolder);
    dispatcher.SetDebug(serverConfig.readBool(QStringLiteral("Debug"), QStringLiteral("Enabled"), false));

    TServerListeners listeners(Folders::portBase(),
                               [&dispatcher](TSvrRxTx &c) { dispatcher.DispatchRequest(c); });
    try {
        listeners.SetActive(true);
    } catch (const EXRSocketError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }

    TMessageChannel channel(dispatcher.AtomMessage());
    if (!channel.Open(configDir))
        StatusLog("The window-message socket could not be opened in " + QFile::encodeName(configDir));

    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });

    const int result = app.exec();
    listeners.SetActive(false);
    channel.Close();
    ::close(signalFd);
    return result;
}
