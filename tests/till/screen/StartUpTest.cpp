#include "support/FakeServer.h"
#include "support/TestFiles.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DebugBreak.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/forms/Printer.h"
#include "till/print/printer/KavPrint.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/start/TfPathForm.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"
#include "TillStartSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

namespace {

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithoutDialog();
    void abortEndsSilently();
    void storeOpenBoxAbandonsTheStartUp();
    void dialogAnswersAreUsed();
    void ctrlShiftInsertWritesOneReport();

private:
    void setRunner(TfPathForm::Runner runner) { m_runner = std::move(runner); }
    TfPathForm::Runner m_runner;
    // Neither path ends in a slash, so comparisons with the till's DataPath add one.
    QString state() const { return m_dir.path() + "/S"; }
    QString data() const { return m_dir.path() + "/D"; }
    // Qt Test runs the slots on one object, so the directory, prompter and counter outlive a
    // single test; init resets the counter, the recorded prompts and the runner.
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    int m_shown = 0;
    // The server the start-up connects to.
    FakeServer m_server;
};

void StartUpTest::init()
{
    prepareTillStart(m_dir.path(), state(), data(), m_server);
    m_prompter.asked.clear();
    setPrompter(&m_prompter);
    m_shown = 0;
    // Answer 3 makes Run return false, so a path form that a test did not expect fails it instead
    // of waiting for a user.
    setRunner([this](TfPathForm &) {
        ++m_shown;
        return 3;
    });
}

void StartUpTest::cleanup()
{
        // Qt Test calls cleanup even when a check has left the test function early, so global
        // settings are put back here and not at the end of each test.
        setPrompter(nullptr);
    FreeConfig();
    TPosChat::SetRetryBase(std::chrono::seconds(1));
}

void StartUpTest::startsWithoutDialog()
{
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    QVERIFY(copyTillData(state(), data()));

    ClientStart start(state());
    start.SetPathFormRunner(m_runner);
    QVERIFY(start.Run());
    QCOMPARE(m_shown, 0);
    QVERIFY(m_prompter.asked.isEmpty());
    QCOMPARE(start.Welcome()->ID_Version->text(), QStringLiteral("Client Software Version 07.19.09"));
    QVERIFY(start.Modules());
    FoundationModules &foundation = start.Modules()->Foundation();
    QCOMPARE(foundation.Paths().VersionText, QStringLiteral("Client Software Version 07.19.09"));
    QCOMPARE(foundation.Paths().DataPath, data() + "/");
    for (const QString &folder :
         {data() + "/Print", data() + "/Table", data() + "/Media", state() + "/Media"})
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QCOMPARE(CrashReport::folder(), data() + "/Debug");
    QVERIFY(start.Welcome()->isVisible());
    QVERIFY(!start.Splash()->isVisible());
    QCOMPARE(start.Splash()->TitleText(), QStringLiteral("Start Printers . . ."));
    // "Connect to Database Server . . .", the sequence's own ten steps and one per table of the
    // store's open test: the gauge stops at its end.
    QCOMPARE(start.Splash()->Progress(), 30);
    TDM *dm = foundation.Data().DataModule();
    QVERIFY(dm);
    // The store number is part of the table name: store 100 opens PLU__100.DBF, and store 789 in a
    // later test asks for PLU__789.DBF.
    QCOMPARE(dm->tPLU_.TableName, QStringLiteral("PLU__100.DBF"));
    QVERIFY(dm->tPrntCode.Active());
    // The settings stores exist and the splash took the store defaults from the terminal store.
    QVERIFY(QFileInfo::exists(state() + "/TillexL.DBF"));
    QVERIFY(QFileInfo::exists(data() + "/Tillex.DBF"));
    QCOMPARE(foundation.Store().StoreNumber, QStringLiteral("100"));
    QCOMPARE(foundation.Paths().TermID, QStringLiteral("000"));
    // The print preview form is made with the forms over the start screen and its component is the
    // shell's.
    TfPrinter *printerForm = start.Shell()->PrinterForm();
    QVERIFY(printerForm);
    QCOMPARE(printerForm->parent(), start.Welcome());
    QCOMPARE(start.Shell()->PosPrinter(), printerForm->PosPrinter);
}

