// The "Debtors" page and chooser over DEBTORS.DBF of the till's data folder, offscreen: the
// chooser's loop, the rights on insert and in the chooser, literal searches and the settings rows.

#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/accounts/Debtors.h"
#include "till/backoffice/pages/accounts/DebtorsLookup.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/RightGate.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvik;

// Drives the debtors page and its lookup variant against a temporary copy of the till data, with a
// RunModal lambda acting as the operator and returning the dialog result. Qt Test runs init and
// cleanup around each test function and each data row, so every case starts from the same three
// debtors, clerk 7 and a gate that says yes. parts() hands these shared objects to a page; the
// outcome is read from the page's cursor, the till's debtor, the ini settings and the recorded
// messages. The clerk, the gate's answer and any keyboard answer must be in place before the click
// or modal call that uses them.
class DebtorsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectOnTheSearchTabShowsAgain();
    void cancelClearsTheDebtor();
    void insertIsRefusedByTheGate();
    void insertWithoutAGateIsRefused();
    void existingAccountInOtherCaseIsShown();
    void searchesAreLiteral_data();
    void searchesAreLiteral();
    void eitherRadioGroupWritesBothDigits();
    void chooserIsReadOnlyWithoutDebtorFunctions_data();
    void chooserIsReadOnlyWithoutDebtorFunctions();
    void nonNumericLimitReadsAsZero();
    void lookupEditTabNeedsDebtorFunctions_data();
    void lookupEditTabNeedsDebtorFunctions();
    void lookupDeleteIsBehindTheGate_data();
    void lookupDeleteIsBehindTheGate();
    void pickersOpenOnTheFirstRealDebtor_data();
    void pickersOpenOnTheFirstRealDebtor();

private:
    // Dereferences the pointers that init fills, so it can only be called between init and
    // cleanup, and a page built from it must be gone before cleanup runs.
    TfDebtors::TParts parts();
    void addDebtor(const QString &Account, const QString &Short, const QString &Phone, const QString &Limit = "0");
    // Lies inside the temporary directory, so there is no such path before init has created
    // m_root.
    QString dataFolder() const { return m_root->path() + "/data"; }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<FoundationModules> m_foundation;
    std::unique_ptr<TPosClerk> m_clerk;
    std::unique_ptr<TPosDebtors> m_debtors;
    // The answer the gate callback gives. It is read when the question comes, so a test may change
    // it after init has installed the callback.
    bool m_gate = true;
    int m_gateAsked = 0;
    // The sale engine's gate as the sales form answers it: counted, m_gate, the last question kept.
    TRightGate m_rightGate;
    TRightRequest m_asked;
};

// Builds the objects in dependency order: folder, services, foundation, then the clerk and debtors
// that are constructed from the foundation's data module. A QVERIFY that fails here returns at
// once, leaving the later pointers empty.
void DebtorsTest::init()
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
    m_foundation->Store().SetTouchScreen(false);
    TDM &dm = *m_foundation->Data().DataModule();
    // Clerk 7 without debtor functions, clerk 8 with them (right 17).
    dm.tTrSum.Open();
    // The number is padded to five characters, and the option keys further down carry the same
    // padding after "100".
    for (const char *number : {"    7", "    8"}) {
        dm.tTrSum.Append();
        dm.tTrSum.SetAsString("CATEG", "5");
        dm.tTrSum.SetAsString("NUMBR", number);
        dm.tTrSum.Post();
    }
    dm.tTrSum.Close();
    m_foundation->Ini().SetClerkOptions("100    7", "00000000000000000000");
    // The 1 is the seventeenth character counted from one, which gives clerk 8 the right that
    // clerk 7's row of zeros lacks.
    m_foundation->Ini().SetClerkOptions("100    8", "00000000000000001000");
    m_clerk = std::make_unique<TPosClerk>(SaleDataSource(dm), m_foundation->Ini(), m_foundation->Store());
    // Clerk 7 is the default, so a test that needs the debtor functions has to switch to clerk 8
    // itself.
    m_clerk->SetClerk("7");
    m_debtors = std::make_unique<TPosDebtors>(SaleDataSource(dm));
    // The short names sort in the order of these calls, Alpha, Beta, Gamma, and their punctuation
    // is what the literal searches look for.
    addDebtor("ABC", "Alpha \"Q\"", "09 555 1234");
    addDebtor("B'2", "Beta 100%", "04 777 0000", "abc");
    addDebtor("C$3", "Gamma $", "03 123 4567");
    // One test object serves all the test functions, so plain members keep their values between
    // them and must be set back here.
    m_gate = true;
    m_gateAsked = 0;
    m_asked = {};
    // Installed anew for each test, which also restores the gate after the test that sets the
    // callback to nullptr.
    m_rightGate.OnClerkPassword = [this](const TRightRequest &R) {
        ++m_gateAsked;
        m_asked = R;
        return m_gate;
    };
}

