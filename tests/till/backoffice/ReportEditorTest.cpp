// The report editor page in the setup menu offscreen, over the REPORTS.DBF the site initialisation
// makes (six definitions): the record-6 face, edits posted through the boxes and read back by
// python3-dbf, a lock held elsewhere, the Z settings and their prompts, refused names, a short and a
// missing table.

#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/TestRetry.h"
#include "support/till/SetupMenuFixture.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/reports/Reports.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace norvik;
using A = TDbNavigator::Action;

namespace {

// A radio button clicked on its circle (a click right of its caption misses it).
void pick(QAbstractButton *button)
{
    // The click lands 6 pixels from the left edge and halfway down: on a button 20 high that is
    // the point (6, 10).
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The scripted keyboard that also notes what a text prompt offered: "title|text|length".
class OfferedKeyboard : public test::ScriptedKeyboard {
public:
    // One entry for each text prompt in the order asked, so a prompt offered a second time after a
    // refusal shows up as a second entry.
    QStringList offered;
    QString text(const QString &textIn, int maxLength, const QString &title) override
    {
        // Noted before the base class gives its answer, so the entry holds what the page offered,
        // such as "Enter String|End of Day|20".
        offered << QStringLiteral("%1|%2|%3").arg(title, textIn).arg(maxLength);
        return ScriptedKeyboard::text(textIn, maxLength, title);
    }
};

} // namespace

// Each test starts from a fresh SetupMenuFixture, whose REPORTS.DBF holds six definitions, and
// opens the editor through the setup menu with page(). It then works the navigator, flag boxes,
// radio buttons and settings, and in most cases leaves by choosing another menu entry. Results are
// checked from outside the page: the table through stored(), the settings through the store or a
// second TIni. Message boxes gather in m_f->Boxes, so an empty list means that nothing was refused
// or reported.
class ReportEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsRecordOneAndTheDateToDateFace();
    void editsArePostedToTheirRowOnly();
    void cancelRestoresAndClosingPosts();
    void rowLockedElsewhereKeepsThePageAndTheEdit();
    void settingsLoadAndAreWrittenAsTheyChanged();
    void daysOutsideTheBoxStayUntilChanged();
    void daysKeypadIsCutAndHeldInRange_data();
    void daysKeypadIsCutAndHeldInRange();
    void emailPromptsOnlyOnATouchScreen_data();
    void emailPromptsOnlyOnATouchScreen();
    void refusedNameKeepsTheStoredName_data();
    void refusedNameKeepsTheStoredName();
    void standAloneClosesSaveAlike();
    void fourDefinitionsNeverShowTheDateToDateFace();
    void missingTableShowsNoRecordButSettingsWork();

private:
    QString reportsPath() const { return m_f->DataFolder() + "/REPORTS.DBF"; }
    TfSetup &menu() { return m_f->Menu(); }
    TStore &store() { return m_f->Modules().Foundation().Store(); }
    TfReports &page();
    // Another page of the menu: the report page closes (or refuses and stays).
    void leavePage() { QVERIFY(m_f->Click("Messages")); }
    // Reads the table from disk, so an edit still pending on the page does not show here.
    test::DbfRows stored() { return test::readDbfTables({reportsPath()}).value(0); }
    // Another terminal's view of the shared settings (its own read copy).
    std::unique_ptr<TIni> otherTerminal();

    std::unique_ptr<test::SetupMenuFixture> m_f;
    };

void ReportEditorTest::init()
{
    m_f = std::make_unique<test::SetupMenuFixture>();
    QVERIFY(m_f->Ok());
}

void ReportEditorTest::cleanup()
{
    m_f.reset();
}

