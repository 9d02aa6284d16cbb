// The warranty editor offscreen over a copy of the till data: the store's field names, an invoice
// number stored right-justified to 9, the titles that order the grid, a search without a match and
// a row without a sale date.
#include "support/DbfRows.h"
#include "support/TillTestServices.h"
#include "support/till/ScreenTestSupport.h"
#include "till/backoffice/pages/setup/WarrantyEdit.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace norvik;

// Opens the warranty form over a fresh copy of the till data and checks labels, stored values,
// grid order and search. QTest runs init before each test slot and cleanup after it, so the slots
// share no rows. init names the two user fields in the setup table and writes two serial rows
// through serial(); each slot then builds its own form, calls OpenTable, works through the form's
// cursor or click handlers, and calls CloseTable. The two rows are chosen so that file order and
// invoice order differ.
class WarrantyEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void invoiceNumberIsStoredRightJustified();
    void titlesOfTheIndexedColumnsOrderTheGrid();
    void searchWithoutMatchKeepsTheRecord();

private:
    void serial(const QString &Invoice, const QString &Date, const QString &Description);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_data;
    std::unique_ptr<test::TestServices> m_services;
    std::unique_ptr<FoundationModules> m_foundation;
};

void WarrantyEditorTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    const QString prog = m_root->path() + "/prog";
    m_data = m_root->path() + "/data";
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(test::copyTillData(prog, m_data));
    SetProgramFolder(prog);
    FreeConfig();
    m_services = std::make_unique<test::TestServices>();
    m_foundation = std::make_unique<FoundationModules>(m_data, m_services->Server, m_services->Ui);
    m_foundation->Data().OpenDataModules();
    m_foundation->Store().SetStoreNumber("100");
    // The two field names go in before any form is built, since the form's labels and a grid
    // heading are expected to show them. The table is closed again afterwards.
    TDbfDataSet &setup = m_foundation->Data().DataModule()->tO7Setup;
    setup.Open();
    setup.First();
    setup.Edit();
    setup.SetAsString("WARRANTY1", "Serial No");
    setup.SetAsString("WARRANTY2", "Model");
    setup.Post();
    setup.Close();
    // File order is Kettle (200, dated) then Toaster (100, no date). Sorting by invoice number
    // reverses them, so an order that wasn't applied can't pass unnoticed. Six blanks and three
    // digits fill the 9 characters.
    serial("      200", "20250304", "Kettle");
    serial("      100", "", "Toaster");
}

void WarrantyEditorTest::cleanup()
{
    // The modules were built on the services' Server and Ui, so they go first; the folder holding
    // the tables goes last.
    m_foundation.reset();
    m_services.reset();
    m_root.reset();
}

void WarrantyEditorTest::serial(const QString &Invoice, const QString &Date, const QString &Description)
{
    TDbfDataSet &t = m_foundation->Data().DataModule()->tSerials;
    t.Open();
    t.Append();
    t.SetAsString("INV_NUM", Invoice);
    // Without a date the field is left as the append made it, which gives the row with no sale
    // date.
    if (!Date.isEmpty())
        t.SetAsDate("SER_DATE", QDate::fromString(Date, "yyyyMMdd"));
    t.SetAsString("PRODDESC", Description);
    t.Post();
    t.Close();
}

void WarrantyEditorTest::invoiceNumberIsStoredRightJustified()
{
    TfWarrantyEdit form(*m_foundation->Data().DataModule(), m_foundation->Store(), m_services->Ui, m_data + "/");
    form.OpenTable();
    QCOMPARE(form.EditLabels["USERDEF1"]->text(), QString("Serial No"));
    QCOMPARE(form.SearchLabels["USERDEF2"]->text(), QString("Model"));
    form.Cursor().First();
    // The number goes in bare. Three digits stored in nine places should read back as six blanks
    // and "123".
    form.Cursor().SetField("INV_NUM", "123");
    QVERIFY(form.Cursor().Post());
    // The table is closed before python3-dbf reads the file, so the check sees what reached the
    // disk.
    form.CloseTable();
    const auto rows = test::readDbfRows(m_data + "/SERIALS.DBF");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value("INV_NUM"), QString("      123"));
    // The row without a sale date shows an empty date.
    QCOMPARE(TWarrantySearch::DateText(rows[1].value("SER_DATE")), QString());
}

void WarrantyEditorTest::titlesOfTheIndexedColumnsOrderTheGrid()
{
    TfWarrantyEdit form(*m_foundation->Data().DataModule(), m_foundation->Store(), m_services->Ui, m_data + "/");
    form.OpenTable();
    const QString before = form.Cursor().Order();
    form.DBGrid2TitleClick(5); // Description: no index
    QCOMPARE(form.Cursor().Order(), before);
    form.DBGrid2TitleClick(0); // Inv No
    // The order name is compared in upper case, so the case in which the index reports it doesn't
    // matter.
    QCOMPARE(form.Cursor().Order().toUpper(), QString("SERINNUM"));
    form.Cursor().First();
    // "      100" sorts before "      200", so the record written second now comes first.
    QCOMPARE(form.Cursor().Field("PRODDESC"), QString("Toaster"));
    // Sale dates as the search compares them; none for the toaster.
    QCOMPARE(form.DBGrid2->model()->index(0, 1).data().toString(), QString());
    // Row 1 is the kettle after the reordering: 20250304 in the file is shown day first, as
    // 04/03/2025.
    QCOMPARE(form.DBGrid2->model()->index(1, 1).data().toString(), QString("04/03/2025"));
    form.DBGrid2TitleClick(2); // the WARRANTY1 column
    QCOMPARE(form.Cursor().Order().toUpper(), QString("SERPROD"));
    QCOMPARE(form.DBGrid2->model()->headerData(2, Qt::Horizontal).toString(), QString("Serial No"));
    form.CloseTable();
}

void WarrantyEditorTest::searchWithoutMatchKeepsTheRecord()
{
    TfWarrantyEdit form(*m_foundation->Data().DataModule(), m_foundation->Store(), m_services->Ui, m_data + "/");
    form.OpenTable();
    // Moving to the last record gives the failed search a position to lose; RecNo is compared
    // afterwards.
    form.Cursor().Last();
    const auto current = form.Cursor().RecNo();
    QStringList shown;
    // Other calls to the interface also fire this hook, so the name is checked and just the
    // message boxes are collected.
    m_services->Ui.OnFired = [&](const QString &name, const QStringList &args) {
        if (name == "MessageOk")
            shown << args.join('|');
    };
    form.SearchBoxes["PRODDESC"]->setText("zzz");
    form.CM_FindClick();
    QCOMPARE(shown, QStringList{"Search Failed|Warranty not found on current search !"});
    QCOMPARE(form.Cursor().RecNo(), current);
    form.CM_ClearClick();
    // Part of the word in lower case is enough to find "Kettle".
    form.SearchBoxes["PRODDESC"]->setText("kett");
    form.CM_FindClick();
    QCOMPARE(form.Cursor().Field("PRODDESC"), QString("Kettle"));
    // A hit turns to the edit page and leaves no filter on the cursor, so moving on from the found
    // record isn't limited to matches.
    QCOMPARE(form.PageControl->currentWidget(), form.Edit);
    QVERIFY(!form.Cursor().Filtered());
    form.CloseTable();
}

// QTEST_MAIN supplies main and the application object. The .moc include below it is needed because
// a Q_OBJECT class is declared in this source file itself.
QTEST_MAIN(WarrantyEditorTest)
#include "WarrantyEditorTest.moc"
