/*
 * Runs the till's start screen in this process and checks what reaches the user, the log and the
 * printers when the sale side calls it through TillUi. Each test gets a new screen with a shell
 * over it, in a temporary program folder, with a scripted prompter installed in place of message
 * dialogs. Answers are queued before a call, and what was asked is compared afterwards. Tests that
 * need a keyboard, seats, a splash or a printer set up their own and let it go at the end of its
 * scope, which is often the very thing being checked.
 */
#include "core/base/Exceptions.h"
#include "core/base/RxTx.h"
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/TestWait.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/forms/Printer.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/SaleOperations.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/prompts/InputBox.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/TfProgress.h"
#include "till/screen/start/TfPrinterPort.h"
#include "till/screen/start/TfSplash.h"
#include "till/foundation/base/HubSettings.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

// Qt Test runs the private slots as tests in the order declared, with init before and cleanup
// after each one, and also around each data row.
class WelcomeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startScreenHoldsTheVersionAndKeyboard();
    void shellEndsItsWindowsBeforeTheScreen();
    void noEventThrows();
    void messagesGoThroughThePromptLayer();
    void keyboardPrompts();
    void splashAnswersNeedASplash();
    void splashMessages_data();
    void splashMessages();
    void bugTrackWritesTheStatusLog();
    void terminateSetsTheFlag();
    void printerTakesTheReceipts();
    void printJobsGoToThePrintServer();

private:
    // One folder for the whole run, so files written by one test are still there for the next.
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    TillClock m_clock;
    TillPaths m_paths;
    // Owns both the screen and the shell. The two plain pointers below point into it and hold only
    // while it lives, so a test that resets it must not use them afterwards.
    std::unique_ptr<ShelledStartScreen> m_start;
    TfWelcome *m_welcome = nullptr;
    TillShell *m_shell = nullptr;
};

void WelcomeTest::init()
{
    SetProgramFolder(m_dir.path());
    FreeConfig();
    // The prompter is shared by all tests, so answers left over from one must not be served to the
    // next.
    m_prompter.asked.clear();
    m_prompter.answers.clear();
    setPrompter(&m_prompter);
    m_start = std::make_unique<ShelledStartScreen>(m_clock);
    m_welcome = &m_start->screen;
    m_shell = &m_start->shell;
}

void WelcomeTest::cleanup()
{
    // The screen and shell go while the prompter is still installed; the pointers into them are
    // then cleared.
    m_start.reset();
    m_welcome = nullptr;
    m_shell = nullptr;
    setPrompter(nullptr);
    FreeConfig();
}

void WelcomeTest::startScreenHoldsTheVersionAndKeyboard()
{
    // The label is found by its object name, so renaming it breaks this check.
    QVERIFY(m_welcome->findChild<QLabel *>("ID_Version"));
    // The till's keyboard is the shell's, a window over the start screen, and the one the user
    // side's questions ask on.
    QCOMPARE(m_shell->KeyBoard().parent(), m_welcome);
    QCOMPARE(prompterKeyBoard(), &m_shell->KeyBoard());
}

// The shell's keyboard, progress window and print preview form go with the shell, the screen
// staying: its questions then ask on a keyboard made for each, its receipts print nowhere.
void WelcomeTest::shellEndsItsWindowsBeforeTheScreen()
{
    // The fixture's own shell goes first, so the keyboard compared below can only be the local
    // shell's.
    m_start.reset();
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/data")));
    TillClock clock;
    TfWelcome screen(clock);
    // Hands out empty links, so the modules are built without a server to talk to.
    TillLinkServer noServer([] { return TillLinks{}; });
    FoundationModules foundation(m_dir.path() + QStringLiteral("/data"), noServer, screen);
    SaleModules sale(foundation, false);
    TPosPrinter printer(foundation, sale);
    // A QPointer turns null when its object is deleted, which lets the checks after the block see
    // which windows went with the shell.
    QPointer<TfKeyBoard> keyBoard;
    QPointer<TfProgress> progress;
    QPointer<TfPrinter> printerForm;
    {
        TillShell shell(screen);
        QCOMPARE(shell.ScreenWidget(), &screen);
        keyBoard = &shell.KeyBoard();
        QCOMPARE(prompterKeyBoard(), keyBoard.data());
        progress = &shell.Progress();
        // Asking a second time has to give the same window, not a new one.
        QCOMPARE(&shell.Progress(), progress.data());
        QCOMPARE(progress->parent(), &screen);
        QCOMPARE(shell.PrinterForm(), nullptr);
        // No print server: no form over it.
        QCOMPARE(shell.PrinterPort(), nullptr);
        // The preview form's component is the one the receipts print on.
        printerForm = new TfPrinter(printer, &screen);
        // The form's Qt parent is the screen, which outlives the block. That it is gone afterwards
        // shows the shell deletes it and does not leave it to the parent. Once it is set,
        // PosPrinter gives the form's printer without a call to SetPosPrinter.
        shell.SetPrinterForm(printerForm);
        QCOMPARE(shell.PrinterForm(), printerForm.data());
        QCOMPARE(shell.PosPrinter(), &printer);
    }
    QVERIFY(!keyBoard);
    QVERIFY(!progress);
    QVERIFY(!printerForm);
    QCOMPARE(prompterKeyBoard(), nullptr);
    QStringList pushed;
    // Only the job name may arrive here: with no shell left, PrintInvoice must pass without
    // effect, so the list ends as just JOB1.
    screen.OnPrintJob = [&pushed](const QString &job) { pushed << job; };
    TillUi &g = screen;
    g.PrintInvoice(QStringLiteral("1"), false, false, 1, false);
    g.PrintJob(QStringLiteral("JOB1"));
    QCOMPARE(pushed, QStringList{"JOB1"});
}

