// The setup menu offscreen: the dispatch by entry text over the page registry (pages of a test that
// log what is made and closed), the sub-lists, item heights, pages refusing to close or failing to
// show, the editors, and the store options page in it (a refused save keeps the menu on the page).

#include "support/till/PaintCounter.h"
#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/backoffice/toolkit/SetupRegistry.h"
#include "till/backoffice/pages/setup/Store.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "core/base/Exceptions.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvik;
using norvik::test::ModalDriver;

namespace {

// A page that logs its life: "make:X", "show:X", "close:X", "free:X".
class LoggingPage : public TfKavChild {
public:
    // Pages write to the log from the destructor too, so the list passed in has to outlive every
    // page made with it.
    LoggingPage(const QString &name, QStringList &log, QWidget *host, bool refuse, bool failShow)
        : TfKavChild(EmbedIn{host})
        , m_name(name)
        , m_log(log)
        , m_refuse(refuse)
        , m_failShow(failShow)
    {
        // The title carries the entry name because the tests recognise the current page by its
        // windowTitle().
        setWindowTitle(name);
        m_log << "make:" + name;
    }
    // Written at real destruction, which lets the log tell a page that was closed and deleted from
    // one that was asked to close and stayed: the latter leaves "close:X" without "free:X".
    ~LoggingPage() override { m_log << "free:" + m_name; }
    // Logs before it throws, so a failing show still leaves "show:X" in the log.
    void ShowChild() override
    {
        m_log << "show:" + m_name;
        if (m_failShow)
            throw std::runtime_error("no table for " + m_name.toStdString());
        TfKavChild::ShowChild();
    }
    void CloseChild() override
    {
        m_log << "close:" + m_name;
        // SilentAbort stands for a refusal the user has already been told about, so the menu adds
        // no box of its own. The runtime_error of ShowChild() does bring up a box with its text.
        if (m_refuse)
            throw SilentAbort("refused");
        TfKavChild::CloseChild();
    }

private:
    QString m_name;
    QStringList &m_log;
    bool m_refuse;
    bool m_failShow;
};

// Each text is both the name a page is registered under and the entry that selects it. "PLU Items"
// and "Setup Menus" are left out because they run editors, and "Items", "Customers" and "Price
// Modifiers" because they open sub-lists.
const QStringList PageEntries{"Printer Codes", "Special Days", "Happy Hour",  "Reports", "Debtors",
                              "Payment",       "General",      "Departments", "Groups",  "Clubs",
                              "Offers",        "Messages",     "Hardware Items", "Clerks", "Frequent Shoppers",
                              "Fuel Pump Console"};

} // namespace

// Runs the real menu over a fresh copy of the till data for each test. A test registers its pages
// first, then calls menu(), and afterwards reads m_log, m_boxes and the beep counts to see what
// the menu did.
class SetupMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dispatchTable_data();
    void dispatchTable();
    void subListsAndTheSameEntryTwice();
    void itemHeights();
    void unknownEntryIsNotFound();
    void oldPageClosesBeforeTheNextAndARefusingOneStays();
    void failingShowLeavesNoPage();
    void editorsLeaveNoPageCurrent();
    void modalMenuClosesThroughItsEntry();
    void storePageRefusingItsSaveKeepsTheMenuOnIt();
    void storePageAsksOnTheKeyboardOnlyOnATouchScreen();
    void storePageMovesToAnotherDataFolder();

private:
    // Has no trailing slash; the till's own paths end in one, so comparisons with them add it.
    QString dataFolder() const { return m_root->path() + "/data"; }
    void registerLogging(const QStringList &names);
    TfSetup &menu();

    // Not reset in cleanup(): the next init() replaces it, and the old folder goes then.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<TillModules> m_modules;
    std::unique_ptr<TfSetup> m_menu;
    QStringList m_log;
    // Each box as "caption: text", in the order shown.
    QStringList m_boxes;
    // Looked up when a page is made, not when it is registered, so a name counts if it is added
    // before its entry is selected. The same holds for m_failing.
    QSet<QString> m_refusing;
    QSet<QString> m_failing;
    int m_badBeeps = 0;
    int m_goodBeeps = 0;
};

void SetupMenuTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, dataFolder()));
    SetProgramFolder(prog);
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    // Stands in for the user: an OK box is recorded and confirmed, a yes/no question is answered
    // with no, and other questions are left unanswered by this handler.
    m_services->Ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
        if (name == u"MessageOk") {
            m_boxes << args.value(0) + ": " + args.value(1);
            return QStringLiteral("true");
        }
        if (name == u"MessageYesNo")
            return QStringLiteral("false");
        return std::nullopt;
    };
    m_services->Ui.OnFired = [this](const QString &name, const QStringList &) {
        if (name == u"BadBeep")
            ++m_badBeeps;
        else if (name == u"GoodBeep")
            ++m_goodBeeps;
    };
    TillSeams seams;
    // The modules get a bare pointer to the Ui inside m_services, so the services are made before
    // them and freed after them.
    seams.Ui = &m_services->Ui;
    seams.Links = [] { return TillLinks{}; };
    m_modules = std::make_unique<TillModules>(seams, dataFolder());
    m_modules->Foundation().Data().OpenDataModules();
    // Off from the start, so clicking an edit box brings up no on-screen keyboard unless a test
    // switches it on.
    m_modules->Foundation().Store().SetTouchScreen(false);
    // Qt Test runs all slots on one object, so these would carry over from the previous test.
    // Clearing them last also drops whatever the setup above produced.
    m_log.clear();
    m_boxes.clear();
    m_refusing.clear();
    m_failing.clear();
    m_badBeeps = m_goodBeeps = 0;
}

void SetupMenuTest::cleanup()
{
    // The menu goes first: it works on the modules and the Ui, and its pages log to m_log while
    // they are freed. Left to the destructor it would outlive m_log, which is declared later and
    // so destroyed earlier.
    m_menu.reset();
    m_modules.reset();
    m_services.reset();
    FreeConfig();
}

// Needs m_modules, and has to run before the entries are selected. The name is captured by copy
// since the factory runs long after the loop, and the page it returns is the caller's to free.
void SetupMenuTest::registerLogging(const QStringList &names)
{
    for (const QString &name : names)
        RegisterSetupPage(*m_modules, name, [this, name](const TSetupRegistry::Args &a) -> TfKavChild * {
            return new LoggingPage(name, m_log, a.Host, m_refusing.contains(name), m_failing.contains(name));
        });
}

// Makes the menu on first use, so a test can register pages and fill m_refusing or m_failing
// beforehand.
TfSetup &SetupMenuTest::menu()
{
    if (!m_menu) {
        // The 40 is height kept free on the screen: of 768 pixels the menu takes 728, as the modal
        // test checks.
        m_menu = std::make_unique<TfSetup>(*m_modules, m_services->Ui, 40);
        // A fixed size keeps the row heights and geometry independent of the display the test runs
        // on.
        m_menu->SetScreenSize(QSize(1024, 768));
        // Qt reports a child as not visible while its window is hidden, so the isVisible() checks
        // on the panels need the menu shown.
        m_menu->show();
    }
    return *m_menu;
}

void SetupMenuTest::dispatchTable_data()
{
    QTest::addColumn<QString>("entry");
    for (const QString &e : PageEntries)
        QTest::newRow(qPrintable(e)) << e;
}

// Every page entry makes its registered page embedded in the host panel and shows it.
void SetupMenuTest::dispatchTable()
{
    QFETCH(QString, entry);
    // All entries are registered for every row, so a dispatch to the wrong page would show up in
    // the log under that page's name.
    registerLogging(PageEntries);
    menu().SelectSetupItem(entry);
    QCOMPARE(m_log, (QStringList{"make:" + entry, "show:" + entry}));
    QVERIFY(menu().CurrentPage());
    QCOMPARE(menu().CurrentPage()->windowTitle(), entry);
    QCOMPARE(menu().CurrentPage()->parentWidget(), menu().SetupPanel);
    QCOMPARE(menu().CurrentPage()->SetupPanelWidth(), menu().LeftPanel->width());
    QCOMPARE(menu().LastItem(), entry);
    // An empty caption means that no progress or "not found" text is left standing once the page
    // is up.
    QCOMPARE(menu().Caption(), QString());
    QCOMPARE(m_goodBeeps, 1);
}

