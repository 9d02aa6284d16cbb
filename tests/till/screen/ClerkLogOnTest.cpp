/*
 * Drives the clerk log-on form against a scripted server and checks the requests sent, the button
 * captions and the log file. Before each test init() builds a till in an emptied temporary folder,
 * fills the sales summary with clerks and prepares the form; cleanup() takes it down again. The
 * server script answers from m_rows and m_refusal and records into m_sent, so tests share these
 * with it under m_mutex. Rows given to setRows() reach the buttons at the form's next CLERK ALL
 * request, which updatebuttons(), a page change or the refresh timer sends.
 */
#include "support/FakeServer.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/screen/start/Chat.h"
#include "till/screen/prompts/ClerkLogOn.h"
#include "till/screen/start/ClientStart.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <mutex>

using namespace norvik;
using namespace norvik::test;

namespace {

const QByteArray Bar = "\xA6";

// The clerks of the sales summary: name, number, active, yesterday's sales.
struct ClerkRow {
    const char *name;
    const char *number;
    const char *active;
    const char *sales;
};
// Numbers are padded on the left to five characters, so the till has to trim them before use. OLD
// is inactive and NONUM has a blank number, which keeps both out of the name list. The rows are
// not in number order (7, 9, 8), so a list that comes out as 7, 8, 9 has been sorted.
const ClerkRow Clerks[] = {
    {"JOHN", "    7", "T", "123.45"}, {"MARY", "    9", "T", "12.5"}, {"SUE", "    8", "T", "0"},
    {"KATE", "48213", "T", "0"},      {"OLD", "    6", "F", "0"},    {"NONUM", "     ", "T", "0"},
};

} // namespace

class ClerkLogOnTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gridFromTheReply_data();
    void gridFromTheReply();
    void replyWithoutDataKeepsCaptions();
    void failedRequestIsLogged();
    void namesAreActiveNumberedClerks();
    void signOnChecksTheNumber();
    void tappingAKnownClerkClosesWithTheCode();
    void unknownClerkIsSignedOff();
    void logOffMode_data();
    void logOffMode();
    void refreshTimerAndPageChange();
    void secondTapIsIgnored();
    void numbersStayOutOfTheLog_data();
    void numbersStayOutOfTheLog();
    void serverGoneEndsQuietly_data();
    void serverGoneEndsQuietly();
    void touchScreenAsksForTheNumber();

private:
    // The requests' first lines, "|" for the broken bar.
    QStringList sent();
    int count(const QString &prefix);
    void setRows(const QByteArrayList &rows);
    void shoot(QWidget *w, const QString &name);
    FoundationModules &foundation() { return m_start->Modules()->Foundation(); }

    QString state() const { return m_dir.path() + "/S"; }
    QString data() const { return m_dir.path() + "/D"; }
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ClientStart> m_start;
    std::unique_ptr<TfClerkLogOn> m_form;
    // Held by the script while it reads m_rows and m_refusal and adds to m_sent. A test that
    // touches one of them while the server runs must hold it too.
    std::mutex m_mutex;
    QByteArrayList m_rows;
    QByteArray m_refusal; // non-empty: ON and OFF get this status line
    // The first lines of the requests that reached the script, "|" for the broken bar; recorded
    // before the reply, so complete when the till has it.
    QStringList m_sent;
};

