/*
 * Drives the TfChat window and its two server links, PosChat and PosShop, against a fake server on
 * the loopback address. init() gives each test an empty program folder, scripted prompters and a
 * fresh server. makeChat() then routes the boxes the window asks for into those prompters, so a
 * test scripts the answers first and afterwards compares what was asked. Reconnect timers are
 * fired by hand with start(0) rather than waited for. The later tests leave makeChat() out and
 * build the start screen, modules and splash around the links, to follow a connection through the
 * whole start-up.
 */
#include "core/IniFile.h"
#include "core/base/Prompter.h"
#include "core/base/RxTx.h"
#include "support/FakeServer.h"
#include "support/ScriptedTillUi.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/TestWait.h"
#include "support/till/ScreenTestSupport.h"
#include "support/TillTestServices.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/TillStartUp.h"
#include "till/screen/start/Chat.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/prompts/InputBox.h"
#include "till/screen/sales/Main.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/TfWelcome.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString AskText = QStringLiteral("Has the server been started?\r\n\r\n"
                                       "Press YES once the server has started.\r\n"
                                       "Press NO to enter server address.\r\n"
                                       "Press Cancel to quit program.");
const QString AbortText =
    QStringLiteral("Abort program ?\r\n\r\nPress YES to abort.\r\nPress NO to try again.");

// Builds the entry that ScriptedPrompter records for a box, such as the kind's number, "Cannot
// find server" and the text, joined by colons. Caption and text go in with one arg() call, so a
// percent marker inside the caption is not taken for a place to fill.
QString asked(MsgKind kind, const QString &caption, const QString &text)
{
    return QStringLiteral("%1:%2:%3").arg(int(kind)).arg(caption, text);
}

} // namespace

// QtTest runs the slots in the order they are declared, with init() before and cleanup() after
// each one. Prompters, environment variables and the retry base are shared by the whole process,
// so those two must set and undo them.
class ChatTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void madeWithoutServerIni();
    void progressTextsInTheMemo();
    void lostMainLinkAsksAfterThreeSeconds();
    void cancelTerminates();
    void shopperLinkRetriesSilently();
    void serverRequestsGoThroughTheStartScreensLinks();
    void startUpInteractiveConnectKeepsTheName();
    void splashConnectsShopperLink();
    // Last: the program-wide terminate flag cannot be cleared again.
    void terminatingStopsAsking();

private:
    // A window whose user side answers through the prompt layers and records Terminate.
    void makeChat();
    bool connectMain();
    // Runs events until the link has noticed that its kept connection is gone.
    static bool lost(TPosChat *link);

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    ScriptedInput m_input;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<TestServices> m_till;
    // Declared after m_till, so it is destroyed before the services it was made over.
    std::unique_ptr<TfChat> m_chat;
    // Counts the "Terminate" requests fired by the window; nothing really ends the program here.
    int m_terminated = 0;
};

void ChatTest::init()
{
    // Removes the folder itself as well, hence the mkpath() after it. A Server.INI left by an
    // earlier test would change the server name the next window starts with.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    SetProgramFolder(m_dir.path());
    FreeConfig();
    m_prompter.asked.clear();
    m_prompter.answers.clear();
    setPrompter(&m_prompter);
    m_input.asked.clear();
    m_input.answers.clear();
    setInputPrompter(&m_input);
    m_server = std::make_unique<FakeServer>();
    // Must be set before a window is made, because a new main link takes its port from here.
    qputenv("NORVIK_PORT_BASE", QByteArray::number(m_server->port()));
    // Two tests set this variable. Left in place, it would replace the port 7522 that
    // madeWithoutServerIni expects.
    qunsetenv("NORVIK_SHOPPER_PORT_BASE");
    m_terminated = 0;
    // Connects are looked at every 10 ms instead of every second.
    TPosChat::SetRetryBase(std::chrono::milliseconds(10));
}

void ChatTest::cleanup()
{
    // The window goes first, since it works over the services in m_till, and the server goes last,
    // so that links are closed from the till's side.
    m_chat.reset();
    m_till.reset();
    m_server.reset();
    setInputPrompter(nullptr);
    setPrompter(nullptr);
    FreeConfig();
    TPosChat::SetRetryBase(std::chrono::seconds(1));
}

