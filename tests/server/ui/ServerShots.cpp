// Renders the server window and the settings dialog to PNG files for review:
//   xvfb-run -a build/tests/server_shots OUTDIR
#include "server/tables/DataPath.h"
#include "server/app/ServerMain.h"
#include "server/app/ServerModules.h"
#include "server/ui/SrvSetup.h"
#include "server/ui/srvmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace norvik;

// The exit code tells the failures apart: 1 for a missing OUTDIR, 2 when the server does not
// start, 3 when an image cannot be saved. argc is tested after QApplication is built, because Qt
// first removes the options it recognises itself.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: server_shots OUTDIR\n", stderr);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // Declared before the server and the window, so the folder is deleted after both are gone.
    QTemporaryDir root;
    const QString config = root.filePath(QStringLiteral("config"));
    // The trailing slash matters: file names are appended straight to this string.
    const QString data = root.filePath(QStringLiteral("data")) + u'/';
    QDir().mkpath(config);
    QDir().mkpath(data + QStringLiteral("Debug"));
    QFile setup(data + QStringLiteral("POSSETUP.DBF"));
    setup.open(QIODevice::WriteOnly);
    setup.close();
    QFile preload(data + QStringLiteral("PreLoad.Txt"));
    preload.open(QIODevice::WriteOnly);
    preload.write("101\r\n102\r\n");
    preload.close();
    DataPath::writeDataPath(config, data);

    ServerMain::Options o;
    o.configDir = config;
    o.portBase = 1;
    // 86,400,000 ms still fits a 32-bit int.
    o.onlineDelayMs = 24 * 3600 * 1000; // stays offline
    ServerMain server(o);
    TfSrvMain window(server, false);
    if (!server.start())
        return 2;
    window.show();
    auto *clients = window.findChild<QListWidget *>(QStringLiteral("ID_Clients"));
    clients->addItems({QStringLiteral("192.168.1.21"), QStringLiteral("192.168.1.22")});
    window.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("NOW"));
    window.findChild<QPlainTextEdit *>(QStringLiteral("Memo2"))
        ->appendPlainText(QStringLiteral("TIME\u00A614:02:11\nDATE\u00A613/12/2026\nSTAT\u00A6OK\u00A60"));

    TfSrvSetup dialog(server.modules().settings(), [] {});
    dialog.load({QStringLiteral("101"), QStringLiteral("104")});
    dialog.show();

    int status = 0;
    // Runs inside app.exec(), once the windows have had 300 ms to lay out and paint. Capturing
    // locals by reference works because main() stays blocked in exec() until the lambda calls
    // exit().
    QTimer::singleShot(300, [&] {
        if (!window.grab().save(out + QStringLiteral("/server_window.png")))
            status = 3;
        auto *pages = dialog.findChild<QTabWidget *>();
        // Indexed by tab number, so it needs one name for each tab, in tab order.
        const char *names[] = {"server_setup_preload.png", "server_setup_vardo.png",
                               "server_setup_misc.png"};
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            // Lets the newly selected page lay itself out before it is grabbed.
            QCoreApplication::processEvents();
            if (!dialog.grab().save(out + u'/' + QString::fromLatin1(names[i])))
                status = 3;
        }
        QCoreApplication::exit(status);
    });
    app.exec();
    return status;
}
