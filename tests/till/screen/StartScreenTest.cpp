// The start screen of a started till: layout, Quit, Main Screen, the manager entry checks, the idle
// lock, the beeps, the style files and the start-up's forms.
#include "support/FakeServer.h"
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/devices/ScaleReader.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/Suspend.h"
#include "till/screen/prompts/BeepPlayer.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/start/ImageBrowser.h"
#include "till/screen/sales/Main.h"
#include "till/screen/sales/PLUItem.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/start/TfMedia.h"
#include "till/screen/prompts/TfProgress.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/StartScreenActions.h"
#include "till/screen/start/TfWelcome.h"
#include "TillStartSite.h"
#include "widgets/GradBtn.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

namespace {

// Keeps the names of the sounds in the order they were asked for, so a test can compare them
// without sound output.
class FakePlayer : public BeepPlayer {
public:
    QStringList played;
    void play(const QString &source) override { played << source; }
};

// Scales a design measure to the actual size and rounds to the nearest pixel: a width of 220
// designed for 792 becomes 222 on 800. The conversion to double keeps the fraction until the
// rounding.
int scale(int n, int size, int design)
{
    return qRound(double(n) * size / design);
}

} // namespace

// Most tests call start(), which runs a whole till start-up in the folders init prepared, and then
// work on the start screen it returns. The layout, pinning and escape tests need no modules and
// use a TfWelcome of their own.
class StartScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void pinnedToTheScreen();
    void escapeAsksBeforeQuitting_data();
    void escapeAsksBeforeQuitting();
    void startUpMadeTheFormsAndStyleFiles();
    void backOfficeGivesTheSalesMenuItsDebtorLookup();
    void existingStyleFilesAreLeft();
    void zeroTerminalOpensNoSalesForm();
    void mainScreenRunsTheSalesForm();
    void mainScreenComesBackAfterAnException();
    void buttonsWaitForTheActions();
    void mainScreenOpensTheSalesForm();
    void entryChecks_data();
    void entryChecks();
    void idleLock_data();
    void idleLock();
    void idleLockAsksUntilAManager();
    void ownKeypadTakesTheClerkFromTheScanCode();
    void beeps_data();
    void beeps();
    void salesFormWeighsOnTheScaleAndShowsOnTheDisplay();
    void salesFormDevicesComeBackAfterAFailedSetup();
    void setupOpensTheBackOfficeMenu();

private:
    QString state() const { return m_dir.path() + "/S"; }
    // The folder the till's data files are copied to, beside the state folder that holds the INI
    // files, the log and the media.
    QString data() const { return m_dir.path() + "/D"; }
    // A till started against the fake server; forms registers makers before it runs.
    TfWelcome *start(const std::function<void(StartUpForms &)> &forms = nullptr);
    // Needs a started till, because it writes to that till's data and settings.
    void addClerk(const QString &code, const QString &name, bool manager);
    // This and clerk() go through m_start without a check, so they may be used only after the
    // start-up has built the modules.
    FoundationModules &foundation() const { return m_start->Modules()->Foundation(); }
    TPosClerk &clerk() const { return m_start->Modules()->Sale().Clerk(); }

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    FakeServer m_server;
    std::unique_ptr<ClientStart> m_start;
    // The clerk keyboard of the start screen itself, apart from the till's global one. The screen
    // gets a plain pointer, so the object stays here.
    std::unique_ptr<ScriptedKeyboard> m_ownKeys;
    QStringList m_made;
};

