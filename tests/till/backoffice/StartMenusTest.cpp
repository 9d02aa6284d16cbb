// The start screen's Reports, Supplies and Utilities menus over a till started in this process
// against the fake server, with the back office installed: rights, captions, refusals, the report
// actions, the maintenance actions and the reindex and backup of the data folder.

#include "core/IniFile.h"
#include "core/base/ClerkRights.h"
#include "support/FakeServer.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/till/TillData.h"
#include "support/TestFiles.h"
#include "support/till/DataTestSupport.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/backoffice/pages/reports/StartMenus.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillTrace.h"
#include "till/print/forms/Printer.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"
#include "till/screen/TillStartSite.h"
#include "dbf/DbfTable.h"
#include "widgets/GradBtn.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

// Starts a complete till in this process for each test, then works its menus by clicking buttons
// and triggering actions. Keyboards, message boxes, the server and the menus' hooks are scripted:
// a test loads the answers first, triggers the action, and then compares what was asked, listed or
// printed. init builds folders, prompter and till in that order, and cleanup takes them down and
// resets the process-wide settings. Two tests go further: one runs the driver program against a
// real server, the other opens the real setup form.
class StartMenusTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportItems_data();
    void reportItems();
    void reportCaptionsFromTheDefinitions();
    void missingDefinitionsKeepTheDefaults();
    void periodReportsAskFirst_data();
    void periodReportsAskFirst();
    void reportFormsOpenModally();
    void utilitiesForAManagerOnly_data();
    void utilitiesForAManagerOnly();
    void rebuildIndexesAsksTheServer();
    void unlockTablesUsesTheTablePlan();
    void updateFromPath();
    void bugTracker();
    void backupWritesAZip();
    void backupAsksTheFileOnATouchTill();
    void reindex_data();
    void reindex();
    void saledrvAgainstTheServer();
    void setupHostRestoresTheClerk();

private:
    QString state() const { return m_dir.path() + "/S"; }
    QString data() const { return m_dir.path() + "/D"; }
    TfWelcome *start();
    void addClerk(const QString &code, const QString &name, const QString &options, const QString &reports = {});
    FoundationModules &foundation() const { return m_start->Modules()->Foundation(); }
    // Looked up on each call and not kept, since init builds a new ClientStart, and with it a new
    // shell and modules, for each test.
    TfStartMenus &menus() const { return TfStartMenus::Of(*m_start->Shell(), *m_start->Modules()); }
    // The captions the big menu lists.
    QStringList listed() const;
    void openReports(const QString &code);
    void setReportNames(const QStringList &names);

    // QtTest runs the test functions on one object, so this folder lasts for the whole run; the
    // till's data is therefore copied in again at each start.
    QTemporaryDir m_dir;
    // Takes the place of the message boxes. Each box lands in asked as number, caption and text
    // joined by colons, for example "0:Info:The Bug Tracker is now enabled.", and answers holds
    // the replies to questions.
    ScriptedPrompter m_prompter;
    FakeServer m_server;
    std::unique_ptr<ClientStart> m_start;
    // The start screen gets only a plain pointer to this keyboard; the ownership stays here.
    std::unique_ptr<ScriptedKeyboard> m_ownKeys;
};

namespace {

// Clerk options are a row of twenty flags, one character for each; a 1 switches that option on,
// and Plain has none.
const QString Manager = QStringLiteral("00000000000000100000");
const QString Plain = QStringLiteral("00000000000000000000");
const QString Training = QStringLiteral("10000000000000000000");

} // namespace

// The prompter is emptied and installed before the start, so that a box shown while the till comes
// up is recorded instead of waiting for a click.
void StartMenusTest::init()
{
    prepareTillStart(m_dir.path(), state(), data(), m_server);
    m_prompter.asked.clear();
    m_prompter.answers.clear();
    setPrompter(&m_prompter);
    QVERIFY(start());
}

// The till goes down while the prompter is still installed, so a box during shutdown cannot hang
// the run. Prompter, configuration and retry time belong to the process and not to the test
// object, and would otherwise carry over into the next test.
void StartMenusTest::cleanup()
{
    m_ownKeys.reset();
    m_start.reset();
    setPrompter(nullptr);
    FreeConfig();
    TPosChat::SetRetryBase(std::chrono::seconds(1));
}

