/*
 * Drives a real ServerMain and its main window through their controls, and checks captions, menus,
 * visibility, message boxes and open ports. init() builds a fresh data and config folder before a
 * test or data row runs; the test then calls startServer() and, if it depends on the online state,
 * waitOnline(). The scripted prompter is installed for the length of the test, so a question from
 * the window is recorded and answered at once instead of waiting for a user. cleanup() takes
 * everything down in reverse order of dependence.
 */
#include "core/base/Prompter.h"
#include "dbf/DbfTable.h"
#include "server/app/ServerMain.h"
#include "server/app/ServerModules.h"
#include "server/tables/DataPath.h"
#include "server/ui/srvmain.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestFiles.h"
#include "support/TestWait.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// Compares the whole text, ampersand mnemonics included: "Reindex" would not find "&Reindex". The
// first match wins, and nullptr means there is none.
QAction *findAction(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *a : actions)
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// Records every box and answers questions from a script (then No).
class ScriptedPrompter : public Prompter {
public:
    QStringList boxes;
    QList<bool> answers;
    int ask(MsgKind kind, const QString &text, const QString &caption) override
    {
        // Keeps the first line of the text: caption "C" with text "A\nB" is recorded as "C: A".
        boxes << caption + QStringLiteral(": ") + text.section(u'\n', 0, 0);
        // Boxes that are not questions return here without using up a scripted answer.
        if (kind != MsgKind::YesNo)
            return mrYes;
        // The emptiness test comes first, so takeFirst() is not called on an empty list; an
        // exhausted script therefore answers No.
        return !answers.isEmpty() && answers.takeFirst() ? mrYes : mrNo;
    }
    void showWait(const QString &, const QString &) override {}
    void hideWait() override {}
};

class ServerWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // The window is built on a reference to this server, so the server has to outlive it. The
    // declaration order gives that by default and cleanup() does it explicitly.
    std::unique_ptr<ServerMain> m_server;
    std::unique_ptr<TfSrvMain> m_window;
    ScriptedPrompter m_prompter;
    // Shorthands for the prompter's lists. They are declared after m_prompter so that they bind to
    // a constructed object.
    QStringList &m_prompts = m_prompter.boxes;
    QList<bool> &m_answers = m_prompter.answers;

    QString data() const { return m_root->filePath(QStringLiteral("data")) + u'/'; }

    // Creates the server and the window, then starts and shows them. Anything the server should
    // find on disk, such as Server.Ini, must be written before this call.
    void startServer(bool trayAvailable)
    {
        ServerMain::Options o;
        o.configDir = m_root->filePath(QStringLiteral("config"));
        o.portBase = freePortBase();
        // Keeps waitOnline() short. captionTrayAndMenus checks for OFFLINE first, without waiting.
        o.onlineDelayMs = 20;
        m_server = std::make_unique<ServerMain>(o);
        m_window = std::make_unique<TfSrvMain>(*m_server, trayAvailable);
        QVERIFY(m_server->start());
        m_window->show();
    }
    void waitOnline()
    {
        // The window's label follows the signal before this wait sees it.
        const auto online = [this] {
            return m_window->statusPanelText() == QStringLiteral("Server: ONLINE");
        };
        test::waitForSignal(m_server.get(), &ServerMain::statusChanged, online);
        // The result of the wait is not used, so this comparison is what fails the test if the
        // label never changed, and it prints the text found instead.
        QCOMPARE(m_window->statusPanelText(), QStringLiteral("Server: ONLINE"));
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_root->filePath(QStringLiteral("config")));
        QDir().mkpath(data());
        dbf::DbfTable::create(QFile::encodeName(data() + QStringLiteral("POSSETUP.DBF")).toStdString(),
                              {"ROOMCHGPTH;C;30;0"}, true);
        QDir().mkpath(data() + QStringLiteral("Debug"));
        // Records the data folder in the config folder, which is the one path startServer() passes
        // to the server. The config folder must exist by now.
        DataPath::writeDataPath(m_root->filePath(QStringLiteral("config")), data());
        // The prompter belongs to the test object, which lives through all tests, so boxes and
        // unused answers from the previous one have to be dropped.
        m_prompts.clear();
        m_answers.clear();
        setPrompter(&m_prompter);
    }
    void cleanup()
    {
        setPrompter(nullptr);
        // The window goes before the server it refers to, and the folder goes last so that it
        // still exists while the server is being destroyed.
        m_window.reset();
        m_server.reset();
        m_root.reset();
    }

    void captionTrayAndMenus()
    {
        startServer(false);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Pos (Norvik) Server : V07.19.09"));
        QCOMPARE(m_window->trayHint(),
                 QStringLiteral("Pos (Norvik) Server : V07.19.09\nRequired for POS system to work."));
        QCOMPARE(m_window->statusPanelText(), QStringLiteral("Server: OFFLINE"));
        QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("ID_Path"))->text(), data());

        const QList<QAction *> top = m_window->menuBar()->actions();
        QStringList captions;
        // Folding visibility into the caption lets one comparison check text, order and hidden
        // state together.
        for (QAction *a : top)
            captions << a->text() + (a->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("&File"), QStringLiteral("&Data"), QStringLiteral("&Setup"),
                              QStringLiteral("Diagnostics (hidden)"), QStringLiteral("Test (hidden)")}));

        const QList<QAction *> file = findAction(top, QStringLiteral("&File"))->menu()->actions();
        QAction *printers = findAction(file, QStringLiteral("Printer Status"));
        QVERIFY(printers && !printers->isEnabled()); // no spooler plugged
        QAction *hide = findAction(file, QStringLiteral("&Hide"));
        QVERIFY(hide);
        QCOMPARE(hide->shortcut(), QKeySequence(Qt::Key_Escape));
        QVERIFY(!hide->isEnabled()); // no tray here
        QVERIFY(findAction(file, QStringLiteral("E&xit")));

        const QList<QAction *> dataMenu = findAction(top, QStringLiteral("&Data"))->menu()->actions();
        QVERIFY(findAction(dataMenu, QStringLiteral("&Reindex"))->isVisible());
        QVERIFY(!findAction(dataMenu, QStringLiteral("Backup"))->isVisible());
        // The doubled ampersand is Qt's escape for a literal one, and text() returns it as it was
        // set.
        QVERIFY(findAction(dataMenu, QStringLiteral("Update Stock && PLUs"))->isEnabled());
        QVERIFY(findAction(dataMenu, QStringLiteral("Refresh Internal Data for Store")));
        QAction *debug = findAction(dataMenu, QStringLiteral("Debug"));
        QVERIFY(!debug->isVisible());
        m_server->modules().config().setDebugEnabled(true);
        // The Debug entry is expected to follow the flag after the window has been hidden and
        // shown again.
        m_window->hide();
        m_window->show();
        QVERIFY(debug->isVisible());
        m_server->modules().config().setDebugEnabled(false);
    }

    void exitAskedAndNoKeepsRunning()
    {
        startServer(false);
        waitOnline();
        // One scripted No for the first close. The recorded box is compared before the second
        // close adds another.
        m_answers = {false};
        m_window->close();
        QCOMPARE(m_prompts, QStringList{QStringLiteral("Are You Sure?: Shut down the POS server? ")});
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_server->isShutDown());
        // A fresh connection shows that the port is still listening, beyond what the isShutDown()
        // flag says. The same probe must fail after the Yes below.
        QVERIFY(Client().connectTo(m_server->options().portBase + 1));

        m_answers = {true};
        m_window->close();
        QVERIFY(m_server->isShutDown());
        QVERIFY(!Client().connectTo(m_server->options().portBase + 1));
    }

    // The last two rows differ in the tray alone: with default settings the window hides when
    // there is a tray and stays visible when there is none.
    void autohide_data()
    {
        QTest::addColumn<QByteArray>("serverIni");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("visible");
        QTest::newRow("autohide off") << QByteArray("[UI]\r\nAutohide=0\r\n") << true << true;
        // Empty bytes mean that autohide() writes no Server.Ini at all, so the built-in default
        // applies.
        QTest::newRow("autohide default") << QByteArray() << true << false;
        QTest::newRow("no tray") << QByteArray() << false << true;
    }
    void autohide()
    {
        QFETCH(QByteArray, serverIni);
        QFETCH(bool, tray);
        QFETCH(bool, visible);
        if (!serverIni.isEmpty())
            writeFile(data() + QStringLiteral("Server.Ini"), serverIni);
        startServer(tray);
        waitOnline();
        // The label can read ONLINE while other work is still queued, so pending events are run
        // before visibility is checked.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->isVisible(), visible);
    }

    void pathChangeRefusedWhileConnected()
    {
        startServer(false);
        waitOnline();
        Client client;
        QVERIFY(client.connectTo(m_server->options().portBase));
        // The client's connect can succeed before the server has counted the connection. Clicking
        // too early could miss the refusal, so the test waits for the count to reach 1.
        test::waitForSignal(m_server.get(), &ServerMain::clientConnected,
                            [this] { return m_server->activeConnections() == 1; });
        QCOMPARE(m_server->activeConnections(), 1);
        m_window->findChild<QPushButton *>(QStringLiteral("CM_Path"))->click();
        QCOMPARE(m_prompts, QStringList{QStringLiteral(
                                "Sorry: You cannot change the data path while clients are connected.")});
        // The refused click must leave the server running as it was.
        QCOMPARE(m_window->statusPanelText(), QStringLiteral("Server: ONLINE"));
    }
};

QTEST_MAIN(ServerWindowTest)
#include "ServerWindowTest.moc"