// Setup / Options for a manager opens the back office's setup menu over the start screen; its
// "Close Setup" comes back to the start screen.
void StartScreenTest::setupOpensTheBackOfficeMenu()
{
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    QVERIFY(copyTillData(state(), data()));
    m_start = std::make_unique<ClientStart>(state());
    // The hook has to be in place before Run, which builds the modules. start() offers no place
    // for it, so the steps are written out here.
    m_start->SetModulesBuilt(InstallStartScreenBackOffice);
    QVERIFY(m_start->Run());
    m_ownKeys = std::make_unique<ScriptedKeyboard>();
    TfWelcome *welcome = m_start->Welcome();
    welcome->SetOwnKeyboard(m_ownKeys.get());
    addClerk("9", "MAX", true);
    // The answer for the clerk check that comes before the menu opens; clerk 9 was added as a
    // manager.
    m_ownKeys->answers = {"9"};
    QString seen;
    ModalDriver driver;
    driver.expect("General Store Setup", "", [&seen](QWidget *w) {
        // QVERIFY in here leaves only the callback and not the test, so what was seen is compared
        // again after the click.
        auto *setup = qobject_cast<TfSetup *>(w);
        QVERIFY(setup);
        seen = setup->SetupList->item(10)->text();
        // Emits the list's signal directly with the eleventh entry, which stands for a tap on
        // "Close Setup" and ends the modal menu.
        emit setup->SetupList->itemClicked(setup->SetupList->item(10));
    });
    // Returns only once the clerk check and the modal menu are both over, so the driver must be
    // set up beforehand.
    welcome->CM_Setup->click();
    QVERIFY2(driver.finished(), qPrintable(driver.failures.join('\n')));
    QCOMPARE(seen, QStringLiteral("Close Setup"));
    QVERIFY(welcome->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Runs before each test and each data row. The prompter and the list of made forms live as long as
// the test object, so they are emptied here.
void StartScreenTest::init()
{
    prepareTillStart(m_dir.path(), state(), data(), m_server);
    m_prompter.asked.clear();
    m_prompter.answers.clear();
    setPrompter(&m_prompter);
    m_made.clear();
}

void StartScreenTest::cleanup()
{
    m_ownKeys.reset();
    // The till goes while the scripted prompter is still installed, so a question asked during its
    // shutdown would still reach the script.
    m_start.reset();
    setPrompter(nullptr);
    FreeConfig();
    TPosChat::SetRetryBase(std::chrono::seconds(1));
}

// Gives back null when a step fails, since QVERIFY cannot be used in a function that returns a
// value. The callers therefore check the pointer first.
TfWelcome *StartScreenTest::start(const std::function<void(StartUpForms &)> &forms)
{
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    if (!copyTillData(state(), data()))
        return nullptr;
    // Only the state folder is passed in, so Server.INI and the data must be in place before this.
    m_start = std::make_unique<ClientStart>(state());
    if (forms)
        forms(m_start->Forms());
    if (!m_start->Run())
        return nullptr;
    // The scripted keyboard is given to the screen after Run, because the screen comes from the
    // start-up.
    m_ownKeys = std::make_unique<ScriptedKeyboard>();
    m_start->Welcome()->SetOwnKeyboard(m_ownKeys.get());
    return m_start->Welcome();
}

// A clerk lives in two places: a record in the summary table and a string of rights in the
// settings. Both must use the same number, padded to five places, so 7 is stored as four blanks
// and a 7.
void StartScreenTest::addClerk(const QString &code, const QString &name, bool manager)
{
    TDbfDataSet &ds = foundation().Data().DataModule()->tTrSum;
    ds.Open();
    ds.Append();
    ds.SetAsString("CATEG", "5");
    ds.SetAsString("NUMBR", code.rightJustified(5));
    ds.SetAsString("DESCRIP", name);
    ds.Post();
    ds.Close();
    // The two strings differ in each of their 20 places. A manager has only the fifteenth right
    // and the other clerk has all but that one, so a check that reads another place gives the
    // opposite answer and fails the tests.
    foundation().Ini().SetClerkOptions("100" + code.rightJustified(5),
                            manager ? "00000000000000100000" : "11111111111111011111");
}

// The design size is 792 by 566, which has another ratio than these two, so width and height scale
// by different factors and a mix-up of the two would show.
void StartScreenTest::layout_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("800 x 600") << QSize(800, 600);
    QTest::newRow("1024 x 768") << QSize(1024, 768);
}

// Buttons h(left), v(top), h(220), v(55) with font v(17); the labels centred on their scaled widths.
void StartScreenTest::layout()
{
    QFETCH(QSize, client);
    TillClock clock;
    TfWelcome welcome(clock);
    welcome.resize(client);
    // The screen is not shown here, so the layout is asked for directly at the size just set.
    welcome.LayOut();
    auto h = [&](int n) { return scale(n, client.width(), 792); };
    auto v = [&](int n) { return scale(n, client.height(), 566); };
    // Positions are in design units. On 800 x 600 the first button goes from 42, 24 to 42, 25 and
    // measures 222 by 58 with an 18 point font.
    const struct {
        TGradBtn *button;
        const char *shown;
        int left;
        int top;
    } buttons[] = {{welcome.CM_Main, "Main Screen", 42, 24},      {welcome.CM_Reports, "Reports", 42, 92},
                   {welcome.CM_utilities, "Utilities", 42, 160}, {welcome.CM_Supplies, "Supplies", 530, 24},
                   {welcome.CM_Setup, "Setup / Options", 530, 92}, {welcome.CM_Close, "Quit", 530, 160}};
    for (const auto &b : buttons) {
        QCOMPARE(b.button->DisplayText(), QString(b.shown));
        QCOMPARE(b.button->geometry(), QRect(h(b.left), v(b.top), h(220), v(55)));
        QCOMPARE(b.button->font().pointSize(), v(17));
    }
    const struct {
        QLabel *label;
        int font;
        int top;
        int width;
    } labels[] = {{welcome.L_Orbit7, 80, 376, 328}, {welcome.L_Retail, 28, 488, 466},
                  {welcome.ID_Version, 14, 535, 317}};
    for (const auto &l : labels) {
        // Centred on the scaled width with whole-number division: 328 becomes 331 on 800, and the
        // left edge is 469 / 2 = 234.
        QCOMPARE(l.label->x(), (client.width() - h(l.width)) / 2);
        QCOMPARE(l.label->width(), h(l.width));
        QCOMPARE(l.label->y(), v(l.top));
        QCOMPARE(l.label->font().pointSize(), v(l.font));
    }
    // The progress panel covers the screen from the product line down.
    welcome.ShowProgressPanel(true);
    // The panel takes what is left below the line at 488: on a height of 600 it starts at 517 and
    // is 83 high.
    QCOMPARE(welcome.ProgressPanel->geometry(),
             QRect(0, v(488), client.width(), client.height() - v(488)));
}

// Frameless, at the top left, the screen's width and its height less the task-bar pixels.
void StartScreenTest::pinnedToTheScreen()
{
    TillClock clock;
    TfWelcome welcome(clock);
    // Set before the screen is shown, so the first geometry already leaves the 40 pixels free at
    // the bottom.
    welcome.SetTaskBarPixels(40);
    welcome.show();
    const QSize screen = welcome.screen()->size();
    const QRect pinned(0, 0, screen.width(), screen.height() - 40);
    QVERIFY(welcome.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(welcome.geometry(), pinned);
    // A move must not stick: the screen is expected back at its pinned place directly afterwards.
    welcome.move(30, 20);
    QCOMPARE(welcome.geometry(), pinned);
    // The layout follows the pinned size.
    QCOMPARE(welcome.CM_Close->x(), scale(530, screen.width(), 792));
}

// The two answers to the question on Escape: No keeps the screen open, Yes closes it.
void StartScreenTest::escapeAsksBeforeQuitting_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("running");
    QTest::newRow("no") << int(mrNo) << true;
    QTest::newRow("yes") << int(mrYes) << false;
}

void StartScreenTest::escapeAsksBeforeQuitting()
{
    QFETCH(int, answer);
    QFETCH(bool, running);
    TillClock clock;
    TfWelcome welcome(clock);
    welcome.show();
    // One answer is queued and one question is expected, so a second question would fail the size
    // check below.
    m_prompter.answers << answer;
    QTest::keyClick(&welcome, Qt::Key_Escape);
    QCOMPARE(m_prompter.asked.size(), 1);
    // Only the end is compared, because each recorded question starts with a number before its
    // title and text.
    QVERIFY(m_prompter.asked[0].endsWith(":Just Checking . . .:Are you sure you want to exit Tillex ?"));
    QCOMPARE(welcome.isVisible(), running);
}

// Registered forms are made once each, in the groups' order; the style files are written.
void StartScreenTest::startUpMadeTheFormsAndStyleFiles()
{
    // The makers are registered in the opposite order to the one expected below, so a pass shows
    // that the groups decide and not the registration.
    TfWelcome *welcome = start([this](StartUpForms &forms) {
        forms.Register("TfSplitBill", [this](TStartScreen &) { m_made << "TfSplitBill"; });
        forms.Register("TfCountDown", [this](TStartScreen &) { m_made << "TfCountDown"; });
    });
    QVERIFY(welcome);
    QCOMPARE(m_made, (QStringList{"TfCountDown", "TfSplitBill"}));
    // The complete list of forms in the order they were made. The two registered above stand in it
    // at their groups' places beside the program's own.
    QCOMPARE(m_start->Splash()->MadeForms(),
             (QStringList{"TfMain", "TfCountDown", "TfImageBrowser", "TfPrinter", "TfKeyBoard", "TfSuspend",
                          "TfRearDisplay", "TfSplitBill", "TfPrinterPort", "TfProgress", "TfPLUItem"}));
    // The sales form is the table label with its controller.
    QVERIFY(dynamic_cast<TPosMain *>(m_start->Modules()->Sale().TableLabel()));
    // The table plan answers the sales form's controller.
    QVERIFY(TfSuspend::Of(welcome));
    // Each maker found its own form among the start screen's dialogs (a lookup by Qt type took the
    // sales form for any of them): the line editor answers the sales form's line taps, and the
    // image browser is one.
    TfMain *sales = DirectChildForm<TfMain>(welcome);
    // Checked before the line seams are read, as they are members of this form.
    QVERIFY(sales);
    QVERIFY(DirectChildForm<TfPLUItem>(welcome));
    QVERIFY(bool(sales->LineSeams.EditLineAt));
    QVERIFY(bool(sales->LineSeams.StepQuantity));
    QVERIFY(dynamic_cast<TfImageBrowser *>(TfImageBrowser::Of(welcome)));
    QVERIFY(sales->HasTablePlan());
    QCOMPARE(m_start->Shell()->Progress().windowTitle(), QStringLiteral("Progress"));
    QCOMPARE(m_start->Shell()->Progress().size(), QSize(241, 53));
    QCOMPARE(m_start->Modules()->Sale().State().GetSaleType(), QStringLiteral("PUR"));
    QCOMPARE(clerk().ShortNumber, QStringLiteral("01"));
    QVERIFY(!m_start->Splash()->isVisible());

    // Both lists are sorted, because only the set of names matters and not the order in which the
    // files were written.
    QStringList files = QDir(state() + "/Media").entryList(QDir::Files, QDir::Name);
    QStringList expected = TfMedia::FileNames();
    expected.sort();
    QCOMPARE(files, expected);
    // A round mask is red outside the button and black inside.
    QImage mask(state() + "/Media/Round Gradient.gim");
    QVERIFY(!mask.isNull());
    QCOMPARE(mask.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(mask.pixelColor(mask.width() / 2, mask.height() / 2), QColor(0, 0, 0));
    // Before log-on the lines carry no clerk name.
    const QString log = QString::fromUtf8(readFile(state() + "/debug/STATUS000.TXT"));
    QVERIFY2(log.contains("  Client Started\n"), qPrintable(log));
}

// A damaged or existing file is never replaced (whatever its letter case); missing ones are written.
void StartScreenTest::existingStyleFilesAreLeft()
{
    // The folder and the file are spelled in other letter case than the program's own names, which
    // is what the comparison must cope with.
    QDir().mkpath(state() + "/media");
    writeFile(state() + "/media/gradient.GIB", "damaged");
    TfMedia media;
    const QStringList written = media.WriteMissing(state());
    // The damaged file counts as present, so it is missing from the list of written names and nine
    // others are in it.
    QCOMPARE(written.size(), 9);
    QVERIFY(!written.contains("Gradient.gib"));
    QCOMPARE(readFile(state() + "/media/gradient.GIB"), QByteArray("damaged"));
    QVERIFY(QFileInfo::exists(state() + "/media/Gradient.gim"));
    // A second call finds everything in place and writes nothing, so it can be repeated at each
    // start.
    QCOMPARE(media.WriteMissing(state()), QStringList());
}

void StartScreenTest::zeroTerminalOpensNoSalesForm()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    int runs = 0;
    // The members are given by position and the first is run. The empty ones are not needed for
    // this check.
    welcome->SetSalesScreen({[&runs] { ++runs; }, {}, {}, {}, {}});
    // Drops whatever the start-up asked, so that the comparison sees only the box from the click.
    m_prompter.asked.clear();
    welcome->CM_Main->click();
    QCOMPARE(runs, 0);
    // Boxes are recorded as number, title and text with colons between them. The check comes
    // before anything else, so the form is not run and the start screen stays.
    QCOMPARE(m_prompter.asked,
             QStringList{"0:Terminal Number Error:Terminal number needs to be something other than 0 for it to "
                         "be considered operative."});
    QVERIFY(welcome->isVisible());
}

void StartScreenTest::mainScreenRunsTheSalesForm()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    // The sales form opens only for a terminal number other than zero.
    foundation().Paths().SetTermID("004");
    addClerk("7", "ANN", false);
    // Logs a clerk on so that the "no clerk" in the steps below shows the log-off which Main
    // Screen makes before the form runs.
    clerk().SetClerk("7");
    foundation().Store().SetAreaName(2, "Patio");
    QStringList steps;
    TfWelcome::SalesScreen screen;
    screen.openDevices = [&] { steps << "open"; };
    screen.closeDevices = [&] { steps << "close"; };
    // Runs where the sales form would, and notes three things at that moment: the start screen is
    // hidden, the splash shows the update title and no clerk is current.
    screen.run = [&] {
        steps << QString("run %1 %2 %3")
                     .arg(welcome->isVisible() ? "shown" : "hidden", m_start->Splash()->TitleText(),
                          clerk().Number.trimmed().isEmpty() ? "no clerk" : "clerk");
    };
    welcome->SetSalesScreen(screen);
    welcome->CM_Main->click();
    // The devices open before the form and close after it, and by then the start screen is back
    // and the splash is hidden.
    QCOMPARE(steps, (QStringList{"open", "run hidden Update data from server no clerk", "close"}));
    QVERIFY(welcome->isVisible());
    QVERIFY(!m_start->Splash()->isVisible());
    QCOMPARE(m_start->Modules()->Sale().State().GetTableAreaNames().size(), 5);
    // Area 2 sits at index 1, since the areas count from 1 and the list from 0.
    QCOMPARE(m_start->Modules()->Sale().State().GetTableAreaNames()[1], QStringLiteral("Patio"));
}