void ClerkLogOnTest::init()
{
    // This removes the folder itself as well as its contents, so mkpath() below has to create the
    // whole path again.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(state());
    QDir().mkpath(data());
    SetProgramFolder(state());
    FreeConfig();
    m_server = std::make_unique<FakeServer>();
    // The port is known once the server exists, and the client start below must find it in the
    // environment, so this line belongs between the two.
    qputenv("NORVIK_PORT_BASE", QByteArray::number(m_server->port()));
    // Short retries keep the tests with an unreachable server quick. The setting outlives the test
    // object's members, so cleanup() puts one second back.
    TPosChat::SetRetryBase(std::chrono::milliseconds(10));
    m_server->clearReplies();
    m_server->addReply("VERS.*", {"VERS|07.19.09", "STAT|OK|0"});
    setRows({"7|JOHN|2", "9|MARY|107", "8|SUE|15"});
    m_refusal.clear();
    // Answers requests for which no reply was added: a test's addReply() for CLERK ALL takes the
    // place of the rows given here.
    m_server->setScript([this](FakeServer::Conn &c, const FakeServer::Request &r) {
        // value(0) yields an empty line for a request without lines, which then falls through to
        // the plain OK at the end.
        const QByteArrayList f = r.lines.value(0).split('\xA6');
        const QDateTime now = QDateTime::currentDateTime();
        std::lock_guard lock(m_mutex);
        m_sent << QString::fromLatin1(r.lines.value(0)).replace(QChar(0xA6), QLatin1Char('|'));
        if (f.value(0) == "NOW") {
            // The literal is split before the 0 because a hex escape takes in as many hex digits
            // as follow: \xA60 would be read as one character.
            c.reply({"TIME\xA6" + now.toString("hh:mm:ss").toLatin1(),
                     "DATE\xA6" + now.toString("dd/MM/yyyy").toLatin1(), "STAT\xA6OK\xA6" "0"});
        } else if (f.value(0) == "CLERK" && f.value(2) == "ALL") {
            // A table reply is the field names, DATA, one line for each row, the closing line with
            // an empty first field, and the status. With no rows the DATA block is still sent,
            // which blanks the buttons, unlike a reply without DATA.
            QByteArrayList lines{bar("F|CLKID|NAME|ID"), "DATA"};
            for (const QByteArray &row : m_rows)
                lines << bar(row);
            lines << bar("|DATA") << bar("STAT|OK|0");
            c.reply(lines);
        } else if (f.value(0) == "CLERK" && !m_refusal.isEmpty()) {
            // CLERK ALL was matched above, so a refusal leaves the list working and hits the other
            // CLERK requests.
            c.reply({m_refusal});
        } else {
            c.reply({"STAT\xA6OK\xA6" "0"});
        }
    });
    m_prompter.asked.clear();
    m_prompter.answers.clear();
    setPrompter(&m_prompter);

    // Written before ClientStart is made, since the start needs to know its server from the state
    // folder.
    writeFile(state() + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
    QVERIFY(copyTillData(state(), data()));
    m_start = std::make_unique<ClientStart>(state());
    QVERIFY(m_start->Run());
    TDbfDataSet &sums = foundation().Data().DataModule()->tTrSum;
    // The rows must be in the table before the form is prepared: namesAreActiveNumberedClerks()
    // reads the name list without loading it again.
    for (const ClerkRow &c : Clerks) {
        sums.Open();
        sums.Append();
        sums.SetAsString("CATEG", "5");
        sums.SetAsString("NUMBR", c.number);
        sums.SetAsString("DESCRIP", c.name);
        sums.SetAsString("ACTIVE", c.active);
        sums.SetAsString("DYES", c.sales);
        sums.Post();
        sums.Close();
    }
    TIni &ini = foundation().Ini();
    // Three columns by five rows give the 15 slots, numbered along the rows: slot 4 is column 1 of
    // row 1, counted from 0. Option 11 adds the sales to the captions.
    ini.SetOptionInt(1, 3);
    ini.SetOptionInt(2, 5);
    ini.SetOptionBool(11, true);
    m_form = clerkLogOnOf(*m_start->Modules());
    m_form->Prepare();
    std::lock_guard lock(m_mutex);
    // Drops the requests of the start-up, so that counts in the tests begin at zero.
    m_sent.clear();
}

void ClerkLogOnTest::cleanup()
{
    // The form uses the modules of m_start, and m_start talks to the server, so they go in this
    // order. The prompter is a member of the test and is unhooked once nothing can ask it.
    m_form.reset();
    m_start.reset();
    m_server.reset();
    setPrompter(nullptr);
    Config().DebugEnabled = false;
    FreeConfig();
    TPosChat::SetRetryBase(std::chrono::seconds(1));
}

// Hands out a copy taken under the lock, so callers can walk it while the script goes on
// recording.
QStringList ClerkLogOnTest::sent()
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

// Counts by prefix, so a short number also matches longer ones: "CLERK|100|OFF|7" would count a
// request for 70 too.
int ClerkLogOnTest::count(const QString &prefix)
{
    int n = 0;
    for (const QString &line : sent())
        n += line.startsWith(prefix);
    return n;
}

void ClerkLogOnTest::setRows(const QByteArrayList &rows)
{
    std::lock_guard lock(m_mutex);
    m_rows = rows;
}

// Screenshots for review when NORVIK_SHOTS names a folder.
void ClerkLogOnTest::shoot(QWidget *w, const QString &name)
{
    // Without the variable, or when the folder can't be created, no picture is taken and the test
    // goes on.
    const QString folder = qEnvironmentVariable("NORVIK_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        w->grab().save(QDir(folder).filePath(name), "PNG");
}

void ClerkLogOnTest::gridFromTheReply_data()
{
    QTest::addColumn<bool>("displaySales");
    QTest::addColumn<QString>("john");
    QTest::addColumn<QString>("mary");
    // The sales figure is shown as stored, with a dollar sign in front: 12.5 stays "$12.5" and
    // isn't padded to two decimals.
    QTest::newRow("sales shown") << true << "JOHN\n$123.45" << "MARY\n$12.5";
    QTest::newRow("names only") << false << "JOHN" << "MARY";
}

void ClerkLogOnTest::gridFromTheReply()
{
    QFETCH(bool, displaySales);
    QFETCH(QString, john);
    QFETCH(QString, mary);
    foundation().Ini().SetOptionBool(11, displaySales);
    // Rows without a usable slot are skipped.
    setRows({"7|JOHN|2", "9|MARY|107", "8|SUE|15", "4|FAR|99", "5|BAD|x", "6|SHORT", "3|NEG|-1",
             " sue |SUE|14"});
    // The reply's last field is page * 100 + slot. On page 0, 2 and 14 fit the slots 0 to 14; 15,
    // 99, x, a missing field and -1 do not, and 107 belongs to page 1.
    m_form->updatebuttons();
    QCOMPARE(m_form->SlotCount(), 15);
    for (int i = 0; i < 15; ++i) {
        const QString sue = displaySales ? QStringLiteral("SUE\n$0") : QStringLiteral("SUE");
        const QString expected = i == 2 ? john : i == 14 ? sue : QString();
        QCOMPARE(m_form->Buttons.at(i)->text(), expected);
    }
    QCOMPARE(m_form->Slot(2).Code, QStringLiteral("7"));
    // The code " sue " was trimmed and put in capitals.
    QCOMPARE(m_form->Slot(14).Code, QStringLiteral("SUE"));
    QCOMPARE(m_form->Buttons.at(4)->geometry().topLeft(),
             QPoint(m_form->Buttons.at(0)->width(), m_form->Buttons.at(0)->height()));

    // Changing the page sends a new request, so no updatebuttons() is needed here. 107 is page 1,
    // slot 7, which is column 1 of row 2: 1 + 3 * 2.
    m_form->ID_ClkTab->setCurrentIndex(1);
    for (int i = 0; i < 15; ++i)
        QCOMPARE(m_form->Buttons.at(i)->text(), i == 1 + 3 * 2 ? mary : QString());
    QCOMPARE(m_form->Slot(7).Name, QStringLiteral("MARY"));

    if (displaySales) {
        setRows({"7|JOHN|0", "9|MARY|4", "8|SUE|8"});
        m_form->ID_ClkTab->setCurrentIndex(0);
        shoot(m_form.get(), "clerk_logon_normal.png");
    }
}

void ClerkLogOnTest::replyWithoutDataKeepsCaptions()
{
    m_form->updatebuttons();
    // The pattern is a regular expression, hence the escaped bars. The reply has a good status but
    // no DATA block.
    m_server->addReply("CLERK\\|100\\|ALL", {"STAT|OK|0"});
    m_form->updatebuttons();
    QCOMPARE(m_form->Buttons.at(2)->text(), QStringLiteral("JOHN\n$123.45"));
    // The codes are cleared even though the captions stay, so a caption alone doesn't mean that
    // the slot holds a clerk.
    QVERIFY(m_form->Slot(2).Code.isEmpty());
}

// A status other than OK leaves the slots without codes, and its text goes to the status file for
// the shop to read.
void ClerkLogOnTest::failedRequestIsLogged()
{
    m_server->addReply("CLERK\\|100\\|ALL", {"STAT|Store 100 is not open"});
    m_form->updatebuttons();
    for (int i = 0; i < m_form->SlotCount(); ++i)
        QVERIFY(m_form->Slot(i).Code.isEmpty());
    QVERIFY(readFile(Config().StatusFileName()).contains("Store 100 is not open"));
}

void ClerkLogOnTest::namesAreActiveNumberedClerks()
{
    QStringList names;
    for (int i = 0; i < m_form->ID_ClerkName->count(); ++i)
        names << m_form->ID_ClerkName->itemText(i);
    QCOMPARE(names, QStringList({"JOHN", "SUE", "MARY", "KATE"}));
    // Runs parallel to the items of ID_ClerkName: the number at an index belongs to the name at
    // that index. Both are ordered by number as a value, as 48213 comes last.
    QCOMPARE(m_form->ID_ClerkPass, QStringList({"7", "8", "9", "48213"}));
    QCOMPARE(m_form->ID_PassIn->echoMode(), QLineEdit::Password);
    QCOMPARE(m_form->ID_PassIn->maxLength(), 5);
}

void ClerkLogOnTest::signOnChecksTheNumber()
{
    m_form->ID_ClkTab->setCurrentIndex(1);
    // Slot 4 of page 1 holds no clerk, so the tap opens the sign-on panel and remembers the slot
    // for the request.
    m_form->Buttons.at(4)->click();
    QVERIFY(!m_form->SignOnPanel->isHidden());
    QCOMPARE(m_form->ID_ClerkName->currentIndex(), -1);

    m_form->ID_ClerkName->setCurrentIndex(0);
    // 9 is MARY's number and JOHN is chosen, so a number that belongs to some other clerk is
    // refused as well.
    m_form->ID_PassIn->setText(" 9 ");
    m_form->CM_SignOnAccept->click();
    QCOMPARE(m_prompter.asked,
             QStringList{"0:Invalid Password:An invalid password was entered for the clerk. Try Again."});
    QVERIFY(!m_form->SignOnPanel->isHidden());
    QCOMPARE(count("CLERK|100|ON"), 0);
    // Logged with the clerk tried.
    const QByteArray log = readFile(Config().StatusFileName());
    // The line break right after the name shows that the code typed is not written behind it.
    QVERIFY2(log.contains("Clerk Log On: a wrong code was entered for JOHN\n"), log.constData());

    m_form->ID_PassIn->setText("7");
    QCOMPARE(m_form->ID_PassIn->displayText(), QStringLiteral("*"));
    shoot(m_form.get(), "clerk_logon_sign_on.png");
    const int before = int(sent().size());
    m_form->CM_SignOnAccept->click();
    QVERIFY(m_form->SignOnPanel->isHidden());
    // Exactly two requests, in this order: the sign-on for page 1, slot 4 (1 * 100 + 4 = 104),
    // then the list again so that the new clerk appears.
    QCOMPARE(sent().mid(before), QStringList({"CLERK|100|ON|7|104", "CLERK|100|ALL"}));
    QVERIFY(m_form->Timer1->isActive());

    // No name chosen: the panel closes without a request.
    m_form->Buttons.at(5)->click();
    m_form->CM_SignOnAccept->click();
    QVERIFY(m_form->SignOnPanel->isHidden());
    QCOMPARE(count("CLERK|100|ON"), 1);
    // Cancel.
    m_form->Buttons.at(5)->click();
    m_form->CM_SignOnCancel->click();
    QVERIFY(m_form->SignOnPanel->isHidden());
}

// SelectClerk() blocks in its own event loop, so the taps are made from the driver's callback. A
// QVERIFY that fails in there leaves just the callback, which is why the driver's state is checked
// afterwards.
void ClerkLogOnTest::tappingAKnownClerkClosesWithTheCode()
{
    ModalDriver driver;
    QString seenInterval;
    driver.expect("Clerk Log On", QString(), [&](QWidget *) {
        // Read while the form is open, since the timer has stopped by the time SelectClerk()
        // returns.
        seenInterval = QString::number(m_form->Timer1->interval());
        // Escape does nothing.
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        QVERIFY(m_form->isVisible());
        // Loads the slots by hand instead of waiting for the first tick of the timer.
        m_form->updatebuttons();
        m_form->Buttons.at(2)->click();
    });
    QCOMPARE(m_form->SelectClerk(), QStringLiteral("7"));
    QVERIFY(driver.finished());
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QCOMPARE(seenInterval, QStringLiteral("150"));
    QVERIFY(!m_form->Timer1->isActive());
}

// The server lists number 44, which the till's own clerks lack. A tap signs it off at the server
// and offers the panel for a new clerk instead of choosing it.
void ClerkLogOnTest::unknownClerkIsSignedOff()
{
    setRows({"44|GHOST|1"});
    m_form->updatebuttons();
    m_form->Buttons.at(1)->click();
    QCOMPARE(count("CLERK|100|OFF|44"), 1);
    QVERIFY(!m_form->SignOnPanel->isHidden());
    QVERIFY(m_form->ChosenClerk().isEmpty());
}

void ClerkLogOnTest::logOffMode_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("logOffAfter");
    // The number typed has to be the one of the clerk tapped. A wrong one sends nothing and leaves
    // the mode on for another try; a free slot ends the mode without asking.
    QTest::newRow("own number") << 2 << "7" << true << false;
    QTest::newRow("another clerk's number") << 2 << "9" << false << true;
    QTest::newRow("free slot") << 0 << "" << false << false;
}

void ClerkLogOnTest::logOffMode()
{
    QFETCH(int, slot);
    QFETCH(QString, typed);
    // This flag hides the member function sent() inside the method; count() still reaches the
    // recorded requests.
    QFETCH(bool, sent);
    QFETCH(bool, logOffAfter);
    ScriptedKeyboard keyboard;
    keyboard.answers << typed;
    m_form->updatebuttons();
    m_form->btnLogOff->click();
    QVERIFY(m_form->LogOffMode());
    QCOMPARE(m_form->Label2->text(), QStringLiteral("Click on clerk to log off."));
    QCOMPARE(m_form->Label3->text(), QStringLiteral("Click on blank to cancel the operation."));
    QCOMPARE(m_form->palette().color(QPalette::Window), QColor(0x00, 0x4E, 0x98));
    if (slot == 2 && sent)
        shoot(m_form.get(), "clerk_logon_log_off.png");
    // Must come before the tap: the list is asked for again after the sign-off, and an empty one
    // then clears JOHN's caption.
    if (sent)
        setRows({});
    m_form->Buttons.at(slot)->click();
    QCOMPARE(count("CLERK|100|OFF|7"), sent ? 1 : 0);
    QCOMPARE(m_form->LogOffMode(), logOffAfter);
    QCOMPARE(keyboard.asked, slot == 2 ? QStringList{"Enter Clerk ID"} : QStringList());
    if (slot == 2)
        QCOMPARE(m_form->Buttons.at(2)->text(), sent ? QString() : QStringLiteral("JOHN\n$123.45"));
    if (!logOffAfter) {
        QCOMPARE(m_form->Label2->text(), QStringLiteral("Click on clerk to use in sale."));
        QCOMPARE(m_form->Label3->text(), QStringLiteral("Click on blank to add a clerk."));
        QCOMPARE(m_form->palette().color(QPalette::Window), QColor(Qt::darkGreen));
    }
}

void ClerkLogOnTest::refreshTimerAndPageChange()
{
    m_form->Timer1->setInterval(TfClerkLogOn::FirstInterval);
    // Fires the signal by hand, so the test needn't wait. The first tick loads the list and
    // changes the interval from FirstInterval to three seconds.
    QMetaObject::invokeMethod(m_form->Timer1, "timeout");
    QCOMPARE(m_form->Timer1->interval(), 3000);
    QVERIFY(m_form->Timer1->isActive());
    QCOMPARE(count("CLERK|100|ALL"), 1);
    // Stopped so that a real tick can't add a request between the page change and the count.
    m_form->Timer1->stop();
    m_form->ID_ClkTab->setCurrentIndex(1);
    QCOMPARE(count("CLERK|100|ALL"), 2);
}

void ClerkLogOnTest::secondTapIsIgnored()
{
    m_form->updatebuttons();
    // Holding the lock stands for a handler that is still running. The name must match the
    // handler's own; with another name the tap on this free slot would open the panel.
    m_form->HandlerLock().Lock("TfClerkLogOn.CM_ClerkBtnClick");
    m_form->Buttons.at(0)->click();
    QVERIFY(m_form->SignOnPanel->isHidden());
    m_form->HandlerLock().Unlock("TfClerkLogOn.CM_ClerkBtnClick");
    // Page changes have their own lock, whose name starts without the T.
    m_form->HandlerLock().Lock("fClerkLogOn.ID_SalesClick");
    const int before = count("CLERK|100|ALL");
    m_form->ID_ClkTab->setCurrentIndex(1);
    QCOMPARE(count("CLERK|100|ALL"), before);
    m_form->HandlerLock().Unlock("fClerkLogOn.ID_SalesClick");
}

void ClerkLogOnTest::numbersStayOutOfTheLog_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::newRow("accepted") << QByteArray();
    // The refusal repeats the request with the number in it, so the number has to be masked in
    // replies as well as in requests.
    QTest::newRow("refused") << bar("STAT|Incomplete command : CLERK|100|ON|48213");
}

