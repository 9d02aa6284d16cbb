// The setup pages' toolkit on a page over PRNTCODE.DBF of the till's data folder, offscreen: the
// navigator's buttons and delete confirmation, the bound boxes' refusals, and the keyboard prompts
// answered through the modal driver.

#include "core/base/Exceptions.h"
#include "core/base/Prompter.h"
#include "support/DbfReader.h"
#include "support/ShopperFixture.h"
#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/EditPrompts.h"
#include "till/backoffice/pages/accounts/FreqRemote.h"
#include "till/backoffice/pages/accounts/FreqShop.h"
#include "till/backoffice/data/ShopperContexts.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/KavStore.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/BackOfficeSeams.h"
#include "widgets/BoxPrompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace norvik;
using norvik::test::ModalDriver;

namespace {

// Keys as the keyboard sends them, any character (QTest::keyClicks takes Latin-1 only).
void typeInto(QWidget *w, const QString &text)
{
    // The character travels as the event's text and the key code stays unknown, so a box sees one
    // event per QChar. The beep counts in typedValues() rest on that: "abc" sends three events and
    // can be refused three times.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// Qt Test calls init() and cleanup() around each case and around each row of a case's _data slot.
// A case may therefore delete rows, close the page or turn the touch screen on without disturbing
// the next one.
class BackOfficeFormsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void navigatorShowsThePagesSubset();
    void beforeActionVetoesOrTakesOver();
    void gridFollowsAndMovesTheCursor();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void typedValues_data();
    void typedValues();
    void clickPromptsOnlyOnATouchScreen_data();
    void clickPromptsOnlyOnATouchScreen();
    void refusedPromptAnswerIsAskedAgain();
    void moneyPromptTakesTheShortestText();
    void settingsBoxPrompts();
    void missingFieldFailsAtShowChild();
    void closingPostsAndClosesTheCursor_data();
    void closingPostsAndClosesTheCursor();
    void refusedPostKeepsThePageOpen();
    void installingAttachesTheSeamsOnce();
    void otherBoxesFollowAndEditTheRow();
    void freqShopChooserSetsTheSalesShopper();

private:
    // Valid only while m_root lives, so init() creates the temporary folder before it asks for
    // this path.
    QString dataFolder() const { return m_root->path() + "/data"; }
    // Counts the list entries that are exactly "BadBeep". The count starts from zero in a case
    // because init() clears the list as its last step.
    int badBeeps() const { return int(m_services->Ui.Fired.count(QStringLiteral("BadBeep"))); }
    // Takes a row's zero-based position, not its record number. The lookup goes through RecNos(),
    // so the cursor need not stand on that row, but the table must still be open and the position
    // within range.
    QString stored(int row, const QString &field);

    // The owners are declared in the order they are built. Members are destroyed in reverse, so
    // the page goes before the foundation and services it was given, and the folder goes last.
    // cleanup() follows the same order.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<FoundationModules> m_foundation;
    std::unique_ptr<TSetupPage> m_page;
    // These four plain pointers come from m_page or are its child widgets, so they hold only while
    // the page lives. A case that resets m_page must not touch them afterwards.
    TTableCursor *m_cursor = nullptr;
    TDbNavigator *m_navigator = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_blank = nullptr;
};

void BackOfficeFormsTest::init()
{
    // A QVERIFY that fails in here returns at once, and Qt Test then skips the case but still runs
    // cleanup(). The later members are null at that point, which the resets there accept.
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, dataFolder()));
    SetProgramFolder(prog);
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    m_foundation = std::make_unique<FoundationModules>(dataFolder(), m_services->Server, m_services->Ui);
    // The data modules are opened before DataModule() is dereferenced for the page and its table.
    m_foundation->Data().OpenDataModules();
    // With the touch screen off, a mouse click on a bound box opens no prompt. The cases that want
    // prompts turn it on themselves.
    m_foundation->Store().SetTouchScreen(false);
    TDM &dm = *m_foundation->Data().DataModule();

    m_page = std::make_unique<TSetupPage>(dm, m_foundation->Store(), m_services->Ui);
    m_page->setWindowTitle("Setup Printer Codes");
    m_cursor = &m_page->AddCursor();
    m_cursor->Open(dm.tPrntCode);
    // These rows are what the cases count and index: positions 0, 1 and 2 are Front, Bar and
    // Kitchen, each with BLANK "3". The expected totals, such as 4 after one insert or 2 after one
    // delete, include no others.
    for (const char *name : {"Front", "Bar", "Kitchen"}) {
        m_cursor->Insert();
        m_cursor->SetField("NAME", name);
        m_cursor->SetField("BLANK", "3");
        QVERIFY(m_cursor->Post());
    }
    // Inserting leaves the cursor on the newest row, so it is moved back. The cases expect to
    // start on "Front".
    m_cursor->First();
    m_name = new QLineEdit(m_page.get());
    m_blank = new QLineEdit(m_page.get());
    m_blank->move(0, 40);
    // The boxes are bound before ShowChild(), which is where a field name the table lacks is
    // reported, as missingFieldFailsAtShowChild() shows.
    TRecordBinder &binder = m_page->AddBinder(*m_cursor);
    binder.BindEdit(m_name, "NAME");
    binder.BindEdit(m_blank, "BLANK");
    m_navigator = m_page->AddNavigator(*m_cursor, m_page.get());
    m_navigator->move(0, 80);
    m_page->resize(600, 200);
    m_page->ShowChild();
    // The cases send their events to the boxes themselves: the page only has to be shown.
    QVERIFY(m_page->isVisible());
    // Drops whatever building and showing the page fired, so beep and message counts cover the
    // case alone.
    m_services->Ui.Fired.clear();
}

