// The journal form offscreen over the report fixture's data folder: the pages by record type, the
// tab colours, the card labels, the part-payment entries and Move Now through a scripted gate.

#include "till/backoffice/reports/ReportsFixture.h"
#include "till/backoffice/pages/reports/Journal.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/print/DocumentFrames.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/RightGate.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

namespace norvik::reports_test {
namespace {

// A document host whose callbacks do nothing, handed to the form through parts(). The tests look
// only at widgets, tables and messages, so previews go nowhere and AskStartDate answers with a
// null QDate, which Qt counts as invalid.
class NoHost : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    QDate AskStartDate() override { return {}; }
};

class JournalForm : public Reports {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below work on its tables, sale and ini
        // objects. The position lines are emptied so that a test sees only the ones it adds
        // itself, which matters for the part-payment tab.
        Reports::SetUp();
        emptyTable(dm().tPosLine);
        sum("5", "7", "ANN", "0", "0");
        sale->Clerk().SetClerk("7");
        // Only the first card gets a name, so a test can see both a configured label and the
        // numbered one used for the second card.
        foundation->Ini().CardName(1).SetValue("Visa");
        // The sale engine's gate as the sales form answers it.
        sale->Gate().OnClerkPassword = [this](const TRightRequest &R) {
            // Counts each request and keeps the kind of the latest one. The answer is read at call
            // time, so a test can change gateAnswer between two clicks.
            ++gateAsked;
            ownIdEachTime = R.How == TAsk::HolderEachTime;
            return gateAnswer;
        };
    }
    void head(const char *number, const char *type, const Row &more = {})
    {
        // The number is padded to nine characters, so "1" becomes eight blanks and a 1. That is
        // the form TRSNUM has on the position lines, and it ties the lines to their head.
        Row r{{"NUMBER", QString(number).rightJustified(9)}, {"TR_TYPE", type}, {"INVDATE", "20240201"},
              {"TRN_TIME", "12:30"}, {"CLERK", "7"}};
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tPosHead, r);
    }
    TfJournal::TParts parts()
    {
        // The gate passed here is the one whose OnClerkPassword was scripted in SetUp, so Move Now
        // in the form ends in that lambda.
        return {*sale, *printer, host, sale->Gate(), {}};
    }
    NoHost host;
    int gateAsked = 0;
    bool gateAnswer = true;
    bool ownIdEachTime = false;
};