// Returns null when the data copy or the start fails, which init turns into a failed test before
// the test function runs.
TfWelcome *StartMenusTest::start()
{
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    if (!copyTillData(state(), data()))
        return nullptr;
    m_start = std::make_unique<ClientStart>(state());
    // Set before Run, so that the back office is installed as the modules come up; without it the
    // menus under test would not be there.
    m_start->SetModulesBuilt(InstallStartScreenBackOffice);
    if (!m_start->Run())
        return nullptr;
    m_ownKeys = std::make_unique<ScriptedKeyboard>();
    m_start->Welcome()->SetOwnKeyboard(m_ownKeys.get());
    return m_start->Welcome();
}

// Adds the clerk's row and stores the rights under store number and padded code. Code "4" becomes
// "    4" in the table and "100    4" as the key of the rights, so both must be padded to the same
// five places to be found together.
void StartMenusTest::addClerk(const QString &code, const QString &name, const QString &options,
                              const QString &reports)
{
    TDbfDataSet &ds = foundation().Data().DataModule()->tTrSum;
    ds.Open();
    ds.Append();
    ds.SetAsString("CATEG", "5");
    ds.SetAsString("NUMBR", code.rightJustified(5));
    ds.SetAsString("DESCRIP", name);
    ds.Post();
    ds.Close();
    foundation().Ini().SetClerkOptions("100" + code.rightJustified(5), options);
    // No reports given: the report rights an older version gave.
    foundation().Ini().SetClerkReports("100" + code.rightJustified(5),
                                       reports.isEmpty() ? QString::fromLatin1(ClerkRights::OlderReports) : reports);
}

// A hidden menu gives an empty list, which is how the tests recognise a refusal.
QStringList StartMenusTest::listed() const
{
    QStringList captions;
    const TfBigMenu *big = menus().BigMenu;
    if (!big->isVisible())
        return captions;
    for (int i = 0; i < big->MenuList->count(); ++i)
        captions << big->MenuList->item(i)->text();
    return captions;
}

// The answer is loaded before the click because click() runs the connected slot at once, and the
// clerk is asked for inside it.
void StartMenusTest::openReports(const QString &code)
{
    m_ownKeys->answers = {code};
    m_start->Welcome()->CM_Reports->click();
}

// Replaces the report definitions with the given names, one row for each; the first row names
// report item 1. An empty list leaves a table without rows, so the built-in captions apply.
void StartMenusTest::setReportNames(const QStringList &names)
{
    dbf::DbfTable t;
    // Exclusive, because zap empties the whole table.
    t.open(LocalPath(foundation().Data().DataModule()->tReports.FilePath()), dbf::DbfTable::OpenMode::Exclusive);
    t.zap();
    for (const QString &name : names) {
        t.append();
        t.setText("RNAME", name.toStdString());
        t.post();
    }
}

void StartMenusTest::reportItems_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("boxes");
    const QStringList all = TStartMenus::DefaultReportCaptions();
    // The flags count from item 0: "011..." sets places 1 and 2, hence captions 1 and 2, which are
    // the second and third rights.
    QTest::newRow("rights 2 and 3") << Plain << "01100000000000" << "4"
                                    << QStringList{all[1], all[2]} << QStringList();
    // With no reports given, addClerk stores the older rights, which open items 1 to 10 and leave
    // out item 0.
    QTest::newRow("nothing stored") << Plain << QString() << "4" << all.mid(1, 10) << QStringList();
    QTest::newRow("training") << Training << QString() << "4" << QStringList()
                              << QStringList{"0:Sorry Mate !:Clerks in training may not generate reports !"};
    QTest::newRow("no report right")
        << Plain << "00000000000000" << "4" << QStringList()
        << QStringList{"0:Contact Store Manager:The clerk that is logged on does not have a report right: a clerk "
                       "with the right to a report is needed."};
    QTest::newRow("unknown") << Plain << QString() << "55" << QStringList()
                             << QStringList{"0:Invalid Clerk:The requested clerk does not exist."};
    // Blanks count as giving up: no menu, and no box either.
    QTest::newRow("blank") << Plain << QString() << "  " << QStringList() << QStringList();
}

