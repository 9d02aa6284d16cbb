/*
 * Drives the on-screen keyboard through its modal prompts and checks what they return, whether
 * they count as cancelled and how the keypad looks meanwhile. A prompt call blocks until something
 * closes it, so each such test first hands a ModalDriver the action to run inside the prompt and
 * compares results after the call. A fresh keyboard is made for every test and data row, and its
 * beeps are collected in a list. Amounts are compared as raw Currency values, in ten-thousandths:
 * $5.00 is 50000. The last tests cover TfKavChild: its position, its embedding in a host and its
 * handling of Escape.
 */
#include "support/TestWait.h"
#include "support/till/ScreenTestSupport.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/ScannerPort.h"
#include "widgets/FormLook.h"

#include <QFrame>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// One showing of the keyboard: space-separated steps. "k:X" clicks the key whose caption or name is
// X, "t:abc" types on the physical keyboard, "set:X" puts X into the entry, "clear" empties it,
// "is:X" records a mismatch when the entry does not show X.
ModalDriver::Action showing(const QString &steps, QStringList *mismatches)
{
    // The steps are copied into the action, but mismatches is kept as a pointer, so the list must
    // outlive the prompt.
    return [steps, mismatches](QWidget *w) {
        auto *kb = static_cast<TfKeyBoard *>(w);
        // Steps are split at spaces, so an argument cannot contain one.
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            // Takes all that follows the first colon: "t:;12345?" gives ";12345?". A step without
            // a colon gets an empty argument.
            const QString arg = step.section(u':', 1);
            if (step.startsWith(QLatin1String("k:"))) {
                // A key that is not found is noted and the remaining steps still run, so the
                // closing key at the end is pressed all the same.
                QAbstractButton *b = ModalDriver::findButton(kb, arg);
                if (!b)
                    *mismatches << QStringLiteral("no key ") + arg;
                else
                    b->click();
            } else if (step.startsWith(QLatin1String("t:"))) {
                // An \x1b in the text arrives as the Escape key, which is how the escape rows
                // cancel.
                QTest::keyClicks(kb->Entry(), arg);
            } else if (step.startsWith(QLatin1String("set:"))) {
                kb->Entry()->setText(arg);
            } else if (step == QLatin1String("clear")) {
                kb->Entry()->clear();
            } else if (step.startsWith(QLatin1String("is:")) && kb->Entry()->text() != arg) {
                *mismatches << QStringLiteral("entry %1, not %2").arg(kb->Entry()->text(), arg);
            }
        }
    };
}

} // namespace

class KeyBoardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prompts_data();
    void prompts();
    void fullEntryBeepsAndStays();
    void quickValues();
    void wideQuickKeys();
    void quickValuesOnly();
    void maskedClerkPrompt();
    void managerKeypadHasCancel();
    void multiplier();
    void scannerTypesIntoTheEntry();
    void childPosition();
    void embeddedPage();
    void embeddedPageWithoutAPlaceIsCentredInItsHost();
    void escapeNeedsACancelAction();

private:
    // Owned by the test object: made in init and deleted in cleanup.
    TfKeyBoard *m_kb = nullptr;
    // The beeps in order: true for an accepted key, false for a refused one.
    QList<bool> m_beeps;
};

// Qt Test runs this before each test function and before each data row, so no entry, flag or beep
// carries over from one to the next.
void KeyBoardTest::init()
{
    m_kb = new TfKeyBoard;
    m_beeps.clear();
    m_kb->OnBeep = [this](bool good) { m_beeps << good; };
}

void KeyBoardTest::cleanup()
{
    delete m_kb;
    m_kb = nullptr;
}

