/*
 * Checks the message routines and the box they put up: answers, keys, layout, waiting messages,
 * nested questions and questions from another thread. A question blocks its caller until it is
 * answered, so a case first queues a callback with whenShown, then asks; the callback runs inside
 * the box's own event loop, inspects the box and presses a button. The routines reach the box
 * through an installed prompter, which some cases replace by a scripted or headless one. That
 * prompter and the box from MyMsgBox() are shared by the cases, so init installs the box prompter
 * anew before each.
 */
#include "core/base/MiscFuncs.h"
#include "widgets/BoxPrompter.h"
#include "widgets/MyMsgBox.h"
#include "widgets/WidgetMiscFuncs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>

using namespace norvik;

namespace {

// A visible box whose memo shows text.
TMyMsgBox *visibleBox(const QString &text)
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        auto *box = qobject_cast<TMyMsgBox *>(w);
        // The text must equal one whole line of the memo, not just a part of it. Searching the
        // top-level widgets also finds a nested box, which MyMsgBox() does not return.
        if (box && box->isVisible() && box->lines().contains(text))
            return box;
    }
    return nullptr;
}

// Ends every box that waits for an answer.
void endAllBoxes()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        auto *box = qobject_cast<TMyMsgBox *>(w);
        // A waiting message has no caller blocked on it and is left alone. The 0 given to the
        // others is none of the real answers 6, 7 and 2.
        if (box && box->inModal())
            box->done(0);
    }
}

// Runs fn once the modal call about to be made waits for an answer.
void whenShown(std::function<void()> fn)
{
    // A zero timer fires on the next turn of an event loop, and the next loop to run is the one
    // inside the modal call. So this must come before that call; placed after it, the callback
    // would not run until the question had been answered.
    QTimer::singleShot(0, qApp, [fn = std::move(fn)] {
        fn();
        if (QTest::currentTestFailed()) // a failed check must not leave a box waiting
            endAllBoxes();
    });
}

// Calls back each time a widget is shown anywhere in the program.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void()> onShow) : m_onShow(std::move(onShow))
    {
        // Filtering at the application sees the events of widgets that do not exist yet, such as a
        // box made later for a worker's question.
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            m_onShow();
        // False lets the event go on to the widget, so watching changes nothing.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

void press(TqkButton *b)
{
    // A click sent by code could reach a hidden button that a user could not press. When this
    // check fails, it leaves press alone, not the calling test.
    QVERIFY(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
}

// Answers from a script and records what was asked.
class ScriptedPrompter : public Prompter {
public:
    // Answers are used up from the front, one for each question, so a script must hold at least as
    // many as the case will ask.
    QList<int> answers;
    QStringList asked;
    int ask(MsgKind kind, const QString &text, const QString &caption) override
    {
        // Recorded as kind, caption and text. Caption and text are filled in by one call, so a
        // percent sign followed by a digit in the caption is not taken for a further placeholder.
        asked << QStringLiteral("%1:%2:%3").arg(int(kind)).arg(caption, text);
        return answers.takeFirst();
    }
    void showWait(const QString &text, const QString &) override { asked << QStringLiteral("wait:") + text; }
    void hideWait() override { asked << QStringLiteral("hide"); }
};

} // namespace

class MsgBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Every case starts with the box prompter installed, as a program with windows has it.
    void init() { InstallBoxPrompter(); }
    void answers_data();
    void answers();
    void yesCaptionComesBack();
    void keys_data();
    void keys();
    void closeRequestIgnored();
    void lines_data();
    void lines();
    void layout();
    void longTextShowsItsLastLine();
    void waitBox();
    void cancellableWaitBox_data();
    void cancellableWaitBox();
    void questionTakesOverWaitBox();
    void nestedKeepsOuter();
    void fromWorkerThread();
    void scriptedPrompter();
    void headlessPrompter();
    void makeDirectoryFailureInBox();
};

