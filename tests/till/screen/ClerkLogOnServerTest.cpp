// The clerk log-on screen against the real server: the grid lives in the store's CLERK table, so
// every terminal of the store shows the same slots.
#include "support/DbfRows.h"
#include "support/TestFiles.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/screen/prompts/ClerkLogOn.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvik;
using namespace norvik::test;

// Two log-on screens made over one running till stand for two terminals. They share their slots
// only through the CLERK table, which the test also reads straight from disk.
class ClerkLogOnServerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void slotsAreSharedThroughTheServer();

private:
    // The rows of the store's CLERK table still signed on (no log-off date).
    DbfRows openRows();

    QTemporaryDir m_dir;
    // Takes its folder from m_dir, so it must stay declared after it.
    ServerTill m_till{m_dir.path()};
};

void ClerkLogOnServerTest::init()
{
    QVERIFY(m_till.run());
    FoundationModules &foundation = m_till.start().Modules()->Foundation();
    TDbfDataSet &sums = foundation.Data().DataModule()->tTrSum;
    // Clerk numbers are padded on the left to five characters, while the screen takes and gives
    // them unpadded, as "7".
    const char *clerks[][2] = {{"    7", "JOHN"}, {"    9", "MARY"}};
    for (const auto &clerk : clerks) {
        sums.Open();
        sums.Append();
        sums.SetAsString("CATEG", "5");
        sums.SetAsString("NUMBR", clerk[0]);
        sums.SetAsString("DESCRIP", clerk[1]);
        sums.SetAsString("ACTIVE", "T");
        sums.Post();
        sums.Close();
    }
    foundation.Ini().SetOptionInt(1, 3);
    foundation.Ini().SetOptionInt(2, 5);
}

void ClerkLogOnServerTest::cleanup()
{
    // Also checks that the server side ended without an error code, after each test.
    QCOMPARE(m_till.stop(), 0);
}

// Reads the file itself and not a screen, so a slot counts only once it was really written. A row
// with a log-off date is closed and left out.
DbfRows ClerkLogOnServerTest::openRows()
{
    DbfRows open;
    for (const auto &row : readDbfRows(m_till.data() + "/CLERK100.DBF"))
        if (row.value("OFF_DATE").trimmed().isEmpty())
            open << row;
    return open;
}

void ClerkLogOnServerTest::slotsAreSharedThroughTheServer()
{
    const auto logOn = [this] { return clerkLogOnOf(*m_till.start().Modules()); };
    const std::unique_ptr<TfClerkLogOn> shown = logOn();
    TfClerkLogOn &first = *shown;
    first.Prepare();
    first.updatebuttons();
    first.Buttons.at(3)->click();
    first.ID_ClerkName->setCurrentIndex(first.ID_ClerkName->findText("JOHN"));
    first.ID_PassIn->setText("7");
    first.CM_SignOnAccept->click();
    QCOMPARE(first.Slot(3).Code, QStringLiteral("7"));

    DbfRows rows = openRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).value("CLKID").trimmed(), QStringLiteral("7"));
    // CLKID holds the clerk and ID the slot, here clerk 7 in slot 3.
    QCOMPARE(rows.at(0).value("ID").trimmed(), QStringLiteral("3"));

    // Another terminal's screen.
    const std::unique_ptr<TfClerkLogOn> other = logOn();
    TfClerkLogOn &second = *other;
    second.Prepare();
    second.updatebuttons();
    QCOMPARE(second.Slot(3).Code, QStringLiteral("7"));
    QVERIFY(second.Buttons.at(3)->text().startsWith("JOHN"));

    ScriptedKeyboard keyboard;
    // Logging off asks for the clerk's ID on the keypad, so the answer must be ready before the
    // clicks.
    keyboard.answers << "7";
    first.btnLogOff->click();
    first.Buttons.at(3)->click();
    QVERIFY(openRows().isEmpty());
    // The second screen learns of the log-off when it refreshes its buttons.
    second.updatebuttons();
    QVERIFY(second.Slot(3).Code.isEmpty());
}

QTEST_MAIN(ClerkLogOnServerTest)
#include "ClerkLogOnServerTest.moc"
