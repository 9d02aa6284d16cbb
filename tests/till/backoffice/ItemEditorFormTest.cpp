// The item editor's window offscreen over a copy of the till data: it fills from the item, its
// controls write through the rules (number prompt, money prompt, lists, tick boxes), the caption
// search opens the clicked item, every owner-drawn control carries an accessible name, and a
// failure while saving is shown with the till running on and the record kept.

#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/backoffice/pages/setup/PLUEdit.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/screen/prompts/DateEdit.h"
#include "till/screen/start/TillApplication.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace norvik;

// Each case but the last builds a TfPLUEdit, works its controls as a user would and then checks
// the record, the control texts, the settings or the server messages. init() gives each run its
// own temporary copy of the data with three items, and cleanup() takes it down, so changes do not
// carry over from one case to the next. Prompts are answered by m_services->Ui, so a reply has to
// be queued before the click that opens the prompt. The last case needs no editor: it throws from
// a plain button's handler and relies on the application object created in main().
class ItemEditorFormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnTheItemAndFillsTheControls();
    void controlsWriteThroughTheRules();
    void offerListTakesTheItemOutOfItsGroup();
    void captionSearchOpensTheClickedItem();
    void priorityListShowsNamedLevelsAndRenames();
    void defaultTaxRateIsASettingNewItemsTake();
    void specialDatesGoThroughTheDateEditor_data();
    void specialDatesGoThroughTheDateEditor();
    void breakFieldsFollowPriceBreakEnabled_data();
    void breakFieldsFollowPriceBreakEnabled();
    void tickBoxesStoreTheLogicalForm_data();
    void tickBoxesStoreTheLogicalForm();
    void aFailedSaveIsShownAndTheRecordKept();
    void anExceptionLeavingAHandlerIsShownAndTheTillRunsOn();

private:
    TPLUEdit::Parts parts();
    void item(const QString &Number, const QString &Caption, const QString &Price);

    // Declared in the order they depend on each other, because members are destroyed in reverse:
    // the notices hold on to the modules, the modules to the services, and the files in the folder
    // go last.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<FoundationModules> m_foundation;
    std::unique_ptr<ItemNotices> m_notices;
    // Query texts passed to Server.OnTx since init(), in the order they were sent.
    QStringList m_sent;
};

void ItemEditorFormTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    const QString data = m_root->path() + "/data";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, data));
    SetProgramFolder(prog);
    // Config() is shared by the whole process and one case below changes PriceBreakEnabled on it,
    // so it is freed before each case builds its modules.
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    m_sent.clear();
    // Returning true reports the message as delivered, so in these cases no notice is left
    // pending.
    m_services->Server.OnTx = [this](const QString &Query, int, bool) {
        m_sent << Query;
        return true;
    };
    m_foundation = std::make_unique<FoundationModules>(data, m_services->Server, m_services->Ui);
    m_foundation->Data().OpenDataModules();
    m_foundation->Store().SetStoreNumber("100");
    // The items are stored before Attach() below, so adding them sends no notice and m_sent is
    // still empty when a case starts. Two items share the caption "Tea" so that the caption search
    // has more than one hit.
    item("1001", "Flat White", "3.50");
    item("1002", "Tea", "2.00");
    item("1003", "Tea", "2.20");
    m_notices = std::make_unique<ItemNotices>(*m_foundation->Data().DataModule(), m_foundation->Store(),
                                              m_services->Server);
    m_notices->Attach();
}

void ItemEditorFormTest::cleanup()
{
    // The reverse of the order in init(): the notices were built on the data module, the store and
    // the server, so they go before all of these, and the folder is removed once nothing uses its
    // files.
    m_notices.reset();
    m_foundation.reset();
    m_services.reset();
    m_root.reset();
}

void ItemEditorFormTest::item(const QString &Number, const QString &Caption, const QString &Price)
{
    TDbfDataSet &t = m_foundation->Data().DataModule()->tPLU_;
    t.Open();
    t.Append();
    // Item numbers are stored right-justified in 16 characters: "1001" becomes twelve blanks
    // followed by 1001. An unpadded number would be a different key.
    t.SetAsString("PLU_NUM", Number.rightJustified(16));
    t.SetAsString("CAPTION", Caption);
    t.SetAsString("PRICE1", Price);
    // Rate 1 is what the cases below expect to find selected in the tax list.
    t.SetAsString("TAX", "1");
    t.Post();
    t.Close();
}