void MsgBoxTest::answers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    // The button is found by its object name, and the number is what the caller of the question
    // gets.
    QTest::newRow("yes") << "CM_Yes" << 6;
    QTest::newRow("no") << "CM_No" << 7;
    QTest::newRow("cancel") << "CM_Cancel" << 2;
}

void MsgBoxTest::answers()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    whenShown([button] {
        TMyMsgBox *box = MyMsgBox();
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Question"));
        press(box->findChild<TqkButton *>(button));
    });
    QCOMPARE(MiscFuncs::MessageYesNoCancel(QStringLiteral("Save the sale?"), QStringLiteral("Question")),
             result);
    // The answer hides the shared box but does not destroy it, so the next question can use it
    // again.
    QVERIFY(!MyMsgBox()->isVisible());

    // An empty text and caption still give a box that answers.
    whenShown([button] { press(MyMsgBox()->findChild<TqkButton *>(button)); });
    QCOMPARE(MiscFuncs::MessageYesNoCancel(QString(), QString()), result);
}

void MsgBoxTest::yesCaptionComesBack()
{
    QString okCaption, yesCaption;
    // Ok and Yes are one button with two captions. Asking an Ok question first shows that its
    // caption does not stick to the Yes/No question that follows.
    whenShown([&] {
        okCaption = MyMsgBox()->CM_Yes->caption();
        QVERIFY(!MyMsgBox()->CM_No->isVisible());
        press(MyMsgBox()->CM_Yes);
    });
    QCOMPARE(MiscFuncs::MessageOk(QStringLiteral("Done"), QStringLiteral("Info")), 6);
    whenShown([&] {
        yesCaption = MyMsgBox()->CM_Yes->caption();
        press(MyMsgBox()->CM_Yes);
    });
    QVERIFY(MiscFuncs::MessageYesNo(QStringLiteral("Sure?"), QStringLiteral("Ask")));
    QCOMPARE(okCaption, QStringLiteral("&Ok"));
    QCOMPARE(yesCaption, QStringLiteral("&Yes"));
}

void MsgBoxTest::keys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result"); // 0: the key leaves the box up
    // Escape answers 2 in a box that offers just Cancel and 6 in an Ok box. Where there is a
    // choice to make it does nothing, even if Cancel is among the buttons. Enter means Yes or Ok,
    // and does nothing in the Cancel box.
    QTest::newRow("escape in cancel") << int(MsgKind::Cancel) << int(Qt::Key_Escape) << 2;
    QTest::newRow("escape in yes/no") << int(MsgKind::YesNo) << int(Qt::Key_Escape) << 0;
    QTest::newRow("escape in yes/no/cancel") << int(MsgKind::YesNoCancel) << int(Qt::Key_Escape) << 0;
    QTest::newRow("enter in yes/no") << int(MsgKind::YesNo) << int(Qt::Key_Return) << 6;
    QTest::newRow("keypad enter in yes/no/cancel") << int(MsgKind::YesNoCancel) << int(Qt::Key_Enter) << 6;
    QTest::newRow("enter in ok") << int(MsgKind::Ok) << int(Qt::Key_Return) << 6;
    QTest::newRow("escape in ok") << int(MsgKind::Ok) << int(Qt::Key_Escape) << 6;
    QTest::newRow("enter in cancel") << int(MsgKind::Cancel) << int(Qt::Key_Return) << 0;
}

void MsgBoxTest::keys()
{
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(int, result);
    bool stayed = false;
    whenShown([&] {
        TMyMsgBox *box = MyMsgBox();
        // The keys reach the memo, which has the focus, and go on to the box.
        QCOMPARE(box->focusWidget(), box->Lab_Msg);
        QTest::keyClick(box->Lab_Msg, Qt::Key(key));
        // Read at once after the key, before the press below ends the box by other means.
        stayed = box->isVisible();
        if (stayed) // end it with the leftmost visible button
            press(box->CM_Cancel->isVisible() ? box->CM_Cancel : box->CM_No);
    });
    // Asks the prompter directly because the row holds the kind as a number, while the message
    // routines have one function for each kind.
    const int got = currentPrompter().ask(MsgKind(kind), QStringLiteral("Keys"), QStringLiteral("K"));
    QCOMPARE(stayed, result == 0);
    // When the key left the box up, the answer came from the button pressed to end it and says
    // nothing about the key.
    if (result != 0)
        QCOMPARE(got, result);
}

