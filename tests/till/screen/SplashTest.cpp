/*
 * Runs the splash form's start-up sequence over real till modules, a fake site server on the
 * loopback address and a scripted user interface, and checks what the splash shows and what the
 * sequence leaves behind. init builds the parts in dependency order: the start screen and its
 * shell, the server, the modules, the main link, then the splash. UI calls go through m_ui to the
 * start screen and on to the splash, while a hook on m_ui records title and gauge after each
 * message. cleanup takes the parts down in an order that matters, because they hold plain pointers
 * to one another.
 */
#include "core/base/KavMiscFuncs.h"
#include "core/base/MiscFuncs.h"
#include "support/FakeServer.h"
#include "support/ScriptedTillUi.h"
#include "support/TestText.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillStartUp.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/sales/Main.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/start/TfPrinterPort.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/TfWelcome.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

class SplashTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void looksAsMade();
    void sequence_data();
    void sequence();
    void updateLineDuringTheSequence();
    void ownMakersGiveWayToTheNextStartUp();

private:
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    TillClock m_clock;
    // The start screen as the modules' user side, watched.
    ScriptedTillUi m_ui;
    // Owns the start screen and its shell; m_welcome and m_shell only point into it and are no
    // longer valid once it is reset.
    std::unique_ptr<ShelledStartScreen> m_start;
    TfWelcome *m_welcome = nullptr;
    TillShell *m_shell = nullptr;
    std::unique_ptr<FakeServer> m_server;
    // Made by MakeLinks after the modules exist and not deleted here. The modules reach it through
    // the Links seam set in init.
    TPosChat *m_main = nullptr;
    std::unique_ptr<TillModules> m_modules;
    StartUpForms m_forms;
    TfSplash *m_splash = nullptr;
    QStringList m_titles;
    QList<int> m_gauge;
};

void SplashTest::init()
{
    // The temporary folder lives as long as the test object, so it is emptied here, or settings
    // written by one row would still be there for the next.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    SetProgramFolder(m_dir.path());
    FreeConfig();
    QVERIFY(copyTillData(m_dir.path(), m_dir.path() + "/data"));
    setPrompter(&m_prompter);
    m_start = std::make_unique<ShelledStartScreen>(m_clock);
    m_welcome = &m_start->screen;
    m_shell = &m_start->shell;
    // m_ui is also kept from test to test, so its record is cleared and it is pointed at the new
    // start screen.
    m_ui.Fired.clear();
    m_ui.PassTo = m_welcome;
    // The main link to a site server that answers the store's opening: its version, and OK for the
    // rest.
    TPosChat::SetRetryBase(std::chrono::milliseconds(10));
    m_server = std::make_unique<FakeServer>();
    m_server->addReply("VERS.*", {bar("VERS|07.19.09"), bar("STAT|OK|0")});
    // The fake server picks its port, so the link has to be told through the environment before
    // ConnectToServer runs.
    qputenv("NORVIK_PORT_BASE", QByteArray::number(m_server->port()));
    TillSeams seams;
    seams.Ui = &m_ui;
    // The lambda captures this and reads m_main when it is called, so the link assigned a few
    // lines below is seen although the modules are built first.
    seams.Links = [this] { return TillLinks{m_main, nullptr}; };
    m_modules = std::make_unique<TillModules>(seams, m_dir.path() + "/data");
    TillStartUp::StampVersion(m_modules->Foundation().Paths());
    m_main = TillStartUp::MakeLinks(m_welcome, m_modules->Foundation().Services()).main;
    m_main->ServerName = QStringLiteral("127.0.0.1");
    m_main->OnRxProgress = [](const QString &) {};
    m_main->OnEndProgress = [] {};
    m_main->OnDisconnect = [] {};
    m_main->OnGetServerName = [] { return QString(); };
    QVERIFY(m_main->ConnectToServer());
    m_shell->SetModules(m_modules.get());
    m_shell->SetPosPrinter(&m_modules->Printer());
    m_shell->SetPrintServer(&m_modules->PrintServer());
    m_splash = new TfSplash;
    m_splash->SetStartUp(*m_modules, *m_shell, m_forms);
    m_welcome->SetSplash(m_splash);
    m_splash->show();
    m_titles.clear();
    m_gauge.clear();
    // Record each title with the gauge after it.
    m_ui.OnFired = [this](const QString &name, const QStringList &) {
        if (name != u"SplashMessage")
            return;
        m_titles << m_splash->TitleText();
        m_gauge << m_splash->Progress();
    };
}

void SplashTest::cleanup()
{
    // The splash was given references to the modules, the shell and m_forms, so it goes before
    // them.
    delete m_splash;
    // The print server's form goes before the server it shows, and the sales form the sequence
    // made before the modules it works over.
    if (m_start) {
        m_start->shell.ClosePrinterPort();
        delete DirectChildForm<TfMain>(m_welcome);
    }
    // The modules go while m_ui and the start screen it passes calls to still exist.
    m_modules.reset();
    m_start.reset();
    m_server.reset();
    // The retry base is static and shared by the whole process, so the short 10 ms wait from init
    // is put back to one second.
    TPosChat::SetRetryBase(std::chrono::seconds(1));
    setPrompter(nullptr);
    FreeConfig();
}

