// Norvik_Client: the till. Start-up and command line only.

#include "core/Folders.h"
#include "core/InstanceLock.h"
#include "core/Version.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/reports/MailSender.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DebugBreak.h"
#include "till/foundation/TillStartUp.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/start/TillApplication.h"
#include "widgets/BoxPrompter.h"
#include "widgets/UiMap.h"
#include "widgets/WidgetMiscFuncs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <string>
#include <cstdio>

using namespace norvik;

namespace {

const char *const Usage =
    "usage: Norvik_Client [--state-dir DIR] [--version] [--help] [--set-mail-password]\n"
    "  --state-dir DIR  the terminal's own folder: Server.INI, Halcyon.cfg, ClientConfig.ini,\n"
    "                   TillexL.INI and the status log in its debug folder\n"
    "                   (default: $NORVIK_HOME, else ~/.local/share/norvik/till)\n"
    "  --version        print the version and end\n"
    "  --help           print this text and end\n"
    "  --set-mail-password  read the mail password from the first line of standard input,\n"
    "                   store it protected as [Mail] Password of ClientConfig.ini and end\n"
    "The server is found through Server.INI; its ports are $NORVIK_PORT_BASE and the next\n"
    "(default 7524 and 7525).\n";

// The mail password from standard input (one line, its line end dropped) into the state folder's
// ClientConfig.ini, protected. Needs no display.
int setMailPassword(const QString &stateDir)
{
    std::string line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        line += char(c);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty()) {
        std::fputs("Norvik_Client: no mail password on standard input; nothing stored\n", stderr);
        return 1;
    }
    QString why;
    if (!QDir().mkpath(stateDir) || !MailSender::StorePassword(stateDir, QString::fromLocal8Bit(line), &why)) {
        std::fprintf(stderr, "Norvik_Client: the mail password was not stored: %s\n",
                     qPrintable(why.isEmpty() ? stateDir : why));
        return 1;
    }
    std::printf("The mail password is stored protected in %s\n",
                qPrintable(QDir(stateDir).filePath(QStringLiteral("ClientConfig.ini"))));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread starts, so that only the watcher takes SIGUSR1, SIGTERM and SIGINT.
    TDebugBreakThread::blockSignals();

    // The command line is read before any window system is needed.
    QCommandLineParser parser;
    QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    QCommandLineOption versionOption(QStringLiteral("version"), QString());
    QCommandLineOption stateDirOption(QStringLiteral("state-dir"), QString(), QStringLiteral("dir"));
    QCommandLineOption mailPasswordOption(QStringLiteral("set-mail-password"), QString());
    parser.addOptions({helpOption, versionOption, stateDirOption, mailPasswordOption});
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Options of the window system (-platform and the like) are left to QApplication.
    parser.parse(arguments);
    if (parser.isSet(helpOption)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("Norvik_Client %s\n", versionText().c_str());
        return 0;
    }
    if (parser.isSet(mailPasswordOption))
        return setMailPassword(Folders::tillStateDir(parser.value(stateDirOption)));

    // One till per state folder, decided before any window system is touched.
    InstanceLock instance(InstanceLock::tillFileName(), true);
    QString why;
    const QString stateDir = TillStartUp::LockStateFolder(parser.value(stateDirOption), instance,
                                                          QStringLiteral("Norvik_Client"), &why);
    if (stateDir.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }

    TTillApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Norvik_Client"));
    // The till ends through the start screen's Quit or a signal only: a box or the log-on screen
    // closing over the hidden start screen is no last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // NORVIK_UI_MAP=file: the on-screen picture for process tests that drive the till by keys and clicks.
    UiMap::installFromEnvironment();
    // Messages and questions in the big box; NORVIK_PROMPTS=stderr leaves them to the headless
    // prompter, which writes each to standard error and answers it (for process tests).
    if (qEnvironmentVariable("NORVIK_PROMPTS") != QLatin1String("stderr"))
        InstallBoxPrompter();
    else
        MiscFuncs::InstallFailureReporter();

    SetProgramFolder(stateDir);
    CrashReport::install(QStringLiteral("Norvik_Client"), CrashReport::Style::PerEvent);
    CrashReport::setFolder(stateDir + QStringLiteral("/Debug"));

    // SIGTERM and SIGINT end the program as its Quit does; SIGUSR1 writes a debug-break report.
    TDebugBreakThread watcher([] {
        QMetaObject::invokeMethod(qApp, [] {
            RunGuarded("Terminate", [] {
                SetApplicationTerminating();
                QCoreApplication::exit(0);
            });
        }, Qt::QueuedConnection);
    });
    DebugBreakKeyFilter debugKeys;
    app.installEventFilter(&debugKeys);

    int rc = 0;
    {
        ClientStart start(stateDir);
        start.SetModulesBuilt(InstallStartScreenBackOffice);
        if (start.Run())
            rc = app.exec();
        else
            rc = start.ExitStatus();
    }
    FreeConfig();
    return rc;
}