void MsgBoxTest::closeRequestIgnored()
{
    bool stayed = false;
    whenShown([&] {
        TMyMsgBox *box = MyMsgBox();
        // close() returns false when the window refuses to go, and reject() is the dialog's other
        // way out without a button. Neither may end the question, since its caller needs one of
        // the real answers.
        QVERIFY(!box->close());
        box->reject();
        stayed = box->isVisible();
        press(box->CM_No);
    });
    QVERIFY(!MiscFuncs::MessageYesNo(QStringLiteral("Close me"), QStringLiteral("C")));
    QVERIFY(stayed);
    const Qt::WindowFlags flags = MyMsgBox()->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    // No bit of the three hints may be set, so the title bar offers no button that would suggest
    // the box can be dismissed.
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)));
}

void MsgBoxTest::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // Short texts are pushed down by lines put in front: two empty ones before one or two lines, a
    // single space before three, and none before four. Both kinds of line end split the text, and
    // an empty text counts as one empty line, which gives three in all.
    QTest::newRow("one line") << "Test message" << QStringList{"", "", "Test message"};
    QTest::newRow("two lines") << "One\r\nTwo" << QStringList{"", "", "One", "Two"};
    QTest::newRow("three lines") << "A\r\nB\r\nC" << QStringList{" ", "A", "B", "C"};
    QTest::newRow("four lines") << "A\nB\nC\nD" << QStringList{"A", "B", "C", "D"};
    QTest::newRow("empty") << "" << QStringList{"", "", ""};
}

void MsgBoxTest::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    TMyMsgBox box;
    box.Prepare(text, QStringLiteral("Lines"));
    QCOMPARE(box.lines(), shown);
}

void MsgBoxTest::layout()
{
    QRect yes, no, cancel;
    QSize client;
    whenShown([&] {
        TMyMsgBox *box = MyMsgBox();
        // The geometry is read while the question is up, with its three buttons visible; the
        // checks wait until it has been answered.
        client = box->size();
        yes = box->CM_Yes->geometry();
        no = box->CM_No->geometry();
        cancel = box->CM_Cancel->geometry();
        press(box->CM_Cancel);
    });
    QCOMPARE(MiscFuncs::MessageYesNoCancel(QStringLiteral("Where?"), QStringLiteral("L")), 2);
    QCOMPARE(client, QSize(425, 220));
    // The buttons stand 134 pixels apart, from Yes on the right to Cancel on the left: 22, 156,
    // 290.
    QCOMPARE(yes, QRect(290, 173, 111, 41));
    QCOMPARE(no, QRect(156, 173, 111, 41));
    QCOMPARE(cancel, QRect(22, 173, 111, 41));
    QCOMPARE(MyMsgBox()->Lab_Msg->geometry(), QRect(15, 10, 394, 150));
    QCOMPARE(MyMsgBox()->font().pixelSize(), 19);
}