void BackOfficeFormsTest::cleanup()
{
    // Torn down from the user to the used: the page holds the data module, store and Ui, the
    // foundation was built on the services, and the table files lie in the temporary folder, which
    // therefore goes last.
    m_page.reset();
    m_foundation.reset();
    m_services.reset();
    // Some cases call InstallBoxPrompter(). Clearing the prompter here keeps it from carrying over
    // into the next case.
    setPrompter(nullptr);
    FreeConfig();
    SetProgramFolder(QString());
    m_root.reset();
}

QString BackOfficeFormsTest::stored(int row, const QString &field)
{
    return m_cursor->FieldOf(m_cursor->RecNos().at(row), field);
}

void BackOfficeFormsTest::navigatorShowsThePagesSubset()
{
    using A = TDbNavigator::Action;
    // Cancel is left out on purpose for the end of this case, where its button is clicked although
    // it is hidden.
    const QList<A> subset{A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Post, A::Find};
    m_navigator->SetVisibleButtons(subset);
    m_navigator->SetHint(A::Find, "Find a code set");
    QCOMPARE(m_navigator->VisibleButtons(), subset);
    // Button() has to answer for hidden actions too. Each button keeps its accessible name whether
    // or not it is in the subset.
    for (A a : TDbNavigator::AllActions()) {
        QPushButton *b = m_navigator->Button(a);
        QCOMPARE(b->accessibleName(), TDbNavigator::ActionName(a));
        QCOMPARE(b->isVisible(), subset.contains(a));
    }
    QCOMPARE(m_navigator->Hint(A::Find), QStringLiteral("Find a code set"));
    // First was given no hint of its own, so it keeps the built-in one. SetHint() on Find must not
    // touch its neighbours.
    QCOMPARE(m_navigator->Hint(A::First), QStringLiteral("First record"));

    // On the first row in browse: no way back, nothing to post; find needs the page's handler.
    QVERIFY(!m_navigator->Button(A::Prior)->isEnabled());
    QVERIFY(m_navigator->Button(A::Next)->isEnabled());
    QVERIFY(!m_navigator->Button(A::Post)->isEnabled());
    QVERIFY(!m_navigator->Button(A::Find)->isEnabled());
    QTest::mouseClick(m_navigator->Button(A::Last), Qt::LeftButton);
    QCOMPARE(m_name->text(), QStringLiteral("Kitchen"));
    QVERIFY(!m_navigator->Button(A::Next)->isEnabled());
    int finds = 0;
    m_navigator->OnFind = [&finds] { ++finds; };
    // Find was disabled for want of a handler. The buttons are worked out again after OnFind is
    // set, because a disabled button ignores the click and finds would stay 0.
    m_navigator->UpdateButtons();
    QTest::mouseClick(m_navigator->Button(A::Find), Qt::LeftButton);
    QCOMPARE(finds, 1);
    // Typing starts an edit: post and cancel come on, insert goes off.
    QTest::keyClicks(m_name, "X");
    QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Edit);
    QVERIFY(m_navigator->Button(A::Post)->isEnabled());
    QVERIFY(!m_navigator->Button(A::Insert)->isEnabled());
    QTest::mouseClick(m_navigator->Button(A::Post), Qt::LeftButton);
    QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Browse);
    // Position 2 is the third row, "Kitchen", with the typed X at its end. Reading it through the
    // record number shows that Post reached the row and not just the box.
    QCOMPARE(stored(2, "NAME"), QStringLiteral("KitchenX"));
    // Cancel drops a number still being typed, bad or not, without a beep.
    m_blank->setFocus();
    QTest::keyClicks(m_blank, "9.9.");
    // Cancel's button is hidden here, but QTest sends the click straight to the widget. "9.9." has
    // two points and is no number, so the box must return to the row's 3 without trying to store
    // the text. The zero beep count covers the typing as well as the click.
    QTest::mouseClick(m_navigator->Button(A::Cancel), Qt::LeftButton);
    QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Browse);
    QCOMPARE(m_blank->text(), QStringLiteral("3"));
    QCOMPARE(badBeeps(), 0);
}