// Makes the services, hooks their user side and only then makes the window, so that requests fired
// during its construction are already handled.
void ChatTest::makeChat()
{
    m_till = std::make_unique<TestServices>();
    ScriptedTillUi &ui = m_till->Ui;
    // Boxes (caption, text) through the prompt layer.
    ui.OnAsked = [](const QString &name, const QStringList &args) -> std::optional<QString> {
        // value() gives an empty string for a missing argument, so a box without text does not
        // stop the test. The arguments arrive as caption, text, while MiscFuncs takes the text
        // first.
        const QString caption = args.value(0);
        const QString text = args.value(1);
        const auto yes = [](bool answer) { return answer ? QStringLiteral("true") : QStringLiteral("false"); };
        if (name == u"MessageOk")
            return yes(MiscFuncs::MessageOk(text, caption) != 0);
        if (name == u"MessageYesNo")
            return yes(MiscFuncs::MessageYesNo(text, caption));
        // A three-way answer does not fit true or false, so it travels as the number of the
        // button.
        if (name == u"MessageCancelYesNo")
            return QString::number(MiscFuncs::MessageYesNoCancel(text, caption));
        if (name == u"MessageWait") {
            MiscFuncs::MessageWait(text, caption);
            return QStringLiteral("true");
        }
        return std::nullopt;
    };
    ui.OnFired = [this](const QString &name, const QStringList &args) {
        if (name == u"MessageHide") {
            MiscFuncs::MessageHide();
        } else if (name == u"Terminate") {
            ++m_terminated;
        } else if (name == u"YieldFor") {
            // Short waits keep the tests quick; a loopback connect settles well within them, and a
            // link's socket connecting or failing ends the wait at once.
            bool settled = false;
            // The connections below belong to this object and end with it. Without it, a later
            // socket signal would write to a settled variable that no longer exists.
            QObject context;
            // Still null while the TfChat constructor runs; a wait fired from there simply lasts
            // its time.
            if (m_chat) {
                for (TPosChat *link : {m_chat->PosChat, m_chat->PosShop}) {
                    const auto settle = [&settled] { settled = true; };
                    QObject::connect(link->Socket(), &QAbstractSocket::connected, &context, settle);
                    QObject::connect(link->Socket(), &QAbstractSocket::errorOccurred, &context, settle);
                }
            }
            // The requested time is capped at 50 ms: a request for 1000 waits at most 50, one for
            // 20 waits 20. A missing or unreadable number counts as 0.
            EventWait([&settled] { return settled; })
                .run(std::chrono::milliseconds(std::min(args.value(0).toInt(), 50)));
        }
    };
    m_chat = std::make_unique<TfChat>(m_till->Services());
}

// Succeeds only when both sides agree: the link reports a connection and the server holds it as
// kept. Tests that call dropKept() next rely on the second part. A failed connect skips the wait.
bool ChatTest::connectMain()
{
    m_chat->PosChat->ServerName = QStringLiteral("127.0.0.1");
    return m_chat->PosChat->ConnectToServer() && m_server->waitForKept(1);
}

// A dropped connection can show up as a plain disconnect or as a socket error, so the wait listens
// for both and lets Connected() decide.
bool ChatTest::lost(TPosChat *link)
{
    return EventWait([link] { return !link->Connected(); })
        .on(link->Socket(), &QAbstractSocket::disconnected)
        .on(link->Socket(), &QAbstractSocket::errorOccurred)
        .run();
}