void MsgBoxTest::longTextShowsItsLastLine()
{
    // The kitchen's refusal of two printers: more lines than the memo's height.
    const QString text = QStringLiteral(
        "Kitchen printer 1 (PKITCHEN) did not take the order: Server not connected\r\n"
        "Kitchen printer 2 (PBAR) did not take the order: Server not connected\r\n"
        "The items stay unsent; send them again.");
    TMyMsgBox box;
    box.Prepare(text, QStringLiteral("Kitchen Docket"));
    box.show();
    // The memo has to be laid out on screen before its height and scroll range mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTextEdit *memo = box.Lab_Msg;
    QVERIFY(memo->height() > TMyMsgBox::MemoHeight);
    // A scroll range of zero means the whole text fits, so the last line is in view without
    // scrolling.
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    QVERIFY(memo->geometry().bottom() < box.CM_Yes->geometry().top());
    // The buttons move down with the taller memo and keep their distance from the lower edge. In
    // the normal box, 173 + 41 - 1 = 213, which is 220 - 7.
    QCOMPARE(box.CM_Yes->geometry().bottom(), box.height() - 7);
    // A short text gets the box's own size back.
    box.Prepare(QStringLiteral("Where?"), QStringLiteral("L"));
    QCOMPARE(box.size(), QSize(TMyMsgBox::ClientWidth, TMyMsgBox::ClientHeight));
    QCOMPARE(memo->geometry(), QRect(15, 10, 394, 150));
    box.hide();
}

void MsgBoxTest::waitBox()
{
    MiscFuncs::MessageWait(QStringLiteral("Connecting"), QStringLiteral("Wait"));
    TMyMsgBox *box = MyMsgBox();
    QVERIFY(box->isVisible());
    // The call returns at once with the box up, so the caller can go on working; there is no
    // question and no button to answer it.
    QVERIFY(!box->inModal());
    QCOMPARE(box->lines().last(), QStringLiteral("Connecting"));
    for (TqkButton *b : {box->CM_Yes, box->CM_No, box->CM_Cancel})
        QVERIFY(!b->isVisible());
    QCoreApplication::processEvents(); // events run; the box stays
    QVERIFY(box->isVisible());
    MiscFuncs::MessageHide();
    QVERIFY(!box->isVisible());
    MiscFuncs::MessageHide(); // twice is harmless
}

void MsgBoxTest::cancellableWaitBox_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel pressed") << false;
    QTest::newRow("Escape") << true;
}

// The wait with a Cancel: pressing it (or Escape) hides the box and is told until the next wait.
void MsgBoxTest::cancellableWaitBox()
{
    QFETCH(bool, byEscape);
    MiscFuncs::MessageWaitCancellable(QStringLiteral("Waiting for the terminal"), QStringLiteral("Wait"));
    TMyMsgBox *box = MyMsgBox();
    QVERIFY(box->CM_Cancel->isVisible());
    QVERIFY(!MiscFuncs::WaitCancelled());
    if (byEscape)
        QTest::keyClick(box->Lab_Msg, Qt::Key_Escape);
    else
        press(box->CM_Cancel);
    // The flag outlives the box, so a caller that looks only now and then still learns of the
    // cancel.
    QVERIFY(MiscFuncs::WaitCancelled());
    QVERIFY(!box->isVisible());
    // The waiting code ends with this call whether or not the user cancelled, so it must accept a
    // box already hidden.
    MiscFuncs::MessageHide();
    MiscFuncs::MessageWait(QStringLiteral("Connecting"), QStringLiteral("Wait"));
    // A new wait clears the flag and takes the Cancel button away again; otherwise an old cancel
    // would stop the next job.
    QVERIFY(!MiscFuncs::WaitCancelled());
    QVERIFY(!box->CM_Cancel->isVisible());
    MiscFuncs::MessageHide();
}

void MsgBoxTest::questionTakesOverWaitBox()
{
    MiscFuncs::MessageWait(QStringLiteral("Working"), QStringLiteral("Wait"));
    TMyMsgBox *used = nullptr;
    whenShown([&] {
        used = visibleBox(QStringLiteral("Failed"));
        QVERIFY(used);
        // The question replaces the waiting text in the same box, so two boxes do not stand over
        // each other.
        QVERIFY(!visibleBox(QStringLiteral("Working")));
        press(used->CM_Yes);
    });
    QCOMPARE(MiscFuncs::MessageOk(QStringLiteral("Failed"), QStringLiteral("Error")), 6);
    QCOMPARE(used, MyMsgBox());
    // The waiting message does not come back after the answer, and the MessageHide that its caller
    // still makes finds nothing to do.
    QVERIFY(!MyMsgBox()->isVisible());
    MiscFuncs::MessageHide();
    QVERIFY(!MyMsgBox()->isVisible());
}

