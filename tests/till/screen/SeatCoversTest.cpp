// The seat and covers dialogs, driven as a clerk would through their modal runs.
#include "support/till/ScreenTestSupport.h"
#include "till/screen/prompts/Covers.h"
#include "till/screen/prompts/Seat.h"
#include "till/screen/prompts/SeatPrompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace norvik;
using norvik::test::ModalDriver;
using norvik::test::ScriptedKeyboard;

namespace {

// A number pad that fails.
class FailingKeyboard : public ScriptedKeyboard {
public:
    // The title is recorded before the throw, so a test can still check that the pad was asked for
    // even though no number came back.
    Currency number(Currency, bool, const QString &title) override
    {
        asked << title;
        throw std::runtime_error("the pad failed");
    }
};

using Action = std::function<void(QWidget *)>;

Action closeWindow()
{
    // Closes the window without choosing a button, which the seat rows tell apart from None: a
    // blank result instead of a dash.
    return [](QWidget *w) { w->close(); };
}

// Types keys that choose nothing, checks the dialog stayed, then closes it.
Action typeThenClose(const QString &keys, bool *stayed)
{
    // The keys are copied because the action runs after this function has returned. The flag is
    // only pointed to, so the caller's bool must outlive the modal run.
    return [keys, stayed](QWidget *w) {
        ModalDriver::type(keys)(w);
        *stayed = w->isVisible();
        // Visibility has to be read before this close, which hides the dialog. The close also ends
        // the modal run, since the keys were not meant to.
        w->close();
    };
}

} // namespace

// Qt needs Action as a metatype before it can be a test data column, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Action)

class SeatCoversTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its rows by name: seatActions runs once for each row of
    // seatActions_data.
    void seatActions_data();
    void seatActions();
    void seatKeypad_data();
    void seatKeypad();
    void aFailingPadLeavesTheSeatDialogOpen();
    void withoutAPrompterTheDialogsAnswer();

    void coversSteps_data();
    void coversSteps();
    void quickButtonClosesWithItsNumber();
    void doneTakesOnlyZeroToNinetyNine_data();
    void doneTakesOnlyZeroToNinetyNine();
    void coversCancelKeepsTheNumber_data();
    void coversCancelKeepsTheNumber();
    void touchScreenFieldOpensTheNumberPad();
};

// One action is tried on both dialogs. The seat comes back right-aligned in three characters and
// the flag unpadded, so button 7 gives "  7" and "7". None, Escape and Enter give a dash, while
// closing the window gives three blanks and an empty flag.
void SeatCoversTest::seatActions_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("seat");
    QTest::addColumn<QString>("flag");
    QTest::newRow("button 7") << ModalDriver::click("7") << "  7" << "7";
    QTest::newRow("button 12") << ModalDriver::click("12") << " 12" << "12";
    QTest::newRow("None") << ModalDriver::click("&None") << "  -" << "-";
    QTest::newRow("Escape") << ModalDriver::key(Qt::Key_Escape) << "  -" << "-";
    QTest::newRow("Enter") << ModalDriver::key(Qt::Key_Return) << "  -" << "-";
    QTest::newRow("window closed") << closeWindow() << "   " << "";
    QTest::newRow("key 7") << ModalDriver::type("7") << "  7" << "7";
}

void SeatCoversTest::seatActions()
{
    QFETCH(Action, action);
    QFETCH(QString, seat);
    QFETCH(QString, flag);
    ModalDriver driver;
    // Both expectations are set before the first call, because each call blocks in its modal run
    // until the action has closed the dialog. Their order follows the two calls below.
    driver.expect("Select seat at table", "", action).expect("Select table flag", "", action);
    QCOMPARE(SelectSeat(), seat);
    QCOMPARE(SelectTableFlag(), flag);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
}

// The pad's entry is cut to three characters, so 1234 becomes "123". An empty entry counts as 0,
// and 4.5 ends as 4, so this half does not go up.
void SeatCoversTest::seatKeypad_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("seat");
    QTest::newRow("1234") << "1234" << "123";
    QTest::newRow("empty") << "" << "  0";
    QTest::newRow("rounded") << "4.5" << "  4";
}