void StartScreenTest::mainScreenComesBackAfterAnException()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    foundation().Paths().SetTermID("004");
    int closed = 0;
    // Here run throws and closeDevices, the third member, counts its calls.
    welcome->SetSalesScreen({[] { throw std::runtime_error("sales form failed"); }, {}, [&closed] { ++closed; }, {}, {}});
    // The exception reaches the caller, but only after the devices were closed once and the start
    // screen was shown again.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_start->Actions()->Main());
    QCOMPARE(closed, 1);
    QVERIFY(welcome->isVisible());
}

// The buttons over the modules and the idle lock work only while the screen has its actions: before
// they are disabled and a click runs nothing; Quit stays.
void StartScreenTest::buttonsWaitForTheActions()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    const QList<TGradBtn *> needing{welcome->CM_Main, welcome->CM_Reports, welcome->CM_utilities,
                                    welcome->CM_Supplies, welcome->CM_Setup};
    for (TGradBtn *button : needing)
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(welcome->LogonTimer->isActive());
    // Taking the actions away must disable the five buttons and stop the idle timer together.
    welcome->SetActions(nullptr);
    int ran = 0;
    welcome->SetSalesScreen({[&ran] { ++ran; }, {}, {}, {}, {}});
    welcome->SetSetupHost([&ran] { ++ran; });
    for (TGradBtn *button : needing) {
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        // Qt ignores click() on a disabled button, so this shows that the button state alone
        // already blocks the action.
        button->click();
    }
    // Calls the handler directly and so passes by the disabled button; the handler has to see for
    // itself that there are no actions.
    welcome->CM_SetupClick();
    QCOMPARE(ran, 0);
    // The clerk question must not appear either, since nobody could act on the answer.
    QVERIFY(m_ownKeys->asked.isEmpty());
    QVERIFY(!welcome->LogonTimer->isActive());
    QVERIFY(welcome->CM_Close->isEnabled());
    // Giving the actions back turns the buttons and the timer on again, so the two states can
    // alternate.
    welcome->SetActions(m_start->Actions());
    QVERIFY(welcome->CM_Main->isEnabled());
    QVERIFY(welcome->LogonTimer->isActive());
}