void MsgBoxTest::nestedKeepsOuter()
{
    int inner = -1;
    TMyMsgBox *innerBox = nullptr;
    QStringList outerLines;
    bool outerButtons = false;
    whenShown([&] {
        TMyMsgBox *outer = MyMsgBox();
        // Queued from inside the outer box's callback, this runs in the inner question's loop,
        // because MessageOk below blocks this callback until the inner box is answered.
        whenShown([&] {
            innerBox = visibleBox(QStringLiteral("Inner"));
            QVERIFY(innerBox);
            press(innerBox->CM_Yes);
        });
        inner = MiscFuncs::MessageOk(QStringLiteral("Inner"), QStringLiteral("In"));
        outerLines = outer->lines();
        // Gathered before No is pressed, as the press ends the outer box. The Ok question must not
        // have changed the outer box's buttons, its Yes caption or its title.
        outerButtons = outer->isVisible() && outer->inModal() && outer->CM_Yes->isVisible()
                       && outer->CM_No->isVisible() && !outer->CM_Cancel->isVisible()
                       && outer->CM_Yes->caption() == QStringLiteral("&Yes")
                       && outer->windowTitle() == QStringLiteral("Out");
        press(outer->CM_No);
    });
    QVERIFY(!MiscFuncs::MessageYesNo(QStringLiteral("Outer"), QStringLiteral("Out")));
    QCOMPARE(inner, 6);
    // The shared box was still waiting for its own answer, so the inner question had to use
    // another. The pointer is just compared here, since its question is over.
    QVERIFY(innerBox && innerBox != MyMsgBox());
    QCOMPARE(outerLines, (QStringList{"", "", "Outer"}));
    QVERIFY(outerButtons);
}