void DebtorsTest::cleanup()
{
    // Releases in the reverse order of creation: the debtors and clerk were built from the
    // foundation, the foundation from the services, and the folder goes last because the data
    // lives in it.
    m_debtors.reset();
    m_clerk.reset();
    m_foundation.reset();
    m_services.reset();
    m_root.reset();
}

// Appends one debtor and closes the table again. The account is not set as a field: it is passed
// through NewAccountNumber, which therefore has to be assigned before Append.
void DebtorsTest::addDebtor(const QString &Account, const QString &Short, const QString &Phone, const QString &Limit)
{
    TDbfDataSet &t = m_foundation->Data().DataModule()->tDebtors;
    t.Open();
    m_foundation->Data().DataModule()->NewAccountNumber = Account;
    t.Append();
    t.SetAsString("SHRTNAME", Short);
    t.SetAsString("PHONE", Phone);
    // A non-numeric LIMIT as another program may leave it.
    if (Limit.toInt() != 0 || Limit == u"0")
        t.SetAsString("LIMIT", Limit);
    t.Post();
    // "abc".toInt() gives 0 and the text is not "0", so the row was posted without a LIMIT. The
    // text is then put in through the underlying table, past the data set's own setter, while the
    // new row is still the current one.
    if (Limit == u"abc") {
        dbf::DbfTable &raw = t.Table().table();
        raw.edit();
        raw.setRaw(raw.fieldIndex("LIMIT"), "     abc");
        raw.post();
    }
    t.Close();
}

TfDebtors::TParts DebtorsTest::parts()
{
    return {*m_foundation->Data().DataModule(), m_foundation->Store(), m_services->Ui, m_foundation->Ini(),
            m_foundation->LIni(), *m_clerk, *m_debtors, m_rightGate, dataFolder()};
}

// Accepting on the search tab picks nobody, so SelectModal has to run the modal step a second
// time. That second run moves to the browse tab and to Gamma, and accepting there makes C$3 the
// till's debtor.
void DebtorsTest::selectOnTheSearchTabShowsAgain()
{
    TfDebtors page(parts());
    QList<int> tabs;
    page.RunModal = [&tabs](TfDebtors &p) {
        // Recorded before the tab is changed, so the list holds the tab each run opened on: search
        // both times.
        tabs << p.PC->currentIndex();
        if (tabs.size() == 2) {
            p.PC->setCurrentIndex(TfDebtors::tabBrowse);
            p.Cursor().Locate(TTableCursor::FieldEquals("SHRTNAME", "Gamma $"));
        }
        return int(QDialog::Accepted);
    };
    page.SelectModal(true);
    QCOMPARE(tabs, (QList<int>{TfDebtors::tabSearch, TfDebtors::tabSearch}));
    QCOMPARE(m_debtors->Account.trimmed(), QString("C$3"));
    // The chooser must also leave the debtors table closed behind it.
    QVERIFY(!m_foundation->Data().DataModule()->tDebtors.Active());
}