// Selects the "Reports" entry unless the editor is already the current page, so settings the page
// should load must be stored before the first call. The reference holds only as long as the menu
// keeps that page. There is no null to return, hence qFatal when the entry shows something else.
TfReports &ReportEditorTest::page()
{
    if (!qobject_cast<TfReports *>(menu().CurrentPage()))
        menu().SelectSetupItem("Reports");
    auto *p = qobject_cast<TfReports *>(menu().CurrentPage());
    if (!p)
        qFatal("the setup menu's \"Reports\" entry shows no report editor");
    // Lets pending show and layout events run, since tests go on to check visibility and geometry.
    QCoreApplication::processEvents();
    return *p;
}

// Has a program folder of its own but shares the INI in the data folder. It keeps a read copy, so
// call ClearCache() before reading what the page wrote after the last read.
std::unique_ptr<TIni> ReportEditorTest::otherTerminal()
{
    const QString prog = m_f->Root() + "/other";
    QDir().mkpath(prog);
    auto other = std::make_unique<TIni>(m_f->Services().Services(), prog);
    other->SetFileName(m_f->DataFolder() + "/Tillex.INI");
    return other;
}

void ReportEditorTest::showsRecordOneAndTheDateToDateFace()
{
    TfReports &p = page();
    QCOMPARE(p.windowTitle(), QStringLiteral("Report Editor"));
    QVERIFY(m_f->Boxes.isEmpty());
    QCOMPARE(p.PC->tabText(0), QStringLiteral("Reports"));
    QCOMPARE(p.PC->tabText(1), QStringLiteral("Settings"));
    QCOMPARE(p.PC->tabBar()->tabRect(0).size(), QSize(140, 40));

    // Record 1 as the site made it: a day Z, every section included, items by number.
    QCOMPARE(p.Reports().RecordCount(), 6);
    QCOMPARE(p.DB_RName->text(), QStringLiteral("End of Day"));
    QCOMPARE(p.DB_RName->accessibleName(), QStringLiteral("Report Name :"));
    QCOMPARE(p.XorZButtons->checkedButton()->text(), QStringLiteral("Z"));
    QCOMPARE(p.PeriodButtons->checkedButton()->text(), QStringLiteral("Day"));
    QCOMPARE(p.OrderButtons->checkedButton()->text(), QStringLiteral("PLU Number"));
    QCOMPARE(TfReports::FlagRows().front().Caption, "Deparment Sales :");
    QCOMPARE(TfReports::FlagRows().back().Caption, "PLU Sales :");
    // Column 0 is the include box and starts ticked; column 1 skips zero amounts and starts clear.
    // Column 4 exists for row 8, PLU Sales, alone, so Flag(r, 4) must be null for the other rows.
    for (int r = 0; r < int(TfReports::FlagRows().size()); ++r) {
        // Rows top to bottom in the table's order.
        QCOMPARE(p.Flag(r, 0)->accessibleName(),
                 QLatin1String(TfReports::FlagRows()[std::size_t(r)].Caption) + " Include In Reports");
        QVERIFY(r == 0 || p.Flag(r, 0)->y() > p.Flag(r - 1, 0)->y());
        QVERIFY(p.Flag(r, 0)->isChecked());
        QVERIFY(!p.Flag(r, 1)->isChecked());
        QCOMPARE(p.Flag(r, 4) != nullptr, r == 8);
    }
    QCOMPARE(p.Flag(1, 1)->accessibleName(), QStringLiteral("Group Sales : Skip Zero Amounts"));
    QCOMPARE(p.Flag(8, 4)->accessibleName(), QStringLiteral("PLU Sales : Print PLU Numbers"));
    QCOMPARE(p.ID_DelDays->accessibleName(), QStringLiteral("Delete data that is older than"));
    QCOMPARE(p.ID_SalesEmail->accessibleName(), QStringLiteral("Email the report to:"));

    // The navigator: moves, edit, post and cancel with their hints; nothing added or deleted.
    const QList<A> shown{A::First, A::Prior, A::Next, A::Last, A::Edit, A::Post, A::Cancel};
    QCOMPARE(p.Navigator->VisibleButtons(), shown);
    const QStringList hints{"First Report", "Previous Report", "Next Report", "Last Report",
                            "Edit the Report", "Save Changes to Report", "Undo Changes to Report"};
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(p.Navigator->Hint(shown[i]), hints[i]);

    // Checked both before and after the visit to record 6, so the test also proves that the face
    // changes back.
    const auto ordinaryFace = [&p] {
        QVERIFY(p.DB_XorZ->isVisible());
        QVERIFY(p.DB_Period->isVisible());
        QVERIFY(!p.ID_D2D->isVisible());
        QVERIFY(!p.D2DPanel->isVisible());
    };
    ordinaryFace();
    // Last goes to record 6, whose face swaps the X/Z and period groups for the date-to-date note
    // and panel.
    QTest::mouseClick(p.Navigator->Button(A::Last), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(p.DB_RName->text(), QStringLiteral("Date To Date"));
    QVERIFY(p.DateToDateShown());
    QVERIFY(!p.DB_XorZ->isVisible());
    QVERIFY(!p.DB_Period->isVisible());
    QVERIFY(p.ID_D2D->isVisible());
    QVERIFY(p.D2DPanel->isVisible());
    // The panel lies over every "Always Clear" box.
    for (int r = 0; r < int(TfReports::FlagRows().size()); ++r) {
        QCheckBox *box = p.Flag(r, TfReports::AlwaysClearColumn);
        // Containment shows that the panel covers the whole box. The childAt check adds that it
        // lies on top, so a click there reaches the panel and not the box beneath.
        QVERIFY(p.D2DPanel->geometry().contains(box->geometry()));
        QCOMPARE(p.FlagGrid->childAt(box->geometry().center()), p.D2DPanel);
    }
    QTest::mouseClick(p.Navigator->Button(A::Prior), Qt::LeftButton);
    QCOMPARE(p.DB_RName->text(), QStringLiteral("Custom Report #5"));
    ordinaryFace();
    QCOMPARE(p.XorZButtons->checkedButton()->text(), QStringLiteral("X"));
}

void ReportEditorTest::editsArePostedToTheirRowOnly()
{
    TfReports &p = page();
    // Now on record 2, which is index 1 in the rows read back below.
    QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    QTest::mouseClick(p.Flag(1, 1), Qt::LeftButton);
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Edit);
    // A second change within the same edit: Flag(1, 1) turns GROUP_0 on and this one turns
    // DPTSALES off, and a single post must write both.
    QTest::mouseClick(p.Flag(0, 0), Qt::LeftButton);
    QTest::mouseClick(p.Navigator->Button(A::Post), Qt::LeftButton);
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Browse);

    // Record 5 (an X by day): Z, month, by group; moving on posts them.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    // Three moves from record 2 lead to record 5. The arguments are button ids: 1 is Z, 2 is Month
    // and 2 is by group, stored as "Z", "M" and "2".
    pick(p.XorZButtons->button(1));
    pick(p.PeriodButtons->button(2));
    pick(p.OrderButtons->button(2));
    // Post is not pressed here; the move itself has to save record 5 before record 6 is shown.
    QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    QVERIFY(p.DateToDateShown());

    // All six rows are compared, so a value written to a neighbouring record would be caught as
    // well.
    const test::DbfRows rows = stored();
    QCOMPARE(rows.size(), 6);
    // The site leaves the flags it does not set blank, which the run takes as off.
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value("GROUP_0") == u"True", i == 1);
        QCOMPARE(rows[i].value("DPTSALES"), i == 1 ? QStringLiteral("False") : QStringLiteral("True"));
    }
    QCOMPARE(rows[4].value("XORZ"), QStringLiteral("Z"));
    QCOMPARE(rows[4].value("RTYPE"), QStringLiteral("M"));
    QCOMPARE(rows[4].value("ORDERBY"), QStringLiteral("2"));
    QCOMPARE(rows[4].value("RNAME"), QStringLiteral("Custom Report #5"));
    // The date-to-date row keeps its empty X/Z until someone picks one.
    QCOMPARE(rows[5].value("XORZ"), QString());
    QVERIFY(!p.XorZButtons->checkedButton());
    QVERIFY(m_f->Boxes.isEmpty());
}