void MsgBoxTest::fromWorkerThread()
{
    std::atomic<int> answer{-1};
    QThread *shownIn = nullptr;
    // Once the box is up, No is clicked from its own wait for an answer.
    ShowWatcher watcher([&] {
        TMyMsgBox *box = visibleBox(QStringLiteral("From the worker"));
        // Show events also come for other widgets, and for the box more than once perhaps; the
        // first one with this text in view is enough.
        if (!box || shownIn)
            return;
        shownIn = QThread::currentThread();
        // The filter runs while the box is still being shown. The timer puts the click off until
        // the box's loop is turning, and is dropped if the button is gone by then.
        QTimer::singleShot(0, box->CM_No, [no = box->CM_No] { QTest::mouseClick(no, Qt::LeftButton); });
    });
    std::unique_ptr<QThread> worker(QThread::create([&] {
        answer = MiscFuncs::MessageYesNoCancel(QStringLiteral("From the worker"), QStringLiteral("W"));
    }));
    // The bound only keeps a broken run from hanging.
    QEventLoop loop;
    bool finished = false;
    // Connected before the worker starts, so its end cannot be missed. The loop is given as
    // context, so the lambda runs in this thread and finished needs no lock.
    connect(worker.get(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    worker->start();
    // The question is shown by this thread, so it has to keep handling events; a plain wait for
    // the worker here would leave both threads waiting for each other.
    loop.exec();
    if (!finished) {
        // Ending the box releases the worker blocked on it, and the second loop gives its end time
        // to arrive.
        endAllBoxes();
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!finished)
            loop.exec();
        // A QThread must not be destroyed while it runs, and QFAIL returns from the test, so the
        // wait comes first.
        worker->wait();
        QFAIL("the worker's question was not answered");
    }
    worker->wait();
    QCOMPARE(answer.load(), 7);
    // Asked in the worker, the question must still be shown in the application's thread, where Qt
    // requires widgets to live.
    QCOMPARE(shownIn, qApp->thread());
}

void MsgBoxTest::scriptedPrompter()
{
    ScriptedPrompter script;
    // Used in order: 6 makes the first MessageYesNo true, 7 the second false, and the last two
    // come back unchanged as numbers.
    script.answers = {6, 7, 2, 6};
    Prompter *before = setPrompter(&script);
    QVERIFY(MiscFuncs::MessageYesNo(QStringLiteral("a"), QStringLiteral("A")));
    QVERIFY(!MiscFuncs::MessageYesNo(QStringLiteral("b"), QStringLiteral("B")));
    QCOMPARE(MiscFuncs::MessageCancel(QStringLiteral("c"), QStringLiteral("C")), 2);
    QCOMPARE(MiscFuncs::MessageOk(QStringLiteral("d"), QStringLiteral("D")), 6);
    MiscFuncs::MessageWait(QStringLiteral("e"), QStringLiteral("E"));
    MiscFuncs::MessageHide();
    // The script is a local object, so the earlier prompter is put back before it goes out of
    // scope.
    setPrompter(before);
    QCOMPARE(script.asked, (QStringList{"2:A:a", "2:B:b", "1:C:c", "0:D:d", "wait:e", "hide"}));
    QVERIFY(!MyMsgBox()->isVisible());
}

void MsgBoxTest::headlessPrompter()
{
    QStringList logged;
    HeadlessPrompter headless([&](const QString &line) { logged << line; });
    setPrompter(&headless);
    // With nobody to answer, Ok is taken as read, Yes/No counts as No, and a question with Cancel
    // is cancelled.
    QCOMPARE(MiscFuncs::MessageOk(QStringLiteral("Could not\r\nmake it"), QStringLiteral("Failure")), 6);
    QVERIFY(!MiscFuncs::MessageYesNo(QStringLiteral("Pack?"), QString()));
    QCOMPARE(MiscFuncs::MessageYesNoCancel(QStringLiteral("Save?"), QStringLiteral("Q")), 2);
    QCOMPARE(MiscFuncs::MessageCancel(QStringLiteral("Stop"), QStringLiteral("Q")), 2);
    setPrompter(nullptr);
    // A log entry is one line: the caption, a colon, then the text with its line break turned into
    // a space. Without a caption the colon goes too, as the next check shows.
    QCOMPARE(logged.first(), QStringLiteral("Failure: Could not make it"));
    QCOMPARE(logged.at(1), QStringLiteral("Pack?"));
    QVERIFY(!MyMsgBox()->isVisible());
}

void MsgBoxTest::makeDirectoryFailureInBox()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The parent folder does not exist and is not made on the way, so this fails whatever rights
    // the test runs with.
    const QString bad = tmp.path() + QStringLiteral("/missing/child");
    QString shown, caption;
    whenShown([&] {
        TMyMsgBox *box = MyMsgBox();
        shown = box->lines().join(QLatin1Char('|'));
        caption = box->windowTitle();
        press(box->CM_Yes);
    });
    MiscFuncs::MakeDirectory(bad);
    QCOMPARE(caption, QStringLiteral("Program Failure"));
    // The message has two lines, so two empty ones stand before it; joined by bars, they give the
    // two bars at the start.
    QCOMPARE(shown, QStringLiteral("||Could not make directory : ") + bad
                        + QStringLiteral("|Check permissions and read-only status of the path."));

    // A folder that can be made shows nothing.
    ScriptedPrompter script;
    // The script has no answers because no question is expected; the empty record proves that
    // nothing was asked or shown.
    setPrompter(&script);
    MiscFuncs::MakeDirectory(tmp.path() + QStringLiteral("/made"));
    setPrompter(nullptr);
    QVERIFY(script.asked.isEmpty());
    QVERIFY(QFileInfo(tmp.path() + QStringLiteral("/made")).isDir());
}

QTEST_MAIN(MsgBoxTest)
#include "MsgBoxTest.moc"