void BackOfficeFormsTest::beforeActionVetoesOrTakesOver()
{
    using A = TDbNavigator::Action;
    QList<A> seen;
    // The handler runs before the navigator acts, and a SilentAbort thrown from it ends the
    // action. The exception must not leave the click, and the user sees no message.
    m_navigator->BeforeAction = [&](A a) {
        seen << a;
        if (a == A::Next)
            throw SilentAbort();
        if (a == A::Insert) {
            // The page inserts its own way and ends the navigator's action.
            m_cursor->Insert();
            m_cursor->SetField("NAME", "From the page");
            m_cursor->Post();
            throw SilentAbort();
        }
    };
    QTest::mouseClick(m_navigator->Button(A::Next), Qt::LeftButton);
    QCOMPARE(m_name->text(), QStringLiteral("Front"));
    QTest::mouseClick(m_navigator->Button(A::Insert), Qt::LeftButton);
    // Three rows from init() plus the handler's one make 4. A fifth row, or a cursor left in the
    // insert state, would mean the navigator had gone on with its own insert as well.
    QCOMPARE(m_cursor->RecordCount(), 4);
    QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Browse);
    QCOMPARE(m_name->text(), QStringLiteral("From the page"));
    QCOMPARE(seen, (QList<A>{A::Next, A::Insert}));
    // filter() matches any entry containing "Message", so this rules out every kind of message box
    // whose entry carries that word.
    QVERIFY(m_services->Ui.Fired.filter("Message").isEmpty());
}

void BackOfficeFormsTest::gridFollowsAndMovesTheCursor()
{
    // Each entry is a field name, with an optional column header after the equals sign:
    // "NAME=Name" shows the NAME field under "Name".
    QTableView *grid = m_page->AddGrid(*m_cursor, {"NAME=Name", "BLANK"}, m_page.get());
    grid->setGeometry(0, 120, 400, 200);
    grid->show();
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(grid->currentIndex().row(), 0);
    // This checks the way from cursor to grid. The setCurrentIndex() call further down checks the
    // way back, from grid to cursor.
    m_cursor->Last();
    QCOMPARE(grid->currentIndex().row(), 2);
    // Choosing a row leaves the edited one: its change is posted first.
    m_cursor->First();
    m_name->setFocus();
    // Moves the caret to the end without selecting, so the typed "!" is added to "Front" and does
    // not replace it.
    m_name->end(false);
    QTest::keyClicks(m_name, "!");
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Browse);
    QCOMPARE(m_name->text(), QStringLiteral("Bar"));
    QCOMPARE(stored(0, "NAME"), QStringLiteral("Front!"));
}

void BackOfficeFormsTest::deleteConfirmation_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rowsLeft");
    // The answer is the object name of the button to click. An empty one means no question is
    // expected, and the row must go straight away.
    QTest::newRow("asked, yes") << true << "CM_Yes" << 2;
    QTest::newRow("asked, no") << true << "CM_No" << 3;
    QTest::newRow("turned off") << false << "" << 2;
}