// With ABC current the chooser opens on the edit tab; rejecting it then empties the till's debtor
// instead of keeping ABC.
void DebtorsTest::cancelClearsTheDebtor()
{
    m_debtors->SetAccount("ABC");
    TfDebtors page(parts());
    // Starts at -1, which is no tab, so the comparison fails if the modal step never runs.
    int tab = -1;
    page.RunModal = [&tab](TfDebtors &p) {
        tab = p.PC->currentIndex();
        return int(QDialog::Rejected);
    };
    page.SelectModal(true);
    QCOMPARE(tab, int(TfDebtors::tabEdit));
    QVERIFY(m_debtors->Account.isEmpty());
}

// A refusal must come before anything else happens: one question to the gate, no prompt for an
// account number and an unchanged record count.
void DebtorsTest::insertIsRefusedByTheGate()
{
    m_gate = false;
    TfDebtors page(parts());
    page.ShowChild();
    const int before = page.Cursor().RecordCount();
    page.Navigator->BtnClick(TDbNavigator::Action::Insert);
    QCOMPARE(m_gateAsked, 1);
    // "Allow Create Account", the clerk's own ID asked each time in the back office.
    QVERIFY(m_asked.Right == TClerkRight::CreateAccount);
    QVERIFY(m_asked.How == TAsk::HolderEachTime);
    QCOMPARE(page.Cursor().RecordCount(), before);
    // The recorded entries are joined so that the prompt's text is found wherever it stands inside
    // an entry.
    QVERIFY(!m_services->Ui.Fired.join('\n').contains("Enter Unique A/C Number"));
    page.CloseChild();
}

void DebtorsTest::insertWithoutAGateIsRefused()
{
    // A gate nobody answers: the clerk's own right decides, and clerk 7 lacks it.
    m_rightGate.OnClerkPassword = nullptr;
    TfDebtors page(parts());
    page.ShowChild();
    const int before = page.Cursor().RecordCount();
    // An answer is ready on purpose: if the prompt were reached after all, NEW1 could be added and
    // the count would show it.
    m_services->Ui.Answer("KeyBoardText", "NEW1");
    page.Navigator->BtnClick(TDbNavigator::Action::Insert);
    QCOMPARE(page.Cursor().RecordCount(), before);
    QVERIFY(!m_services->Ui.Fired.join('\n').contains("Enter Unique A/C Number"));
    page.CloseChild();
}

// An account number that already exists leads to that debtor instead of a second row. The typed "
// abc " differs from ABC in case and in its outer blanks, and both have to be ignored.
void DebtorsTest::existingAccountInOtherCaseIsShown()
{
    TfDebtors page(parts());
    page.ShowChild();
    // Moves away from ABC first, so that ending on it proves the insert went looking for it.
    page.Cursor().Last();
    m_services->Ui.Answer("KeyBoardText", " abc ");
    const int before = page.Cursor().RecordCount();
    page.Navigator->BtnClick(TDbNavigator::Action::Insert);
    QCOMPARE(page.Cursor().RecordCount(), before);
    QCOMPARE(page.PC->currentIndex(), int(TfDebtors::tabEdit));
    QCOMPARE(page.Cursor().Field("ACCOUNTNUM").trimmed(), QString("ABC"));
    page.CloseChild();
}

// Each row gives the edit box by object name, the text typed and the account expected; an empty
// account means that nobody may be found.
void DebtorsTest::searchesAreLiteral_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    // Typed in lower case against Alpha "Q", so this row also shows that case does not matter.
    QTest::newRow("double quote") << "ID_FShortName" << "\"q\"" << "ABC";
    QTest::newRow("percent") << "ID_FShortName" << "100%" << "B'2";
    QTest::newRow("dollar") << "ID_FShortName" << "a $" << "C$3";
    // None of the three phone numbers contains a quote, so it must match nothing rather than upset
    // the search.
    QTest::newRow("quote in phone finds nothing") << "ID_FPhone" << "'" << "";
    QTest::newRow("partial phone") << "ID_FPhone" << "777" << "B'2";
}