// Dereferences the data module and m_notices, so it may only be called once init() has run to its
// end.
TPLUEdit::Parts ItemEditorFormTest::parts()
{
    return {*m_foundation->Data().DataModule(), m_foundation->Store(), m_foundation->Ini(), m_services->Ui,
            *m_notices, {}};
}

void ItemEditorFormTest::opensOnTheItemAndFillsTheControls()
{
    TfPLUEdit form(parts(), "1002", 40);
    QCOMPARE(form.windowTitle(), QString("Orbit 7 POS PLU Editor"));
    QCOMPARE(form.DBEdit2->text(), QString("1002"));
    QCOMPARE(form.DBEdit1->text(), QString("Tea"));
    QCOMPARE(qobject_cast<QPushButton *>(form.Control("PRICE1"))->text(), QString("$2.00"));
    auto *tax = qobject_cast<QComboBox *>(form.Control("TAX"));
    // Six entries for the rates 0 to 5, with the list position equal to the stored code: TAX "1"
    // gives index 1.
    QCOMPARE(tax->count(), 6);
    QCOMPARE(tax->currentIndex(), 1);
    auto *menu = qobject_cast<QComboBox *>(form.Control("MENU1"));
    // The item was stored without a MENU1 value, and an empty menu field selects the first entry.
    QCOMPARE(menu->itemText(0), QString("No Menu"));
    QCOMPARE(menu->currentIndex(), 0);
    for (QWidget *w : {static_cast<QWidget *>(form.DBEdit2), static_cast<QWidget *>(form.DBEdit1),
                       form.Control("PRICE1"), form.Control("DEPT"), static_cast<QWidget *>(form.ID_SrchCaption)})
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    form.Editor().Close();
}

void ItemEditorFormTest::controlsWriteThroughTheRules()
{
    TfPLUEdit form(parts(), "1001", 0);
    m_services->Ui.Answer("KeyBoardMoney", "4.25");
    QTest::mouseClick(qobject_cast<QPushButton *>(form.Control("PRICE1")), Qt::LeftButton);
    auto *tax = qobject_cast<QComboBox *>(form.Control("TAX"));
    tax->setCurrentIndex(3);
    // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so it is
    // emitted by hand to run the form's handler.
    emit tax->activated(3);
    QCOMPARE(form.Editor().Get("TAX"), QString("3"));
    form.CM_DoneClick();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.Editor().Get("PRICE1").toDouble(), 4.25);
    // Price and tax were both changed but stored in one go, so exactly one notice goes out. Its
    // parts are separated by broken bars and end with the item number without its padding.
    QCOMPARE(m_sent, QStringList{QString::fromUtf8("STORE\u00A6" "100\u00A6PLU\u00A6ONE\u00A6" "1001")});
    // The number prompt renumbers; no menus asked to change.
    m_services->Ui.Answer("KeyBoardText", "1009");
    m_services->Ui.Answer("MessageYesNo", "false");
    QTest::mouseClick(form.DBEdit2, Qt::LeftButton);
    QCOMPARE(form.DBEdit2->text(), QString("1009"));
    form.Editor().Close();
}

void ItemEditorFormTest::offerListTakesTheItemOutOfItsGroup()
{
    TDM &dm = *m_foundation->Data().DataModule();
    dm.tOfferNames.Open();
    dm.tOfferNames.Append();
    dm.tOfferNames.SetAsString("MIXID", "A1");
    dm.tOfferNames.SetAsString("OFFERNAME", "Two for one");
    // The same store number that init() sets.
    dm.tOfferNames.SetAsString("STORE", "100");
    dm.tOfferNames.Post();
    dm.tOfferNames.Close();
    TfPLUEdit form(parts(), "1001", 0);
    auto *offer = qobject_cast<QComboBox *>(form.Control("MIXMATCH"));
    QVERIFY(offer);
    // The fixed first entry plus the one offer added above.
    QCOMPARE(offer->count(), 2);
    QCOMPARE(offer->itemText(0), QString("Not in Offer Group"));
    offer->setCurrentIndex(1);
    emit offer->activated(1);
    QCOMPARE(form.Editor().Get("MIXMATCH").trimmed(), QString("A1"));
    offer->setCurrentIndex(0);
    emit offer->activated(0);
    // The first entry stands for no offer, so choosing it empties the field instead of storing its
    // caption.
    QCOMPARE(form.Editor().Get("MIXMATCH").trimmed(), QString());
    form.Editor().Close();
}