void ChatTest::madeWithoutServerIni()
{
    makeChat();
    QCOMPARE(m_chat->windowTitle(), QStringLiteral("PosServer Status"));
    QCOMPARE(m_chat->size(), QSize(TfChat::ClientWidth, TfChat::ClientHeight));
    QVERIFY(m_chat->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(m_chat->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(m_chat->StatusBar->currentMessage(), QStringLiteral("Server Status"));
    QVERIFY(m_chat->RxMemo->isReadOnly());
    QVERIFY(m_chat->RxMemo->font().bold());
    QCOMPARE(m_chat->RxMemo->font().pixelSize(), 13);
    QCOMPARE(m_chat->PosChat->ServerName, QStringLiteral("localhost"));
    QCOMPARE(m_chat->PosChat->ClientPort(), m_server->port());
    // init() removed the shopper variable, so this is the port used without one.
    QCOMPARE(m_chat->PosShop->ClientPort(), 7522);
    for (QTimer *timer : {m_chat->PosChat->ReconnectTimer(), m_chat->PosShop->ReconnectTimer()}) {
        QVERIFY(!timer->isActive());
        // Still 3000 although init() shortened TPosChat's base to 10 ms: the window keeps its own
        // base for reconnecting.
        QCOMPARE(timer->interval(), 3000);
    }

    // Server name and ports are taken when a window is made, so the file and the variable show
    // only in a second window.
    m_chat.reset();
    writeFile(m_dir.path() + "/Server.INI", "[Store]\r\nServer=till-server\r\n");
    qputenv("NORVIK_SHOPPER_PORT_BASE", "9100");
    m_chat = std::make_unique<TfChat>(m_till->Services());
    QCOMPARE(m_chat->PosChat->ServerName, QStringLiteral("till-server"));
    QCOMPARE(m_chat->PosShop->ClientPort(), 9100);
}

void ChatTest::progressTextsInTheMemo()
{
    makeChat();
    QVERIFY(connectMain());
    m_server->setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        if (r.lines.value(0) == "LOAD") {
            for (const char *line : {"PROGRESS|Loading", "PROGRESS|Items", "PROGRESS|+10%", "PROGRESS|+20%"})
                c.sendLine(bar(line));
        } else {
            c.sendLine(bar("PROGRESS|Again"));
        }
        c.sendLine(bar("STAT|OK|1"));
    });
    QList<bool> shown;
    // The window's own handler is kept and called first, so each recorded value is the visibility
    // after that text was handled.
    auto answer = m_chat->PosChat->OnRxProgress;
    m_chat->PosChat->OnRxProgress = [&](const QString &text) {
        answer(text);
        shown << m_chat->isVisible();
    };
    QVERIFY(m_chat->Tx("LOAD", 3, false));
    QCOMPARE(shown, (QList<bool>{true, true, true, true}));
    // A text starting with a plus sign replaces the last line, others are added. "Loading" and
    // "Items" give two lines, "+10%" takes the place of "Items", and "+20%" that of "+10%".
    QCOMPARE(m_chat->MemoLines(), (QStringList{"Loading", "+20%"}));
    QVERIFY(!m_chat->isVisible());
    QVERIFY(m_chat->Tx("MORE", 3, false));
    // The second request starts with an empty memo; nothing of "Loading" or "+20%" remains.
    QCOMPARE(m_chat->MemoLines(), QStringList{"Again"});
    QVERIFY(!m_chat->isVisible());
}

void ChatTest::lostMainLinkAsksAfterThreeSeconds()
{
    makeChat();
    QVERIFY(connectMain());
    // The path through the boxes: No leads to the address box, its blank answer leads to the abort
    // question, and Yes there terminates.
    m_prompter.answers = {mrNo, mrYes};
    m_input.answers = {QString()};
    // An hour's base holds the timer still: it fires when the test says so.
    m_chat->SetRetryBase(std::chrono::hours(1));
    m_server->dropKept();
    QVERIFY(lost(m_chat->PosChat));
    QVERIFY(m_chat->PosChat->ReconnectTimer()->isActive());
    QCOMPARE(m_chat->PosChat->ReconnectTimer()->interval(), 3 * 3600 * 1000); // three bases: 3 s by default
    // Losing the link only starts the timer. The questions come when it fires.
    QVERIFY(m_prompter.asked.isEmpty());
    // start(0) also overwrites the interval and lets the timer fire on the next pass of the event
    // loop.
    m_chat->PosChat->ReconnectTimer()->start(0);
    waitForSignal(m_chat->PosChat->ReconnectTimer(), &QTimer::timeout, [this] { return m_terminated == 1; });
    QCOMPARE(m_terminated, 1);
    QCOMPARE(m_prompter.asked, (QStringList{asked(MsgKind::YesNoCancel, "Cannot find server", AskText),
                                            asked(MsgKind::YesNo, "Cannot find server", AbortText)}));
    QCOMPARE(m_input.asked,
             QStringList{"Server for POS database tables (blank to abort)|Server Name:|127.0.0.1"});
    // Once the user has chosen to abort, no further retry may be pending, or the questions would
    // come back.
    QVERIFY(!m_chat->PosChat->ReconnectTimer()->isActive());
}

void ChatTest::cancelTerminates()
{
    makeChat();
    m_prompter.answers = {mrCancel};
    QVERIFY(!m_chat->PosChat->ConnectInteractive());
    QCOMPARE(m_terminated, 1);
    QVERIFY(m_input.asked.isEmpty());
    QCOMPARE(m_prompter.asked.size(), 1);
    QVERIFY(!QFile::exists(m_dir.path() + "/Server.INI"));
}

