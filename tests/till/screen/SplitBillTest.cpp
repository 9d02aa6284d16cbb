// The split dialog (offscreen): headings per mode, the lists' own press and release, the split
// panel and its number pad, "&Print Bill" staying open and Accept's results.
#include "support/TestText.h"
#include "support/till/SaleHubFixture.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/tables/TableTransfer.h"
#include "till/screen/sales/SplitBill.h"
#include "till/screen/sales/Suspend.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace norvik::test {
namespace {

using TSide = TSplitLists::TSide;

// Sends the event straight to the viewport, which is where an item view receives its mouse input.
// sendEvent returns after the handlers have run, so the result can be checked on the next line.
void mouse(QListWidget *list, QEvent::Type type, QPoint at)
{
    QWidget *w = list->viewport();
    // The buttons argument gives the state after the event: the left button is down during a press
    // and no longer down on its release.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press on row of from, release over the middle of to.
void drag(QListWidget *from, int row, QListWidget *to)
{
    const QPoint press = from->visualItemRect(from->item(row)).center();
    mouse(from, QEvent::MouseButtonPress, press);
    // Qt delivers a release to the widget that took the press, so the target's middle is converted
    // into the source list's coordinates and usually lies outside its area. The dialog has to find
    // the other list from that point.
    const QPoint over = from->viewport()->mapFromGlobal(to->viewport()->mapToGlobal(to->viewport()->rect().center()));
    mouse(from, QEvent::MouseButtonRelease, over);
}

// Gives each test a sale of three lines: three steaks for seat 1 with the condiment RARE, and one
// wine for seat 2. In the lists these are rows 0, 1 and 2.
class SplitBillForm : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // The table plan of ResumeAndUnlockPages works over the data module.
        openTillData();
        TSell &lines = sale->Sale();
        add(lines, "STEAK", "3", " 1");
        add(lines, "RARE", "3", " 1", true);
        add(lines, "WINE", "1", " 2");
        // Made after the lines are in the sale, and taken down before the sale in TearDown because
        // it works on a reference to it.
        form = std::make_unique<TfSplitBill>(*sale);
        // Records how many lines the sale holds at the moment of printing, which shows what the
        // bill would cover.
        form->Lists().Seams.PrintBill = [this] { printed << QString::number(sale->Sale().LineCount()); };
    }
    void TearDown() override
    {
        form.reset();
        SaleHubTest::TearDown();
    }
    // Uses the description as the code too. Seats are two characters wide, padded on the left, as
    // in " 1".
    static void add(TSell &lines, const char *descr, const char *qty, const char *seat, bool condiment = false)
    {
        TISell line(&lines);
        line.SetCode(descr);
        line.SetDescr(descr);
        line.QTY = Currency::parse(qty);
        line.SEAT = seat;
        line.LCOND = condiment;
        lines.AddItem(line);
    }
    // Keeps the first three fields of each row: the condiment flag, the quantity and the
    // description, so one steak reads "0 1 STEAK" and its condiment "1 3 RARE".
    QStringList texts(QListWidget *list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << TSplitLists::Fields(list->item(i)->text()).mid(0, 3).join(u' ');
        return out;
    }

    std::unique_ptr<TfSplitBill> form;
    QStringList printed;
};

// SplitItems is modal and does not return until the dialog closes, so the steps inside it run from
// the driver's callback, and the result and the sale are checked afterwards.
TEST_F(SplitBillForm, SplitDialogDragsPrintsAndAccepts)
{
    ModalDriver driver;
    int result = -1;
    driver.expect("Split Items from Bill", "", [&](QWidget *) {
        EXPECT_EQ(form->ID_PayNow->text(), "Pay Now");
        EXPECT_EQ(form->ID_PayLater->text(), "Pay Later");
        EXPECT_EQ(form->ID_Later->accessibleName(), "ID_Later");
        // A press on the condiment selects its steak.
        mouse(form->ID_Later, QEvent::MouseButtonPress, form->ID_Later->visualItemRect(form->ID_Later->item(1)).center());
        EXPECT_EQ(form->ID_Later->currentRow(), 0);
        // Released on its own list: nothing.
        mouse(form->ID_Later, QEvent::MouseButtonRelease,
              form->ID_Later->visualItemRect(form->ID_Later->item(2)).center());
        EXPECT_FALSE(form->SplitPanel->isVisibleTo(form.get()));
        EXPECT_EQ(form->ID_Now->count(), 0);
        // Onto the other list: three steaks ask how many.
        drag(form->ID_Later, 0, form->ID_Now);
        EXPECT_TRUE(form->SplitPanel->isVisibleTo(form.get()));
        // The count starts at 1 each time the panel opens for a line of more than one.
        EXPECT_EQ(form->ID_SplitNum->text(), "1");
        form->CM_Move1->click();
        EXPECT_FALSE(form->SplitPanel->isVisibleTo(form.get()));
        // Moving one of three steaks splits the line into 1 and 2. The condiment goes along to the
        // new line and also stays with the old one, its own quantity of 3 unchanged on both sides.
        EXPECT_EQ(texts(form->ID_Now), (QStringList{"0 1 STEAK", "1 3 RARE"}));
        EXPECT_EQ(texts(form->ID_Later), (QStringList{"0 2 STEAK", "1 3 RARE", "0 1 WINE"}));
        form->CM_PrintBill->click();
        EXPECT_TRUE(form->isVisible());
        form->CM_Accept->click();
    });
    result = form->SplitItems();
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
    EXPECT_EQ(result, TSplitLists::ResultOK);
    // Two lines were in the sale while printing, the steak and its condiment from the pay-now
    // list, and not the three it began with.
    EXPECT_EQ(printed, QStringList{"2"});
    // Puts the pay-later list into the sale, so the steak line now has the 2 that were left.
    // GetItem counts from 1.
    form->ApplyLaterList();
    EXPECT_EQ(sale->Sale().LineCount(), 3);
    EXPECT_EQ(sale->Sale().GetItem(1).QTY, Currency::fromInt(2));
}