void ItemEditorFormTest::captionSearchOpensTheClickedItem()
{
    TfPLUEdit form(parts(), QString(), 0);
    // A leading question mark turns the number prompt into a caption search. "?tea" finds both
    // "Tea" items, so case does not matter.
    m_services->Ui.Answer("KeyBoardText", "?tea");
    form.NavClick("Find");
    QCOMPARE(form.Notebook->currentIndex(), 1);
    QCOMPARE(form.ID_SrchCaption->count(), 2);
    QCOMPARE(form.ID_SrchCaption->item(1)->text(), QString("Tea"));
    // Both rows read "Tea", so only the number can show that the clicked row was opened: row 1 is
    // item 1003, while row 0 would be 1002.
    emit form.ID_SrchCaption->itemClicked(form.ID_SrchCaption->item(1));
    QCOMPARE(form.Notebook->currentIndex(), 0);
    QCOMPARE(form.DBEdit2->text(), QString("1003"));
    form.Editor().Close();
}

void ItemEditorFormTest::priorityListShowsNamedLevelsAndRenames()
{
    TfPLUEdit form(parts(), "1001", 0);
    auto *priority = qobject_cast<QComboBox *>(form.Control("PRIORITY"));
    // Levels 0 to 99. The item has no stored priority and is shown at level 0.
    QCOMPARE(priority->count(), 100);
    QCOMPARE(priority->currentText(), QString("0"));
    // "Named Only" with no named level: an empty list.
    form.ShowPriorities->button(1)->click();
    QCOMPARE(priority->count(), 0);
    m_foundation->Ini().SetPriorityName(3, "Grill");
    // The name was written straight to the settings, which the open form does not notice, so its
    // handler is called to build the list again.
    form.CM_ShowPrioritiesClick();
    QCOMPARE(priority->count(), 1);
    QCOMPARE(priority->itemText(0), QString("Grill"));
    // The item is at level 0 and the list now holds only level 3, so nothing is selected.
    QCOMPARE(priority->currentIndex(), -1);
    // Showing an item whose level the list lacks switches it back to "All".
    form.NavClick("Next");
    QCOMPARE(form.ShowPriorities->checkedId(), 0);
    QCOMPARE(priority->count(), 100);
    // The entry's data holds the level number, which stays the same when the visible text is
    // replaced by a name, as for level 3 on the next line.
    QCOMPARE(priority->currentData().toString(), QString("0"));
    QCOMPARE(priority->itemText(3), QString("Grill"));
    // Rename the selected level: cancelled changes nothing; a new name stays selected.
    priority->setCurrentIndex(3);
    emit priority->activated(3);
    QCOMPARE(form.Editor().Get("PRIORITY").toInt(), 3);
    m_services->Ui.Answer("KeyBoardText", "");
    form.CM_Priorities->click();
    QCOMPARE(m_foundation->Ini().GetPriorityName(3), QString("Grill"));
    m_services->Ui.Answer("KeyBoardText", "Fryer");
    form.CM_Priorities->click();
    QCOMPARE(m_foundation->Ini().GetPriorityName(3), QString("Fryer"));
    QCOMPARE(priority->currentIndex(), 3);
    QCOMPARE(priority->currentText(), QString("Fryer"));
    form.Editor().Close();
}