void ChatTest::shopperLinkRetriesSilently()
{
    makeChat();
    TPosChat *shop = m_chat->PosShop;
    shop->ServerName = QStringLiteral("127.0.0.1");
    // The window gave this link the shopper port, where the fake server does not listen.
    shop->SetClientPort(m_server->port());
    QVERIFY(shop->ConnectToServer());
    QVERIFY(m_server->waitForKept(1));

    m_server->dropKept();
    QVERIFY(lost(shop));
    QVERIFY(m_chat->PosShop->ReconnectTimer()->isActive());
    QCOMPARE(m_chat->PosShop->ReconnectTimer()->interval(), 3000);

    // The server is gone: the retry fails and the next one is 10 seconds away.
    m_server.reset();
    // The timer's handler retries at once and sets the next interval before this wait looks.
    m_chat->PosShop->ReconnectTimer()->start(0);
    waitForSignal(m_chat->PosShop->ReconnectTimer(), &QTimer::timeout,
                  [this] { return m_chat->PosShop->ReconnectTimer()->interval() == 10000; });
    // start(0) had set the interval to 0, so 10000 can only come from the handler after its failed
    // retry.
    QCOMPARE(m_chat->PosShop->ReconnectTimer()->interval(), 10000);
    QVERIFY(m_chat->PosShop->ReconnectTimer()->isActive());
    QVERIFY(!shop->Connected());

    // Back again: the retry connects and the timer stays off.
    m_server = std::make_unique<FakeServer>();
    // The new server may listen on another port than the one that was dropped, so the link has to
    // be told.
    shop->SetClientPort(m_server->port());
    m_chat->PosShop->ReconnectTimer()->start(0);
    waitForSignal(m_chat->PosShop->ReconnectTimer(), &QTimer::timeout, [shop] { return shop->Connected(); });
    QVERIFY(shop->Connected());
    // Success puts the short interval back, so the next loss is again retried after 3 seconds and
    // not after 10.
    QCOMPARE(m_chat->PosShop->ReconnectTimer()->interval(), 3000);
    QVERIFY(!m_chat->PosShop->ReconnectTimer()->isActive());
    QVERIFY(m_prompter.asked.isEmpty());
    QVERIFY(m_input.asked.isEmpty());
    QVERIFY(!m_chat->PosChat->ReconnectTimer()->isActive());
}

void ChatTest::serverRequestsGoThroughTheStartScreensLinks()
{
    TestServices till;
    TfWelcome welcome(till.Clock);
    // The server service as the till's modules make it over the start screen's links.
    TillLinkServer g([&welcome] { return welcome.Links(); });
    TfChat chat(TillServices{till.Paths, till.Clock, till.Trace, g, welcome, till.Settings});
    // The chat needs the server service and the service needs the chat's links. The lambda in g
    // looks the links up only when asked, so g can be made first and the circle is closed here.
    welcome.SetChat(&chat);
    QCOMPARE(g.MainLink(), chat.PosChat);
    QCOMPARE(g.ShopperLink(), chat.PosShop);
    QVERIFY(!g.ServerConnected());
    // Without a connection a request is refused instead of opening one.
    QVERIFY(!g.Tx("NOW", 3, false));

    chat.PosChat->ServerName = QStringLiteral("127.0.0.1");
    QVERIFY(chat.PosChat->ConnectToServer());
    QVERIFY(g.ServerConnected());
    m_server->setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        c.reply({bar("ECHO|") + r.lines.value(0), bar("STAT|OK|5")});
    });
    QVERIFY(g.Tx("NOW", 3, false));
    TRxTx rx;
    rx.AddLine("NAME");
    QVERIFY(g.SendQuery(rx, 3));
    QCOMPARE(rx.GetValue("ECHO"), QByteArray("NAME"));
}

void ChatTest::startUpInteractiveConnectKeepsTheName()
{
    // State and data get separate folders; Server.INI is read from and written back to the state
    // folder.
    const QString state = m_dir.path() + "/S";
    const QString data = m_dir.path() + "/D";
    QDir().mkpath(state);
    QDir().mkpath(data);
    SetProgramFolder(state);
    // Nothing listens on the IPv6 loopback: the first connect fails at once.
    writeFile(state + "/Server.INI", "[Store]\r\nServer=::1\r\n");
    QVERIFY(copyTillData(state, data));
    m_server->setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        if (r.lines.value(0).startsWith("VERS"))
            c.reply({bar("VERS|07.19.09"), bar("STAT|OK|0")});
        else
            c.reply({bar("STAT|OK|0")});
    });
    // The failed connect to ::1 brings up the question, and No leads to the address box, which
    // offers ::1 and is answered with 127.0.0.1.
    m_prompter.answers = {mrNo};
    m_input.answers = {QStringLiteral("127.0.0.1")};
    ClientStart start(state);
    QVERIFY(start.Run());
    QVERIFY(start.Chat()->PosChat->Connected());
    QCOMPARE(m_prompter.asked.value(0), asked(MsgKind::YesNoCancel, "Cannot find server", AskText));
    QCOMPARE(m_prompter.asked.value(1), QStringLiteral("wait:Connecting to server at : \r\n127.0.0.1"));
    QCOMPARE(m_prompter.asked.value(2), QStringLiteral("hide"));
    QCOMPARE(m_input.asked, QStringList{"Server for POS database tables (blank to abort)|Server Name:|::1"});
    // The address that worked replaces ::1 in the file, so the next start does not ask again.
    QCOMPARE(readProfileString(state + "/Server.INI", "Store", "Server"), QStringLiteral("127.0.0.1"));
    QVERIFY(!start.Splash()->isVisible());
}