void SetupMenuTest::subListsAndTheSameEntryTwice()
{
    menu().SelectSetupItem("Items");
    QVERIFY(menu().MenuPanel->isVisible());
    QCOMPARE(menu().SubList->count(), 5);
    QCOMPARE(menu().SubList->item(3)->text(), QStringLiteral("Setup Menus"));
    QCOMPARE(menu().SubList->item(0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("PLU Items"));
    // Kept as a pointer: a rebuilt list would hold new items, so finding the same address again
    // shows the list was left alone.
    QListWidgetItem *first = menu().SubList->item(0);
    menu().SelectSetupItem("Items");
    QCOMPARE(menu().SubList->item(0), first); // the same entry again rebuilds nothing

    menu().SelectSetupItem("Customers");
    QCOMPARE(menu().SubList->count(), 3);
    m_modules->Foundation().Ini().SetShopLocal(false);
    // Another entry has to come in between. Selecting "Customers" twice running rebuilds nothing,
    // so its three rows would stay although the shop is no longer local.
    menu().SelectSetupItem("Price Modifiers");
    QCOMPARE(menu().SubList->item(2)->text(), QStringLiteral("Offers"));
    menu().SelectSetupItem("Customers");
    QCOMPARE(menu().SubList->count(), 1);
    QCOMPARE(menu().SubList->item(0)->text(), QStringLiteral("Debtors"));
}

void SetupMenuTest::itemHeights()
{
    // Both results fit a whole division less one: (768 - 40) / 11 = 66 gives 65, and 768 / 11 = 69
    // gives 68.
    QCOMPARE(TfSetup::ItemHeight(768, 40, 11), 65);
    QCOMPARE(TfSetup::ItemHeight(768, 0, 11), 68);
    QCOMPARE(menu().SetupList->count(), 11);
    QCOMPARE(menu().SetupList->item(0)->sizeHint().height(), 65);
    QCOMPARE(menu().SetupList->item(10)->text(), QStringLiteral("Close Setup"));
    QCOMPARE(menu().windowTitle(), QStringLiteral("General Store Setup"));
    QVERIFY(menu().windowFlags() & Qt::FramelessWindowHint);
    menu().SelectSetupItem("Items");
    // The sub-list has 5 rows yet uses the height of the 11-row main list, so the rows of both
    // lists line up.
    QCOMPARE(menu().SubList->item(0)->sizeHint().height(), 65);
}

// No page is registered here, so even an entry the menu knows finds nothing to make. It still
// becomes the last item, unlike an entry turned down by a refusing page.
void SetupMenuTest::unknownEntryIsNotFound()
{
    menu().SelectSetupItem("Payment");
    QCOMPARE(menu().Caption(), QString::fromLatin1(TfSetup::NotFoundText));
    QCOMPARE(m_badBeeps, 1);
    QVERIFY(!menu().CurrentPage());
    QCOMPARE(menu().LastItem(), QStringLiteral("Payment"));
}

// A click on an entry of the main list, as the list runs it (guarded).
void clickEntry(TfSetup &menu, const QString &text)
{
    const QList<QListWidgetItem *> found = menu.SetupList->findItems(text, Qt::MatchExactly);
    // QVERIFY returns from this helper alone; the failure is recorded and the calling test runs
    // on.
    QVERIFY(!found.isEmpty());
    // The connected handler has finished when emit returns, so the caller can check the result on
    // the next line.
    emit menu.SetupList->itemClicked(found.first());
}

void SetupMenuTest::oldPageClosesBeforeTheNextAndARefusingOneStays()
{
    m_refusing << "Clerks";
    registerLogging({"General", "Clerks", "Reports"});
    menu().SelectSetupItem("General");
    menu().SelectSetupItem("Clerks");
    // The old page is closed and freed before the next one is made, so two pages never exist side
    // by side here.
    QCOMPARE(m_log, (QStringList{"make:General", "show:General", "close:General", "free:General", "make:Clerks",
                                 "show:Clerks"}));
    // A refusing page stays current whichever way is asked: another page, a sub-list, the end.
    for (const QString &entry : QStringList{"Reports", "Items", "Close Setup"}) {
        m_log.clear();
        clickEntry(menu(), entry);
        // Nothing follows the refused close: "Reports" is registered, yet no "make:Reports"
        // appears, so the menu asks the old page before it touches the new one.
        QCOMPARE(m_log, QStringList{"close:Clerks"});
        QVERIFY(menu().CurrentPage());
        QCOMPARE(menu().CurrentPage()->windowTitle(), QStringLiteral("Clerks"));
        QCOMPARE(menu().LastItem(), QStringLiteral("Clerks"));
        QVERIFY(menu().isVisible());
        // "Items" would have opened its sub-list here; the refusal stops that too.
        QVERIFY(!menu().MenuPanel->isVisible());
    }
    QCOMPARE(m_boxes, QStringList()); // a refusal has shown its own box
    // The window's close is refused alike.
    menu().close();
    QVERIFY(menu().isVisible());
}

void SetupMenuTest::failingShowLeavesNoPage()
{
    m_failing << "Reports";
    registerLogging({"General", "Reports"});
    menu().SelectSetupItem("General");
    m_log.clear();
    clickEntry(menu(), "Reports");
    // The failed page is freed at once without a "close:", and General is already gone by then, so
    // there is no page to fall back to.
    QCOMPARE(m_log, (QStringList{"close:General", "free:General", "make:Reports", "show:Reports", "free:Reports"}));
    QVERIFY(!menu().CurrentPage());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].contains("no table for Reports"));
    // Asked again, it is made afresh.
    m_log.clear();
    // The failed entry does not count as already open, otherwise this second click would do
    // nothing.
    clickEntry(menu(), "Reports");
    QCOMPARE(m_log, (QStringList{"make:Reports", "show:Reports", "free:Reports"}));
}