void StartScreenTest::mainScreenOpensTheSalesForm()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    foundation().Paths().SetTermID("004");
    QString shown;
    ModalDriver driver;
    driver.expect("Tillex", QString(), [&shown](QWidget *w) {
        shown = w->windowTitle();
        // ExitForm ends the modal form. Without it the click below would not return.
        if (auto *form = dynamic_cast<TfMain *>(w))
            form->ExitForm();
    });
    welcome->CM_Main->click();
    QCOMPARE(shown, QStringLiteral("Tillex"));
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(welcome->isVisible());
}

// Each row gives the ID typed, whether the button's hook runs and the box shown. A blank entry is
// refused without a box; a word or an unknown number gets the same one.
void StartScreenTest::entryChecks_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QString>("box");
    QTest::newRow("blank") << "  " << false << QString();
    QTest::newRow("unknown") << "55" << false
                             << "0:Invalid Clerk:The requested clerk does not exist.";
    QTest::newRow("service word") << "KLOW" << false
                                  << "0:Invalid Clerk:The requested clerk does not exist.";
    // %1: the button's entry.
    QTest::newRow("not a manager") << "7" << false
                                   << "0:Contact Store Manager:The clerk that is logged on does not have the right "
                                      "\"Manager\": %1 needs a manager's ID.";
    // The blanks around the number are trimmed before the clerk is looked up.
    QTest::newRow("manager") << " 9 " << true << QString();
}

