// Norvik_Client: the till. Start-up and command line only.

#include "BoxPrompter.h"
#include "CliConfig.h"
#include "ClientStart.h"
#include "DebugBreak.h"
#include "Folders.h"
#include "KavGlobals.h"
#include "InstanceLock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

using namespace norvik;

int main(int argc, char *argv[])
{
    // Before any thread starts, so that only the watcher takes SIGUSR1, SIGTERM and SIGINT.
    TDebugBreakThread::blockSignals();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Norvik till"));
    parser.addHelpOption();
    QCommandLineOption stateDirOption(QStringLiteral("state-dir"),
                                      QStringLiteral("Folder of the till's own files."),
                                      QStringLiteral("dir"));
    parser.addOption(stateDirOption);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);

    // One till per state folder, decided before any window system is touched.
    InstanceLock instance(InstanceLock::tillFileName(), true);
    const QString stateDir = Folders::tillStateDir(parser.value(stateDirOption));
    QString why;
    switch (instance.acquire(stateDir, LockRetry::Instance, &why)) {
    case InstanceLock::Acquired:
        break;
    case InstanceLock::Busy:
        return 1;
    case InstanceLock::Failed:
        std::fprintf(stderr, "Norvik_Client: %s\n", qPrintable(why));
        return 1;
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Norvik_Client"));
    // Messages and questions in the big box.
    InstallBoxPrompter();
    parser.process(app);

    SetProgramFolder(stateDir);
    CrashReport::install(QStringLiteral("Norvik_Client"), CrashReport::Style::PerEvent);
    CrashReport::setFolder(stateDir + QStringLiteral("/Debug"));

    // SIGTERM and SIGINT end the program as its Quit does; SIGUSR1 writes a debug-break report.
    TDebugBreakThread watcher([] {
        QMetaObject::invokeMethod(qApp, [] {
            RunGuarded("Terminate", [] {
                if (PosGlobals) {
                    PosGlobals->Terminate();
                } else {
                    SetApplicationTerminating();
                    QCoreApplication::exit(0);
                }
            });
        }, Qt::QueuedConnection);
    });
    DebugBreakKeyFilter debugKeys;
    app.installEventFilter(&debugKeys);

    int rc = 0;
    {
        ClientStart start(stateDir);
        if (start.Run())
            rc = app.exec();
    }
    FreeConfig();
    return rc;
}