TEST_F(JournalForm, EmptyJournalShowsNoForm)
{
    bool ran = false;
    // No head record exists here, so the callback that would receive the form must not run and the
    // user gets the empty-journal text instead.
    TfJournal::ShowJournal(parts(), nullptr, [&ran](TfJournal &) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(shown.join('\n').contains(JournalBrowser::EmptyText));
}

TEST_F(JournalForm, PagesByRecordType)
{
    // Four heads of four types. The form opens on the last one and each BackClick steps to the
    // next lower number, so the checks run 4, 3, 2, 1.
    head("1", "PUR", {{"INVTOTAL", "10.00"}, {"CASH_AMT", "10.00"}});
    data_test::addRow(dm().tPosLine, {{"TRSNUM", "        1"}, {"CODE", "A1"}, {"DESC", "Apple <b>"}, {"QTY", "1"},
                                      {"PRICE", "10"}, {"CLERK", "7"}, {"TIME", "1230"}});
    // PSTATUS "PP" sends this line to the part-payment list instead of the grid. That is why the
    // grid and the list each hold one entry for sale 1.
    data_test::addRow(dm().tPosLine, {{"TRSNUM", "        1"}, {"DESC", "Cash"}, {"PRICE", "4"}, {"CLERK", "7"},
                                      {"TIME", "1230"}, {"PSTATUS", "PP"}});
    head("2", "PO", {{"CASH_AMT", "5.00"}, {"COMMENT", "Milk"}});
    head("3", "M", {{"COMMENT", "MEDIA Cash>Visa 1.00"}, {"CUSTOMER", "1"}});
    head("4", "LPY", {{"LAYBY_ACC", "77"}});
    TfJournal form(parts());
    ASSERT_TRUE(form.Open());
    EXPECT_EQ(form.Book2->currentIndex(), 1);
    EXPECT_EQ(form.ID_LaybyLabel->text(), "Layby Payment");
    EXPECT_TRUE(form.CM_Print->isEnabled());
    form.BackClick();
    EXPECT_EQ(form.Book->currentIndex(), int(JournalBrowser::Page::Move));
    EXPECT_EQ(form.ID_MoveCaption->text(), "Media Change");
    EXPECT_FALSE(form.CM_Print->isEnabled());
    form.BackClick();
    EXPECT_EQ(form.Book->currentIndex(), int(JournalBrowser::Page::PayOut));
    EXPECT_EQ(form.ID_Action->text(), "Pay Out");
    EXPECT_FALSE(form.CM_Print->isEnabled());
    EXPECT_TRUE(form.MoneyPanel->isHidden());
    form.BackClick();
    EXPECT_EQ(form.Book->currentIndex(), int(JournalBrowser::Page::PosLine));
    EXPECT_EQ(form.ID_TransType->text(), "Purchase");
    ASSERT_EQ(form.PLGrid->rowCount(), 1);
    // The angle brackets must reach the cell unchanged, not be taken as markup.
    EXPECT_EQ(form.PLGrid->item(0, 1)->text(), "Apple <b>");
    EXPECT_EQ(form.PLGrid->item(0, 3)->text(), "$10.00");
    EXPECT_EQ(form.PLGrid->item(0, 4)->text(), "ANN");
    ASSERT_EQ(form.List->count(), 1);
    EXPECT_EQ(form.List->item(0)->data(Qt::AccessibleTextRole).toString(), "ANN 1230 Cash$4.00");
    EXPECT_TRUE(form.PC->isTabVisible(form.PC->indexOf(form.PartPay)));
}

TEST_F(JournalForm, TabColoursAndCardLabels)
{
    // A purchase without amounts or lines: nothing can be moved, so the amount reads $0.00, and
    // the part-payment tab stays hidden.
    head("1", "PUR");
    TfJournal form(parts());
    ASSERT_TRUE(form.Open());
    EXPECT_FALSE(form.PC->isTabVisible(form.PC->indexOf(form.PartPay))) << "a sale without part payments";
    EXPECT_EQ(form.PC->tabBar()->tabData(0).value<QColor>(), QColor(0xF9, 0xD4, 0xE4));
    EXPECT_EQ(form.PC->tabBar()->tabData(2).value<QColor>(), QColor(0xEA, 0xE9, 0xD7));
    EXPECT_EQ(form.PC->tabText(2), "Media Change");
    EXPECT_EQ(form.LCcard[0]->text(), "Visa");
    EXPECT_EQ(form.LCcard[1]->text(), "C/Card 2");
    EXPECT_EQ(form.ID_MoveTo->itemText(4), "Visa");
    EXPECT_EQ(form.ID_MoveAmt->text(), "$0.00");
}

TEST_F(JournalForm, MoveNowThroughTheGate)
{
    head("1", "PUR", {{"INVTOTAL", "10.00"}, {"CASH_AMT", "10.00"}});
    TfJournal form(parts());
    ASSERT_TRUE(form.Open());
    form.ID_MoveFrom->setCurrentIndex(0);
    form.ID_MoveFromClick();
    EXPECT_EQ(form.ID_MoveAmt->text(), "$10.00");
    // Entry 4 is the first card, the "Visa" of the label test, so the money should land in
    // CCARD1_AMT.
    form.ID_MoveTo->setCurrentIndex(4);
    // The refusal comes first and the same choice is then tried again, so the second click also
    // shows that a refused move left the cash in place.
    gateAnswer = false;
    EXPECT_EQ(form.CM_MoveClick(), MediaChange::Outcome::GateRefused);
    gateAnswer = true;
    EXPECT_EQ(form.CM_MoveClick(), MediaChange::Outcome::Moved);
    EXPECT_EQ(gateAsked, 2);
    EXPECT_TRUE(ownIdEachTime) << "the back office asks the clerk's own ID each time";
    EXPECT_EQ(form.Browser().Money("CASH_AMT"), Currency());
    EXPECT_EQ(form.Browser().Money("CCARD1_AMT"), Currency::fromInt(10));
}

} // namespace
} // namespace norvik::reports_test

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
