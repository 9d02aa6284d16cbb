// The printer codes setup page over PRNTCODE.DBF of the till's data folder, offscreen: keyboard
// prompts on a touch screen answered through the modal driver, typing on a keyboard terminal, the
// row posted on close (read back by python3-dbf) and the page embedded.

#include "support/DbfRows.h"
#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/setup/PrinterCodes.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvik;
using norvik::test::ModalDriver;

// Each test runs against a throwaway data folder that init fills with two printer rows, Front and
// Kitchen, and a shown TfPrinterCodes page over them. The tests drive the page through its boxes,
// keyboard prompts and navigator, close it or post, and then read the table back through stored(),
// so the checks rest on the file and not on the page's own cursor.
class PrinterCodesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after every test function and every data row, so no row
    // sees what another one stored.
    void init();
    void cleanup();

    void touchScreenAsksOnTheKeyboard_data();
    void touchScreenAsksOnTheKeyboard();
    void keyboardTerminalTypesIntoTheBoxes();
    void closingInEditModePostsTheRow_data();
    void closingInEditModePostsTheRow();
    void embeddedPageHidesItsDoneButton();
    void navigatorAddsRows();

private:
    QString dataFolder() const { return m_root->path() + "/data"; }
    // Rows count from 0 in file order. The file is read anew on each call, so the edit under test
    // must have been posted first.
    QString stored(int row, const QString &field)
    {
        const test::DbfRows rows = test::readDbfRows(dataFolder() + "/PRNTCODE.DBF");
        return rows.value(row).value(field);
    }

    // Members are destroyed in reverse order of declaration, so the page goes before the modules,
    // services and folder it works on.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<FoundationModules> m_foundation;
    std::unique_ptr<TfPrinterCodes> m_page;
};

void PrinterCodesTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, dataFolder()));
    SetProgramFolder(prog);
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    m_foundation = std::make_unique<FoundationModules>(dataFolder(), m_services->Server, m_services->Ui);
    m_foundation->Data().OpenDataModules();
    // Keyboard terminal is the starting mode; touchScreenAsksOnTheKeyboard switches it over for
    // itself.
    m_foundation->Store().SetTouchScreen(false);
    TDM &dm = *m_foundation->Data().DataModule();
    {
        // The seed cursor lives in its own scope and is closed before the page is built. Both rows
        // get the same B1 and BLANK, while C and B0 stay unset.
        TTableCursor seed(dm, m_services->Ui);
        seed.Open(dm.tPrntCode);
        for (const char *name : {"Front", "Kitchen"}) {
            seed.Insert();
            seed.SetField("NAME", name);
            seed.SetField("B1", "27,69,1");
            seed.SetField("BLANK", "3");
            QVERIFY(seed.Post());
        }
        seed.Close();
    }
    m_page = std::make_unique<TfPrinterCodes>(dm, m_foundation->Store(), m_services->Ui);
    m_page->ShowChild();
    QVERIFY(m_page->isVisible());
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Setup Printer Codes"));
}

void PrinterCodesTest::cleanup()
{
    // Taken down in the reverse order of init, because the page was given the data module and the
    // store. Where a test has already freed the page, this reset does nothing.
    m_page.reset();
    m_foundation.reset();
    m_services.reset();
    FreeConfig();
    SetProgramFolder(QString());
    m_root.reset();
}

void PrinterCodesTest::touchScreenAsksOnTheKeyboard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bold on") << "B1" << "Enter String" << "27,69,1,0" << "27,69,1,0";
    // The x is no number, yet the text must reach both the box and the table unchanged.
    QTest::newRow("cut, a bad byte kept as typed") << "C" << "Enter String" << "27,x" << "27,x";
    QTest::newRow("blank lines") << "BLANK" << "Enter Number" << "4" << "4";
    QTest::newRow("blank lines cut to whole") << "BLANK" << "Enter Number" << "5.7" << "5";
    // The marker is turned into an Escape key press by the test. The expected text is the B1 value
    // that init seeded.
    QTest::newRow("cancelled") << "B1" << "Enter String" << "<Escape>" << "27,69,1";
}