void BackOfficeFormsTest::deleteConfirmation()
{
    QFETCH(bool, confirm);
    QFETCH(QString, answer);
    QFETCH(int, rowsLeft);
    // Makes the navigator's question a real dialog, which the modal driver can then find and
    // answer by its caption and text.
    InstallBoxPrompter();
    ModalDriver driver;
    if (!answer.isEmpty())
        driver.expect(TDbNavigator::DeleteCaption, TDbNavigator::DeleteText, ModalDriver::click(answer));
    m_navigator->ConfirmDelete = confirm;
    // Bar is the middle row, so the outcomes can be told apart: a refused delete still shows Bar,
    // while a done one moves on to Kitchen.
    m_cursor->Next();
    QTest::mouseClick(m_navigator->Button(TDbNavigator::Action::Delete), Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    QCOMPARE(m_cursor->RecordCount(), rowsLeft);
    QCOMPARE(m_name->text(), rowsLeft == 3 ? QStringLiteral("Bar") : QStringLiteral("Kitchen"));
}

void BackOfficeFormsTest::typedValues_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("posted");
    QTest::newRow("number") << "BLANK" << "12" << 0 << "12" << "12";
    // Each letter is refused with its own beep, so the box is still empty at Return and goes back
    // to the row's 3.
    QTest::newRow("letters in a number") << "BLANK" << "abc" << 3 << "3" << "3";
    QTest::newRow("text") << "NAME" << "Caf\u00e9" << 0 << "FrontCaf\u00e9" << "FrontCaf\u00e9";
    // The broken bar exists in Windows-1252 and is refused all the same, so this is a separate
    // rule from the next row's. Only that character is dropped: A and B are still added to
    // "Front".
    QTest::newRow("broken bar") << "NAME" << "A\u00a6B" << 1 << "FrontAB" << "FrontAB";
    QTest::newRow("outside Windows-1252") << "NAME" << "\u0394" << 1 << "Front" << "Front";
}

void BackOfficeFormsTest::typedValues()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, beeps);
    QFETCH(QString, shown);
    QFETCH(QString, posted);
    QLineEdit *edit = box == "NAME" ? m_name : m_blank;
    // The number box is emptied so that "12" does not become "312". The name box keeps "Front",
    // which is why the expected names begin with it.
    if (box == "BLANK")
        edit->clear();
    edit->setFocus();
    edit->end(false);
    typeInto(edit, typed);
    // Return ends the typing, so the text compared below is what the box settles on, not what was
    // half typed.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(badBeeps(), beeps);
    QCOMPARE(edit->text(), shown);
    QTest::mouseClick(m_navigator->Button(TDbNavigator::Action::Post), Qt::LeftButton);
    QCOMPARE(stored(0, box), posted);
}

void BackOfficeFormsTest::clickPromptsOnlyOnATouchScreen_data()
{
    QTest::addColumn<bool>("touch");
    QTest::newRow("touch screen") << true;
    QTest::newRow("keyboard terminal") << false;
}

void BackOfficeFormsTest::clickPromptsOnlyOnATouchScreen()
{
    QFETCH(bool, touch);
    m_foundation->Store().SetTouchScreen(touch);
    ModalDriver driver;
    if (touch)
        driver.expect(QString(), "Enter String", ModalDriver::answer("Front Till"))
            .expect(QString(), "Enter Number", ModalDriver::answer("7.9"));
    // The clicks follow the order of the expected prompts, name first. On the keyboard terminal
    // nothing was expected, and both boxes must keep their values.
    QTest::mouseClick(m_name, Qt::LeftButton);
    QTest::mouseClick(m_blank, Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    QCOMPARE(m_name->text(), touch ? QStringLiteral("Front Till") : QStringLiteral("Front"));
    // The number prompt's answer is cut to whole.
    QCOMPARE(m_blank->text(), touch ? QStringLiteral("7") : QStringLiteral("3"));
    // An answered prompt changes the row but does not post it, so the cursor is left in Edit.
    QCOMPARE(m_cursor->CurrentState(), touch ? TTableCursor::State::Edit : TTableCursor::State::Browse);
    // The same answer as shown starts no edit.
    if (touch) {
        // Posts the first answer so that the cursor is back in Browse. Without this it would still
        // be in Edit, and the last check could not tell whether the repeated answer had started
        // one.
        m_cursor->Post();
        driver.expect(QString(), "Enter String", ModalDriver::answer("Front Till"));
        QTest::mouseClick(m_name, Qt::LeftButton);
        QVERIFY(driver.finished());
        QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Browse);
    }
}