void SetupMenuTest::editorsLeaveNoPageCurrent()
{
    registerLogging({"General"});
    TSetupRegistry &registry = BackOfficeOf(*m_modules).Setup;
    registry.ItemEditor = [this](TillModules &, TillUi &, QWidget *parent) {
        m_log << "items";
        QCOMPARE(parent, m_menu.get());
        QCOMPARE(m_menu->Caption(), QString::fromLatin1(TfSetup::GatheringText));
    };
    registry.MenuEditor = [this](TillModules &, TillUi &, QWidget *) { m_log << "menus"; };
    // The local menu table is refreshed even when it is newer than the shared one.
    const QString local = ProgramFolder() + "/TLEXMENU.DBF";
    // With the file gone, finding it again at the end proves that selecting the editors wrote it.
    QFile::remove(local);
    for (const QString &editor : QStringList{"PLU Items", "Setup Menus"}) {
        // Opened anew in each pass so that each editor has a page to close first.
        menu().SelectSetupItem("General");
        m_log.clear();
        menu().SelectSetupItem(editor);
        QCOMPARE(m_log, (QStringList{"close:General", "free:General", editor == "PLU Items" ? "items" : "menus"}));
        QVERIFY(!menu().CurrentPage());
        QCOMPARE(menu().Caption(), QString());
    }
    QVERIFY(QFile::exists(local));
    // The page entry last open is made afresh.
    m_log.clear();
    menu().SelectSetupItem("General");
    QCOMPARE(m_log, (QStringList{"make:General", "show:General"}));
}

void SetupMenuTest::modalMenuClosesThroughItsEntry()
{
    registerLogging({"General"});
    ModalDriver driver;
    // Set up before ShowSetup(), which does not return until the menu is closed; the steps in here
    // run while it is open.
    driver.expect("General Store Setup", "", [](QWidget *w) {
        auto *setup = qobject_cast<TfSetup *>(w);
        QVERIFY(setup);
        QCOMPARE(setup->geometry(), QRect(0, 0, 1024, 728));
        clickEntry(*setup, "General");
        QVERIFY(setup->CurrentPage());
        clickEntry(*setup, "Close Setup");
    });
    // A menu of its own, as menu() would already have shown one without the modal loop.
    TfSetup setup(*m_modules, m_services->Ui, 40);
    setup.SetScreenSize(QSize(1024, 768));
    setup.ShowSetup();
    QVERIFY2(driver.finished(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.failures.isEmpty());
    QCOMPARE(m_log, (QStringList{"make:General", "show:General", "close:General", "free:General"}));
    QVERIFY(!setup.isVisible());
}

void SetupMenuTest::storePageRefusingItsSaveKeepsTheMenuOnIt()
{
    // Registers the real pages in place of the logging ones.
    InstallBackOffice(*m_modules);
    menu().SelectSetupItem("General");
    auto *page = qobject_cast<TfStore *>(menu().CurrentPage());
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), QStringLiteral("Setup Store Options"));
    // The page hides its own OK button inside the menu; leaving the page is what saves it.
    QVERIFY(!page->CM_OK->isVisible());
    QCOMPARE(page->Pages1->count(), 10);
    QCOMPARE(page->Pages1->tabText(4), QStringLiteral("Layby"));
    auto *secondary = qobject_cast<QLineEdit *>(page->Control("ID_ColsSecond"));
    QVERIFY(secondary);
    QCOMPARE(secondary->text(), QStringLiteral("0"));
    // The whole file is compared, so a refused save that had written some other setting first
    // would be noticed.
    const QByteArray before = test::readFile(m_modules->Foundation().Ini().MasterPath());
    secondary->clear();
    clickEntry(menu(), "Clerks");
    QCOMPARE(m_boxes, QStringList{"Invalid Number: Secondary Menu needs a number."});
    QCOMPARE(menu().CurrentPage(), page);
    QCOMPARE(test::readFile(m_modules->Foundation().Ini().MasterPath()), before);
    // Fixed, the page saves and the next one opens.
    secondary->setText("3");
    m_boxes.clear();
    clickEntry(menu(), "Printer Codes");
    QCOMPARE(m_boxes, QStringList());
    QVERIFY(qobject_cast<TfStore *>(menu().CurrentPage()) == nullptr);
    // Forces the value to come from the file; the cache could return 3 without anything having
    // been saved.
    m_modules->Foundation().Ini().ClearCache();
    QCOMPARE(m_modules->Foundation().Ini().SecCols.GetValue(), 3);
}