// Each string in showings is one opening of the prompt, so a row with two strings expects the
// keyboard to refuse the first entry and ask again. The result is the raw value for money, percent
// and number, and the text itself for the other modes.
void KeyBoardTest::prompts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("showings");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("cancelled");
    // An entry emptied completely falls back to the starting $5.00, whereas a lone "$" in the next
    // row counts as zero.
    QTest::newRow("money cleared") << "money" << "5" << QStringList{"is:$5.00 clear k:Accept"} << "50000" << false;
    QTest::newRow("money dollar only") << "money" << "5" << QStringList{"set:$ k:Accept"} << "0" << false;
    // The first key replaces the starting $5.00 instead of adding to it: 7 . 5 reads $7.5, raw
    // 75000.
    QTest::newRow("money typed") << "money" << "5" << QStringList{"k:7 k:. k:5 is:$7.5 k:Accept"} << "75000"
                                 << false;
    // Cancelling returns the starting value, not what was typed, and sets the cancelled flag.
    QTest::newRow("money typed then cancelled")
        << "money" << "5" << QStringList{"k:7 k:. k:5 k:Cancel"} << "50000" << true;
    QTest::newRow("money escape") << "money" << "5" << QStringList{"k:7 t:\x1b"} << "50000" << true;
    // The minus goes between the dollar sign and the digits, and a second press takes it away
    // again.
    QTest::newRow("money minus after dollar")
        << "money" << "5" << QStringList{"k:7 k:- is:$-7 k:Accept"} << "-70000" << false;
    QTest::newRow("money minus toggled off")
        << "money" << "5" << QStringList{"k:7 k:- k:- is:$7 k:Accept"} << "70000" << false;
    QTest::newRow("money delete all") << "money" << "5" << QStringList{"k:Delete is:$ k:Accept"} << "0" << false;
    // Two decimal points cannot be converted, so the prompt opens again, with the starting value
    // back in the entry.
    QTest::newRow("money unconvertible asks again")
        << "money" << "5" << QStringList{"set:$1.2.3 k:Accept", "is:$5.00 k:Accept"} << "50000" << false;
    // The percent sign stays behind the digits as they are typed: 12.5% is raw 125000.
    QTest::newRow("percent typed") << "percent" << "0" << QStringList{"k:1 k:2 k:. k:5 is:12.5% k:Accept"}
                                   << "125000" << false;
    QTest::newRow("percent sign only") << "percent" << "3" << QStringList{"k:Delete is:% k:Accept"} << "0"
                                       << false;
    QTest::newRow("percent cancelled") << "percent" << "3" << QStringList{"k:9 k:Cancel"} << "30000" << true;
    QTest::newRow("number typed") << "number" << "1.5" << QStringList{"is:1.5 k:2 k:Accept"} << "20000" << false;
    // Unlike money, an emptied number entry gives 0 and not the starting 1.5.
    QTest::newRow("number empty") << "number" << "1.5" << QStringList{"clear k:Accept"} << "0" << false;
    QTest::newRow("number letters ask again")
        << "number" << "1.5" << QStringList{"t:abc k:Accept", "is:1.5 k:Accept"} << "15000" << false;
    // The leading ";" and the trailing "?" of a card swipe are stripped, leaving the digits.
    QTest::newRow("clerk swipe") << "clerk" << "" << QStringList{"t:;12345? k:Accept"} << "12345" << false;
    QTest::newRow("clerk digit") << "clerk" << "" << QStringList{"k:5 k:Accept"} << "5" << false;
    QTest::newRow("clerk long typed") << "clerk" << "" << QStringList{"t:1234 k:Accept"} << "1234" << false;
    // No Cancel key shows on the clerk keypad, yet Escape gives the ID up.
    QTest::newRow("clerk escape") << "clerk" << "" << QStringList{"t:42 t:\x1b"} << "" << true;
    // Accepting an empty ID returns the same empty text as Escape does; the cancelled flag alone
    // tells them apart.
    QTest::newRow("clerk empty accept") << "clerk" << "" << QStringList{"k:Accept"} << "" << false;
    QTest::newRow("text caps down") << "text" << "" << QStringList{"k:A k:B k:Enter"} << "AB" << false;
    // Caps is down when the keyboard opens, so one press of it gives small letters.
    QTest::newRow("text caps up") << "text" << "" << QStringList{"k:Caps k:A k:B k:Enter"} << "ab" << false;
    // Once the caret has been moved, a key inserts where the caret stands: B goes between A and C
    // and the old text stays.
    QTest::newRow("text caret") << "text" << "AC" << QStringList{"k:> k:> k:< k:> k:B k:Enter"} << "ABC" << false;
    // A cancelled text prompt gives an empty text, where the money and percent prompts give back
    // their starting value.
    QTest::newRow("text cancelled") << "text" << "X" << QStringList{"k:A k:Cancel"} << "" << true;
    // Letters typed in small on the physical keyboard come out as capitals.
    QTest::newRow("password") << "password" << "" << QStringList{"t:secret k:Enter"} << "SECRET" << false;
}