void PrinterCodesTest::touchScreenAsksOnTheKeyboard()
{
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    // The page is already on show, so the setting has to take effect at the click and not when the
    // page is built.
    m_foundation->Store().SetTouchScreen(true);
    ModalDriver driver;
    // The answer must be lined up before the click, since the prompt is modal and opens from
    // within it.
    driver.expect(QString(), title,
                  answer == "<Escape>" ? ModalDriver::key(Qt::Key_Escape) : ModalDriver::answer(answer));
    QLineEdit *box = m_page->Box(field);
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    QCOMPARE(box->text(), shown);
    // An accepted answer leaves the row in Edit, not yet posted; a cancelled prompt must not start
    // an edit at all.
    QCOMPARE(m_page->Codes().CurrentState(),
             answer == "<Escape>" ? TTableCursor::State::Browse : TTableCursor::State::Edit);
    m_page->CloseChild();
    QCOMPARE(stored(0, field), shown);
}

void PrinterCodesTest::keyboardTerminalTypesIntoTheBoxes()
{
    // Nothing is expected of the driver here, so its failures list should stay empty while the box
    // takes the keys directly.
    ModalDriver driver;
    QLineEdit *box = m_page->Box("B0");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, "27,69,0");
    QVERIFY(driver.failures.isEmpty());
    QCOMPARE(m_page->Codes().CurrentState(), TTableCursor::State::Edit);
    m_page->CM_Ok->click();
    QVERIFY(!m_page->isVisible());
    QCOMPARE(stored(0, "B0"), QStringLiteral("27,69,0"));
}

void PrinterCodesTest::closingInEditModePostsTheRow_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Done") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("page freed") << 2;
}

void PrinterCodesTest::closingInEditModePostsTheRow()
{
    QFETCH(int, how);
    // Moving to the second row lets the last check tell a post to the wrong row from a right one.
    m_page->Codes().Next();
    QLineEdit *name = m_page->Box("NAME");
    QCOMPARE(name->text(), QStringLiteral("Kitchen"));
    name->selectAll();
    QTest::keyClicks(name, "Kitchen 2");
    if (how == 0)
        m_page->CM_Ok->click();
    else if (how == 1)
        QTest::keyClick(m_page.get(), Qt::Key_Escape);
    else
        m_page.reset();
    // stored() goes by the folder path, so it still works when the page has been freed.
    QCOMPARE(stored(1, "NAME"), QStringLiteral("Kitchen 2"));
    QCOMPARE(stored(0, "NAME"), QStringLiteral("Front"));
}

void PrinterCodesTest::embeddedPageHidesItsDoneButton()
{
    m_page.reset();
    // Declared before the embedded page, so it is destroyed after it. It must be shown too,
    // because a child of a hidden widget never counts as visible.
    QWidget host;
    host.resize(700, 600);
    host.show();
    TDM &dm = *m_foundation->Data().DataModule();
    TfPrinterCodes embedded(dm, m_foundation->Store(), m_services->Ui, TfKavChild::EmbedIn{&host});
    embedded.ShowChild();
    QVERIFY(embedded.isVisible());
    QVERIFY(!embedded.OKPanel->isVisible());
    QCOMPARE(embedded.Box("NAME")->text(), QStringLiteral("Front"));
    QCOMPARE(embedded.Navigator->VisibleButtons().size(), 8);
}

void PrinterCodesTest::navigatorAddsRows()
{
    m_page->Navigator->BtnClick(TDbNavigator::Action::Insert);
    QTest::keyClicks(m_page->Box("NAME"), "Bar");
    QTest::keyClicks(m_page->Box("BLANK"), "2");
    m_page->Navigator->BtnClick(TDbNavigator::Action::Post);
    // The two seeded rows are 0 and 1, so the inserted one is read back as row 2.
    QCOMPARE(stored(2, "NAME"), QStringLiteral("Bar"));
    QCOMPARE(stored(2, "BLANK"), QStringLiteral("2"));
}

// Supplies main() with an application object for the widgets. The moc include below is needed
// because a Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(PrinterCodesTest)
#include "PrinterCodesTest.moc"