void ReportEditorTest::cancelRestoresAndClosingPosts()
{
    TfReports &p = page();
    // A flag, a radio button and typed text are changed in one edit, so Cancel has to restore all
    // three kinds of control.
    QTest::mouseClick(p.Flag(0, 2), Qt::LeftButton);
    pick(p.XorZButtons->button(0));
    p.DB_RName->setFocus();
    // Puts the cursor at the end without selecting, so the keys append: the box reads "End of Day
    // Z" until the cancel.
    p.DB_RName->end(false);
    QTest::keyClicks(p.DB_RName, " Z");
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Edit);
    QTest::mouseClick(p.Navigator->Button(A::Cancel), Qt::LeftButton);
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Browse);
    QCOMPARE(p.DB_RName->text(), QStringLiteral("End of Day"));
    QVERIFY(!p.Flag(0, 2)->isChecked());
    QCOMPARE(p.XorZButtons->checkedButton()->text(), QStringLiteral("Z"));

    // An edit still pending when the page closes is posted.
    QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    // The second move reaches record 3, "End of Month", which is index 2 in the stored rows.
    QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    p.DB_RName->setFocus();
    p.DB_RName->end(false);
    QTest::keyClicks(p.DB_RName, " (Z)");
    leavePage();
    QCOMPARE(menu().CurrentPage()->windowTitle(), QStringLiteral("Reason Editor"));
    const test::DbfRows rows = stored();
    QCOMPARE(rows.value(0).value("RNAME"), QStringLiteral("End of Day"));
    // Still blank as the site made it: the cancelled tick never reached the table.
    QCOMPARE(rows.value(0).value("DPT_R"), QString());
    QCOMPARE(rows.value(2).value("RNAME"), QStringLiteral("End of Month (Z)"));
}