// A hit moves to the edit tab on the debtor found, while a miss gives the message and stays on the
// search tab. Either way no filter may be left on the cursor.
void DebtorsTest::searchesAreLiteral()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, found);
    TfDebtors page(parts());
    page.ShowChild();
    page.PC->setCurrentIndex(TfDebtors::tabSearch);
    // The pointer is used unchecked, so the name in the data row must be that of a QLineEdit on
    // the page.
    page.findChild<QLineEdit *>(box)->setText(typed);
    page.CM_FindClick();
    if (found.isEmpty()) {
        QVERIFY(m_services->Ui.Fired.contains("MessageESC|Search Failed|Nobody found on current search !"));
        QCOMPARE(page.PC->currentIndex(), int(TfDebtors::tabSearch));
    } else {
        QCOMPARE(page.PC->currentIndex(), int(TfDebtors::tabEdit));
        QCOMPARE(page.Cursor().Field("ACCOUNTNUM").trimmed(), found);
    }
    QVERIFY(!page.Cursor().Filtered());
    page.CloseChild();
}

// Two radio groups share one number: the tens digit is the delivery docket and the units digit the
// invoice destination. A click in one group must write the number back with the other group's
// digit kept.
void DebtorsTest::eitherRadioGroupWritesBothDigits()
{
    // Written before the page is built, so that the page shows it: 12 reads as docket 1 and
    // destination 2.
    m_foundation->LIni().WriteInteger("Crystal", "ForInvoices", 12);
    TfDebtors page(parts());
    page.ShowChild();
    QCOMPARE(page.ID_DeliveryDocket->checkedId(), 1);
    QCOMPARE(page.ID_InvDest->checkedId(), 2);
    // Destination 0 with docket 1 gives 10; docket 2 with destination 0 then gives 20. The default
    // of -1 shows up a value that was not written.
    page.ID_InvDest->button(0)->click();
    QCOMPARE(m_foundation->LIni().ReadInteger("Crystal", "ForInvoices", -1), 10);
    page.ID_DeliveryDocket->button(2)->click();
    QCOMPARE(m_foundation->LIni().ReadInteger("Crystal", "ForInvoices", -1), 20);
    // The edits below are read back with no save step between, so a change has to reach the
    // settings at once.
    page.ID_InvCount->setValue(4);
    QCOMPARE(m_foundation->Ini().ReadInteger("Print", "NumRcpt5", 0), 4);
    page.ID_optDebtChqName->setText("order");
    QCOMPARE(m_foundation->Ini().DebtChgName.GetValue(), QString("order"));
    page.CloseChild();
}

void DebtorsTest::chooserIsReadOnlyWithoutDebtorFunctions_data()
{
    QTest::addColumn<QString>("clerk");
    QTest::addColumn<bool>("createAccount");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("refusal");
    // %1 takes the name of the lacking right. Without either right the message names "Allow Create
    // Account"; with that one granted it names "Allow Debtor Functions".
    const QString refused = "MessageOk|Contact Store Manager|The clerk that is logged on does not have the right "
                            "\"%1\": no debtor can be added here.";
    QTest::newRow("without either right") << "7" << false << true << refused.arg("Allow Create Account");
    QTest::newRow("creating accounts only") << "7" << true << true << refused.arg("Allow Debtor Functions");
    QTest::newRow("with") << "8" << false << false << QString();
}

// The chooser can be edited only with the debtor functions; the right to create accounts is not
// enough by itself. Insert is then pressed to see whether the refusal comes from the chooser or
// the question reaches the gate.
void DebtorsTest::chooserIsReadOnlyWithoutDebtorFunctions()
{
    QFETCH(QString, clerk);
    QFETCH(bool, createAccount);
    QFETCH(bool, readOnly);
    QFETCH(QString, refusal);
    m_clerk->SetClerk(clerk);
    if (createAccount)
        m_clerk->OptionRights[7] = u'1';
    m_debtors->SetAccount("ABC");
    TfDebtors page(parts());
    // Both start as the opposite of what is expected, so the checks fail if the modal step never
    // sets them.
    bool shownReadOnly = !readOnly;
    bool editEnabled = readOnly;
    page.RunModal = [&](TfDebtors &p) {
        shownReadOnly = p.EditReadOnly();
        editEnabled = p.PC->widget(TfDebtors::tabEdit)->isEnabled();
        // Insert is refused without asking the gate in a read-only chooser, saying which right
        // the clerk lacks.
        p.Navigator->BtnClick(TDbNavigator::Action::Insert);
        return int(QDialog::Rejected);
    };
    // Only clerk 8 gets past the gate to the account prompt, where this empty answer is given.
    m_services->Ui.Answer("KeyBoardText", "");
    page.SelectModal(true);
    QCOMPARE(shownReadOnly, readOnly);
    QCOMPARE(editEnabled, !readOnly);
    // A read-only chooser refuses by itself, so the gate counts 0 questions; otherwise it is asked
    // once.
    QCOMPARE(m_gateAsked, readOnly ? 0 : 1);
    QCOMPARE(m_services->Ui.Fired.filter("MessageOk"), refusal.isEmpty() ? QStringList() : QStringList{refusal});
}