void WelcomeTest::noEventThrows()
{
    // Goes through the interface as the sale does. Most calls are made only to see that they
    // return; the catch turns an exception into a failure with its text.
    TillUi &g = *m_welcome;
    try {
        // No answer is queued for these two, and they still have to report true.
        QVERIFY(g.MessageOk("a", "b"));
        QVERIFY(g.MessageESC("a", "b"));
        m_prompter.answers = {mrYes};
        QVERIFY(g.MessageYesNo("a", "b"));
        m_prompter.answers = {mrCancel};
        QCOMPARE(g.MessageCancelYesNo("a", "b"), mrCancel);
        QVERIFY(g.MessageWait("a", "b"));
        g.MessageHide();
        g.BugTrack("line");
        g.SplashProgress();
        g.SplashMessage("x");
        g.YieldFor(0);
        // No printer has been set, so the print calls below run without one.
        QCOMPARE(m_shell->PosPrinter(), nullptr);
        g.GoodBeep();
        g.BadBeep();
        g.PrintJob("JOB1");
        g.PrintInvoice("1", false, false, 1, false);
        SaleState state;
        HubSettings settings;
        // A sale on the table OTC gets an empty order number.
        state.SetTableName("OTC");
        QCOMPARE(SaleOperations::GetOrderNo(state, g, settings), QString());
        QVERIFY(g.GetPizzaNo().isEmpty());
        // Holds no seats, so the flag question comes back empty.
        ScriptedSeats seats;
        QVERIFY(g.GetTableFlag().isEmpty());
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void WelcomeTest::messagesGoThroughThePromptLayer()
{
    TillUi &g = *m_welcome;
    // Used up in order: MessageOk takes the first, the Delete question gets mrNo and so returns
    // false, the Keep question gets the next mrNo, and the last is left for MessageESC.
    m_prompter.answers = {mrYes, mrNo, mrNo, mrYes};
    g.MessageOk("Saved", "Info");
    QVERIFY(!g.MessageYesNo("Delete?", "Sure"));
    QCOMPARE(g.MessageCancelYesNo("Keep?", "Sure"), mrNo);
    g.MessageESC("Busy", "Wait");
    g.MessageWait("Connecting", "Link");
    g.MessageHide();
    // Each record reads kind, title, text, although the calls pass the text before the title.
    // Waiting and hiding are recorded too, but they are no questions and use no answer.
    QCOMPARE(m_prompter.asked, (QStringList{QStringLiteral("%1:Info:Saved").arg(int(MsgKind::Ok)),
                                            QStringLiteral("%1:Sure:Delete?").arg(int(MsgKind::YesNo)),
                                            QStringLiteral("%1:Sure:Keep?").arg(int(MsgKind::YesNoCancel)),
                                            QStringLiteral("%1:Wait:Busy").arg(int(MsgKind::Cancel)),
                                            "wait:Connecting", "hide"}));
}

// The start screen's keyboard questions go through the keyboard prompter, and by default to the till's
// on-screen keyboard.
void WelcomeTest::keyboardPrompts()
{
    TillUi &g = *m_welcome;
    {
        // Takes the keyboard questions until the end of this block; the rest of the test relies on
        // its being gone.
        ScriptedKeyboard keyboard;
        keyboard.answers = {"12.345", "x", "2.5", "TABLE 9", "secret", "12.5", "0042"};
        // Raw amounts count ten-thousandths, so 12.345 is 123450.
        QCOMPARE(g.KeyBoardMoney(Currency::parse("5"), "Amount").raw(), 123450);
        // The answer "x" is no number, so the starting value 5 comes back as 50000.
        QCOMPARE(g.KeyBoardMoney(Currency::parse("5"), "Amount").raw(), 50000);
        QCOMPARE(g.KeyBoardFloat(Currency::parse("1"), false, "Qty").raw(), 25000);
        QCOMPARE(g.KeyBoardText("", 16, "Name"), QStringLiteral("TABLE 9"));
        // The password comes back in capitals, though it was typed in small letters.
        QCOMPARE(g.KeyBoardPassword("", 8, "Password"), QStringLiteral("SECRET"));
        QCOMPARE(g.KeyBoardPercent(Currency(), false, "Discount").raw(), 125000);
        // A clerk number stays text, so its leading zeros survive.
        QCOMPARE(g.KeyBoardClerkNumber("", true, "Enter Clerk ID"), QStringLiteral("0042"));
        QCOMPARE(keyboard.asked, (QStringList{"Amount", "Amount", "Qty", "Name", "Password", "Discount",
                                              "Enter Clerk ID"}));
    }
    // Without a scripted prompter the start screen's keyboard asks.
    ModalDriver driver;
    // The answers are lined up first because each call blocks until its dialog is done. The
    // currency sign in "$7.25" is dropped, giving 72500.
    driver.expect("Amount", "Amount", ModalDriver::answer("$7.25"))
        .expect("Enter Clerk ID", "Enter Clerk ID", ModalDriver::answer("0042"));
    QCOMPARE(g.KeyBoardMoney(Currency::parse("5"), "Amount").raw(), 72500);
    QCOMPARE(g.KeyBoardClerkNumber("", true, "Enter Clerk ID"), QStringLiteral("0042"));
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    // Shows that both expected dialogs really came.
    QVERIFY(driver.finished());

    // The table flag is the seat dialog's choice, trimmed.
    ScriptedSeats seats;
    seats.seats = {" 12"};
    QCOMPARE(g.GetTableFlag(), QStringLiteral("12"));
    QCOMPARE(seats.asked, QStringList{"flag"});
}

void WelcomeTest::splashAnswersNeedASplash()
{
    TillUi &g = *m_welcome;
    {
        TfSplash splash;
        // The screen does not own the splash. When the block ends the splash is destroyed, and the
        // screen must then give null without anyone calling SetSplash again.
        m_welcome->SetSplash(&splash);
        g.SplashProgress();
        QCOMPARE(splash.Progress(), 1);
    }
    // The splash is gone: nothing happens.
    QCOMPARE(m_welcome->Splash(), nullptr);
    // Nothing to compare here: the calls only have to return with no splash set.
    g.SplashProgress();
    g.SplashMessage("Open Database . . .");
}

namespace {

// Counts the key and mouse presses it is given.
class PressCounter : public QObject {
public:
    int presses = 0;
    // Counts in event() itself, so a plain QObject can stand as the target and no window or focus
    // is needed.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)
            ++presses;
        return QObject::event(e);
    }
};

} // namespace

void WelcomeTest::splashMessages_data()
{
    // The columns are whether the splash is visible, the message, the title expected afterwards,
    // the progress steps, and how many of the two waiting presses still arrive.
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("presses");
    // The mark of an update line is the plus and the broken bar together. It is cut from the
    // title, so "+¦" alone leaves an empty title, while "+Updated" without the bar counts as a
    // plain message and is shown whole.
    const QString update = QStringLiteral("+\u00A6Updated 5 PLU_Item records");
    // An update line pumps with the input dropped; a plain one only steps.
    QTest::newRow("plain") << true << "Open Database . . ." << "Open Database . . ." << 1 << 2;
    QTest::newRow("update") << true << update << "Updated 5 PLU_Item records" << 0 << 0;
    QTest::newRow("bar alone") << true << QStringLiteral("+\u00A6") << "" << 0 << 0;
    QTest::newRow("plus only") << true << "+Updated" << "+Updated" << 1 << 2;
    // A hidden splash (after the start-up) takes nothing: a refresh pushed by the server while a
    // form is up loses no tap or key.
    QTest::newRow("hidden plain") << false << "Open Database . . ." << "Loading..." << 0 << 2;
    // The title stays at the "Loading..." the splash starts with, and both presses arrive even for
    // an update line.
    QTest::newRow("hidden update") << false << update << "Loading..." << 0 << 2;
}

void WelcomeTest::splashMessages()
{
    QFETCH(bool, shown);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, steps);
    QFETCH(int, presses);
    TfSplash splash;
    m_welcome->SetSplash(&splash);
    splash.setVisible(shown);
    // A tap and a key waiting when the message comes.
    PressCounter target;
    // Posted, not sent: both events stay in the queue until something pumps it. The queue takes
    // ownership of them, so they are not deleted here.
    QCoreApplication::postEvent(&target, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    m_welcome->SplashMessage(text);
    // Delivers what the message left in the queue. Presses dropped while it pumped are missing
    // from the count.
    QCoreApplication::processEvents();
    QCOMPARE(target.presses, presses);
    QCOMPARE(splash.TitleText(), title);
    QCOMPARE(splash.Progress(), steps);
}

void WelcomeTest::bugTrackWritesTheStatusLog()
{
    // Set before the line is written, as the terminal number is part of the log's file name.
    m_paths.SetTermID("001");
    m_welcome->BugTrack("Something odd");
    const QByteArray log = readFile(m_dir.path() + "/debug/STATUS001.TXT");
    // Only the end is compared, since other text comes before the message on its line and earlier
    // lines may be in the file.
    QVERIFY2(log.endsWith("  Something odd\n"), log.constData());
}

void WelcomeTest::terminateSetsTheFlag()
{
    // Checked first, so that the second check proves Terminate set the flag; no earlier test may
    // leave it set.
    QVERIFY(!ApplicationTerminating());
    m_welcome->Terminate();
    QVERIFY(ApplicationTerminating());
}

// The shell holds the print-job component, to which the start screen passes the sale's receipt; its
// preview is recorded until a preview form hosts it.
void WelcomeTest::printerTakesTheReceipts()
{
    TillUi &g = *m_welcome;
    // Made before a printer is set and must leave no preview: the count of 1 at the end belongs to
    // the second call alone.
    g.PrintInvoice(QStringLiteral("1"), false, false, 1, false);
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/data")));
    TillLinkServer noServer([] { return TillLinks{}; });
    // Foundation, sale and printer are each built on the one before, so as locals they go in the
    // reverse order.
    FoundationModules foundation(m_dir.path() + QStringLiteral("/data"), noServer, g);
    SaleModules sale(foundation, false);
    TPosPrinter printer(foundation, sale);
    m_shell->SetPosPrinter(&printer);
    QCOMPARE(m_shell->PosPrinter(), &printer);
    // Without a receipt printer the receipt is its preview only.
    g.PrintInvoice(QStringLiteral("1"), false, false, 1, false);
    QCOMPARE(m_shell->PreviewRecorder()->Shown, 1);
}

// A pushed job name reaches the printer thread of this terminal, which asks the server at once;
// closing the form ends the thread.
void WelcomeTest::printJobsGoToThePrintServer()
{
    const QString data = m_dir.path() + "/data";
    QVERIFY(QDir().mkpath(data));
    m_paths.SetDataPath(data);
    m_paths.TermID = QStringLiteral("007");
    // The row's last value, 12007, is the "12" given to StartPrinters followed by the terminal
    // number 007.
    writePrinterTable(data, {{"FOUT", "F", "", m_dir.path() + "/out.txt", "12007"}});
    // Guards asked, which the printer thread fills while the test reads it.
    std::mutex mutex;
    QByteArrayList asked;
    Notice notice;
    // Takes the lock itself, so it must not be called with the mutex already held.
    const auto count = [&](const QByteArray &word) {
        std::lock_guard lock(mutex);
        return std::count_if(asked.begin(), asked.end(),
                             [&](const QByteArray &l) { return l.contains(word); });
    };
    // Declared before the guard below, so the guard closes the form first, also when a failed
    // QVERIFY returns early.
    TPrinterPorts printServer;
    m_shell->SetPrintServer(&printServer);
    // The form goes before the server it shows.
    const auto closeForm = qScopeGuard([this] { m_shell->ClosePrinterPort(); });
    TfPrinterPort *form = m_shell->PrinterPort();
    // Set before StartPrinters. The gap is large so that the second NEXT comes from the pushed job
    // and not from the thread's own polling.
    form->Ports().Settings().PollInterval = 1;
    form->Ports().Settings().PollGap = 1000000;
    form->StartPrinters(m_paths, QStringLiteral("12"), [&](TRxTx &rx, int) {
        {
            std::lock_guard lock(mutex);
            asked << rx.RequestLines.value(0);
        }
        // Called after the lock is released, as the woken test takes the same mutex in count.
        notice.notify();
        rx.ReplyLines << "PRINT\xA6" << "STAT\xA6OK\xA6" "0";
        return true;
    });
    // The thread's first question has to be in before the job is pushed, or the two could not be
    // told apart.
    QVERIFY(notice.waitUntil([&] { return count("NEXT") == 1; }));
    // Given in small letters while the table has FOUT, so the name is matched without regard to
    // case.
    m_welcome->PrintJob(QStringLiteral("fout"));
    QVERIFY(notice.waitUntil([&] { return count("NEXT") == 2; }));
    // The thread has ended when this returns, so its OFFLINE report is the last request. The guard
    // calls this once more on leaving, which a closed form has to accept.
    m_shell->ClosePrinterPort();
    std::lock_guard lock(mutex);
    QCOMPARE(asked.last(), QByteArray("PRINT\xA6STATUS\xA6OFFLINE\xA6" "FOUT"));
}

// Makes the application object and runs the slots. The moc include after it is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(WelcomeTest)
#include "WelcomeTest.moc"