// In transfer mode the lines begin on the transfer side and dragging leaves them on the old table,
// the opposite direction to a split.
TEST_F(SplitBillForm, TransferHeadingsAndThePad)
{
    ScriptedKeyboard keyboard;
    keyboard.answers = {"2"};
    // With the touch screen on, a click on the number asks the scripted keyboard for the quantity,
    // which answers 2.
    sale->Foundation().Store().SetTouchScreen(true);
    ModalDriver driver;
    driver.expect("Transfer Table Items", "", [&](QWidget *) {
        EXPECT_EQ(form->ID_PayNow->text(), "Transfer to T2");
        EXPECT_EQ(form->ID_PayLater->text(), "Leave on T1");
        EXPECT_EQ(form->ID_Now->count(), 3);
        drag(form->ID_Now, 0, form->ID_Later);
        form->ID_SplitNumClick();
        EXPECT_EQ(form->ID_SplitNum->text(), "2");
        // Moves the number shown, 2 of the 3 steaks, where CM_Move1 would move one.
        form->CM_MoveCnt->click();
        EXPECT_EQ(texts(form->ID_Later), (QStringList{"0 2 STEAK", "1 3 RARE"}));
        form->CM_Cancel->click();
    });
    EXPECT_EQ(form->TransferItems("T1", "T2"), TSplitLists::ResultCancel);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(keyboard.asked, QStringList{"Tranfer Quantity"});
    // After Cancel the sale is put back as it was, so the steak line has its 3 again although 2
    // had been dragged over.
    form->RestoreSale();
    EXPECT_EQ(sale->Sale().GetItem(1).QTY, Currency::fromInt(3));
}

// The plan's "Resume" and "UnlockTable" pages.
TEST_F(SplitBillForm, ResumeAndUnlockPages)
{
    QStringList requests;
    // Answers the request for all tables with three rows and refuses each other query. The third
    // field of a request says what is wanted, as in TABLE|100|PREVIEW|ANN.
    siteServer.OnSendQuery = [&requests](TRxTx &rx, int) {
        const QString line = piped(rx.RequestLines.value(0));
        requests << line;
        if (line.section(u'|', 2, 2) == "ALL") {
            rx.ReplyLines = {bar("F|ID|NAME|STAT|STATX|RESVD|VALUE"), "DATA", bar("1|T1|B| ||0"),
                             bar("2|T2|U| ||0"), bar("3|T3|B| ||0"), bar("|DATA"), bar("STAT|OK|0")};
            return true;
        }
        rx.ReplyLines = {bar("STAT|no such sale")};
        return false;
    };
    // Requests sent without waiting for reply lines go into the same record, so both kinds can be
    // filtered together below.
    siteServer.OnTx = [&requests](const QString &query, int, bool) {
        requests << piped(query.toLatin1());
        return true;
    };
    TPosMain main(nullptr, sale->MainParts(), salesView, collaborators);
    TMenuActions menus(main);
    TTableActions tables(main);
    TfSuspend plan(*sale, tables, menus);
    // The names come unsorted and one has a trailing blank; the list must show ANN first and
    // select it.
    plan.Transfer().Seams.GetTableNames = [](QStringList &names) { names = {"ZED ", "ANN"}; };

    ModalDriver driver;
    driver.expect("Select Sale to Resume", "", [&](QWidget *) {
        EXPECT_EQ(plan.ID_ResumeList->count(), 2);
        EXPECT_EQ(plan.ID_ResumeList->item(0)->text(), "ANN");
        EXPECT_EQ(plan.ID_ResumeList->currentRow(), 0);
        plan.CM_Cancel->click();
    });
    EXPECT_EQ(plan.SelectResumeSale(), "");
    EXPECT_EQ(requests.filter("PREVIEW"), QStringList{"TABLE|100|PREVIEW|ANN"}) << "the first one previewed";

    // T1 and T3 have status B and are listed; T2 has status U and is left out, which makes T3 the
    // second row.
    driver.expect("Unlock Tables", "", [&](QWidget *) {
        // An ASSERT leaves only this callback, but it does keep item(1) from being used when the
        // row is absent.
        ASSERT_EQ(plan.ID_Tables->count(), 2);
        EXPECT_EQ(plan.ID_Tables->item(1)->text(), "T3");
        plan.ID_Tables->item(1)->setCheckState(Qt::Checked);
        plan.CM_Unlock->click();
    });
    plan.UnlockTables();
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
    // Only the ticked table is sent; T1 stays listed but gets no request.
    EXPECT_EQ(requests.filter("UNLOCK"), QStringList{"TABLE|100|UNLOCK|T3"});
    plan.Plan().Finish();
}

} // namespace
} // namespace norvik::test

// Qt needs its application object before a widget is made, so it is created ahead of the tests and
// lives until they have all run.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