void ReportEditorTest::rowLockedElsewhereKeepsThePageAndTheEdit()
{
    TfReports &p = page();
    test::RetryWaits waits;
    dbf::DbfTable other;
    // Opened shared, so that the page can have the same table open while this handle holds a
    // record lock.
    other.open(reportsPath().toStdString(), dbf::DbfTable::OpenMode::Shared);
    // Record numbers start at 1, so this is the row that stored() returns at index 2.
    other.goTo(3);
    QVERIFY(other.tryLockRecord());

    QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    QTest::mouseClick(p.Navigator->Button(A::Next), Qt::LeftButton);
    // The edit begins although the record is locked elsewhere; the refusal comes when it is to be
    // posted.
    QTest::mouseClick(p.Flag(6, 1), Qt::LeftButton);
    leavePage();
    const QString inUse = QStringLiteral("%1: %2").arg(QLatin1String(TTableCursor::InUseCaption),
                                                        QLatin1String(TTableCursor::InUseText));
    QCOMPARE(m_f->Boxes, QStringList{inUse});
    // The same page object must still be current. A page built anew would have lost the pending
    // edit.
    QCOMPARE(menu().CurrentPage(), &p);
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Edit);
    QVERIFY(p.Flag(6, 1)->isChecked());
    QCOMPARE(stored().value(2).value("CLERK_0"), QString());
    // The navigator's post is refused alike.
    QTest::mouseClick(p.Navigator->Button(A::Post), Qt::LeftButton);
    QCOMPARE(m_f->Boxes, (QStringList{inUse, inUse}));
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Edit);

    // Closing the other handle gives up its lock. The edit is still pending, so the next Post
    // saves it without the tick being made again, and the box count stays at 2.
    other.close();
    QTest::mouseClick(p.Navigator->Button(A::Post), Qt::LeftButton);
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Browse);
    QCOMPARE(stored().value(2).value("CLERK_0"), QStringLiteral("True"));
    QCOMPARE(m_f->Boxes.size(), 2);
}