// The clerk entered on the start screen's own keyboard sees the items of their report rights, never
// End of Shift Report; refusals show no menu.
void StartMenusTest::reportItems()
{
    QFETCH(QString, options);
    QFETCH(QString, reports);
    QFETCH(QString, entry);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, boxes);
    setReportNames({});
    addClerk("4", "DEE", options, reports);
    openReports(entry);
    // One question and no more: a refusal does not ask for the clerk again.
    QCOMPARE(m_ownKeys->asked, QStringList{"Enter Clerk ID"});
    QCOMPARE(listed(), shown);
    QCOMPARE(m_prompter.asked, boxes);
    // The clerk entered has become the sale's current clerk. This is compared only where a menu
    // opened, as the refusals make no promise about it.
    if (!shown.isEmpty())
        QCOMPARE(m_start->Modules()->Sale().Clerk().Name, QStringLiteral("DEE"));
}

// Two names for ten items: the first two captions change and the other eight keep their defaults.
void StartMenusTest::reportCaptionsFromTheDefinitions()
{
    setReportNames({"Daily Takings", "Weekly Takings"});
    addClerk("4", "DEE", Plain);
    openReports("4");
    QStringList expected = TStartMenus::DefaultReportCaptions().mid(1, 10);
    // The list starts at item 1, so index 0 here is report item 1, the one the first definition
    // row names.
    expected[0] = "Daily Takings";
    expected[1] = "Weekly Takings";
    QCOMPARE(listed(), expected);
}

// The table is deleted after the till has started, so its absence is met when the menu opens. The
// menu still comes up with its defaults, and the status log names the file.
void StartMenusTest::missingDefinitionsKeepTheDefaults()
{
    QVERIFY(QFile::remove(foundation().Data().DataModule()->tReports.FilePath()));
    addClerk("4", "DEE", Plain);
    openReports("4");
    QCOMPARE(listed(), TStartMenus::DefaultReportCaptions().mid(1, 10));
    const QString log = QString::fromLocal8Bit(readFile(Config().StatusFileName()));
    QVERIFY2(log.contains("REPORTS.DBF"), qPrintable(log));
}

// Each row gives the item to trigger, the reply to its question, the boxes expected and the report
// kinds that should run.
void StartMenusTest::periodReportsAskFirst_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<int>>("runs");
    // The item's caption with " Report ?" after it, as the menu has always asked.
    const QString sure = "2:Are you Sure ?:Print End of Day Report Report ?";
    QTest::newRow("yes") << 1 << int(mrYes) << QStringList{sure} << QList<int>{1};
    QTest::newRow("no") << 1 << int(mrNo) << QStringList{sure} << QList<int>();
    QTest::newRow("custom #5")
        << 5 << int(mrYes) << QStringList{"2:Are you Sure ?:Print Custom Report #5 Report ?"} << QList<int>{5};
    // The reply is No on purpose: nothing is asked for this item, so the report runs all the same.
    QTest::newRow("date to date at once") << 6 << int(mrNo) << QStringList() << QList<int>{6};
}

void StartMenusTest::periodReportsAskFirst()
{
    QFETCH(int, item);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, runs);
    setReportNames({});
    addClerk("4", "DEE", Plain);
    TfPrinter *printer = m_start->Shell()->PrinterForm();
    QVERIFY(printer);
    QList<int> ran;
    // Stands in for the printing and notes the kind asked for, which for these items equals the
    // item's number.
    printer->ReportRunner = [&ran](TfPrinter &, int kind) { ran << kind; };
    openReports("4");
    m_prompter.answers = {answer};
    // The action is triggered directly, without a click in the big menu; the clerk entered through
    // openReports is current by then.
    menus().ReportItems[item]->trigger();
    QCOMPARE(m_prompter.asked, boxes);
    QCOMPARE(ran, runs);
}

