// The payment, clerk, reason and club pages in the setup menu offscreen: each entry shows its page,
// an emptied receipt count keeps the menu on the payment page, a clerk without a code stays on the
// edit page, reasons and clubs act through their buttons. Every settings row of every registered
// page is bound to a declared setting.

#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/app/TillModules.h"
#include "till/backoffice/pages/setup/Clerk.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/setup/Club.h"
#include "till/backoffice/pages/InstallBackOffice.h"
#include "till/backoffice/pages/setup/MsgEditor.h"
#include "till/backoffice/pages/setup/S_Payments.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/backoffice/toolkit/BackOfficeModule.h"
#include "till/foundation/base/CliConfig.h"
#include "till/backoffice/toolkit/SetupRegistry.h"
#include "till/backoffice/data/cursor/SettingRows.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SettingKeys.h"
#include "till/screen/sales/BackOfficeSeams.h"
#include "till/screen/sales/StartUpForms.h"
#include "widgets/QKControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvik;

namespace {

// The entry clicked on the menu's list (a refusing page is kept there).
void clickEntry(TfSetup &menu, const QString &text)
{
    // Matches the whole text, so an entry that merely contains it is not clicked.
    const QList<QListWidgetItem *> found = menu.SetupList->findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    emit menu.SetupList->itemClicked(found.first());
}

// What is wrong with the rows against the declared settings: a row of a key that is not declared,
// or of a second declaration of a declared key with another store, type or default.
QStringList undeclaredRows(const QString &page, const TSettingRows &rows)
{
    QStringList faults;
    // Pointers to the declared settings. A key counts as declared when its address is in here, not
    // when its contents agree.
    const std::span<const SettingKey *const> all = AllSettings();
    for (const TSettingRows::Row &r : rows.Rows()) {
        if (!r.Key)
            continue; // a ClientConfig.ini value, bound to its member
        // Follows the chain of keys a default is taken from, so one row can give several faults:
        // its own key first, then the keys behind it.
        for (const SettingKey *key = r.Key; key; key = key->DefaultFrom) {
            if (std::find(all.begin(), all.end(), key) != all.end())
                continue;
            // Reached for a key whose address is unknown. Store, section and ident together name a
            // setting, so a match here is a second declaration of the same one.
            const auto same = std::find_if(all.begin(), all.end(), [key](const SettingKey *k) {
                return k->Store == key->Store && qstrcmp(k->Section, key->Section) == 0 &&
                       qstrcmp(k->Ident, key->Ident) == 0;
            });
            // The number belongs to the row's own key; keys further down the chain get 0. Key Sign
            // with number 2 gives "Credit:Sign2".
            const QString name = page + u'/' + r.Caption + u' ' + key->Name(r.Key == key ? r.Number : 0);
            // The end check comes first because the later branches read through the match. A key
            // that agrees in every field is still a fault, as it would drift apart once the real
            // declaration changed.
            if (same == all.end())
                faults << name + QStringLiteral(": not declared");
            else if ((*same)->Type != key->Type || qstrcmp((*same)->Default, key->Default) != 0 ||
                     (*same)->Count != key->Count || (*same)->DefaultFrom != key->DefaultFrom)
                faults << name + QStringLiteral(": declared with another type or default");
            else
                faults << name + QStringLiteral(": a copy of the declaration");
        }
    }
    return faults;
}

} // namespace

// Works on the real pages, installed over a fresh copy of the till data for each test. Tests reach
// a page through its menu entry, cast it to its class and drive its controls; what the page tells
// the user ends up in m_boxes.
class SetupPagesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesShowTheirPages_data();
    void entriesShowTheirPages();
    void emptiedCashCountKeepsThePaymentPage();
    void clerkWithoutCodeStaysOnTheEditPage();
    void reasonsAddAndEdit();
    void addOnAnEmptyTypeAsksTheFirstReason();
    void clubPriceLevelSpinStopsAtItsEnds();
    void clerkFormJoinsTheStartUpsSecondGroup();
    void everyPagesRowsAreDeclared();
    void rowsOfUndeclaredKeysAreFound_data();
    void rowsOfUndeclaredKeysAreFound();

private:
    QString dataFolder() const { return m_root->path() + "/data"; }
    TfSetup &menu();

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<TillModules> m_modules;
    std::unique_ptr<TfSetup> m_menu;
    // Each box as "caption: text"; tests compare the whole list, so an unexpected extra box fails
    // them.
    QStringList m_boxes;
};

void SetupPagesTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, dataFolder()));
    SetProgramFolder(prog);
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    // Records and confirms OK boxes. Other questions return nullopt, which leaves them to the
    // answers a test prepares with Ui.Answer().
    m_services->Ui.OnAsked = [this](const QString &name, const QStringList &args) -> std::optional<QString> {
        if (name == u"MessageOk") {
            m_boxes << args.value(0) + ": " + args.value(1);
            return QStringLiteral("true");
        }
        return std::nullopt;
    };
    TillSeams seams;
    seams.Ui = &m_services->Ui;
    seams.Links = [] { return TillLinks{}; };
    m_modules = std::make_unique<TillModules>(seams, dataFolder());
    m_modules->Foundation().Data().OpenDataModules();
    m_modules->Foundation().Store().SetTouchScreen(false);
    // Needs the modules, and has to come before a menu entry is selected, or the menu would find
    // no page for it.
    InstallBackOffice(*m_modules);
    m_boxes.clear();
}

void SetupPagesTest::cleanup()
{
    // From the user to the used: the menu works on the modules, and the modules hold a pointer to
    // the Ui in the services.
    m_menu.reset();
    m_modules.reset();
    m_services.reset();
    FreeConfig();
}

// Made on first use and kept for the rest of the test, so repeated calls act on the same menu and
// current page.
TfSetup &SetupPagesTest::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<TfSetup>(*m_modules, m_services->Ui, 40);
        m_menu->SetScreenSize(QSize(1024, 768));
        m_menu->show();
    }
    return *m_menu;
}

// The window title differs from the entry text, so both are listed.
void SetupPagesTest::entriesShowTheirPages_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Payment") << "Payment" << "Payment Settings";
    QTest::newRow("Clerks") << "Clerks" << "Clerk Setup";
    QTest::newRow("Messages") << "Messages" << "Reason Editor";
    QTest::newRow("Clubs") << "Clubs" << "Edit Club Details";
}

void SetupPagesTest::entriesShowTheirPages()
{
    QFETCH(QString, entry);
    QFETCH(QString, caption);
    menu().SelectSetupItem(entry);
    QVERIFY(menu().CurrentPage());
    QCOMPARE(menu().CurrentPage()->windowTitle(), caption);
    QVERIFY(m_boxes.isEmpty());
}

void SetupPagesTest::emptiedCashCountKeepsThePaymentPage()
{
    menu().SelectSetupItem("Payment");
    auto *page = qobject_cast<TfS_Payments *>(menu().CurrentPage());
    QVERIFY(page);
    auto *cash = qobject_cast<QLineEdit *>(page->Control("ID_PM1"));
    QVERIFY(cash);
    QCOMPARE(cash->text(), QStringLiteral("1"));
    // The accessible name is also the wording of the error message: "Cash needs a number."
    QCOMPARE(cash->accessibleName(), QStringLiteral("Cash"));
    // Emptied by key press as a user would do it, which also sends the edit signals that setText()
    // leaves out.
    cash->selectAll();
    QTest::keyClick(cash, Qt::Key_Delete);
    clickEntry(menu(), "Messages");
    QCOMPARE(m_boxes, QStringList{"Invalid Number: Cash needs a number."});
    // The refused save keeps the very same page object, with its empty box, so the "2" typed next
    // gives 2 and not 12.
    QCOMPARE(menu().CurrentPage(), page);
    QTest::keyClicks(cash, "2");
    clickEntry(menu(), "Messages");
    QCOMPARE(menu().CurrentPage()->windowTitle(), QStringLiteral("Reason Editor"));
    // Leaving the page was enough to store the count; no button of the page was pressed.
    QCOMPARE(m_modules->Foundation().Ini().NumRcpt(1).GetValue(), 2);
}

void SetupPagesTest::clerkWithoutCodeStaysOnTheEditPage()
{
    menu().SelectSetupItem("Clerks");
    auto *page = qobject_cast<TfClerk *>(menu().CurrentPage());
    QVERIFY(page);
    QTest::mouseClick(page->CM_SelNew, Qt::LeftButton);
    // Index 1 of the book is the edit page, index 0 the list of clerks.
    QCOMPARE(page->Book->currentIndex(), 1);
    QCOMPARE(page->ID_Options->item(14)->checkState(), Qt::Unchecked);
    // Letters do not make a code: after OK the box is empty and the message is the one for a
    // missing code, although a name was given.
    page->ID_Code->setText("abc");
    page->ID_Clerk->setText("Ann");
    QTest::mouseClick(page->CM_ChngOK, Qt::LeftButton);
    QCOMPARE(m_boxes, QStringList{"Please Try Again: The clerk needs a Code and a Name to be valid."});
    QCOMPARE(page->Book->currentIndex(), 1);
    QCOMPARE(page->ID_Code->text(), QString());
    page->ID_Code->setText("21");
    QTest::mouseClick(page->CM_ChngOK, Qt::LeftButton);
    QCOMPARE(page->Book->currentIndex(), 0);
    bool listed = false;
    // The whole list is searched, as the place of the new clerk is not fixed. A row is the code
    // padded to five characters, a tab and the name, so 21 gets three leading spaces.
    for (int i = 0; i < page->ID_Clerks->count(); ++i)
        listed = listed || page->ID_Clerks->item(i)->text() == QStringLiteral("   21\tAnn");
    QVERIFY(listed);
}