void SplashTest::looksAsMade()
{
    QCOMPARE(m_splash->size(), QSize(448, 111));
    QCOMPARE(m_splash->TitleText(), QStringLiteral("Loading..."));
    QCOMPARE(m_splash->Gauge->maximum(), 30);
    QCOMPARE(m_splash->Progress(), 0);
}

// The local row leaves ShopLocal as the copied data has it; the other writes 0 and expects one
// more title.
void SplashTest::sequence_data()
{
    QTest::addColumn<bool>("shopLocal");
    QTest::newRow("local shoppers") << true;
    QTest::newRow("shopper server") << false;
}

void SplashTest::sequence()
{
    QFETCH(bool, shopLocal);
    if (!shopLocal)
        m_modules->Foundation().Settings().writeString(HubSettings::Shared, "Store", "ShopLocal", "0");
    m_modules->Foundation().Settings().writeString(HubSettings::Terminal, "General", "TaskBarPixels", "40");
    // The sale type and both token separators start with values other than the expected ones, so
    // the checks below pass only if the sequence itself sets them.
    m_modules->Sale().State().SetSaleType("LBY");
    MiscFuncs::TokenSeparator = '\0';
    KavMiscFuncs::TokenSeparator = '\0';

    m_splash->RunStartUp();

    // A title moves the gauge by one, as the first three show. From 3 to 9 is six steps, so five
    // more were counted while the forms were opened.
    QStringList titles{"Open Database . . .", "Open Local Database . . .", "Open Forms . . .",
                       "Get Store Defaults . . .", "Start Printers . . ."};
    // The store's opening fills the gauge up to its end.
    QList<int> gauge{1, 2, 3, 9, 30};
    if (!shopLocal) {
        titles << "Connect to Frequent Shopper Server . . .";
        // The gauge is already full, so the extra title leaves it at 30.
        gauge << 30;
    }
    QCOMPARE(m_titles, titles);
    QCOMPARE(m_gauge, gauge);
    QCOMPARE(m_splash->Progress(), gauge.last());
    QCOMPARE(m_modules->Sale().State().GetSaleType(), QStringLiteral("PUR"));
    QCOMPARE(m_modules->Foundation().Paths().TermID, QStringLiteral("000"));
    QCOMPARE(m_welcome->TaskBarPixels(), 40);
    // The print server started on the till's folders.
    const TillPaths &paths = m_modules->Foundation().Paths();
    QCOMPARE(m_shell->PrinterPort()->Ports().Settings().DataFolder, paths.DataPath);
    QCOMPARE(m_shell->PrinterPort()->Ports().Settings().PrintFolder, paths.GetPrintPath());
    QCOMPARE(MiscFuncs::TokenSeparator.load(), '\xA6');
    QCOMPARE(KavMiscFuncs::TokenSeparator.load(), '\xA6');
    QVERIFY(!m_splash->isVisible());

    // The 000 in the log's name is the terminal number checked above. The file must end with the
    // start line, so nothing may be logged after it.
    QFile log(m_dir.path() + "/debug/STATUS000.TXT");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.endsWith("  Client Started\n"), text.constData());
}

// A message that begins with a plus sign and the broken bar replaces the title but does not move
// the gauge: it stays at 1 from the message before.
void SplashTest::updateLineDuringTheSequence()
{
    m_ui.SplashMessage("Open Database . . .");
    m_ui.SplashMessage(QStringLiteral("+\u00A6Updated 5 PLU_Item records"));
    QCOMPARE(m_splash->TitleText(), QStringLiteral("Updated 5 PLU_Item records"));
    QCOMPARE(m_splash->Progress(), 1);
    m_ui.SplashProgress();
    QCOMPARE(m_splash->Progress(), 2);
    // The gauge stops at its end.
    for (int i = 0; i < 40; ++i)
        m_ui.SplashProgress();
    // Forty steps from 2 would give 42; the gauge holds at its maximum of 30.
    QCOMPARE(m_splash->Progress(), 30);
}

// A maker of the program's own captures one start-up's parts: the next start-up's replaces it, but
// never a maker put in its place.
void SplashTest::ownMakersGiveWayToTheNextStartUp()
{
    // A separate registry, so the makers the fixture's splash uses play no part.
    StartUpForms forms;
    QStringList made;
    forms.RegisterOwn(QStringLiteral("TfProgress"), [&made](TStartScreen &) { made << "first run"; });
    forms.RegisterOwn(QStringLiteral("TfProgress"), [&made](TStartScreen &) { made << "second run"; });
    forms.Register(QStringLiteral("TfPrinterPort"), [&made](TStartScreen &) { made << "put in place"; });
    // Registering an own maker after one put in its place changes nothing, whereas the second own
    // maker for TfProgress above does replace the first.
    forms.RegisterOwn(QStringLiteral("TfPrinterPort"), [&made](TStartScreen &) { made << "own"; });
    forms.MakeGroup(5, *m_shell);
    forms.MakeGroup(6, *m_shell);
    // The order comes from the groups and not from the registration: TfProgress was registered
    // first but is made second.
    QCOMPARE(made, (QStringList{"put in place", "second run"}));
}

// The moc include below is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(SplashTest)
#include "SplashTest.moc"