// Best/worst, print journal, paid-out and item-list forms open modally and are gone afterwards.
void StartMenusTest::reportFormsOpenModally()
{
    addClerk("4", "DEE", Plain);
    openReports("4");
    // Counts the dialogs owned by the start screen. The same count before and after shows that
    // each form was deleted and not merely hidden.
    const auto dialogs = [this] { return m_start->Welcome()->findChildren<QDialog *>().size(); };
    const qsizetype before = dialogs();
    QStringList opened;
    // Takes the place of the modal loop, which would wait for a user. It notes the title and
    // answers Rejected, as if the form had been cancelled.
    menus().Hooks.RunModal = [&opened](QDialog &form) {
        opened << form.windowTitle();
        return int(QDialog::Rejected);
    };
    // The clerk report lists the clerks the server names.
    m_server.setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        // The literals are split after \xA6 because a hex escape takes in as many hex digits as
        // follow: "\xA6DEE" would read D, E and E as part of the number. The same holds for the 0
        // after the last separator.
        if (r.lines.value(0).startsWith("TRSUM\xA6"))
            c.reply({"DATA", "    4\xA6" "DEE", "\xA6" "DATA", "STAT\xA6OK\xA6" "0"});
        else
            c.reply({"STAT\xA6OK\xA6" "0"});
    });
    // The titles below follow this order, so item 9, the journal, comes before item 8, the
    // payouts.
    for (int item : {7, 9, 8, 10, 13})
        menus().ReportItems[item]->trigger();
    QCOMPARE(opened, (QStringList{"Best Worst Report", "Print Journal", "Payout Report", "PLU Report", "Clerk Report"}));
    QCOMPARE(dialogs(), before);
    // The outstanding laybys: none, said in a box; then one, printed under the current clerk's name.
    m_prompter.asked.clear();
    menus().ReportItems[11]->trigger();
    QCOMPARE(m_prompter.asked, QStringList{"0:No Laybys:There are no outstanding laybys."});
    TDbfDataSet &layby = foundation().Data().DataModule()->tLaybyHead;
    layby.Open();
    layby.Append();
    layby.SetAsString("NUMBER", "      900");
    layby.SetAsString("INVTOTAL", "100.00");
    layby.SetAsString("OWING", "50.00");
    layby.Post();
    layby.Close();
    QList<QByteArray> printed;
    // Catches the lines meant for the printer, so that the layby and the clerk's name can be
    // looked for in them.
    menus().Hooks.PrintLines = [&printed](const QList<QByteArray> &lines) { printed = lines; };
    menus().ReportItems[11]->trigger();
    const QByteArray text = printed.join('\n');
    QVERIFY2(text.contains("DEE") && text.contains("900"), text.constData());
}

void StartMenusTest::utilitiesForAManagerOnly_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("box");
    QTest::newRow("blank") << "  " << false << QString();
    QTest::newRow("unknown") << "55" << false << "0:Invalid Clerk:The requested clerk does not exist.";
    // The service word gets no special treatment here: it is refused like any code that belongs to
    // no clerk.
    QTest::newRow("service word") << "KLOW" << false << "0:Invalid Clerk:The requested clerk does not exist.";
    QTest::newRow("not a manager") << "7" << false
                                   << "0:Contact Store Manager:The clerk that is logged on does not have the right "
                                      "\"Manager\": Utilities needs a manager's ID.";
    // Blanks around the code are ignored, so " 9 " finds clerk 9.
    QTest::newRow("manager") << " 9 " << true << QString();
}

// The real hooks: the utilities menu for a manager only, without its hidden items.
void StartMenusTest::utilitiesForAManagerOnly()
{
    QFETCH(QString, entry);
    QFETCH(bool, shown);
    QFETCH(QString, box);
    // Both clerks exist in each row of the data, so the refusal of 7 comes from the missing right
    // and not from a missing clerk.
    addClerk("7", "ANN", Plain);
    addClerk("9", "MAX", Manager);
    m_ownKeys->answers = {entry};
    m_start->Welcome()->CM_utilities->click();
    QCOMPARE(m_prompter.asked, box.isEmpty() ? QStringList() : QStringList{box});
    // Separators are entries of the list too, with "-" as their text, so a hidden item that
    // slipped in between them would show.
    const QStringList items = {"Unlock Tables", "Rebuild Indexes", "-", "Update Stock/PLUs",
                               "Update Stock/PLUs from Path", "-", "Backup Data", "-",
                               "Enable Bug Tracker", "Disable Bug Tracker"};
    QCOMPARE(listed(), shown ? items : QStringList());
}

