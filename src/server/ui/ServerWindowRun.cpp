/*
 * Runs the server as a windowed process, from crash handling to exit status. The locks come first,
 * so a refused lock ends the run before ServerMain is built. Then the windows are handed to the
 * server and to the main window as callbacks, and the splash screen covers server.start(). After
 * the event loop ends, shutdown() runs while the windows and the locks still exist.
 */
#include "server/ui/ServerWindowRun.h"

#include "core/CrashReport.h"
#include "core/Folders.h"
#include "server/app/ServerLocks.h"
#include "server/app/ServerMain.h"
#include "server/app/ServerModules.h"
#include "server/app/ServerRun.h"
#include "server/app/SignalWatcher.h"
#include "server/tables/DataPath.h"
#include "server/ui/BackupForm.h"
#include "server/ui/SrvDMPrompts.h"
#include "server/ui/srvmain.h"
#include "server/ui/SrvPrinterForm.h"
#include "server/ui/SrvSplash.h"
#include "server/ui/Unit1Form.h"
#include "widgets/BoxPrompter.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>

namespace norvik {

int RunServerWindow(int &argc, char **argv, const QString &configArg)
{
    CrashReport::install(QStringLiteral("Norvik_Server"), CrashReport::Style::PerProcess);
    // QApplication keeps a reference to argc, which is why it is passed by reference all the way
    // from the caller.
    QApplication app(argc, argv);
    // Otherwise Qt would end the event loop when the last visible window closes, even with the
    // tray icon still in use.
    QApplication::setQuitOnLastWindowClosed(false);
    // Messages and questions in the big box.
    InstallBoxPrompter();
    SignalWatcher stopSignals;

    const QString configDir = Folders::serverConfigDir(configArg);
    ServerLocks locks;
    QString error;
    if (const int status = locks.lockConfig(configDir, error); status != ExitNormal) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        if (status == ExitAlreadyRunning)
            MiscFuncs::MessageOk(error, QStringLiteral("Try Alt-TAB"));
        return status;
    }
    // A missing or invalid data path is no error yet: the data lock is skipped and server.start()
    // below decides.
    if (const QString dataPath = DataPath::readDataPath(configDir); DataPath::isValid(dataPath)) {
        if (const int status = locks.lockData(dataPath, error); status != ExitNormal) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            MiscFuncs::MessageOk(error, QStringLiteral("Norvik_Server"));
            return status;
        }
    }

    ServerMain::Options options;
    options.configDir = configDir;
    options.portBase = Folders::portBase();
    ServerMain server(options);
    ServerModules &modules = server.modules();
    modules.tables().SetStoreQuestion(AskDefaultStore);
    // The spooler's status window, made once and shown modally from the File menu.
    TfSrvPrinter printerStatus(modules.spooler());
    TfSrvMain::Windows windows;
    windows.printerStatus = [&printerStatus] { printerStatus.exec(); };
    // The hidden "Test" command: the developer's test load of PLU__100.DBF.
    windows.testForm = [&modules] {
        TForm1 form(modules.itemDb());
        form.exec();
    };
    windows.backup = [&modules] { RunBackupData(modules.itemDb().DataPath(), nullptr); };
    std::unique_ptr<TfBackup> archiveWindow;
    // Starting from the existing hooks keeps those that are not replaced here.
    ServerStartup::Hooks hooks = server.startup().hooks();
    hooks.backupData = windows.backup;
    hooks.createArchiveWindow = [&archiveWindow, configDir] {
        archiveWindow = std::make_unique<TfBackup>(configDir);
    };
    server.startup().setHooks(hooks);
    TfSrvMain window(server, QSystemTrayIcon::isSystemTrayAvailable(), windows);

    auto *splash = new TSrvSplashForm;
    SetSrvSplashForm(splash);
    splash->show();
    splash->repaint();
    // Lets the splash screen appear before start() occupies this thread.
    QCoreApplication::processEvents();
    const bool started = server.start();
    SetSrvSplashForm(nullptr);
    delete splash;
    if (!started) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(ServerStartup::noDataPathText()),
                     qPrintable(DataPath::problem(configDir)));
        return ExitNoDataPath;
    }
    window.showTrayIcon();
    window.show();
    QObject::connect(&stopSignals, &SignalWatcher::terminateRequested, &window,
                     &TfSrvMain::closeWithoutAsking);
    app.exec();
    server.shutdown();
    return ExitNormal;
}

} // namespace norvik