// Setup / Options and Utilities reach their hook for a manager only, and say so to another clerk;
// the clerk before stays current.
void StartScreenTest::entryChecks()
{
    QFETCH(QString, entry);
    QFETCH(bool, reached);
    QFETCH(QString, box);
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    addClerk("7", "ANN", false);
    addClerk("9", "MAX", true);
    addClerk("3", "BOB", false);
    // A current clerk without the manager right, so it can be seen that the check neither accepts
    // nor replaces the clerk already logged on.
    clerk().SetClerk("3");
    for (TGradBtn *button : {welcome->CM_Setup, welcome->CM_utilities}) {
        QString seen;
        // Both hooks are set anew in each round because they write to that round's own variable.
        // They note the clerk's name while they run, which must be the manager's.
        welcome->SetSetupHost([this, &seen] { seen = clerk().Name; });
        welcome->SetUtilitiesMenu([this, &seen] { seen = clerk().Name; });
        m_prompter.asked.clear();
        m_ownKeys->asked.clear();
        m_ownKeys->answers = {entry};
        button->click();
        QCOMPARE(m_ownKeys->asked, QStringList{"Enter Clerk ID"});
        QCOMPARE(seen, reached ? QStringLiteral("MAX") : QString());
        // Puts the button's caption into the text. A box without the placeholder passes through
        // unchanged.
        const QString said =
            QString(box).replace(QStringLiteral("%1"), button == welcome->CM_Setup ? QStringLiteral("Setup / Options")
                                                                                   : QStringLiteral("Utilities"));
        QCOMPARE(m_prompter.asked, box.isEmpty() ? QStringList() : QStringList{said});
        // After the manager's visit and after a refusal alike, number, name and the name used in
        // the log are those of the clerk before.
        QCOMPARE(clerk().Number, QStringLiteral("    3"));
        QCOMPARE(clerk().Name, QStringLiteral("BOB"));
        QCOMPARE(LogClerkName(), QStringLiteral("BOB"));
    }
}