void StartMenusTest::rebuildIndexesAsksTheServer()
{
    // The start has already talked to the server, so the new request is recognised by the count
    // going up by one.
    const int before = m_server.requests().size();
    menus().RebuildIndexes1->trigger();
    QVERIFY(m_server.waitForRequests(before + 1));
    QCOMPARE(m_server.requests().last().lines.value(0), QByteArray("REINDEX"));
    QVERIFY(m_prompter.asked.isEmpty());

    // A server that drops the request unanswered: the action ends without a word.
    m_server.setScript([](FakeServer::Conn &c, const FakeServer::Request &r) {
        if (r.lines.value(0) == "REINDEX")
            c.close();
        else
            c.reply({"STAT\xA6OK\xA6" "0"});
    });
    menus().RebuildIndexes1->trigger();
    // The first request was answered and the second was dropped; neither may leave a box behind.
    QVERIFY2(m_prompter.asked.isEmpty(), qPrintable(m_prompter.asked.join('\n')));
}

// The table plan's unlock list: the server lists no busy table here, which its box says.
void StartMenusTest::unlockTablesUsesTheTablePlan()
{
    // The box is expected from an empty unlock list, which makes it proof that the server was
    // asked and its answer understood.
    menus().UnlockTables1->trigger();
    QCOMPARE(m_prompter.asked,
             QStringList{"0:Nothing to do:There are no tables which require unlocking at the present time."});
}

void StartMenusTest::updateFromPath()
{
    TIni &ini = foundation().Ini();
    // Never written (or a folder that is gone): the dialog opens in the data folder.
    QString folderShown, proposed;
    // An empty file name stands for a cancelled dialog, after which the stored path must stay as
    // it was.
    menus().Hooks.ChooseUpdateFile = [&](const QString &folder, const QString &file) {
        folderShown = folder;
        proposed = file;
        return QString();
    };
    // Both reads pass the same default, so the comparison also holds when the key was never
    // written.
    const QString before = ini.ReadString("Store", "UpdatePath", "c:\\");
    menus().UpdateStockPLUsfromPath1->trigger();
    QCOMPARE(folderShown, foundation().Paths().DataPath);
    QCOMPARE(proposed, QStringLiteral("PLUPD001.DBF"));
    QCOMPARE(ini.ReadString("Store", "UpdatePath", "c:\\"), before);

    // Confirmed: the chosen file's folder is written back and opens the next dialog.
    QTemporaryDir updates;
    // An empty file is enough: the test is about the folder that gets remembered, not about the
    // update's contents.
    writeFile(updates.path() + "/PLUPD001.DBF", "");
    menus().Hooks.ChooseUpdateFile = [&](const QString &folder, const QString &) {
        folderShown = folder;
        return updates.path() + "/PLUPD001.DBF";
    };
    menus().UpdateStockPLUsfromPath1->trigger();
    const QString written = ini.ReadString("Store", "UpdatePath", "unset");
    // Compared as canonical paths, because the stored text may differ in a closing slash or in a
    // link on the way to the temporary folder.
    QCOMPARE(QDir(written).canonicalPath(), QDir(updates.path()).canonicalPath());
    // Cancelled this time, so it shows two things: the dialog opens in the folder stored before,
    // and cancelling leaves that folder stored.
    menus().Hooks.ChooseUpdateFile = [&](const QString &folder, const QString &) {
        folderShown = folder;
        return QString();
    };
    menus().UpdateStockPLUsfromPath1->trigger();
    QCOMPARE(folderShown, written);
    QCOMPARE(ini.ReadString("Store", "UpdatePath", "unset"), written);
}

void StartMenusTest::bugTracker()
{
    TfWelcome *welcome = m_start->Welcome();
    // The check box is hidden at first, yet its tick must follow the setting, as must the trace's
    // own flag.
    QVERIFY(!welcome->ID_Exceptions->isVisible());
    menus().CM_BugTrackOn->trigger();
    QVERIFY(foundation().Trace().ShowExceptions);
    QVERIFY(welcome->ID_Exceptions->isChecked());
    menus().CM_BugTrackOff->trigger();
    QVERIFY(!foundation().Trace().ShowExceptions);
    QVERIFY(!welcome->ID_Exceptions->isChecked());
    QCOMPARE(m_prompter.asked, (QStringList{"0:Info:The Bug Tracker is now enabled.",
                                            "0:Info:The Bug Tracker is now disabled."}));
}