void BackOfficeFormsTest::refusedPromptAnswerIsAskedAgain()
{
    m_foundation->Store().SetTouchScreen(true);
    ModalDriver driver;
    QString offeredAgain;
    // The first answer holds a character that bound boxes refuse. The expected path is prompt, one
    // "Try Again" message, then a second prompt that opens with the refused text so it can be
    // corrected.
    driver.expect(QString(), "Enter String", ModalDriver::answer("A\u00a6B"))
        .expect(QString(), "Enter String", [&offeredAgain](QWidget *w) {
            // The offered text has to be read before answering, since the answer overwrites it.
            // ModalDriver::answer() returns a function, which is why it is then called with the
            // dialog.
            offeredAgain = w->findChild<QLineEdit *>("ID_AlphaEdit")->text();
            ModalDriver::answer("A-B")(w);
        });
    QTest::mouseClick(m_name, Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    QCOMPARE(offeredAgain, QStringLiteral("A\u00a6B"));
    QCOMPARE(m_services->Ui.Fired.filter("MessageOk").size(), 1);
    QVERIFY(m_services->Ui.Fired.filter("MessageOk").first().contains("Try Again"));
    QCOMPARE(m_name->text(), QStringLiteral("A-B"));
    // Field() reads the row under edit. The answer has reached the cursor here, though nothing has
    // posted it.
    QCOMPARE(m_cursor->Field("NAME"), QStringLiteral("A-B"));
}

void BackOfficeFormsTest::moneyPromptTakesTheShortestText()
{
    m_cursor->SetField("O", "$7.50");
    QVERIFY(m_cursor->Post());
    // A stack widget with a parent: it is destroyed at the end of this case and leaves the page's
    // child list then, before cleanup() deletes the page.
    QLineEdit drawer(m_page.get());
    drawer.show();
    m_page->AddBinder(*m_cursor).BindEdit(&drawer, "O", 0, TRecordBinder::Prompt::Money);
    m_foundation->Store().SetTouchScreen(true);
    ModalDriver driver;
    QString offered;
    driver.expect(QString(), "Enter Money", [&offered](QWidget *w) {
        offered = w->findChild<QLineEdit *>("ID_NumEdit")->text();
        ModalDriver::answer("12.50")(w);
    });
    QTest::mouseClick(&drawer, Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    // Looks for the digits alone, so a currency sign or trailing zero in the offered text does not
    // matter.
    QVERIFY2(offered.contains("7.5"), qPrintable(offered));
    // The answer "12.50" loses its trailing zero, and box and row hold the same text, "12.5".
    QCOMPARE(drawer.text(), QStringLiteral("12.5"));
    QCOMPARE(m_cursor->Field("O"), QStringLiteral("12.5"));
}

void BackOfficeFormsTest::settingsBoxPrompts()
{
    QLineEdit text(m_page.get()), number(m_page.get()), percent(m_page.get());
    // Three characters is the limit that the answer "12345" breaks below, while "2.5" just fits.
    number.setMaxLength(3);
    number.setText("12");
    percent.setText("12.5%");
    // These boxes are bound to no field: the prompt kind is given by hand and the answer goes into
    // the box alone.
    m_page->Prompts().Attach(&text, TEditPrompts::Kind::Text);
    m_page->Prompts().Attach(&number, TEditPrompts::Kind::Number);
    m_page->Prompts().Attach(&percent, TEditPrompts::Kind::Percent);
    for (QLineEdit *e : {&text, &number, &percent})
        e->show();
    ModalDriver driver;
    // The touch screen is still off and the driver expects nothing, so this click must open no
    // prompt.
    QTest::mouseClick(&text, Qt::LeftButton);
    QVERIFY(driver.failures.isEmpty());
    InstallBoxPrompter();
    m_foundation->Store().SetTouchScreen(true);
    // Five dialogs answer three clicks. The number box uses three of them: "12345" is too long,
    // Yes to the question asks again, and "2.5" is taken. Unlike the bound number box, it keeps
    // the decimals.
    driver.expect(QString(), "Enter String", ModalDriver::answer("Hello"))
        .expect(QString(), "Enter Number", ModalDriver::answer("12345"))
        .expect(TEditPrompts::TooLargeCaption, TEditPrompts::TooLargeText, ModalDriver::click("CM_Yes"))
        .expect(QString(), "Enter Number", ModalDriver::answer("2.5"))
        .expect(QString(), "Enter Percent", ModalDriver::answer("7.25"));
    QTest::mouseClick(&text, Qt::LeftButton);
    QTest::mouseClick(&number, Qt::LeftButton);
    QTest::mouseClick(&percent, Qt::LeftButton);
    QVERIFY2(driver.failures.isEmpty(), qPrintable(driver.failures.join('\n')));
    QVERIFY(driver.finished());
    QCOMPARE(text.text(), QStringLiteral("Hello"));
    QCOMPARE(number.text(), QStringLiteral("2.5"));
    // A percent is kept to one decimal with its sign. 7.25 lies exactly halfway and goes up to
    // 7.3, where rounding to the even digit would give 7.2.
    QCOMPARE(percent.text(), QStringLiteral("7.3%"));
}

void BackOfficeFormsTest::missingFieldFailsAtShowChild()
{
    TDM &dm = *m_foundation->Data().DataModule();
    TSetupPage page(dm, m_foundation->Store(), m_services->Ui);
    page.setWindowTitle("Setup Printer Codes");
    TTableCursor &cursor = page.AddCursor();
    cursor.Open(dm.tPrntCode);
    QLineEdit box(&page);
    // Binding an unknown field raises nothing by itself. The field is looked for once the page is
    // shown.
    page.AddBinder(cursor).BindEdit(&box, "NOSUCH");
    try {
        page.ShowChild();
        QFAIL("ShowChild took a field the table lacks");
    } catch (const std::runtime_error &e) {
        const QString message = QString::fromStdString(e.what());
        // The message has to name both the table file and the field, so that whoever reads it can
        // tell which binding is wrong.
        QVERIFY2(message.contains("PRNTCODE.DBF") && message.contains("NOSUCH"), e.what());
    }
    // The check comes before the page appears, so a failed ShowChild() leaves nothing on the
    // screen.
    QVERIFY(!page.isVisible());
}

void BackOfficeFormsTest::closingPostsAndClosesTheCursor_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close()") << "close";
    QTest::newRow("CloseChild") << "child";
}

void BackOfficeFormsTest::closingPostsAndClosesTheCursor()
{
    QFETCH(QString, how);
    // Two changes are left open at once: the name, whose box has lost the focus, and the number,
    // still being typed. A close has to collect both before it posts.
    m_name->setFocus();
    m_name->end(false);
    QTest::keyClicks(m_name, " Till");
    m_blank->setFocus();
    // Selects the old value so that the typed 5 replaces the 3 and does not join it.
    m_blank->selectAll();
    QTest::keyClicks(m_blank, "5");
    // Every close posts the name and the number still being typed together.
    if (how == "escape")
        QTest::keyClick(m_page.get(), Qt::Key_Escape);
    else if (how == "close")
        m_page->close();
    else
        m_page->CloseChild();
    QVERIFY(!m_cursor->Active());
    QVERIFY(!m_page->isVisible());
    QString error;
    // The cursor is closed by now, so stored() can't be used. The file is read directly, which
    // also shows that the post reached the disk.
    const std::optional<QByteArray> dump = test::dumpDbfTables({dataFolder() + "/PRNTCODE.DBF"}, &error);
    QVERIFY2(dump, qPrintable(error));
    QVERIFY2(dump->contains("Front Till"), dump->constData());
    QCOMPARE(m_services->Ui.Fired.filter("BadBeep").size(), 0);
}

void BackOfficeFormsTest::refusedPostKeepsThePageOpen()
{
    bool refuse = true;
    // The hook runs when the row is about to be posted, and throwing from it refuses the post. It
    // holds a reference to a local, so the last post has to happen before this case returns.
    m_cursor->OnUpdateData([&refuse](TTableCursor &) {
        if (refuse)
            throw SilentAbort("refused by the page's rule");
    });
    QTest::keyClicks(m_name, "?");
    // CloseChild() passes the refusal on to its caller. close() and Escape must swallow it, as
    // nobody above them could catch it, and in all three the page stays open with the edit intact.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, m_page->CloseChild());
    m_page->close();
    QTest::keyClick(m_page.get(), Qt::Key_Escape);
    QVERIFY(m_page->isVisible());
    QVERIFY(m_cursor->Active());
    QCOMPARE(m_cursor->CurrentState(), TTableCursor::State::Edit);
    QCOMPARE(m_cursor->Field("NAME"), QStringLiteral("Front?"));
    // The same page closes once the rule gives way, so the earlier refusals left no lasting state
    // behind.
    refuse = false;
    m_page->CloseChild();
    QVERIFY(!m_page->isVisible());
    QVERIFY(!m_cursor->Active());
}

void BackOfficeFormsTest::installingAttachesTheSeamsOnce()
{
    TillSeams seams;
    seams.Ui = &m_services->Ui;
    seams.Links = [] { return TillLinks{}; };
    TillModules modules(seams, dataFolder());
    QVERIFY(!OfficeSeamsOf(modules));
    InstallBackOffice(modules);
    const BackOfficeSeams *installed = OfficeSeamsOf(modules);
    QVERIFY(installed);
    // A second install must keep the seams already attached: the pointer compared below would
    // differ if they had been replaced.
    InstallBackOffice(modules);
    QCOMPARE(OfficeSeamsOf(modules), installed);
    // The print form's report run, the debtor and shopper choosers, the start-up forms, the item editor,
    // the fuel-pump page, the debtor lookup, the warranty editor, the menu editor, the start screen's
    // reports and supplies and the electronic journal are wired.
    const std::vector<BackOfficeSeams::Entry> entries = installed->Entries();
    // The count is fixed on purpose: a new seam entry makes this fail until the number is raised.
    // The loop then names the entry that is not wired.
    QCOMPARE(entries.size(), std::size_t(12));
    for (const BackOfficeSeams::Entry &entry : entries)
        QVERIFY2(entry.Wired, entry.Name);
}

void BackOfficeFormsTest::otherBoxesFollowAndEditTheRow()
{
    TDM &dm = *m_foundation->Data().DataModule();
    TSetupPage page(dm, m_foundation->Store(), m_services->Ui);
    TTableCursor &hours = page.AddCursor();
    // The boxes are declared after the page, so they are destroyed first and leave its child list.
    // In the other order the page would try to delete objects that live on the stack.
    QCheckBox active(&page);
    QButtonGroup price;
    QRadioButton levels[3];
    for (int i = 0; i < 3; ++i) {
        // The button ids 0 to 2 match positions in the value list given to BindRadio(), so the
        // third button, id 2, stands for the stored value "3".
        levels[i].setParent(&page);
        price.addButton(&levels[i], i);
    }
    QSpinBox level(&page);
    level.setRange(1, 6);
    QComboBox menu(&page);
    QPlainTextEdit category(&page);
    TRecordBinder &binder = page.AddBinder(hours);
    binder.BindCheck(&active, "ACTIVE");
    binder.BindRadio(&price, "PRICE", {"1", "2", "3"});
    // The spin box shares the PRICE field with the radio buttons, so a change made in one has to
    // appear in the other.
    binder.BindSpin(&level, "PRICE");
    // Each entry pairs the stored code with the shown text: the row holds "00002" while the list
    // shows "Bar".
    binder.BindList(&menu, "MAINMENU", {"00001=Cafe", "00002=Bar"});
    binder.BindMemo(&category, "CATEGORY");
    // Bound before the table opens: the boxes take the fields' kinds once it does.
    hours.Open(dm.tHappyHour);
    hours.Insert();
    for (const auto &[field, value] : {std::pair{"STORENUM", "100"}, {"ACTIVE", "F"}, {"PRICE", "1"},
                                       {"MAINMENU", "00002"}, {"CATEGORY", "Drinks"}})
        hours.SetField(field, value);
    QVERIFY(hours.Post());
    page.ShowChild();
    QVERIFY(!active.isChecked());
    QVERIFY(levels[0].isChecked());
    QCOMPARE(menu.currentText(), QStringLiteral("Bar"));
    QCOMPARE(category.toPlainText(), QStringLiteral("Drinks"));

    QTest::mouseClick(&active, Qt::LeftButton);
    QTest::mouseClick(&levels[2], Qt::LeftButton);
    // The click on the third radio button wrote "3" to PRICE, and the spin box follows through the
    // row, before anything is posted.
    QCOMPARE(level.value(), 3);
    menu.setFocus();
    // Moves from Bar, the second entry, up to Cafe, so the code stored below is "00001".
    QTest::keyClick(&menu, Qt::Key_Up);
    category.setFocus();
    category.moveCursor(QTextCursor::End);
    // The memo takes no line break: Return costs the single beep counted below and leaves "Drinks"
    // as it was, so the typed text follows directly as "DrinksBar".
    QTest::keyClick(&category, Qt::Key_Return);
    typeInto(&category, "Bar");
    QCOMPARE(badBeeps(), 1);
    QCOMPARE(category.toPlainText(), QStringLiteral("DrinksBar"));
    QCOMPARE(hours.CurrentState(), TTableCursor::State::Edit);
    QVERIFY(hours.Post());
    const std::uint32_t row = hours.RecNo();
    QCOMPARE(hours.FieldOf(row, "ACTIVE"), QStringLiteral("T"));
    QCOMPARE(hours.FieldOf(row, "PRICE"), QStringLiteral("3"));
    QCOMPARE(hours.FieldOf(row, "MAINMENU"), QStringLiteral("00001"));
    QCOMPARE(hours.FieldOf(row, "CATEGORY"), QStringLiteral("DrinksBar"));
}

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The
// last case can be defined below it because the class has already declared it.
QTEST_MAIN(BackOfficeFormsTest)
// The sale's chooser: "Advanced" on "Search", a surname search showing "Filter", F2 to "Edit",
// "Select" making the row the sale's shopper; "Add Items to Current Sale" offered there only.
void BackOfficeFormsTest::freqShopChooserSetsTheSalesShopper()
{
    // The page from init() is closed before the shopper tables are made. From here on its cursor
    // and boxes are gone, and the case uses just the foundation.
    m_page.reset();
    test::makeShopperTables(dataFolder(), {{"12345", "Smith", "John", ""}, {"1002", "Smithers", "Ann", ""},
                                           {"1003", "Jones", "", ""}},
                            {});
    // Declared before the forms because they work on its shopper through their contexts, so it has
    // to outlive them.
    SaleModules sale(*m_foundation, false);
    TPosShopper &shopper = sale.Shopper();
    TfFreqShop::TParts parts{ShopperChooserContext(*m_foundation, shopper, [](const QString &) {}),
                             ShopperHistoryContext(*m_foundation, shopper), nullptr};
    TfFreqShop form(parts);
    QStringList seen;
    // Stands in for the modal loop: it works the form as a user would and hands back the form's
    // result, which SelectShopper() then acts on.
    form.RunModal = [&seen](TfFreqShop &f) {
        const auto where = [&f] { return f.Book->currentWidget()->objectName() + "/" + f.PC->tabText(f.PC->currentIndex()); };
        seen << where();
        f.ID_FSurname->setText(QStringLiteral("smi"));
        f.CM_Find->click();
        // "smi" finds Smith and Smithers whatever the case of the letters, but not Jones, hence
        // "Filter 2".
        seen << where() + QStringLiteral(" %1").arg(f.Chooser().Cursor().RecordCount());
        // The found rows are in account order, so the last is 12345, Smith. By surname it would
        // have been Smithers, and the account checked below would differ.
        f.Chooser().Cursor().Last();
        f.FunctionKeyPress(2);
        seen << where();
        // Asks for the button's own hidden flag, since isVisible() would also be false whenever
        // the form around it is not on the screen.
        seen << (!f.CM_AddItems->isHidden() ? QStringLiteral("add items") : QStringLiteral("no add items"));
        f.CM_Select->click();
        return f.result();
    };
    QVERIFY(form.SelectShopper());
    QCOMPARE(seen, QStringList({"Advanced/Search", "Advanced/Filter 2", "Advanced/Edit", "add items"}));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(shopper.TrimmedAccount, QStringLiteral("12345"));

    // The setup page offers no sale to add to.
    TfFreqShop page(TfFreqShop::TParts{ShopperChooserContext(*m_foundation, shopper), parts.History, nullptr});
    page.ShowChild();
    // A click on "Birthday" runs the date editor from 7300 days back; a confirmed date is stored.
    QDate started;
    // The editor gets its starting date by reference and writes the chosen one back. Returning
    // true confirms it.
    page.RunDateEditor = [&started](QDate &Date) {
        started = Date;
        Date = QDate(1991, 4, 5);
        return true;
    };
    auto *birthday = page.findChild<QLineEdit *>(QStringLiteral("ID_BIRTHDAY"));
    QVERIFY(birthday);
    QTest::mouseClick(birthday, Qt::LeftButton);
    QCOMPARE(started, m_foundation->Clock().Now().date().addDays(-7300));
    // Dates are stored as year, month, day without separators, so 5 April 1991 becomes "19910405".
    QCOMPARE(page.Chooser().Cursor().Field(QStringLiteral("BIRTHDAY")), QStringLiteral("19910405"));
    QCOMPARE(page.PC->currentIndex(), 0);
    QVERIFY(page.CM_AddItems->isHidden());
    QVERIFY(!page.ClosePanel->isVisibleTo(&page));
    // Closing is what changes the sale's shopper here: it was 12345 from the chooser and becomes
    // the page's current row, 1002.
    page.CloseChild();
    // The page's row (the first by account number) is the sale's shopper afterwards.
    QCOMPARE(shopper.TrimmedAccount, QStringLiteral("1002"));

    // Shoppers on a shopper server that cannot be reached: false, and no form is shown.
    m_foundation->Ini().SetShopLocal(false);
    TfFreqRemote remote(parts);
    bool shown = false;
    // Replaces the modal run with a flag, so the case can tell that the form was never brought up.
    remote.RunModal = [&shown](TfFreqShop &) {
        shown = true;
        return int(QDialog::Rejected);
    };
    QVERIFY(!remote.SelectRemoteShopper());
    QVERIFY(!shown);
    // The failed choice must leave the sale's shopper as the setup page set it.
    QCOMPARE(shopper.TrimmedAccount, QStringLiteral("1002"));
}

#include "BackOfficeFormsTest.moc"