void SetupPagesTest::reasonsAddAndEdit()
{
    menu().SelectSetupItem("Messages");
    auto *page = qobject_cast<TfMsgEditor *>(menu().CurrentPage());
    QVERIFY(page);
    const int rows = page->ID_Message->rowCount();
    // A "(New)" row still waiting for its text is not added a second time, so the expected row
    // count depends on whether the data already has one.
    const bool hadNew = page->Reasons().Rows().contains("(New)");
    QTest::mouseClick(page->CM_Add, Qt::LeftButton);
    QCOMPARE(page->ID_Message->rowCount(), hadNew ? rows : rows + 1);
    const int last = page->ID_Message->rowCount() - 1;
    // Prepared beforehand because the click on the row asks for the text before it returns.
    m_services->Ui.Answer("KeyBoardText", "Spill");
    page->ID_MessageClick(last);
    QCOMPARE(page->ID_Message->item(last, 0)->text(), QStringLiteral("Spill"));
}

void SetupPagesTest::addOnAnEmptyTypeAsksTheFirstReason()
{
    menu().SelectSetupItem("Messages");
    auto *page = qobject_cast<TfMsgEditor *>(menu().CurrentPage());
    QVERIFY(page);
    // Looks for a reason type without any reasons, which shows a lone "(New)" row. The check after
    // the loop fails the test if the data holds no such type.
    for (int type = 0; type < page->ID_MsgType->count(); ++type) {
        page->ID_MsgType->setCurrentIndex(type);
        // Called directly so that the rows are reloaded for the type just set, without relying on
        // which combo box signal the page listens to.
        page->ID_MsgTypeChange();
        if (page->Reasons().Rows() == QStringList{"(New)"})
            break;
    }
    QCOMPARE(page->Reasons().Rows(), QStringList{"(New)"});
    m_services->Ui.Answer("KeyBoardText", "Spilt milk");
    // With nothing but the placeholder in the list, Add asks for the text straight away and puts
    // it in place of "(New)" instead of adding a row.
    QTest::mouseClick(page->CM_Add, Qt::LeftButton);
    QCOMPARE(page->Reasons().Rows(), QStringList{"Spilt milk"});
    QCOMPARE(page->ID_Message->item(0, 0)->text(), QStringLiteral("Spilt milk"));
    // Read back: the reason was stored.
    page->ID_MsgTypeChange();
    QCOMPARE(page->Reasons().Rows(), QStringList{"Spilt milk"});
}

void SetupPagesTest::clubPriceLevelSpinStopsAtItsEnds()
{
    menu().SelectSetupItem("Clubs");
    auto *page = qobject_cast<TfClub *>(menu().CurrentPage());
    QVERIFY(page);
    QCOMPARE(page->Pages->tabText(page->Pages->currentIndex()), QStringLiteral("&Browse"));
    QCOMPARE(page->ID_PriceLevel->minimum(), 1);
    QCOMPARE(page->ID_PriceLevel->maximum(), 6);
    m_services->Ui.Answer("KeyBoardText", " gold ");
    // Insert asks for the club's name and then turns to the edit tab. The answer " gold " ends up
    // as "GOLD", so the name is trimmed and put in capitals before it reaches the record.
    page->HalcyonNavigator1->BtnClick(TDbNavigator::Action::Insert);
    QCOMPARE(page->Pages->tabText(page->Pages->currentIndex()), QStringLiteral("&Edit"));
    QCOMPARE(page->Clubs().Cursor().Field("CLUB"), QStringLiteral("GOLD"));
}

void SetupPagesTest::clerkFormJoinsTheStartUpsSecondGroup()
{
    QVERIFY(StartUpForms::Group(2).contains(QStringLiteral("TfClerk")));
    const BackOfficeSeams *seams = OfficeSeamsOf(*m_modules);
    // Both the seams and the function in them are checked, since an empty std::function or null
    // pointer cannot be called.
    QVERIFY(seams && seams->RegisterStartUpForms);
    StartUpForms forms;
    seams->RegisterStartUpForms(forms);
    QVERIFY(forms.IsRegistered(QStringLiteral("TfClerk")));
    // Made over the modules it was registered with, hidden, once per start screen.
    TillClock clock;
    test::ShelledStartScreen start(clock);
    // Returns the names of the forms it made; the form itself becomes a child of the start screen,
    // where the next lines find it.
    QCOMPARE(forms.MakeGroup(2, start.shell), QStringList{"TfClerk"});
    QCOMPARE(start.screen.findChildren<TfClerk *>().size(), 1);
    QVERIFY(!start.screen.findChild<TfClerk *>()->isVisible());
    // A second call for the same start screen finds the form there and makes no other.
    forms.MakeGroup(2, start.shell);
    QCOMPARE(start.screen.findChildren<TfClerk *>().size(), 1);
    // Deleting a child takes it off its parent's list, so the start screen does not delete it
    // again when it goes.
    delete start.screen.findChild<TfClerk *>();
}

