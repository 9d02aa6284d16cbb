// The surcharge and discount days without windows over a copy of the till data: new rows with the
// data module's defaults, the store mask, date and percentage cells, the percentage's range, and
// the pack at close (failing while another open holds the table); then the page offscreen. Rows
// are read back with python3-dbf.
#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/till/DataTestSupport.h"
#include "support/till/ScreenTestSupport.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/pages/setup/Surcharge.h"
#include "till/backoffice/data/SurchargeEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/DbfDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <stdexcept>

using namespace norvik;
using namespace data_test;

namespace {

// Drives the surcharge-day editor over a scratch copy of the till table, with scripted answers in
// place of its keyboards and date dialog. SetUp builds the data module, a cursor on it and an
// editor that works through that cursor, then shows the editor. A test queues an answer, clicks
// the cell that asks for it, posts, and closes; rows() then reads the file independently of the
// editor. Later tests close that editor and run the page over the same table, because packing
// needs exclusive access. The order is Show, Insert, cells, Post, Close.
class SurchargeDays : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        store->SetStoreNumber("100");
        cursor = std::make_unique<TTableCursor>(*dm, till.Ui);
        // The lambda reads the member picked when the date cell is clicked, so a test sets picked
        // first. An invalid QDate makes it return false, which stands for a cancelled dialog.
        edit = std::make_unique<TSurchargeEdit>(
            TSurchargeEdit::Parts{*dm, till.Ui, [this](QDate &d) {
                                      d = picked;
                                      return picked.isValid();
                                  }},
            *cursor);
        edit->Show();
    }
    void TearDown() override
    {
        // The editor was built on *cursor, so it has to go before the cursor does; an open cursor
        // is closed before the base class tears down.
        edit.reset();
        if (cursor->Active())
            cursor->Close();
        cursor.reset();
        DataTest::TearDown();
    }
    // STORE|DATE|PERC of the rows as python3-dbf reads them (the date as yyyy-mm-dd).
    QStringList rows() const
    {
        QStringList out;
        // Store and percentage are trimmed of their field padding, so "-10.0" compares without
        // leading blanks. The rows keep file order, which lets a test look for a new row at the
        // end.
        for (const auto &r : test::readDbfRows(data + "/SURCHRG.DBF"))
            out << r.value("STORE").trimmed() + "|" + r.value("DATE") + "|" + r.value("PERC").trimmed();
        return out;
    }
    // A new row for stores 10? on Christmas day at Percent.
    void christmas(const QString &percent)
    {
        // An ASSERT in this helper leaves the helper, not the test that called it; a failed insert
        // therefore shows up again in the caller's later checks.
        ASSERT_TRUE(edit->Insert());
        till.Ui.Answer("KeyBoardText", "10?");
        EXPECT_TRUE(edit->CellClick("Store"));
        picked = QDate(2026, 12, 25);
        EXPECT_TRUE(edit->CellClick("Date"));
        till.Ui.Answer("KeyBoardPercent", percent);
        EXPECT_TRUE(edit->CellClick("%"));
        ASSERT_TRUE(edit->Post());
    }

    QDate picked;
    std::unique_ptr<TTableCursor> cursor;
    std::unique_ptr<TSurchargeEdit> edit;
};

TEST_F(SurchargeDays, CellsWriteMaskDateAndPercentage)
{
    const QStringList before = rows();
    christmas("-10");
    // The editor's Rows() gives the date as stored, 20261225, while rows() gives python3-dbf's
    // 2026-12-25.
    EXPECT_TRUE(edit->Rows().contains("10?|20261225|-10.0"));
    EXPECT_THROW(edit->CellClick("Other"), std::invalid_argument);
    // The date editor cancelled, the same percentage: nothing changes.
    picked = QDate();
    EXPECT_FALSE(edit->CellClick("Date"));
    till.Ui.Answer("KeyBoardPercent", "-10");
    EXPECT_FALSE(edit->CellClick("%"));
    EXPECT_TRUE(edit->Close());
    EXPECT_TRUE(rows().contains("10?|2026-12-25|-10.0")) << rows().join('\n').toStdString();
    EXPECT_EQ(rows().size(), before.size() + 1);
}