void KeyBoardTest::prompts()
{
    QFETCH(QString, mode);
    QFETCH(QString, start);
    QFETCH(QStringList, showings);
    QFETCH(QString, result);
    QFETCH(bool, cancelled);
    QStringList mismatches;
    ModalDriver driver;
    // One expectation per showing, queued before the prompt call below blocks.
    for (const QString &s : showings)
        driver.expect(QString(), QStringLiteral("Ask"), showing(s, &mismatches));
    Currency value;
    // Only the money, percent and number modes use value; the others pass start on as text.
    Currency::tryParse(start.toStdString(), value);
    QString got;
    if (mode == QLatin1String("money"))
        got = QString::number(m_kb->GetMoney("Ask", {}, 0, value).raw());
    else if (mode == QLatin1String("percent"))
        got = QString::number(m_kb->GetPercent(false, "Ask", false, false, {}, value).raw());
    else if (mode == QLatin1String("number"))
        got = QString::number(m_kb->GetFloat(true, "Ask", value).raw());
    else if (mode == QLatin1String("clerk"))
        got = m_kb->GetClerkNumber(start, false, "Ask");
    else if (mode == QLatin1String("password"))
        got = m_kb->GetPassword(start, 10, "Ask");
    else
        got = m_kb->GetText(start, 10, true, "Ask");
    // Driver failures are reported first, since a prompt that did not open as expected would also
    // upset the checks that follow.
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
    // Shows that all showings took place, so a row that expects a second asking fails if the first
    // entry was accepted.
    QVERIFY(driver.finished());
    QCOMPARE(got, result);
    QCOMPARE(m_kb->cancelled(), cancelled);
}

// With a limit of 3, the first key replaces "AB" and QWE fills the entry; three letters and Enter
// give four good beeps. In the second prompt the caret key keeps QWE from being replaced, so Z
// finds no room: one bad beep, then a good one for Enter. The caret key itself does not beep.
void KeyBoardTest::fullEntryBeepsAndStays()
{
    QStringList mismatches;
    ModalDriver driver;
    driver.expect("Name", "Name", showing("k:Q k:W k:E is:QWE k:Enter", &mismatches));
    QCOMPARE(m_kb->GetText("AB", 3, true, "Name"), QStringLiteral("QWE"));
    QCOMPARE(m_beeps, (QList<bool>{true, true, true, true}));
    m_beeps.clear();
    driver.expect("Name", "Name", showing("k:> k:Z is:QWE k:Enter", &mismatches));
    QCOMPARE(m_kb->GetText("QWE", 3, true, "Name"), QStringLiteral("QWE"));
    QCOMPARE(m_beeps, (QList<bool>{false, true}));
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
}

void KeyBoardTest::quickValues()
{
    QStringList quick;
    // Twelve values are offered for the ten keys there are, and the fourth has a name but nothing
    // after its "=".
    for (int i = 0; i < 12; ++i)
        quick << (i == 3 ? QStringLiteral("No value here=") : QStringLiteral("Quite a long name %1=%1.50").arg(i));
    QStringList mismatches;
    ModalDriver driver;
    // The starting values differ from what is expected below, so an action that never ran would be
    // noticed.
    int shownKeys = -1;
    bool fourthEnabled = true;
    int pointSize = 0;
    bool allFit = true;
    driver.expect("Tender", "Tender", [&](QWidget *) {
        shownKeys = 0;
        for (QPushButton *b : m_kb->SpeedButtonS) {
            shownKeys += b->isVisible();
            const QString name = b->accessibleName();
            // A name must fit the key's width less 8 pixels, unless the font is already down to 7
            // points, below which it does not shrink.
            allFit = allFit && (b->font().pointSize() == 7 ||
                                QFontMetrics(b->font()).horizontalAdvance(name) <= b->width() - 8);
        }
        fourthEnabled = m_kb->SpeedButtonS[3]->isEnabled();
        pointSize = m_kb->SpeedButtonS[0]->font().pointSize();
        // The click alone closes the prompt with that key's value: key 5 stands for 5.50, raw
        // 55000.
        m_kb->SpeedButtonS[5]->click();
    });
    const Currency got = m_kb->GetMoney("Tender", quick, 0, Currency::parse("20"));
    QVERIFY(driver.finished());
    QCOMPARE(got.raw(), 55000);
    QVERIFY(m_kb->QuickPicked);
    QCOMPARE(m_kb->QuickIndex, 5);
    QCOMPARE(shownKeys, 10);
    QVERIFY(!fourthEnabled);
    // The long names have shrunk the font from the 18 points that short names keep.
    QVERIFY(pointSize < 18 && pointSize >= 7);
    QVERIFY(allFit);
    // With options 0 a key shows its name above its value; the one without a value shows the name
    // alone and is disabled.
    QCOMPARE(m_kb->SpeedButtonS[0]->text(), QStringLiteral("Quite a long name 0\n0.50"));
    QCOMPARE(m_kb->SpeedButtonS[3]->text(), QStringLiteral("No value here"));

    // Names only, short names keep the starting size; a plain prompt clears the pick.
    driver.expect("Tender", "Tender", showing("k:Accept", &mismatches));
    m_kb->GetMoney("Tender", {"Ten=10", "Five=5"}, 1, Currency::parse("20"));
    QCOMPARE(m_kb->SpeedButtonS[0]->text(), QStringLiteral("Ten"));
    QCOMPARE(m_kb->SpeedButtonS[0]->font().pointSize(), 18);
    QVERIFY(!m_kb->SpeedButtonS[2]->isVisible());
    // This prompt ended with Accept, so the pick left from the earlier prompt must be gone.
    QVERIFY(!m_kb->QuickPicked);
}