// Uses the debtor whose LIMIT holds the text "abc". The account is compared first, so the zero is
// known to come from that row and not from a debtor that was not loaded.
void DebtorsTest::nonNumericLimitReadsAsZero()
{
    m_debtors->SetAccount("B'2");
    QCOMPARE(m_debtors->Account.trimmed(), QString("B'2"));
    QVERIFY(m_debtors->LIMIT.isZero());
}

void DebtorsTest::lookupEditTabNeedsDebtorFunctions_data()
{
    QTest::addColumn<QString>("clerk");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("editEnabled");
    QTest::addColumn<int>("tab");
    // Clerk 7 may not open the edit tab, so the lookup falls back to the browse tab with the same
    // debtor current.
    QTest::newRow("without the right, on the debtor") << "7" << "B'2" << false << int(TfDebtors::tabBrowse);
    QTest::newRow("with the right, on the debtor") << "8" << "B'2" << true << int(TfDebtors::tabEdit);
    // With nobody current the lookup starts on the search tab, although the edit tab is enabled
    // for clerk 8.
    QTest::newRow("no current debtor") << "8" << "" << true << int(TfDebtors::tabSearch);
}

// The lookup is for looking only: whatever row is browsed to before "&Done", the till's debtor
// stays the same. The tab, its enabled state and the row are captured inside the modal step and
// compared after it.
void DebtorsTest::lookupEditTabNeedsDebtorFunctions()
{
    QFETCH(QString, clerk);
    QFETCH(QString, current);
    QFETCH(bool, editEnabled);
    QFETCH(int, tab);
    m_clerk->SetClerk(clerk);
    if (!current.isEmpty())
        m_debtors->SetAccount(current);
    TfrmDebtorsLookup form(parts());
    QCOMPARE(form.windowTitle(), QString("Debtor Lookup"));
    int shownTab = -1;
    bool shownEnabled = !editEnabled;
    QString row;
    form.RunModal = [&](TfDebtors &p) {
        shownTab = p.PC->currentIndex();
        shownEnabled = p.PC->isTabEnabled(TfDebtors::tabEdit);
        row = p.Cursor().Field("ACCOUNTNUM").trimmed();
        // QVERIFY and QCOMPARE leave by a plain return, which will not compile in a lambda that
        // returns an int, hence the inner void one. A failure leaves only the inner lambda; the
        // steps after it still run.
        [&] {
            QVERIFY(!p.PC->isTabVisible(TfDebtors::tabSettings));
            QVERIFY(p.CM_Done->isHidden());
            QCOMPARE(p.CM_Select->text(), QString("&Done"));
        }();
        // Another row browsed, then "&Done".
        p.Cursor().Locate(TTableCursor::FieldEquals("SHRTNAME", "Gamma $"));
        // The click itself sets the dialog's result, and that is what gets returned, in place of a
        // fixed Accepted.
        p.CM_SelectClick();
        return p.result();
    };
    form.Execute();
    QCOMPARE(shownTab, tab);
    QCOMPARE(shownEnabled, editEnabled);
    if (!current.isEmpty())
        QCOMPARE(row, current);
    // The till's debtor is left as it was; the table closed.
    QCOMPARE(m_debtors->Account.trimmed(), current);
    QVERIFY(!m_foundation->Data().DataModule()->tDebtors.Active());
}