// Idle times are in milliseconds: five minutes are 300000, and 299999 is the last value that must
// not lock. A timeout of 0 turns the lock off, while an empty or unreadable one counts as five
// minutes.
void StartScreenTest::idleLock_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<qint64>("idle");
    QTest::addColumn<bool>("asked");
    QTest::newRow("off") << "0" << qint64(3600000) << false;
    QTest::newRow("4:59.999") << "5" << qint64(299999) << false;
    QTest::newRow("5:00") << "5" << qint64(300000) << true;
    QTest::newRow("default five") << "" << qint64(300000) << true;
    QTest::newRow("junk is five") << "abc" << qint64(300000) << true;
    QTest::newRow("junk, 4:59.999") << "abc" << qint64(299999) << false;
}

void StartScreenTest::idleLock()
{
    QFETCH(QString, timeout);
    QFETCH(qint64, idle);
    QFETCH(bool, asked);
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    addClerk("9", "MAX", true);
    foundation().Ini().WriteString("Options", "LogonTimeout", timeout);
    qint64 now = 1000;
    // The clock now reads a local variable, so minutes pass without waiting. The variable must
    // outlive its use, which is why the source is taken out again at the end.
    foundation().Clock().SetTickSource([&now] { return now; });
    // Stamps the last input at 1000. With an idle time of 300000 the clock then stands at 301000
    // and the difference reaches the limit exactly.
    welcome->NoteInput();
    now += idle;
    m_ownKeys->answers = {"9"};
    // Calls the timer's step directly, so the test does not depend on when the timer fires.
    m_start->Actions()->LockTick();
    QCOMPARE(m_ownKeys->asked, asked ? QStringList{TfWelcome::LockedTitle} : QStringList());
    // The timer has to be running after the tick whether or not it asked, or the till would not
    // lock again.
    QVERIFY(welcome->LogonTimer->isActive());
    // Once a manager answered, the idle time starts again.
    if (asked)
        QCOMPARE(welcome->LastInput(), now);
    foundation().Clock().SetTickSource(nullptr);
}

// Blank and non-manager answers ask again at once on the lock's own keyboard, with msPassword on
// the sales form and, for an ID typed, a box saying only a manager's ID opens the till; the till's
// global keyboard is never asked.
void StartScreenTest::idleLockAsksUntilAManager()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    // Stands in for the till's global keyboard only to prove that the lock leaves it alone.
    ScriptedKeyboard global;
    m_ownKeys = std::make_unique<ScriptedKeyboard>();
    setKeyboardPrompter(&global);
    welcome->SetOwnKeyboard(m_ownKeys.get());
    addClerk("7", "ANN", false);
    addClerk("9", "MAX", true);
    QList<TStatMsg> status;
    // The fourth member receives the status for the sales form; the others stay empty.
    welcome->SetSalesScreen({{}, {}, {}, [&status](TStatMsg s) { status << s; }, {}});
    qint64 now = 0;
    foundation().Clock().SetTickSource([&now] { return now; });
    welcome->NoteInput();
    // Ten minutes without input, twice the default limit. The box still says 5, because it names
    // the limit and not the time that passed.
    now = 10 * 60000;
    // Three refused answers and then a manager make four questions and three status messages. The
    // blank answer gets no box, so only two boxes appear, for 7 and for KLOW.
    m_ownKeys->answers = {"", "7", "KLOW", "9"};
    m_start->Actions()->LockTick();
    QCOMPARE(m_ownKeys->asked, QStringList(4, TfWelcome::LockedTitle));
    QCOMPARE(status, QList<TStatMsg>(3, TStatMsg::msPassword));
    const QString refused = QStringLiteral("0:Till Locked:The till locked after 5 minutes without input.\r\n"
                                           "Only a manager's ID opens it.");
    QCOMPARE(m_prompter.asked, QStringList(2, refused));
    QVERIFY(global.asked.isEmpty());
    foundation().Clock().SetTickSource(nullptr);
    m_ownKeys.reset();
}