void ClerkLogOnTest::numbersStayOutOfTheLog()
{
    QFETCH(QByteArray, refusal);
    {
        std::lock_guard lock(m_mutex);
        m_refusal = refusal;
    }
    // Debug logging writes the requests to the status file; cleanup() switches it off again.
    Config().DebugEnabled = true;
    ScriptedKeyboard keyboard;
    keyboard.answers << "48213";
    m_form->Buttons.at(3)->click();
    // Index 3 is KATE, whose number has five digits; a single digit could easily turn up elsewhere
    // in the log.
    m_form->ID_ClerkName->setCurrentIndex(3);
    m_form->ID_PassIn->setText("48213");
    m_form->CM_SignOnAccept->click();
    setRows({"48213|KATE|3"});
    m_form->updatebuttons();
    m_form->btnLogOff->click();
    m_form->Buttons.at(3)->click();
    QCOMPARE(count("CLERK|100|ON|48213|3"), 1);
    QCOMPARE(count("CLERK|100|OFF|48213"), 1);

    const QByteArray log = readFile(Config().StatusFileName());
    // The masked requests must be in the log, otherwise the last check would also pass on a log
    // without any traffic.
    QVERIFY(log.contains(bar("CLERK|100|ON|*****|3")));
    QVERIFY(log.contains(bar("CLERK|100|OFF|*****")));
    if (!refusal.isEmpty())
        QVERIFY(log.contains("Incomplete command"));
    QVERIFY2(!log.contains("48213"), log.constData());
}