void ChatTest::splashConnectsShopperLink()
{
    FakeServer shopper;
    // The shopper link gets a server of its own here, and its port must be set before the chat is
    // made further down.
    qputenv("NORVIK_SHOPPER_PORT_BASE", QByteArray::number(shopper.port()));
    shopper.setScript([](FakeServer::Conn &c, const FakeServer::Request &) {
        c.reply({bar("VERS|07.19.09"), bar("STAT|OK|1")});
    });
    m_input.answers = {QStringLiteral("127.0.0.1")};
    QVERIFY(copyTillData(m_dir.path(), m_dir.path() + "/D"));

    TillClock clock;
    ShelledStartScreen start(clock);
    TfWelcome &welcome = start.screen;
    // The start screen as the user side, its splash titles watched.
    ScriptedTillUi ui;
    ui.PassTo = &welcome;
    QStringList titles;
    ui.OnFired = [&titles](const QString &name, const QStringList &args) {
        if (name == u"SplashMessage")
            titles << args.value(0);
    };
    TillSeams seams;
    seams.Ui = &ui;
    seams.Links = [&welcome] { return welcome.Links(); };
    TillModules modules(seams, m_dir.path() + "/D");
    // The sales form the sequence makes works over the modules: it goes before them.
    const auto salesFormFirst = qScopeGuard([&welcome] { delete DirectChildForm<TfMain>(&welcome); });
    TillStartUp::StampVersion(modules.Foundation().Paths());
    start.shell.SetModules(&modules);
    HubSettings &settings = modules.Foundation().Settings();
    settings.writeString(HubSettings::Shared, "Store", "ShopLocal", "0");
    // An address that fails forces the address box, which then offers this value as its default.
    settings.writeString(HubSettings::Shared, "Store", "ShopServer", "::1");
    TfChat chat(modules.Foundation().Services());
    welcome.SetChat(&chat);
    // The site server answers the store's opening: its version, and OK for the rest.
    m_server->addReply("VERS.*", {bar("VERS|07.19.09"), bar("STAT|OK|0")});
    chat.PosChat->ServerName = QStringLiteral("127.0.0.1");
    QVERIFY(chat.PosChat->ConnectToServer());
    TfSplash splash;
    StartUpForms forms;
    splash.SetStartUp(modules, start.shell, forms);
    welcome.SetSplash(&splash);
    splash.show();
    splash.RunStartUp();
    // The splash is declared after the start screen and so destroyed before it; the start screen
    // must not keep the pointer.
    welcome.SetSplash(nullptr);

    QVERIFY(titles.contains("Connect to Frequent Shopper Server . . ."));
    QCOMPARE(m_input.asked, QStringList{"Frequent Shopper Server|Server Name:|::1"});
    QVERIFY(chat.PosShop->Connected());
    QCOMPARE(chat.PosShop->ServerName, QStringLiteral("127.0.0.1"));
    // The fallback "localhost" differs from the expected address, so a setting that was never
    // saved fails here.
    QCOMPARE(settings.readString(HubSettings::Shared, "Store", "ShopServer", "localhost"),
             QStringLiteral("127.0.0.1"));
    QVERIFY(shopper.waitForRequests(1));
    QCOMPARE(shopper.requests()[0].lines, QByteArrayList{bar("VERS|07.19.09")});
    QVERIFY(m_prompter.asked.isEmpty());
    QVERIFY(!ApplicationTerminating());
}

void ChatTest::terminatingStopsAsking()
{
    makeChat();
    SetApplicationTerminating();
    // No answer is scripted: with the flag set, the connect gives up without a box and without
    // firing another Terminate.
    QVERIFY(!m_chat->PosChat->ConnectInteractive());
    QVERIFY(m_prompter.asked.isEmpty());
    QCOMPARE(m_terminated, 0);
}

QTEST_MAIN(ChatTest)
#include "ChatTest.moc"