TEST_F(SurchargeDays, BadMaskAndPercentageAreRefused)
{
    ASSERT_TRUE(edit->Insert());
    // 1000 lies above the upper limit of 999.9, so the cell is refused with one message and the
    // inserted row stays open for the next answers.
    till.Ui.Answer("KeyBoardPercent", "1000");
    EXPECT_FALSE(edit->CellClick("%"));
    EXPECT_EQ(boxes, QStringList{"Discount/Surcharge: The percentage must be between -99.9 and 999.9."});
    till.Ui.Answer("KeyBoardText", "1");
    EXPECT_TRUE(edit->CellClick("Store"));
    // The one-character mask passes the cell and is refused at Post, which adds the second
    // message.
    EXPECT_FALSE(edit->Post());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith("Please enter store mask: Store must be 3 chracters long")) << boxes[1].toStdString();
    EXPECT_TRUE(cursor->Modified()) << "the row stays in edit";
    till.Ui.Answer("KeyBoardText", "???");
    EXPECT_TRUE(edit->CellClick("Store"));
    EXPECT_TRUE(edit->Post());
}

TEST_F(SurchargeDays, CloseRemovesDeletedRowsUnlessAnotherHoldsTheTable)
{
    christmas("5");
    christmas("7.5");
    const int count = rows().size();
    // The count was taken before the delete. The row leaves the file at the pack in Close, not
    // here.
    ASSERT_TRUE(edit->Delete());
    {
        // The second handle lives for this block alone. Its end releases the table, so the Close
        // further down can get exclusive access.
        dbf::DbfTable other;
        other.open(LocalPath(data + "/SURCHRG.DBF").c_str());
        EXPECT_FALSE(edit->Close());
        EXPECT_EQ(boxes.last(), "Safe Pack Failed: Could not get exclusive access to SURCHRG.DBF");
    }
    // The table is shown again after the failed pack; the deletion mark has survived it, as the
    // final count of one row fewer shows.
    edit->Show();
    EXPECT_TRUE(edit->Close());
    EXPECT_EQ(rows().size(), count - 1);
}

TEST_F(SurchargeDays, PageCellsWriteAndItsCloseSavesAndPacks)
{
    // SetUp left the table open in the editor, and the page's pack would fail while another open
    // holds it.
    ASSERT_TRUE(edit->Close());
    const int before = rows().size();
    TfSurcharge page(*dm, *store, till.Ui);
    page.ShowChild();
    EXPECT_FALSE(page.ClosePanel->isHidden());
    page.HalcyonNavigator1->findChild<QAbstractButton *>("Insert")->click();
    till.Ui.Answer("KeyBoardPercent", "12.5");
    // Column 2 is the percentage: the 12.5 typed here comes back in PERC.
    page.DBGrid1CellClick(2);
    // Nothing posts the row before this click, so closing the page has to save the pending insert
    // as well as pack.
    page.CM_Close->click();
    EXPECT_TRUE(page.Packed());
    const QStringList after = rows();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_TRUE(after.last().startsWith("???|")) << after.last().toStdString();
    EXPECT_TRUE(after.last().endsWith("|12.5")) << after.last().toStdString();
}

TEST_F(SurchargeDays, ModalPageClosesAndPacksAndIsAStartUpForm)
{
    ASSERT_TRUE(edit->Close());
    test::ModalDriver driver;
    // The modal call below blocks until the page closes, so the click that closes it is arranged
    // beforehand.
    driver.expect("Surcharge & Discount Days", QString(), test::ModalDriver::click("CM_Close"));
    EXPECT_TRUE(EditSurchargeDays(*dm, *store, till.Ui, nullptr));
    EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
    EXPECT_TRUE(driver.finished());

    // Group 5 of the start-up makes it, hidden, over the parts it was registered with.
    EXPECT_TRUE(StartUpForms::Group(5).contains("TfSurcharge"));
    StartUpForms forms;
    RegisterSurchargeForm(forms, *dm, *store, till.Ui);
    EXPECT_TRUE(forms.IsRegistered("TfSurcharge"));
    TillClock screenClock;
    test::ShelledStartScreen start(screenClock);
    EXPECT_EQ(forms.MakeGroup(5, start.shell), QStringList{"TfSurcharge"});
    TfSurcharge *made = DirectChildForm<TfSurcharge>(&start.screen);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isVisible());
    // Deleting a child widget takes it off its parent's list, so the start screen won't delete it
    // a second time.
    delete made;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so this comes first; a
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