// The start screen's own clerk keypad reads the clerk out of a swiped code as the till's settings
// place it, as the sales screen's keypad does.
void StartScreenTest::ownKeypadTakesTheClerkFromTheScanCode()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    // Without a keyboard set the screen opens its own keypad, and that is the dialog the driver
    // answers.
    welcome->SetOwnKeyboard(nullptr);
    m_ownKeys.reset();
    addClerk("12345", "MAX", true);
    // Positions count from 1, so start 1 and length 8 cut 12345X78 out of the swiped 12345X789,
    // and from that the clerk 12345 must be found.
    foundation().Ini().WriteInteger("Options", "Clerk Start", 1);
    foundation().Ini().WriteInteger("Options", "Clerk Length", 8);
    QString seen;
    welcome->SetSetupHost([this, &seen] { seen = clerk().Name; });
    ModalDriver driver;
    driver.expect(QString(), QStringLiteral("Enter Clerk ID"), ModalDriver::answer("12345X789"));
    welcome->CM_Setup->click();
    QVERIFY2(driver.finished(), qPrintable(driver.failures.join('\n')));
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    // The name is noted by the setup hook, so it also shows that the clerk passed the manager
    // check.
    QCOMPARE(seen, QStringLiteral("MAX"));
}

// An own file replaces only the good beep. With beeps off, or without the actions that lead to the
// settings, nothing is played even if the file exists.
void StartScreenTest::beeps_data()
{
    QTest::addColumn<bool>("beepOn");
    QTest::addColumn<bool>("ownFile");
    QTest::addColumn<bool>("settingsMade");
    QTest::addColumn<QString>("played");
    QTest::newRow("on, own file") << true << true << true << "own";
    QTest::newRow("on, built-in") << true << false << true << "built-in";
    QTest::newRow("off, own file") << false << true << true << "";
    QTest::newRow("off, built-in") << false << false << true << "";
    QTest::newRow("no settings") << true << true << false << "";
}

void StartScreenTest::beeps()
{
    QFETCH(bool, beepOn);
    QFETCH(bool, ownFile);
    QFETCH(bool, settingsMade);
    QFETCH(QString, played);
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    FakePlayer player;
    // Must be set before the beeps are asked for, so that they are recorded and not sounded.
    welcome->SetBeepPlayer(&player);
    m_start->Modules()->Foundation().Ini().WriteBool("Options", "Beep", beepOn);
    if (ownFile)
        writeFile(state() + "/beepgood.wav", "RIFF");
    if (!settingsMade)
        welcome->SetActions(nullptr);
    // One good and one bad beep in a fixed order; the order is part of the comparison.
    welcome->GoodBeep();
    welcome->BadBeep();
    // The actions are given back for all rows, so that the screen is complete again when the till
    // is taken down.
    welcome->SetActions(m_start->Actions());
    // Stays empty for the three rows that expect silence.
    QStringList expected;
    if (played == "own")
        expected = {state() + "/beepgood.wav", BadBeepResource};
    else if (played == "built-in")
        expected = {GoodBeepResource, BadBeepResource};
    QCOMPARE(player.played, expected);
}

// With the back office installed the sales form's "Debtor Browse" runs the debtor lookup.
void StartScreenTest::backOfficeGivesTheSalesMenuItsDebtorLookup()
{
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    QVERIFY(copyTillData(state(), data()));
    m_start = std::make_unique<ClientStart>(state());
    // Set before Run so that the back office is there when the start-up connects the sales form's
    // menu.
    m_start->SetModulesBuilt(InstallStartScreenBackOffice);
    QVERIFY(m_start->Run());
    TfMain *form = nullptr;
    // Looks at the C++ type of each child and keeps the first sales form, since a search by Qt
    // type can match a different form.
    for (QObject *child : m_start->Welcome()->children())
        if (!form)
            form = dynamic_cast<TfMain *>(child);
    QVERIFY(form);
    // Checks only that the menu entry has a function behind it; the lookup itself is not run.
    QVERIFY(bool(form->MenuSeams.DebtorBrowse));
}