void KeyBoardTest::wideQuickKeys()
{
    ModalDriver driver;
    QList<bool> visible;
    int width = 0;
    driver.expect("Off", "Off", [&](QWidget *) {
        for (int i = 0; i < 4; ++i)
            visible << m_kb->SpeedButtonS[i]->isVisible();
        width = m_kb->SpeedButtonS[0]->width();
        m_kb->SpeedButtonS[2]->click();
    });
    const Currency got =
        m_kb->GetPercent(false, "Off", false, true, {"A=5", "B=10", "C=15", "D=20"}, Currency());
    // A wide key takes the room of two, so keys 0 and 2 show while 1 and 3 are hidden. Key 2 keeps
    // the value at its own index: C=15, raw 150000.
    QCOMPARE(visible, (QList<bool>{true, false, true, false}));
    QCOMPARE(width, 268);
    QCOMPARE(got.raw(), 150000);
}

// Options bit 1: only the quick values and Cancel show; the keypad is back afterwards.
void KeyBoardTest::quickValuesOnly()
{
    ModalDriver driver;
    bool padShown = true;
    int width = 0;
    driver.expect("Tip", "", [&](QWidget *) {
        // Read while the prompt is open, since the keypad comes back once it closes.
        padShown = m_kb->KeyPad->isVisible();
        width = m_kb->width();
        m_kb->SpeedButtonS[1]->click();
    });
    QCOMPARE(m_kb->GetMoney("Tip", {"Two=2", "Five=5"}, 2, Currency()).raw(), 50000);
    QVERIFY(!padShown);
    QCOMPARE(width, 304);
    QCOMPARE(m_kb->QuickIndex, 1);
    // isHidden() looks at the keypad's own state. The keyboard is closed by now, so isVisible()
    // would be false even for a keypad that had been restored.
    QVERIFY(!m_kb->KeyPad->isHidden());
}

void KeyBoardTest::maskedClerkPrompt()
{
    ModalDriver driver;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QColor bar;
    QList<bool> keys;
    int width = 0;
    driver.expect("Enter Clerk ID", "Enter Clerk ID", [&](QWidget *) {
        // The masked look lasts only as long as the prompt, so it is sampled here and compared
        // after the call.
        echo = m_kb->ID_NumEdit->echoMode();
        bar = m_kb->NumBarTop->palette().color(QPalette::Window);
        keys = {m_kb->SB_Minus->isVisible(), m_kb->SB_00->isVisible(), m_kb->SB_Point->isVisible(),
                m_kb->SpeedButton53->isVisible()};
        width = m_kb->width();
        QTest::keyClicks(m_kb->ID_NumEdit, "42");
        // Return on the physical keyboard accepts the entry, so no key on the screen is needed.
        QTest::keyClick(m_kb->ID_NumEdit, Qt::Key_Return);
    });
    QCOMPARE(m_kb->GetClerkNumber("", true, "Enter Clerk ID"), QStringLiteral("42"));
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(bar, fromBgr(3937500));
    QCOMPARE(keys, (QList<bool>{false, false, false, false}));
    QCOMPARE(width, 305);
    // Afterwards the keys and the plain look are back.
    QCOMPARE(m_kb->ID_NumEdit->echoMode(), QLineEdit::Normal);
    QCOMPARE(m_kb->NumBarTop->palette().color(QPalette::Window), fromBgr(9981440));
    // Tested with isHidden() because the closed keyboard makes all its keys invisible.
    QVERIFY(!m_kb->SB_Minus->isHidden() && !m_kb->SB_Point->isHidden());
}