void ClerkLogOnTest::serverGoneEndsQuietly_data()
{
    QTest::addColumn<bool>("linkDown");
    QTest::newRow("requests refused") << false;
    QTest::newRow("link down") << true;
}

// Goes through the form's actions with the server out of reach. Nothing was loaded before, so the
// slots must still be empty and without captions at the end.
void ClerkLogOnTest::serverGoneEndsQuietly()
{
    QFETCH(bool, linkDown);
    if (linkDown) {
        m_start->Chat()->PosChat->Disconnect();
        QVERIFY(!foundation().Server().ServerConnected());
    } else {
        m_server->closeRequestPort();
    }
    ScriptedKeyboard keyboard;
    keyboard.answers << "7";
    m_form->updatebuttons();
    m_form->ID_ClkTab->setCurrentIndex(1);
    m_form->Buttons.at(0)->click();
    m_form->ID_ClerkName->setCurrentIndex(0);
    m_form->ID_PassIn->setText("7");
    m_form->CM_SignOnAccept->click();
    m_form->btnLogOff->click();
    m_form->Buttons.at(0)->click();
    QMetaObject::invokeMethod(m_form->Timer1, "timeout");
    for (int i = 0; i < m_form->SlotCount(); ++i) {
        QVERIFY(m_form->Slot(i).Code.isEmpty());
        QVERIFY(m_form->Buttons.at(i)->text().isEmpty());
    }
    // An empty name list still opens the panel.
    m_form->ID_ClerkName->clear();
    // Names and numbers share their indexes, so the two lists are emptied together.
    m_form->ID_ClerkPass.clear();
    m_form->CM_LogOffClick(m_form->RzBitBtn1);
    m_form->Buttons.at(1)->click();
    QVERIFY(!m_form->SignOnPanel->isHidden());
    m_form->CM_SignOnAccept->click();
    QVERIFY(m_form->SignOnPanel->isHidden());
}

void ClerkLogOnTest::touchScreenAsksForTheNumber()
{
    ScriptedKeyboard keyboard;
    keyboard.answers << " 9 ";
    // Without a touch screen the number is typed on the real keyboard, so a click on the field
    // must not ask for it.
    foundation().Store().SetTouchScreen(false);
    m_form->ID_PassInClick();
    QVERIFY(keyboard.asked.isEmpty());
    foundation().Store().SetTouchScreen(true);
    QTest::mouseClick(m_form->ID_PassIn, Qt::LeftButton);
    QCOMPARE(keyboard.asked, QStringList{"Enter Clerk ID"});
    // The answer " 9 " is trimmed before it goes into the field.
    QCOMPARE(m_form->ID_PassIn->text(), QStringLiteral("9"));
}

QTEST_MAIN(ClerkLogOnTest)
#include "ClerkLogOnTest.moc"