// The sales form's weight requests go to the till's scale and its display lines to the display's
// mirror, which the start-up made.
void StartScreenTest::salesFormWeighsOnTheScaleAndShowsOnTheDisplay()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    TfMain *form = nullptr;
    for (QObject *child : welcome->children())
        if (!form)
            form = dynamic_cast<TfMain *>(child);
    TfRearDisplay *mirror = TfRearDisplay::Of(welcome);
    QVERIFY(form && mirror);
    // Pseudo-terminals stand in for the serial devices: the till opens one end by its path and the
    // test reads and writes the other.
    PtyPair scalePty;
    PtyPair displayPty;
    // Maps the port names to the pseudo-terminals' paths. It must be written and the folder set
    // before a port is opened.
    writeFile(state() + "/Ports.ini", "[Ports]\nCOM2=" + scalePty.path.toLocal8Bit() + "\nCOM4="
                                          + displayPty.path.toLocal8Bit() + "\n[DSR]\nCOM2=on\n");
    TPortMap::SetFolder(state());
    TStore &store = foundation().Store();
    store.SetScalePort("COM2");
    store.SetRearPort("COM4");
    store.SetRearType(2);
    ScaleReader &scales = m_start->Modules()->Scales();
    scales.OpenScales(0);
    mirror->OpenDisplay();
    {
        // The scale answers W with a start byte, the weight and a carriage return. The literal is
        // split after the start byte because the digits that follow would otherwise be read as
        // part of the hex escape.
        ScriptedPeer device(scalePty, {{"W", "\x02" "0.750\r"}});
        QCOMPARE(form->OnGetWeight(), Currency::parse("0.75"));
        QCOMPARE(device.sent(), QByteArray("W"));
    }
    form->OnRearDisplay("Tea", "2.00");
    // Each display line is padded to 16 characters: 3 letters and 13 blanks, or 4 and 12.
    const QByteArray line1 = "Tea" + QByteArray(13, ' ');
    const QByteArray line2 = "2.00" + QByteArray(12, ' ');
    // The 35 bytes are three control bytes and two lines of 16. The window's labels must show the
    // same lines, padding included.
    QCOMPARE(displayPty.take(35), "\x1B@\x0B" + line1 + line2);
    QCOMPARE(mirror->ID_Top->text(), QString::fromLatin1(line1));
    QCOMPARE(mirror->ID_Bot->text(), QString::fromLatin1(line2));
    scales.CloseScales();
    mirror->CloseDisplay();
    // With the scale and the display closed, no port may still be noted as in use.
    QVERIFY(PortUsage().Entries().isEmpty());
}

// The sales form's devices: scale, display and scanner held while it is open; Setup POS closes them
// and opens them again also when the setup throws; closing frees every port.
void StartScreenTest::salesFormDevicesComeBackAfterAFailedSetup()
{
    TfWelcome *welcome = start();
    QVERIFY(welcome);
    TfMain *form = nullptr;
    for (QObject *child : welcome->children())
        if (!form)
            form = dynamic_cast<TfMain *>(child);
    TfRearDisplay *mirror = TfRearDisplay::Of(welcome);
    QVERIFY(form && mirror);
    PtyPair scalePty, scannerPty, displayPty;
    // Three ports this time: the scale and the display as the store settings name them, and the
    // scanner as the terminal's own INI does.
    writeFile(state() + "/Ports.ini", "[Ports]\nCOM2=" + scalePty.path.toLocal8Bit() + "\nCOM3=" +
                                          scannerPty.path.toLocal8Bit() + "\nCOM4=" +
                                          displayPty.path.toLocal8Bit() + "\n[DSR]\nCOM2=on\n");
    TPortMap::SetFolder(state());
    TStore &store = foundation().Store();
    store.SetScalePort("COM2");
    store.SetRearPort("COM4");
    store.SetRearType(2);
    foundation().LIni().WriteString("Scanner", "Enabled", "1");
    foundation().LIni().WriteString("Scanner", "Port", "COM3");
    // Sorts the entries before joining them, so two states can be compared as text whatever the
    // order of opening.
    const auto held = [] {
        QStringList entries = PortUsage().Entries();
        entries.sort();
        return entries.join(',');
    };
    form->OpenDevices();
    // The state to come back to; it is compared as a whole after the failed setup.
    const QString open = held();
    QVERIFY2(open.contains("COM2 Scales") && open.contains("COM3 Barcode Scanner") && open.contains("COM4"),
             qPrintable(open));
    // The display shows two empty lines.
    QCOMPARE(mirror->ID_Top->text().trimmed(), QString());
    QCOMPARE(mirror->ID_Bot->text().trimmed(), QString());

    addClerk("9", "MAX", true);
    QString duringSetup = "not run";
    // Notes which ports are held when the setup starts and then fails, which is the case that
    // could leave the devices closed.
    welcome->SetSetupHost([&] {
        duringSetup = held();
        throw std::runtime_error("setup failed");
    });
    m_ownKeys->answers = {"9"};
    // Fills the popup menu whose entries are searched below; clerk 9 is already queued as the
    // answer for the manager check.
    form->ShowManagerMenu();
    // Found by its caption, since the menu's order is not fixed here. It must also be visible, as
    // a hidden entry could still be triggered from code.
    QAction *setup = nullptr;
    for (QAction *a : form->PopupManager->actions())
        if (a->text() == "Setup POS")
            setup = a;
    QVERIFY(setup && setup->isVisible());
    // The exception comes through to here, so the form must reopen its devices on the way out and
    // not after a normal return.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, setup->trigger());
    // Empty text means that no port was held, so the setup could have opened each of them itself.
    QCOMPARE(duringSetup, QString());
    QCOMPARE(held(), open);

    form->CloseDevices();
    QCOMPARE(held(), QString());
    // The port map's folder is static and would otherwise still point into this till's folder
    // during the tests that follow.
    TPortMap::SetFolder(QString());
}

QTEST_MAIN(StartScreenTest)
#include "StartScreenTest.moc"