void ReportEditorTest::settingsLoadAndAreWrittenAsTheyChanged()
{
    TStore &st = store();
    TIni &ini = m_f->Modules().Foundation().Ini();
    // Stored before page() is called, because the page loads its settings when it opens.
    st.SetDeleteDays(7);
    st.SetEmail("boss@shop.example");
    ini.SetOptionBool(TfReports::ExportToVardoRow, false);
    TfReports &p = page();
    QCOMPARE(p.ID_DelDays->value(), 7);
    QVERIFY(p.ID_OptExport->isChecked());
    QCOMPARE(p.ID_SalesEmail->text(), QStringLiteral("boss@shop.example"));
    QVERIFY(!p.chExportToVardo->isChecked());
    QCOMPARE(p.ID_DelDays->minimum(), 0);
    QCOMPARE(p.ID_DelDays->maximum(), 1000);

    // Another terminal changes the days and the switch while the page shows.
    std::unique_ptr<TIni> other = otherTerminal();
    // The page has loaded 7 days and the switch off. The values 30 and on differ from both, so
    // what is left after closing tells whether the page wrote that setting.
    other->WriteInteger("Options", "DeleteDays", 30);
    other->SetOptionBool(TfReports::ExportToVardoRow, true);
    p.ID_SalesEmail->setFocus();
    p.ID_SalesEmail->selectAll();
    QTest::keyClicks(p.ID_SalesEmail, "a@x.com;b@y.com");
    // The box starts ticked, so this click turns the option off and "0" is expected in the INI.
    QTest::mouseClick(p.ID_OptExport, Qt::LeftButton);
    leavePage();
    QVERIFY(m_f->Boxes.isEmpty());
    // Without this the reads below could return the copy taken before the page wrote its changes.
    other->ClearCache();
    QCOMPARE(other->ReadString("Store", "Email", ""), QStringLiteral("a@x.com;b@y.com"));
    QCOMPARE(other->ReadString("Options", "Export", ""), QStringLiteral("0"));
    // Unchanged here: the other terminal's days stay; the switch is written every time.
    QCOMPARE(other->ReadInteger("Options", "DeleteDays", 0), 30);
    QVERIFY(!other->GetOptionBool(TfReports::ExportToVardoRow));
}

void ReportEditorTest::daysOutsideTheBoxStayUntilChanged()
{
    // Five times the box's maximum. The box shows 1000, and writing that back on closing would cut
    // the stored value although nobody had touched it.
    store().SetDeleteDays(5000);
    TfReports &p = page();
    QCOMPARE(p.ID_DelDays->value(), 1000);
    leavePage();
    QCOMPARE(store().GetDeleteDays(), 5000);
}

void ReportEditorTest::daysKeypadIsCutAndHeldInRange_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("days");
    // The digits after the point are dropped, not rounded: 12.7 gives 12, where rounding would
    // give 13.
    QTest::newRow("a fraction is cut") << "12.7" << 12;
    // The keypad takes any number; the result is held to the box's maximum of 1000.
    QTest::newRow("above the range") << "5000" << 1000;
    QTest::newRow("zero disables") << "0" << 0;
}

void ReportEditorTest::daysKeypadIsCutAndHeldInRange()
{
    QFETCH(QString, answer);
    QFETCH(int, days);
    // Differs from every expected result, so each row is a real change that has to be written on
    // closing.
    store().SetDeleteDays(3);
    TfReports &p = page();
    // The days box is on the second tab, which must be in front before the box can be clicked.
    p.PC->setCurrentWidget(p.TS_Settings);
    OfferedKeyboard keyboard;
    keyboard.answers << answer;
    // A spin box holds an inner line edit that receives clicks on the number, so the click goes to
    // that child.
    QTest::mouseClick(p.ID_DelDays->findChild<QLineEdit *>(), Qt::LeftButton);
    QCOMPARE(keyboard.asked, QStringList{"Enter Number of Days"});
    QCOMPARE(p.ID_DelDays->value(), days);
    leavePage();
    QCOMPARE(store().GetDeleteDays(), days);
}