void StartMenusTest::backupWritesAZip()
{
    QTemporaryDir out;
    const QString target = out.path() + "/backup.zip";
    QString proposed;
    // The hook notes the proposed name and returns another path, so the test sees both the
    // proposal and that the chosen path wins.
    menus().Hooks.ChooseBackupFile = [&](const QString &file) {
        proposed = file;
        return target;
    };
    menus().Backup1->trigger();
    // The proposal carries the current day, as in "PosData 2026-12-14 .ZIP", with a blank before
    // the extension.
    QCOMPARE(QFileInfo(proposed).fileName(),
             QStringLiteral("PosData %1 .ZIP").arg(QDate::currentDate().toString("yyyy-MM-dd")));
    QProcess unzip;
    // Lists the archive with the system's unzip command, an independent reader; the machine
    // running the tests needs it installed.
    unzip.start("unzip", {"-l", target});
    QVERIFY(unzip.waitForFinished());
    // In capitals, so the table names are found whatever case the files have on disk.
    const QString listing = QString::fromLocal8Bit(unzip.readAllStandardOutput()).toUpper();
    for (const char *table : {"POSSETUP.DBF", "REPORTS.DBF"})
        QVERIFY2(listing.contains(table), qPrintable(listing));
    QCOMPARE(m_prompter.asked, QStringList{"0:Backup Data:The backup was written to " + target + "."});
}

// On a touch till the backup's file name is asked on the on-screen keyboard, offering the proposed
// name; the backup goes where it says.
void StartMenusTest::backupAsksTheFileOnATouchTill()
{
    QTemporaryDir out;
    const QString target = out.path() + "/touch.zip";
    // Only a touch till asks on the keyboard; otherwise the file is chosen through the hook used
    // in the test before.
    m_start->Modules()->Foundation().Store().SetTouchScreen(true);
    ScriptedKeyboard keyboard;
    keyboard.answers = {target};
    menus().Backup1->trigger();
    // Set back before the comparisons, since a failing QCOMPARE leaves the function at once and
    // would skip it.
    m_start->Modules()->Foundation().Store().SetTouchScreen(false);
    QCOMPARE(keyboard.asked, QStringList{"Where should the backup file go?"});
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(m_prompter.asked, QStringList{"0:Backup Data:The backup was written to " + target + "."});
}

// In each row either a table is overwritten, a table is held open elsewhere, or neither; the box
// must name the table concerned.
void StartMenusTest::reindex_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("box");
    QTest::newRow("sound tables") << QString() << QString() << "0:Reindex:Reindex successful!";
    QTest::newRow("damaged header") << "CLUB.DBF" << QString()
                                    << "0:Reindex Failed:Failed to re-build index : CLUB.DBF";
    QTest::newRow("held by another process") << QString() << "DEBTORS.DBF"
                                             << "0:Reindex Failed:Failed to re-build index : DEBTORS.DBF";
}

// The server's reindex in the till: success, or the failing table named; never a crash.
void StartMenusTest::reindex()
{
    QFETCH(QString, damage);
    QFETCH(QString, held);
    QFETCH(QString, box);
    // Done while the till is running, so the damage is met by the reindex itself and not by the
    // start.
    if (!damage.isEmpty())
        writeFile(foundation().Paths().DataPath + damage, "not a table");
    // Declared outside the if, so that its hold on the table lasts through the reindex; inside the
    // braces it would end before the action starts.
    data_test::Peer peer;
    if (!held.isEmpty())
        QVERIFY(peer.start({"exclusive", foundation().Paths().DataPath + held}));
    menus().ReindexData1->trigger();
    QVERIFY2(!m_prompter.asked.isEmpty(), "no box");
    // Only the last box counts, the one that gives the outcome.
    QCOMPARE(m_prompter.asked.last(), box);
    // The progress panel must be gone after a failure as well as after a success.
    QVERIFY(!m_start->Welcome()->ProgressPanel->isVisible());
}