void SeatCoversTest::seatKeypad()
{
    QFETCH(QString, typed);
    QFETCH(QString, seat);
    ScriptedKeyboard keyboard;
    keyboard.answers = {typed};
    ModalDriver driver;
    driver.expect("Select seat at table", "", ModalDriver::click("&Keypad"));
    QCOMPARE(SelectSeat(), seat);
    QCOMPARE(keyboard.asked, QStringList{"Enter Seat Number"});
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
}

void SeatCoversTest::aFailingPadLeavesTheSeatDialogOpen()
{
    FailingKeyboard keyboard;
    bool stayed = false;
    ModalDriver driver;
    // Capturing by reference is fine here: the action runs inside SelectSeat, while the locals
    // still exist.
    driver.expect("Select seat at table", "", [&](QWidget *w) {
        ModalDriver::click("&Keypad")(w);
        stayed = w->isVisible();
        // Choosing a seat after the failure shows that the dialog still works, and it ends the
        // modal run.
        ModalDriver::click("3")(w);
    });
    QCOMPARE(SelectSeat(), QStringLiteral("  3"));
    QVERIFY(stayed);
    QCOMPARE(keyboard.asked, QStringList{"Enter Seat Number"});

    // No key reaches the seats 10 to 15: "0" chooses nothing.
    bool open = false;
    driver.expect("Select seat at table", "", typeThenClose("0", &open));
    // The three blanks come from closing the window, as in the "window closed" row, not from the
    // typed 0.
    QCOMPARE(SelectSeat(), QStringLiteral("   "));
    QVERIFY(open);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
}

void SeatCoversTest::withoutAPrompterTheDialogsAnswer()
{
    // The scripted prompter stands in while installed; the dialogs answer again once it goes.
    {
        norvik::test::ScriptedSeats seats;
        seats.seats = {"5"};
        seats.covers = {4};
        QCOMPARE(SelectSeat(), QStringLiteral("  5"));
        QCOMPARE(AskCovers(0, true), 4);
        // The covers entry holds both arguments of the call: the offered number 0, then true
        // written as 1.
        QCOMPARE(seats.asked, (QStringList{"seat", "covers|0|1"}));
    }
    ModalDriver driver;
    driver.expect("Covers", "", ModalDriver::click("CM_Done"));
    // Done with the field untouched hands back the number the box was opened with.
    QCOMPARE(AskCovers(7, false), 7);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
}

// Steps stay within 0 to 99, and text counts as 0. So "abc" goes up to 1 but down to 0, and 150 is
// pulled back to 99 by a step up.
void SeatCoversTest::coversSteps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("after");
    QTest::newRow("up on 0") << "CM_Up" << "0" << "1";
    QTest::newRow("up on text") << "CM_Up" << "abc" << "1";
    QTest::newRow("up on 99") << "CM_Up" << "99" << "99";
    QTest::newRow("up on 150") << "CM_Up" << "150" << "99";
    QTest::newRow("up on 5") << "CM_Up" << "5" << "6";
    QTest::newRow("down on 0") << "CM_Down" << "0" << "0";
    QTest::newRow("down on text") << "CM_Down" << "abc" << "0";
    QTest::newRow("down on 5") << "CM_Down" << "5" << "4";
}

void SeatCoversTest::coversSteps()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, after);
    TfCovers covers(false);
    covers.ID_Covers->setText(field);
    // The click runs the button's handler directly, so the box needs no modal run and is never
    // shown. The button is found by its object name.
    covers.findChild<QAbstractButton *>(button)->click();
    QCOMPARE(covers.ID_Covers->text(), after);
}

// A quick button needs no Done: tapping 3 closes the box and returns 3 in place of the offered 0.
void SeatCoversTest::quickButtonClosesWithItsNumber()
{
    ModalDriver driver;
    driver.expect("Covers", "", ModalDriver::click("3"));
    QCOMPARE(AskCovers(0, false), 3);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
}