// With touch-screen operation off a click on a box opens no keyboard; switched on in the page, the
// next click asks at once. The tab of the areas follows the industry.
void SetupMenuTest::storePageAsksOnTheKeyboardOnlyOnATouchScreen()
{
    InstallBackOffice(*m_modules);
    menu().SelectSetupItem("General");
    auto *page = qobject_cast<TfStore *>(menu().CurrentPage());
    QVERIFY(page);
    auto *otc = qobject_cast<QLineEdit *>(page->Control("ID_OTC"));
    {
        // Expects no dialog, so one that opened during the click would be reported as a failure.
        ModalDriver none;
        QTest::mouseClick(otc, Qt::LeftButton);
        QVERIFY2(none.failures.isEmpty(), qPrintable(none.failures.join('\n')));
    }
    auto *touch = qobject_cast<QAbstractButton *>(page->Control("ID_TouchScreen"));
    QVERIFY(touch && !touch->isChecked());
    touch->click();
    // The switch takes effect on the click itself, before the page is saved.
    QVERIFY(m_modules->Foundation().Store().GetTouchScreen());
    ModalDriver driver;
    driver.expect(QString(), "Enter String", ModalDriver::answer("TILL"));
    QTest::mouseClick(otc, Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    QCOMPARE(otc->text(), QStringLiteral("TILL"));
    QCOMPARE(page->Options().Get("ID_OTC"), QStringLiteral("TILL"));

    auto *industry = qobject_cast<QComboBox *>(page->Control("ID_Industry"));
    industry->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so it is
    // emitted by hand.
    emit industry->activated(3);
    QCOMPARE(page->Pages1->tabText(4), QStringLiteral("Tables"));
    QCOMPARE(page->AreaBook->currentWidget()->objectName(), QStringLiteral("Area"));
}

// "..." saves first (a refusal asks nothing), then moves the till to the folder of the file chosen
// and shows that folder's settings.
void SetupMenuTest::storePageMovesToAnotherDataFolder()
{
    // Ends in a slash because the till's DataPath is compared with it below.
    const QString other = m_root->path() + "/other/";
    // copyTillData() fills a program folder and a data folder together, so the second data set
    // needs a program folder of its own.
    QVERIFY(QDir().mkpath(m_root->path() + "/prog2"));
    QVERIFY(test::copyTillData(m_root->path() + "/prog2", m_root->path() + "/other"));
    InstallBackOffice(*m_modules);
    menu().SelectSetupItem("General");
    auto *page = qobject_cast<TfStore *>(menu().CurrentPage());
    QVERIFY(page);
    QStringList asked;
    // Replaces the file dialog: it records the folder the dialog would start in and returns a
    // file, of which the till keeps the folder part.
    page->ChooseDataFile = [&asked, other](const QString &folder) {
        asked << folder;
        return other + "POSSETUP.DBF";
    };
    auto *secondary = qobject_cast<QLineEdit *>(page->Control("ID_ColsSecond"));
    secondary->clear();
    page->CM_FindPath->click();
    // The save comes first, so an empty number box stops the move before any file is asked for.
    QCOMPARE(asked, QStringList());
    QCOMPARE(m_boxes, QStringList{"Invalid Number: Secondary Menu needs a number."});
    secondary->setText("4");
    {
        // The splash is up and painted while the till moves to the other folder.
        test::PaintCounter paints("fSplash");
        page->CM_FindPath->click();
        QCOMPARE(page->LastWorkSteps, 2);
        // At least one, since the number of repaints is up to the platform.
        QVERIFY(paints.Paints() >= 1);
    }
    QCOMPARE(asked, QStringList{dataFolder() + "/"});
    QCOMPARE(m_modules->Foundation().Paths().DataPath, other);
    QCOMPARE(page->Options().Get("ID_DataPath"), other);
    QCOMPARE(secondary->text(), QStringLiteral("0")); // the other folder's settings
}

QTEST_MAIN(SetupMenuTest)
#include "SetupMenuTest.moc"