void SetupPagesTest::everyPagesRowsAreDeclared()
{
    const TSetupRegistry *registry = &BackOfficeOf(*m_modules).Setup;
    QVERIFY(registry);
    // Declared outside the loop so that it outlives the pages made in it.
    QWidget host;
    QStringList faults;
    QStringList pagesWithRows;
    for (const QString &name : registry->PageNames()) {
        // The factory hands over ownership, so each page is freed at the end of its pass. It is
        // made but not shown, as its rows already exist after construction.
        std::unique_ptr<TfKavChild> page(registry->Page(name)({*m_modules, m_services->Ui, &host}));
        QVERIFY2(page, qPrintable(name));
        // The rows interface is separate from the page's base class, hence the dynamic_cast; pages
        // without setting rows give null and are passed over.
        if (const auto *rows = dynamic_cast<const TSettingRowsPage *>(page.get())) {
            pagesWithRows << name;
            faults << undeclaredRows(name, rows->SettingRows());
        }
    }
    // Without this the test would pass with nothing checked if no page offered its rows.
    QVERIFY(!pagesWithRows.isEmpty());
    QCOMPARE(faults, QStringList());
    QVERIFY(m_boxes.isEmpty());
}

// The number is an index into the rows array of the test below, so both lists have to keep the
// same order.
void SetupPagesTest::rowsOfUndeclaredKeysAreFound_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("declared") << 0 << QStringList();
    QTest::newRow("declared, numbered") << 1 << QStringList();
    QTest::newRow("not declared") << 2 << QStringList{"Test/Spare Options:SpareFlag: not declared"};
    QTest::newRow("other default") << 3
                                   << QStringList{"Test/Beep Options:Beep: declared with another type or default"};
    QTest::newRow("other type") << 4
                                << QStringList{"Test/Covers Options:GetCovers: declared with another type or default"};
    QTest::newRow("copy") << 5 << QStringList{"Test/Sign 2 Credit:Sign2: a copy of the declaration"};
    // Two faults from one row: the key takes its default from a key other than the declared one,
    // and that key is not declared either.
    QTest::newRow("default from an undeclared key")
        << 6
        << QStringList{"Test/Flags Terminal:UseTableFlags: declared with another type or default",
                       "Test/Flags Options:Spare Table Flags: not declared"};
}

void SetupPagesTest::rowsOfUndeclaredKeysAreFound()
{
    QFETCH(int, row);
    QFETCH(QStringList, faults);
    using enum SettingStore;
    using enum SettingType;
    static constexpr SettingKey Spare{Shared, Boolean, "Options", "SpareFlag", "0"};
    static constexpr SettingKey Beep{Shared, Boolean, "Options", "Beep", "1"};
    static constexpr SettingKey Covers{Shared, Integer, "Options", "GetCovers", "0"};
    // Same in every field as the declared setting and wrong only in being a second object, which
    // is the "copy" case.
    static constexpr SettingKey Sign{Shared, Boolean, "Credit", "Sign", "0", 6};
    // Static storage gives the key a constant address, which the constexpr initialiser of Flags
    // below needs.
    static constexpr SettingKey SpareTableFlags{Shared, Boolean, "Options", "Spare Table Flags", "0"};
    static constexpr SettingKey Flags{Local, Boolean, "Terminal", "UseTableFlags", "", 0, &SpareTableFlags};
    const struct {
        const char *Caption;
        // A reference, because the check goes by address: a key stored by value would make even
        // the declared settings look like copies.
        const SettingKey &Key;
        int N;
    } rows[] = {{"PLU Start", Setting::PLUStart, 0}, {"Sign 3", Setting::CardSign, 3}, {"Spare", Spare, 0},
                {"Beep", Beep, 0},  {"Covers", Covers, 0}, {"Sign 2", Sign, 2}, {"Flags", Flags, 0}};
    FoundationModules &f = m_modules->Foundation();
    TSettingRows one(f.Ini(), &f.LIni());
    QString text;
    // The check reads the key, caption and number of a row, so a plain string can take the place
    // of the control behind it.
    one.Add(QLatin1String(rows[row].Caption), {[&text] { return text; }, [&text](const QString &v) { text = v; }},
            rows[row].Key, rows[row].N);
    QCOMPARE(undeclaredRows("Test", one), faults);
}

QTEST_MAIN(SetupPagesTest)
#include "SetupPagesTest.moc"