// A refused entry leaves the box open and resets the field to 0. Unlike a step up, Done does not
// pull 150 back to 99.
void SeatCoversTest::doneTakesOnlyZeroToNinetyNine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("after");
    QTest::newRow("text") << "abc" << false << "0";
    QTest::newRow("150") << "150" << false << "0";
    QTest::newRow("-3") << "-3" << false << "0";
    QTest::newRow("empty") << "" << false << "0";
    QTest::newRow("99") << "99" << true << "99";
    QTest::newRow("0") << "0" << true << "0";
}

void SeatCoversTest::doneTakesOnlyZeroToNinetyNine()
{
    QFETCH(QString, field);
    QFETCH(bool, closes);
    QFETCH(QString, after);
    TfCovers covers(false);
    // The box must be visible first, or the check that a refused entry keeps it open could not
    // hold.
    covers.show();
    covers.ID_Covers->setText(field);
    covers.CM_Done->click();
    QCOMPARE(covers.isVisible(), !closes);
    QCOMPARE(covers.ID_Covers->text(), after);
    QCOMPARE(covers.Covers(), after.toInt());
}

void SeatCoversTest::coversCancelKeepsTheNumber_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("covers");
    QTest::newRow("Cancel tapped") << ModalDriver::click("Cancel") << 3;
    QTest::newRow("Escape") << ModalDriver::key(Qt::Key_Escape) << 3;
    QTest::newRow("Done") << ModalDriver::click("&Done") << 9;
}

// Cancel and Escape close the box and keep the number it was opened with; Done takes the field.
void SeatCoversTest::coversCancelKeepsTheNumber()
{
    QFETCH(Action, action);
    QFETCH(int, covers);
    ModalDriver driver;
    driver.expect("Covers", "", [action](QWidget *w) {
        // The field is changed before the action, so the box holds 9 against the opening 3 and the
        // result shows which one was kept. The cast relies on the "Covers" window being a
        // TfCovers.
        static_cast<TfCovers *>(w)->ID_Covers->setText(QStringLiteral("9"));
        action(w);
    });
    QCOMPARE(TfCovers::AskCovers(3, false, nullptr), covers);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
}

void SeatCoversTest::touchScreenFieldOpensTheNumberPad()
{
    // One keyboard serves both boxes, so its list of requests runs on from the first to the
    // second.
    ScriptedKeyboard keyboard;
    {
        TfCovers covers(false);
        covers.show();
        QTest::mouseClick(covers.ID_Covers, Qt::LeftButton);
        // Without the touch screen flag, a click on the field asks for no pad.
        QVERIFY(keyboard.asked.isEmpty());
    }
    TfCovers covers(true);
    covers.show();
    covers.ID_Covers->setText("5");
    // An unreadable entry keeps the value offered, which is the field's.
    keyboard.answers = {"x", "12", "150"};
    QTest::mouseClick(covers.ID_Covers, Qt::LeftButton);
    QCOMPARE(covers.ID_Covers->text(), QStringLiteral("5"));
    QTest::mouseClick(covers.ID_Covers, Qt::LeftButton);
    QCOMPARE(covers.ID_Covers->text(), QStringLiteral("12"));
    // Done then refuses what the pad gave beyond 99.
    QTest::mouseClick(covers.ID_Covers, Qt::LeftButton);
    // The third answer, 150, reached the field unchecked; the range is enforced only here, which
    // resets the field to 0.
    covers.CM_Done->click();
    QVERIFY(covers.isVisible());
    QCOMPARE(covers.ID_Covers->text(), QStringLiteral("0"));
    QCOMPARE(keyboard.asked, (QStringList{"# of Covers", "# of Covers", "# of Covers"}));

    FailingKeyboard failing;
    covers.ID_Covers->setText("8");
    QTest::mouseClick(covers.ID_Covers, Qt::LeftButton);
    // A pad that throws leaves the field as it was, so 8 stays.
    QCOMPARE(covers.ID_Covers->text(), QStringLiteral("8"));
}

QTEST_MAIN(SeatCoversTest)
#include "SeatCoversTest.moc"