// saledrv on a copy of the till's data against the real server: the report items of a clerk, the
// bug tracker, the backup, and REINDEX, after which the server has written the general indexes anew.
void StartMenusTest::saledrvAgainstTheServer()
{
    // Uses folders of its own: the till that init started keeps working on m_dir and does not
    // touch this copy.
    QTemporaryDir dir;
    const QString dataDir = dir.path() + "/data", stateDir = dir.path() + "/state";
    QVERIFY(copyFolder(tillData(), dataDir));
    QDir().mkpath(stateDir);
    writeFile(stateDir + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(dataDir) + "/\r\n");
    writeFile(stateDir + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    writeFile(stateDir + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
    addClerkRow(dataDir, "4", "DEE");
    ServerProcess server;
    // Points the real server at the same copy, so its reindex rewrites the very index file whose
    // time is compared below.
    writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", dataDir);
    QVERIFY(server.start());
    const QString index = dataDir + "/POSNUMLN.NTX";
    const QDateTime before = QFileInfo(index).lastModified();
    // The index files' times have a whole second: the rewrite must be seen as a change.
    QFile(index).setFileTime(before.addSecs(-3600), QFileDevice::FileModificationTime);
    const QString zip = dir.path() + "/out.zip";
    // Clerk 99 does not exist, so the last command is refused; the driver must still end with exit
    // code 0.
    const SaleDriverRun run = runSaleDriver(stateDir, server.base(),
        {"TStartMenus.ReportItems|4", "TStartMenus.BugTracker|true", "TStartMenus.Backup|" + zip,
         "TStartMenus.RebuildIndexes", "TStartMenus.ReportItems|99"});
    QCOMPARE(run.exitCode, 0);
    const QString out = run.lines.join('\n');
    // The fixture's report definitions name items 1 to 6.
    QVERIFY2(out.contains(R"(= End of Day\nEnd of Week\nEnd of Month)"), qPrintable(out));
    QVERIFY2(!out.contains("End of Shift Report"), qPrintable(out));
    QVERIFY2(out.contains("The Bug Tracker is now enabled."), qPrintable(out));
    QVERIFY2(out.count("= true") >= 2, qPrintable(out));
    QVERIFY(QFileInfo::exists(zip));
    // The file's time was set back an hour, so anything later means the server wrote it again.
    QVERIFY2(QFileInfo(index).lastModified() > before.addSecs(-3600), qPrintable(out));
    QCOMPARE(server.stop(), 0);
}

// The real setup host: the manager is current while it is open, the clerk before again after it.
void StartMenusTest::setupHostRestoresTheClerk()
{
    addClerk("3", "BOB", Plain);
    addClerk("9", "MAX", Manager);
    TPosClerk &clerk = m_start->Modules()->Sale().Clerk();
    // Makes BOB current before setup asks for an ID, so there is a clerk to return to.
    clerk.SetClerk("3");
    m_ownKeys->answers = {"9"};
    QString during;
    ModalDriver driver;
    // Prepared before the click, because the click opens the form modally and returns only once it
    // is closed.
    driver.expect("General Store Setup", "", [&](QWidget *w) {
        auto *setup = qobject_cast<TfSetup *>(w);
        // Inside the lambda a failed check leaves only the lambda, so the steps below it, closing
        // included, are then skipped.
        QVERIFY(setup);
        during = clerk.Name;
        const QList<QListWidgetItem *> close = setup->SetupList->findItems("Close Setup", Qt::MatchExactly);
        QCOMPARE(close.size(), 1);
        // Chooses the list's own closing entry by emitting its signal; this ends the modal loop
        // and lets the click below return.
        emit setup->SetupList->itemClicked(close.first());
    });
    m_start->Welcome()->CM_Setup->click();
    QVERIFY2(driver.finished(), qPrintable(driver.failures.join('\n')));
    QCOMPARE(during, QStringLiteral("MAX"));
    QCOMPARE(clerk.Name, QStringLiteral("BOB"));
}

// Supplies a main with a widget application, which the forms need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StartMenusTest)
#include "StartMenusTest.moc"