void StartUpTest::abortEndsSilently()
{
    // The data path names a folder that does not exist, which brings up the path form; the
    // start-up must not create that folder.
    writeFile(state() + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + data().toUtf8() + "/missing\r\n");
    ClientStart start(state());
    start.SetPathFormRunner(m_runner);
    QVERIFY(!start.Run());
    QCOMPARE(m_shown, 1);
    QVERIFY(m_prompter.asked.isEmpty());
    QVERIFY(!QFileInfo::exists(data() + "/missing"));
    QVERIFY(!start.Splash());
    // Giving up at the path form counts as a normal end: Run returns false but the status stays 0,
    // whereas the table error below gives 2.
    QCOMPARE(start.ExitStatus(), 0);
}

void StartUpTest::storeOpenBoxAbandonsTheStartUp()
{
    // A store the site has no tables for.
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    writeFile(state() + "/TillexL.INI", "[Store]\r\nNumber=789\r\nTermID=004\r\n");
    QVERIFY(copyTillData(state(), data()));

    ClientStart start(state());
    start.SetPathFormRunner(m_runner);
    QVERIFY(!start.Run());
    QCOMPARE(start.ExitStatus(), 2);
    const QString box = "Incompatible Database Table - PLU__789.DBF. "
                        "Contact your supplier for a database update.";
    // The whole list is compared, so a second box would fail the test as well.
    QCOMPARE(m_prompter.asked, QStringList{QStringLiteral("0:Table Error:") + box});
    // Unlike after the abort at the path form, both forms exist by now and must merely be hidden.
    QVERIFY(!start.Welcome()->isVisible());
    QVERIFY(!start.Splash()->isVisible());
    const QString log = QString::fromUtf8(readFile(state() + "/debug/STATUS.TXT"));
    QVERIFY2(log.contains(" Start-up abandoned: " + box + "\n"), qPrintable(log));
    QVERIFY(!log.contains("Client Started"));
}

void StartUpTest::dialogAnswersAreUsed()
{
    QVERIFY(copyTillData(state(), data()));
    // On a case-sensitive file system this leaves only the lower-case name, and the start-up must
    // still succeed with it.
    QVERIFY(QFile::rename(data() + "/POSSETUP.DBF", data() + "/possetup.dbf"));
    // Replaces the runner from init, so it has to come before SetPathFormRunner. It fills in the
    // fields as a user would, and answer 1 lets Run go on with them.
    setRunner([this](TfPathForm &form) {
        ++m_shown;
        form.ID_Server->setText("127.0.0.1");
        form.ID_DataPath->setText(data() + "/");
        return 1;
    });
    ClientStart start(state());
    start.SetPathFormRunner(m_runner);
    QVERIFY(start.Run());
    QCOMPARE(m_shown, 1);
    QCOMPARE(start.Modules()->Foundation().Paths().DataPath, data() + "/");
    QVERIFY(QFileInfo(data() + "/Print").isDir());
}

void StartUpTest::ctrlShiftInsertWritesOneReport()
{
    CrashReport::setFolder(m_dir.path() + "/reports");
    DebugBreakKeyFilter filter;
    qApp->installEventFilter(&filter);
    QWidget parent;
    // A plain widget ignores key presses, so Qt passes them on to the parent, and a filter on the
    // application sees each delivery. The nested pair checks that one keystroke still gives one
    // report.
    QWidget *child = new QWidget(&parent);
    child->setFocusPolicy(Qt::StrongFocus);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    child->setFocus();
    // Without Shift nothing may be written; the single file counted below covers both keystrokes.
    QTest::keyClick(child, Qt::Key_Insert, Qt::ControlModifier);
    QTest::keyClick(child, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    qApp->removeEventFilter(&filter);
    const QStringList files = QDir(m_dir.path() + "/reports").entryList({"crash-*.txt"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile f(m_dir.path() + "/reports/" + files[0]);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Counting the text as well catches two reports written into the same file.
    QCOMPARE(f.readAll().count("Debug break by user pressed Ctrl+Shift+Insert"), 1);
}

// Creates the QApplication that the widgets need, then runs the private slots in the order of
// their declaration.
QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