void DebtorsTest::lookupDeleteIsBehindTheGate_data()
{
    QTest::addColumn<bool>("gate");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("gate refused") << false << "0" << false;
    QTest::newRow("gate passed") << true << "0" << true;
    // Passing the gate is not enough: a debtor with 12.50 owing stays in the table.
    QTest::newRow("gate passed, balance owing") << true << "12.50" << false;
}

// Sets the balance of B'2 directly in the table, then tries to delete that debtor from the lookup.
// The record count is taken on both sides of the click, while the cursor is still open.
void DebtorsTest::lookupDeleteIsBehindTheGate()
{
    QFETCH(bool, gate);
    QFETCH(QString, balance);
    QFETCH(bool, deleted);
    TDbfDataSet &t = m_foundation->Data().DataModule()->tDebtors;
    t.SetIndexName(QString());
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        if (t.AsString("ACCOUNTNUM").trimmed() == u"B'2") {
            t.Edit();
            t.SetAsString("CURRENTBAL", balance);
            t.Post();
        }
    t.Close();
    m_gate = gate;
    // Clerk 8 has the debtor functions, so that the outcome depends on the gate and the balance
    // alone.
    m_clerk->SetClerk("8");
    m_debtors->SetAccount("B'2");
    TfrmDebtorsLookup form(parts());
    // Switches off the navigator's own confirmation, so that the click goes straight on to the
    // checks under test.
    form.Navigator->ConfirmDelete = false;
    int before = 0;
    int after = 0;
    form.RunModal = [&](TfDebtors &p) {
        before = p.Cursor().RecordCount();
        p.Navigator->BtnClick(TDbNavigator::Action::Delete);
        after = p.Cursor().RecordCount();
        return int(QDialog::Accepted);
    };
    form.Execute();
    // The gate is asked once in all three rows, the one with a balance owing included.
    QCOMPARE(m_gateAsked, 1);
    QCOMPARE(after, deleted ? before - 1 : before);
    QCOMPARE(m_services->Ui.Fired.join('\n').contains("Can't delete a debtor that has a current balance"),
             balance != u"0");
}

void DebtorsTest::pickersOpenOnTheFirstRealDebtor_data()
{
    QTest::addColumn<bool>("blankRow");
    QTest::addColumn<bool>("lookup");
    QTest::newRow("chooser, blank row") << true << false;
    QTest::newRow("chooser, no blank row") << false << false;
    QTest::newRow("lookup, blank row") << true << true;
}

// A packed table keeps a blank row, first in short-name order: the pickers start past it, and
// "Select" at once picks the first debtor.
void DebtorsTest::pickersOpenOnTheFirstRealDebtor()
{
    QFETCH(bool, blankRow);
    QFETCH(bool, lookup);
    if (blankRow) {
        TDbfDataSet &t = m_foundation->Data().DataModule()->tDebtors;
        t.Open();
        // Appended to the underlying table with no field set, which makes the blank row.
        t.Table().table().append();
        t.Table().table().post();
        t.Close();
    }
    QString shown;
    const auto pick = [&shown](TfDebtors &p) {
        shown = p.Cursor().Field("SHRTNAME");
        // With no current debtor the chooser opens on the search tab, and accepting there would
        // only show it again, so the pick is made from the browse tab. The cursor is not moved.
        p.PC->setCurrentIndex(TfDebtors::tabBrowse);
        return int(QDialog::Accepted);
    };
    if (lookup) {
        TfrmDebtorsLookup page(parts());
        page.RunModal = pick;
        page.Execute();
    } else {
        TfDebtors page(parts());
        page.RunModal = pick;
        page.SelectModal(true);
        // Checked for the chooser only, because the lookup does not change the till's debtor.
        QCOMPARE(m_debtors->Account.trimmed(), QString("ABC"));
    }
    QCOMPARE(shown, QString("Alpha \"Q\""));
}

// Supplies main with an application object for the widgets. The .moc include below it is needed
// because a class with Q_OBJECT is declared in a .cpp.
QTEST_MAIN(DebtorsTest)
#include "DebtorsTest.moc"