void ItemEditorFormTest::defaultTaxRateIsASettingNewItemsTake()
{
    TfPLUEdit form(parts(), "1001", 0);
    QCOMPARE(form.ID_DefaultTax->count(), 6);
    QCOMPARE(form.ID_DefaultTax->currentIndex(), 1);
    form.ID_DefaultTax->setCurrentIndex(4);
    emit form.ID_DefaultTax->activated(4);
    QCOMPARE(m_foundation->Ini().ReadInteger("Default", "TaxRate", 1), 4);
    // The default rate goes to the settings and not to the item on display: the record is
    // unmodified and 1001 keeps rate 1.
    QVERIFY(!form.Editor().Cursor().Modified());
    QCOMPARE(form.Editor().Get("TAX"), QString("1"));
    // Insert asks for the number first and the caption second, so the replies are queued in that
    // order.
    m_services->Ui.Answer("KeyBoardText", "2002");
    m_services->Ui.Answer("KeyBoardText", "Tea Pot");
    form.NavClick("Insert");
    QCOMPARE(form.DBEdit2->text(), QString("2002"));
    QCOMPARE(form.Editor().Get("TAX"), QString("4"));
    QCOMPARE(qobject_cast<QComboBox *>(form.Control("TAX"))->currentIndex(), 4);
    form.Editor().Close();
}

// "stored" is the field's year-month-day form and "shown" the button's text, so 20261224 reads
// 24/12/2026. The Cancel row expects the starting date, 20261201, to survive.
void ItemEditorFormTest::specialDatesGoThroughTheDateEditor_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("from, OK") << "STARTDATE" << true << "20261224" << "24/12/2026";
    QTest::newRow("to, OK") << "ENDDATE" << true << "20261224" << "24/12/2026";
    QTest::newRow("to, Cancel") << "ENDDATE" << false << "20261201" << "01/12/2026";
}

void ItemEditorFormTest::specialDatesGoThroughTheDateEditor()
{
    QFETCH(QString, field);
    QFETCH(bool, confirmed);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    TfPLUEdit form(parts(), "1001", 0);
    form.Editor().Set(field, "20261201");
    // Posted first, so that the starting date is already saved when the date editor opens and
    // Cancel has a settled value to return to.
    QVERIFY(form.Editor().Post());
    QDate offered;
    // Registered before the click, because the click runs the dialog and returns only after it is
    // closed. The cast relies on the next modal window being the date editor.
    test::onNextModal([&](QDialog *dialog) {
        auto &editor = *static_cast<TfDateEdit *>(dialog);
        offered = editor.ID_Date->selectedDate();
        // The new date is picked in the Cancel row as well; otherwise that row could not show that
        // the choice is dropped.
        editor.ID_Date->setSelectedDate(QDate(2026, 12, 24));
        (confirmed ? editor.CM_OK : editor.CM_Cancel)->click();
    });
    qobject_cast<QPushButton *>(form.Control(field))->click();
    QCOMPARE(offered, QDate(2026, 12, 1));
    QCOMPARE(form.Editor().Get(field), stored);
    QCOMPARE(qobject_cast<QPushButton *>(form.Control(field))->text(), shown);
    form.CM_DoneClick();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    form.Editor().Close();
}

void ItemEditorFormTest::breakFieldsFollowPriceBreakEnabled_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void ItemEditorFormTest::breakFieldsFollowPriceBreakEnabled()
{
    QFETCH(bool, enabled);
    // Set before the form is built, since the check below looks at the fields as the constructor
    // leaves them.
    Config().PriceBreakEnabled = enabled;
    TfPLUEdit form(parts(), "1001", 0);
    // isHidden() tells whether the control itself was hidden. isVisible() would also depend on the
    // window being on screen, which this case does not arrange.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(form.Control(QString("PB%1").arg(i))->isHidden(), !enabled);
    form.Editor().Close();
}

void ItemEditorFormTest::tickBoxesStoreTheLogicalForm_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("item");
    QTest::newRow("Discountable") << "DISC" << "1001";
    QTest::newRow("Weigh Item") << "WEIGHITEM" << "1001";
    QTest::newRow("Kitchen Print #1") << "KP1" << "1002";
    // An empty item number selects the new-item path: the form opens on 1001 and then inserts
    // 3003.
    QTest::newRow("Discountable, new item") << "DISC" << "";
}