// "Enter Manager ID" shows a Cancel key; a tap on it gives the keypad up as Escape does.
void KeyBoardTest::managerKeypadHasCancel()
{
    ModalDriver driver;
    bool shown = false;
    driver.expect("Enter Manager ID", "Enter Manager ID", [&](QWidget *) {
        // Being visible is not enough, as a key laid outside the form's edges counts as visible
        // too. Its centre must also lie within the keyboard.
        shown = m_kb->SpeedButton53->isVisible()
                && m_kb->rect().contains(m_kb->SpeedButton53->mapTo(m_kb, m_kb->SpeedButton53->rect().center()));
        // Something is typed first to show that Cancel drops it and returns an empty text.
        QTest::keyClicks(m_kb->ID_NumEdit, "7");
        m_kb->SpeedButton53->click();
    });
    QCOMPARE(m_kb->GetClerkNumber("", true, "Enter Manager ID", true), QString());
    QVERIFY2(shown, "no Cancel key on the manager's keypad");
    QVERIFY(m_kb->cancelled());
}

void KeyBoardTest::multiplier()
{
    QStringList mismatches;
    ModalDriver driver;
    driver.expect("Item", "Item", showing("k:3 k:Mult", &mismatches));
    // The multiplier key closes the prompt without Enter: the 3 goes into MultNumber as raw 30000
    // and MultFlag is set for the caller to read.
    m_kb->GetTextWithMult("", 20, true, "Item");
    QVERIFY(m_kb->MultFlag);
    QCOMPARE(m_kb->MultNumber.raw(), 30000);
    QVERIFY(m_kb->sbMult->isHidden());
    // Not a number: Mult does nothing and the prompt stays.
    driver.expect("Item", "Item", showing("k:X k:Mult k:Enter", &mismatches));
    QCOMPARE(m_kb->GetTextWithMult("", 20, true, "Item"), QStringLiteral("X"));
    // The flag set by the first prompt must not survive into one that ended without a multiplier.
    QVERIFY(!m_kb->MultFlag);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
}

// A scanner on a socat pty pair: its text is typed into the entry and CR accepts.
void KeyBoardTest::scannerTypesIntoTheEntry()
{
    QTemporaryDir dir;
    const QString scannerEnd = dir.filePath("scanner");
    const QString peerEnd = dir.filePath("peer");
    QProcess socat;
    // socat reports on its error output, so that has to be the read channel for waitForReadyRead()
    // to notice the messages.
    socat.setReadChannel(QProcess::StandardError);
    // Two linked pseudo-terminals: what is written to one end is read from the other. Raw mode
    // without echo keeps the terminal layer from altering or repeating the bytes.
    socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + scannerEnd, "pty,raw,echo=0,link=" + peerEnd});
    QVERIFY(socat.waitForStarted());
    QByteArray log;
    // Both ends and their links exist once socat starts moving data.
    while (!log.contains("starting data transfer loop") && socat.waitForReadyRead())
        log += socat.readAllStandardError();
    // The loop also ends when socat exits or stays silent too long; the log then says why.
    QVERIFY2(log.contains("starting data transfer loop"), log.constData());
    // The port's name and speed come from the terminal settings, its device from the port map.
    QFile ports(dir.filePath("Ports.ini"));
    QVERIFY(ports.open(QIODevice::WriteOnly));
    ports.write("[Ports]\r\nCOM3=" + QFile::encodeName(scannerEnd) + "\r\n");
    // Closed before the port map is pointed at the folder, so that the whole file is on disk when
    // it is read.
    ports.close();
    TPortMap::SetFolder(dir.path());
    QString askedOwner;
    // Notes the owner's name and then opens the port the real way, so the test goes through the
    // port map and the actual reader.
    m_kb->SetScannerOpener([&](const QString &owner, const QString &port, int baud) -> QIODevice * {
        askedOwner = owner;
        return OpenScannerPort(owner, port, baud);
    });
    m_kb->SetScannerSettings([] { return TfKeyBoard::ScannerSetting{true, "COM3", 9600}; });
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int peer = ::open(QFile::encodeName(peerEnd).constData(), O_WRONLY | O_NOCTTY);
    QVERIFY(peer >= 0);
    ModalDriver driver;
    driver.expect("Scan", "Scan", [&](QWidget *w) {
        // The literal is split after \x01 because a hex escape would otherwise take in the digits
        // that follow. The control byte is dropped, \xE9 is read as Latin-1 and the CR accepts,
        // which gives 9301 and an e with an acute accent.
        const QByteArray scan("93\x01" "01\xE9\r");
        QCOMPARE(::write(peer, scan.constData(), size_t(scan.size())), ssize_t(scan.size()));
        // The port's reader hands the bytes over in the main thread; the CR closes the keyboard.
        QVERIFY(test::waitForSignal(qobject_cast<QDialog *>(w), &QDialog::finished, [w] { return !w->isVisible(); }));
    });
    const QString got = m_kb->GetTextOrScan("", 20, true, "Scan");
    ::close(peer);
    // The process is ended and waited for here, before its QProcess and the folder with its links
    // are destroyed.
    socat.terminate();
    socat.waitForFinished();
    QVERIFY(driver.finished());
    QCOMPARE(askedOwner, QStringLiteral("Barcode Scanner"));
    QCOMPARE(got, QStringLiteral("9301\u00E9"));
    QVERIFY(!m_kb->cancelled());
}