void ReportEditorTest::emailPromptsOnlyOnATouchScreen_data()
{
    QTest::addColumn<bool>("touch");
    QTest::newRow("touch screen") << true;
    QTest::newRow("keyboard terminal") << false;
}

void ReportEditorTest::emailPromptsOnlyOnATouchScreen()
{
    QFETCH(bool, touch);
    store().SetEmail("a@x.com");
    store().SetTouchScreen(touch);
    TfReports &p = page();
    p.PC->setCurrentWidget(p.TS_Settings);
    OfferedKeyboard keyboard;
    // Queued in both rows. On a keyboard terminal no prompt asks for it, so the text must stay as
    // it was stored.
    keyboard.answers << "a@x.com;b@y.com";
    QTest::mouseClick(p.ID_SalesEmail, Qt::LeftButton);
    // The prompt starts from the present text and allows 80 characters.
    QCOMPARE(keyboard.offered, touch ? QStringList{"Enter String|a@x.com|80"} : QStringList());
    QCOMPARE(p.ID_SalesEmail->text(), touch ? QStringLiteral("a@x.com;b@y.com") : QStringLiteral("a@x.com"));
    // Typed, a broken bar is refused with a bad beep and the text kept.
    p.ID_SalesEmail->setFocus();
    p.ID_SalesEmail->end(false);
    QTest::keyClicks(p.ID_SalesEmail, "\u00a6");
    QCOMPARE(m_f->Services().Ui.Fired.count("BadBeep"), 1);
    QCOMPARE(p.ID_SalesEmail->text(), touch ? QStringLiteral("a@x.com;b@y.com") : QStringLiteral("a@x.com"));
}

void ReportEditorTest::refusedNameKeepsTheStoredName_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<QString>("entered");
    QTest::newRow("broken bar on the keyboard") << true << "End\u00a6Day";
    QTest::newRow("line break on the keyboard") << true << "End of\r\nDay";
    QTest::newRow("broken bar typed") << false << "\u00a6";
}

void ReportEditorTest::refusedNameKeepsTheStoredName()
{
    QFETCH(bool, touch);
    QFETCH(QString, entered);
    // Decides the way in: a touch screen goes through the prompt, a keyboard terminal types into
    // the box.
    store().SetTouchScreen(touch);
    TfReports &p = page();
    OfferedKeyboard keyboard;
    if (touch) {
        // Refused, then offered again: given back unchanged, which cancels.
        keyboard.answers << entered;
        QTest::mouseClick(p.DB_RName, Qt::LeftButton);
        // The second prompt must offer the refused text, not the stored name, so the user can
        // correct it instead of typing it again.
        QCOMPARE(keyboard.offered,
                 (QStringList{"Enter String|End of Day|20", "Enter String|" + entered + "|20"}));
        QCOMPARE(m_f->Boxes, QStringList{"Try Again: The character \u00a6 and line breaks are not allowed in this text."});
    } else {
        p.DB_RName->setFocus();
        p.DB_RName->end(false);
        QTest::keyClicks(p.DB_RName, entered);
        // One refused key gives one beep, and no message box is involved on this way in.
        QCOMPARE(m_f->Services().Ui.Fired.count("BadBeep"), 1);
    }
    QCOMPARE(p.DB_RName->text(), QStringLiteral("End of Day"));
    // A refused name must not even start an edit, so leaving the page has nothing to post.
    QCOMPARE(p.Reports().CurrentState(), TTableCursor::State::Browse);
    leavePage();
    QCOMPARE(stored().value(0).value("RNAME"), QStringLiteral("End of Day"));
}