void ItemEditorFormTest::tickBoxesStoreTheLogicalForm()
{
    QFETCH(QString, field);
    QFETCH(QString, item);
    TfPLUEdit form(parts(), item.isEmpty() ? "1001" : item, 0);
    if (item.isEmpty()) {
        m_services->Ui.Answer("KeyBoardText", "3003");
        m_services->Ui.Answer("KeyBoardText", "Scones");
        form.NavClick("Insert");
        QCOMPARE(form.DBEdit2->text(), QString("3003"));
    }
    auto *box = qobject_cast<QCheckBox *>(form.Control(field));
    QVERIFY(box);
    QVERIFY(!box->isChecked());
    // Drops the messages from opening and inserting, so the check at the end covers only ticking
    // and saving.
    m_services->Ui.Fired.clear();
    // Clicks 4 pixels from the left edge, on the tick mark. A check box can be wider than its mark
    // and label, and a click on the empty part beyond them does not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QCOMPARE(form.Editor().Get(field), QString("T"));
    form.CM_DoneClick();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.Editor().Get(field), QString("T"));
    QVERIFY(box->isChecked());
    // Done leaves the form object and its editor usable, so the same box can be unticked. The
    // field must then hold "F" and not a blank.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QCOMPARE(form.Editor().Get(field), QString("F"));
    QVERIFY(form.Editor().Post());
    QVERIFY2(!m_services->Ui.Fired.join("\n").contains("Program Exception"),
             qPrintable(m_services->Ui.Fired.join("\n")));
    form.Editor().Close();
}

void ItemEditorFormTest::aFailedSaveIsShownAndTheRecordKept()
{
    TfPLUEdit form(parts(), "1001", 0);
    // The hook throws when the record is about to be written, which stands in for a disk error
    // without touching the file.
    form.Editor().Cursor().OnUpdateData([](TTableCursor &) { throw std::runtime_error("Disk full"); });
    auto *box = qobject_cast<QCheckBox *>(form.Control("DISC"));
    box->click();
    QTest::mouseClick(form.CM_Done, Qt::LeftButton);
    QVERIFY2(m_services->Ui.Fired.contains("MessageOk|Program Exception|Disk full"),
             qPrintable(m_services->Ui.Fired.join('\n')));
    // After the failure the window has not been accepted, Done can be pressed again and the change
    // is still pending, so the user can retry without entering it again.
    QVERIFY(form.result() != int(QDialog::Accepted));
    QVERIFY(form.CM_Done->isEnabled());
    QVERIFY(form.Editor().Cursor().Modified());
    QCOMPARE(form.Editor().Get("DISC"), QString("T"));
    QVERIFY(box->isChecked());
    // The hook still throws, so the pending change is dropped here instead of being left for
    // Close() to deal with.
    form.Editor().Cursor().Cancel();
    form.Editor().Close();
}

void ItemEditorFormTest::anExceptionLeavingAHandlerIsShownAndTheTillRunsOn()
{
    test::ScriptedPrompter prompter;
    // This message goes through the process-wide prompter, not through m_services->Ui. The
    // previous one is kept and put back at the end, because the scripted one is a local object.
    Prompter *old = setPrompter(&prompter);
    QPushButton button("Save");
    int saves = 0;
    connect(&button, &QPushButton::clicked, &button, [&saves] {
        if (++saves == 1)
            throw std::runtime_error("Cannot write PLU.DBF");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(prompter.asked.size(), 1);
    // Only the end is compared: the title and the exception's own text, joined by a colon.
    QVERIFY2(prompter.asked.first().endsWith("Program Exception:Cannot write PLU.DBF"),
             qPrintable(prompter.asked.first()));
    // The window takes the next click as before.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(saves, 2);
    QCOMPARE(prompter.asked.size(), 1);
    setPrompter(old);
}

// The till's own application object, which ends an exception at the event that raised it.
int main(int argc, char *argv[])
{
    TTillApplication app(argc, argv);
    // Fixes the resolution at 96 dpi, so that font and control sizes do not depend on the
    // machine's screen settings.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ItemEditorFormTest test;
    // QTEST_MAIN normally does this. With a handwritten main() it has to be repeated so that Qt
    // Test can locate files next to the source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "ItemEditorFormTest.moc"