void KeyBoardTest::childPosition()
{
    // The form is centred in what lies right of the given left edge: 300 + (1024 - 300 - 500) / 2
    // = 412, and (768 - 368) / 2 = 200 down. With a left edge of 0 it is (1024 - 500) / 2 = 262.
    QCOMPARE(TfKavChild::ChildPosition(QSize(1024, 768), 300, QSize(500, 368)), QPoint(412, 200));
    QCOMPARE(TfKavChild::ChildPosition(QSize(1024, 768), 0, QSize(500, 368)), QPoint(262, 200));
}

void KeyBoardTest::embeddedPage()
{
    QWidget host;
    // EmbedIn makes the form a plain child widget of the host, which then owns and deletes it. A
    // bare parent pointer, as used for alone below, still gives a window of its own.
    auto *page = new TfKavChild(TfKavChild::EmbedIn{&host});
    page->move(10, 20);
    page->ShowChild();
    QCOMPARE(page->parentWidget(), &host);
    QVERIFY(!page->isWindow());
    QVERIFY(page->Embedded());
    // A place set before the first showing is kept.
    QCOMPARE(page->pos(), QPoint(10, 20));
    TfKavChild alone(&host);
    QVERIFY(alone.isWindow());
    QVERIFY(!alone.Embedded());
    QVERIFY(!(alone.windowFlags() & Qt::FramelessWindowHint));
}

// The setup menu's page area right of its list: a page placed nowhere by its maker lies centred in
// it, inside it however far right the host lies on the screen, and keeps its place when shown again.
void KeyBoardTest::embeddedPageWithoutAPlaceIsCentredInItsHost()
{
    QWidget window;
    window.setGeometry(0, 0, 1024, 768);
    auto *host = new QWidget(&window);
    host->setGeometry(216, 0, 808, 768);
    window.show();
    auto *page = new TfKavChild(TfKavChild::EmbedIn{host});
    page->resize(720, 560);
    page->ShowChild();
    // Centred in host coordinates: (808 - 720) / 2 = 44 and (768 - 560) / 2 = 104. The host's own
    // offset of 216 must not be added.
    QCOMPARE(page->geometry(), QRect(44, 104, 720, 560));
    page->move(30, 40);
    page->hide();
    page->ShowChild();
    QCOMPARE(page->pos(), QPoint(30, 40));
    auto *wide = new TfKavChild(TfKavChild::EmbedIn{host});
    wide->resize(900, 800);
    wide->ShowChild();
    // Larger than the host both ways, so centring would give negative offsets (808 - 900 is -92).
    // The position stops at 0, 0 and the top left corner stays in view.
    QCOMPARE(wide->pos(), QPoint(0, 0));
}

// A modal form ignores Escape until it has a cancel action.
void KeyBoardTest::escapeNeedsACancelAction()
{
    TfKavChild form;
    bool stayed = false;
    ModalDriver driver;
    driver.expect("fKavChild", "", [&](QWidget *) {
        QTest::keyClick(&form, Qt::Key_Escape);
        // Noted between the two key presses: the first Escape must leave the form open, and the
        // second closes it through the action set in between.
        stayed = form.isVisible();
        form.SetCancelAction([&form] { form.reject(); });
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.exec(), int(QDialog::Rejected));
    QVERIFY(stayed);
    QVERIFY(driver.finished());
}

QTEST_MAIN(KeyBoardTest)
#include "KeyBoardTest.moc"