void ReportEditorTest::standAloneClosesSaveAlike()
{
    FoundationModules &f = m_f->Modules().Foundation();
    // Built directly and not through the menu, so it is a window of its own with a visible close
    // button.
    TfReports p(*f.Data().DataModule(), f.Ini(), f.Store(), m_f->Services().Ui);
    // The window's close (not through CloseChild) posts and writes as CloseChild does.
    p.ShowChild();
    QVERIFY(p.CM_Close->isVisible());
    p.DB_RName->setFocus();
    p.DB_RName->end(false);
    QTest::keyClicks(p.DB_RName, "!");
    // The two showings use different values, 14 and then 21, so each way of closing has to prove
    // its own write.
    p.ID_DelDays->setValue(14);
    QVERIFY(p.close());
    // Closing the window also closes the table, so the next ShowChild has to open it again and
    // reads the saved name from disk.
    QVERIFY(!p.Reports().Active());
    QCOMPARE(store().GetDeleteDays(), 14);
    // Shown again: the close button closes it the same way.
    p.ShowChild();
    QCOMPARE(p.DB_RName->text(), QStringLiteral("End of Day!"));
    p.ID_DelDays->setValue(21);
    QTest::mouseClick(p.CM_Close, Qt::LeftButton);
    QVERIFY(!p.isVisible());
    QCOMPARE(store().GetDeleteDays(), 21);
    QCOMPARE(stored().value(0).value("RNAME"), QStringLiteral("End of Day!"));
    QVERIFY(m_f->Boxes.isEmpty());
}

void ReportEditorTest::fourDefinitionsNeverShowTheDateToDateFace()
{
    {
        dbf::DbfTable t;
        t.open(reportsPath().toStdString(), dbf::DbfTable::OpenMode::Exclusive);
        // deleteRecord only marks a record; pack takes it out, leaving four. Packing needs the
        // table opened exclusively, and the block ends so that the handle is gone before the page
        // opens the table.
        for (std::uint32_t r : {5u, 6u}) {
            t.goTo(r);
            t.deleteRecord();
        }
        t.pack();
    }
    TfReports &p = page();
    QCOMPARE(p.Reports().RecordCount(), 4);
    QTest::mouseClick(p.Navigator->Button(A::Last), Qt::LeftButton);
    QCOMPARE(p.DB_RName->text(), QStringLiteral("End of Year"));
    // The date-to-date face belongs to record 6 and not to whichever record is last, so record 4
    // keeps the ordinary one.
    QVERIFY(!p.DateToDateShown());
    QVERIFY(p.DB_XorZ->isVisible());
    QVERIFY(!p.D2DPanel->isVisible());
}

void ReportEditorTest::missingTableShowsNoRecordButSettingsWork()
{
    // Removed after the fixture has set up the site but before the page first opens the table.
    QVERIFY(QFile::remove(reportsPath()));
    TfReports &p = page();
    // Comes before first() below, which must not be called on an empty list; a failed QCOMPARE
    // leaves the test here.
    QCOMPARE(m_f->Boxes.size(), 1);
    QVERIFY2(m_f->Boxes.first().contains("REPORTS.DBF"), qPrintable(m_f->Boxes.first()));
    QVERIFY(!p.Reports().Active());
    QCOMPARE(p.DB_RName->text(), QString());
    QVERIFY(!p.XorZButtons->checkedButton());
    // With no open table there is nowhere to move, so the navigator must not offer it.
    QVERIFY(!p.Navigator->Button(A::Next)->isEnabled());
    QVERIFY(!p.DateToDateShown());
    // The settings do not depend on the table, so leaving the page must still save them.
    p.ID_DelDays->setValue(45);
    leavePage();
    // Unlike a locked row, a missing table leaves nothing to post, so the page must not hold the
    // user back.
    QCOMPARE(menu().CurrentPage()->windowTitle(), QStringLiteral("Reason Editor"));
    QCOMPARE(store().GetDeleteDays(), 45);
}

QTEST_MAIN(ReportEditorTest)
#include "ReportEditorTest.moc"
