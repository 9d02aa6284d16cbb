// The back office's report forms offscreen over the report fixture (DBF engine, print component
// against the fake spooler): each form's defaults, its printing and its refusals.

#include "till/backoffice/reports/ReportsFixture.h"
#include "core/base/RxTx.h"
#include "shopper/ShopperRules.h"
#include "support/ShopperFixture.h"
#include "support/till/PaintCounter.h"
#include "till/backoffice/pages/reports/ReportForms.h"
#include "till/backoffice/pages/accounts/repFSHistory.h"
#include "till/backoffice/data/ShopperContexts.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"
#include "till/backoffice/reports/SupplyOrder.h"
#include "till/foundation/FoundationModules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace norvik::reports_test {
namespace {

// Adds to the Reports fixture what the form tests share. A test builds its form from parts(),
// hands its checks to whileShown and then opens the form, so the checks run inside the modal call
// while the form's widgets are filled, and the printed result is read after it returns.
class ReportForms : public Reports {
protected:
    // Bundles the fixture's own foundation and printer, so rows a test adds beforehand are what
    // the form reports on, and its printing ends in the jobs that jobText() and jobs() read.
    TReportFormParts parts() { return {*foundation, dm(), *printer}; }
    // The form's modal run: checks made while it is shown, then closed.
    template <class Form> void whileShown(Form &form, std::function<void()> check)
    {
        // Replaces the modal loop, which would otherwise wait for a user. The check is captured by
        // value, so it outlives the argument, and a second whileShown on the same form replaces
        // the first. Accepted is what the form sees as the outcome of its run.
        form.RunModal = [check](QDialog &) {
            check();
            return int(QDialog::Accepted);
        };
    }
};

// The shopper history: "&Show" previews the lines, "&Print" prints them as a receipt-printer job,
// with the spin's count of dockets (0: all).
TEST_F(ReportForms, ShopperHistoryShowsAndPrintsTheLastDockets)
{
    const QString dataPath = foundation->Paths().DataPath;
    test::makeShopperTables(dataPath, {{"12345", "Smith", "John", ""}}, {});
    std::vector<shopper::LogRow> rows;
    // Two dockets of one line on the same date let the count show its effect: a count of 1 must
    // give D2, the one appended last, and a count of 0 must give both.
    for (const char *docket : {"D1", "D2"}) {
        shopper::LogRow r;
        r.account = "12345";
        r.saleDate = dbf::DbfDate{2024, 1, 30, false, false};
        r.docket = docket;
        r.prodCode = "P1";
        r.group = 3;
        r.description = "Tea";
        r.amount = Currency::parse("2.5");
        r.qty = Currency::parse("1");
        rows.push_back(r);
    }
    // The rows have to be in the log before the form opens, and they go in under the same data
    // path and account number that the form reads.
    shopper::ShopperRules(dataPath, LockRetry::Till).appendLogRows(rows);
    sale->Shopper().SetAccount("12345");
    TfrepFSHistory form(ShopperHistoryContext(*foundation, sale->Shopper()), *printer);
    EXPECT_EQ(form.windowTitle(), "Shopper History");
    // Show runs with the count at 1 and Print with it at 0 in a single run, so the preview and the
    // print job must differ: D2 alone in the first, D1 and D2 in the second.
    form.RunModal = [&form](TfrepFSHistory &) {
        EXPECT_TRUE(form.lCustomer->text().startsWith("Customer: ")) << form.lCustomer->text().toStdString();
        EXPECT_EQ(form.idHistoryCount->value(), 10);
        form.idHistoryCount->setValue(1);
        form.cmShow->click();
        form.idHistoryCount->setValue(0);
        form.cmPrint->click();
        return int(QDialog::Rejected);
    };
    form.ShowModal();
    const QByteArray previewed = preview.Lines.join('\n');
    EXPECT_TRUE(previewed.contains("Sale No: D2  - On: 30/01/2024")) << previewed.constData();
    EXPECT_FALSE(previewed.contains("Sale No: D1")) << previewed.constData();
    const QByteArray printed = jobText();
    EXPECT_TRUE(printed.contains("Sale No: D1  - On: 30/01/2024")) << printed.constData();
    EXPECT_TRUE(printed.contains("Sale No: D2  - On: 30/01/2024")) << printed.constData();
}

TEST_F(ReportForms, PayoutReportOpensOnTodayWithAllAndPrints)
{
    // Clerk 7 is the one clerk here, so the clerk box later holds two entries: "All" and ANN.
    sum("5", "7", "ANN", "0", "0");
    // The payout is dated 1 February 2024, the day both date boxes open on, so it is printed
    // without touching the dates. The clerk code is padded to five characters, as in the box's "
    // 7=ANN".
    data_test::addRow(dm().tPosHead, {{"NUMBER", "1"}, {"TR_TYPE", "PO"}, {"INVDATE", "20240201"}, {"CLERK", "    7"},
                                      {"TRN_TIME", "09:00"}, {"CASH_AMT", "2"}, {"COMMENT", "INK"}});
    TfPayoutR form(parts());
    EXPECT_EQ(form.windowTitle(), "Payout Report");
    whileShown(form, [&] {
        EXPECT_EQ(form.ID_DateFrom->date(), QDate(2024, 2, 1));
        EXPECT_EQ(form.ID_DateTo->date(), QDate(2024, 2, 1));
        // A failing ASSERT leaves just this lambda, not the test: the form still closes and the
        // expectations after ShowForm still run.
        ASSERT_EQ(form.CClerks->count(), 2);
        EXPECT_EQ(form.CClerks->currentText(), "All");
        // The entry carries two values: the accessible text is the bare name, while the user data
        // keeps the padded code and name as a pair.
        EXPECT_EQ(form.CClerks->itemData(1, Qt::AccessibleTextRole).toString(), "ANN");
        EXPECT_EQ(form.CClerks->itemData(1).toString(), "    7=ANN");
        form.CM_PrnPJ->click();
    });
    form.ShowForm();
    EXPECT_TRUE(form.LastPrinted.contains("01/02/2024 ANN 09:00 $2.00 INK"));
    EXPECT_TRUE(jobText().contains("    Total -   $2.00"));
}

TEST_F(ReportForms, ItemListOpensOnNoGroupingAndPrints)
{
    item("20", "COLA", 2, "0", "0", {{"PRICE1", "2.5"}});
    TfR_PLU form(parts());
    whileShown(form, [&] {
        EXPECT_EQ(form.ID_GroupBy->checkedId(), 0);
        // Choosing button 1 is what turns the heading into "ordered by department"; the form opens
        // on button 0, no grouping.
        form.ID_GroupBy->button(1)->click();
        form.CM_Print->click();
    });
    form.ShowForm();
    // value() yields an empty string when the report has fewer lines, so a short report fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(form.LastPrinted.value(3), "PLU items ordered by department");
    EXPECT_EQ(jobs().size(), 1);
}

TEST_F(ReportForms, ClerkReportNeedsTheServersClerks)
{
    bool answer = false;
    // Plays the site server. The flag is captured by reference, so the same handler first leaves
    // the query unanswered and later, once answer is true, returns two clerks.
    siteServer.OnSendQuery = [&answer](TRxTx &rx, int) {
        if (!answer)
            return false;
        // The literals are split after \xA6 because a hex escape takes in every hex digit that
        // follows: the A of ANN, the B of BOB and the D of DATA would otherwise become part of the
        // escape.
        rx.ReplyLines = {"DATA", "7\xA6" "ANN", "8\xA6" "BOB", "\xA6" "DATA"};
        return true;
    };
    TfP_ClerkReport form(parts());
    bool wasShown = false;
    whileShown(form, [&] {
        wasShown = true;
        EXPECT_EQ(form.ID_StartDate->date(), QDate(2024, 2, 1));
        EXPECT_EQ(form.ID_Clerk->count(), 2);
        EXPECT_EQ(form.ID_GroupBy->checkedId(), 0);
        // Ticking the box for all clerks must disable the choice of one, and the report must then
        // include BOB, the second clerk, without his being selected.
        form.ID_DoAll->setChecked(true);
        EXPECT_FALSE(form.ID_Clerk->isEnabled());
        form.CM_PrnRPT->click();
    });
    // With no clerks to offer, ShowModal gives up before the modal run, so wasShown stays false
    // and the clerk sees the message instead.
    EXPECT_EQ(form.ShowModal(), QDialog::Rejected);
    EXPECT_FALSE(wasShown);
    EXPECT_TRUE(ui.Fired.contains("MessageOk|Sorry!|There are no active clerks in this store."));
    answer = true;
    form.ShowModal();
    EXPECT_TRUE(wasShown);
    EXPECT_TRUE(form.LastPrinted.contains("Report for BOB"));
}

TEST_F(ReportForms, BestWorstDefaultsKeypadAndBadCount)
{
    // Set before the form is built; in this mode a click on the number box asks for a number
    // through AskNumber.
    foundation->Store().SetTouchScreen(true);
    item("1", "TEA", 1, "0", "0", {{"QSALEP_WTD", "5"}});
    TfBestWorst form(parts());
    QStringList asked;
    form.AskNumber = [&asked](const QString &Title, Currency Value) {
        // The raw value counts ten-thousandths, so the box's 10 arrives as 100000 and 100000 /
        // 10000 is logged as "Enter Number 10".
        asked << Title + " " + QString::number(Value.raw() / 10000);
        return Currency::fromInt(4);
    };
    whileShown(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Best Worst Report");
        EXPECT_EQ(form.Pages->currentIndex(), 0);
        EXPECT_EQ(form.ID_BWType->checkedId(), 0);
        EXPECT_EQ(form.ID_BWQTY->checkedId(), 0);
        EXPECT_EQ(form.PeriodTotals->checkedId(), 0);
        EXPECT_EQ(form.PCBW->currentIndex(), 0);
        EXPECT_FALSE(form.ID_PrepItems->isChecked());
        EXPECT_EQ(form.ENumberItems->text(), "10");
        QTest::mouseClick(form.ENumberItems, Qt::LeftButton);
        EXPECT_EQ(form.ENumberItems->text(), "4");
        // A word instead of a number must be refused with a message and print nothing, yet leave
        // the form usable: the next click, with 1, prints.
        form.ENumberItems->setText("ten");
        form.CM_PrnBW->click();
        EXPECT_TRUE(form.LastPrinted.isEmpty());
        form.ENumberItems->setText("1");
        form.CM_PrnBW->click();
    });
    form.ShowBestWorst();
    // The exact list also proves that the keypad was asked once, by the click, and not by the
    // later setText calls.
    EXPECT_EQ(asked, QStringList{"Enter Number 10"});
    EXPECT_TRUE(ui.Fired.contains("MessageOk|Sorry|Enter a whole number of items."));
    EXPECT_EQ(form.LastPrinted.value(4), "BEST SELLING PLU ITEMS - WEEK TO DATE");
    // The next best/worst form offers the number printed last.
    TfBestWorst again(parts());
    EXPECT_EQ(again.ENumberItems->text(), "1");
}

// The count is only remembered: a terminal settings file that cannot take it does not stop the
// report, and the clerk is told why.
TEST_F(ReportForms, BestWorstPrintsWhenItsCountCannotBeRemembered)
{
    item("1", "TEA", 1, "0", "0", {{"QSALEP_WTD", "5"}});
    TfBestWorst form(parts());
    // The form is already built, so its settings were readable until now. Putting a directory
    // where the settings file was makes a later write to that path fail.
    const QString master = foundation->LIni().MasterPath();
    ASSERT_TRUE(QFile::remove(master));
    ASSERT_TRUE(QDir().mkdir(master));
    whileShown(form, [&] {
        form.ENumberItems->setText("1");
        form.CM_PrnBW->click();
    });
    form.ShowBestWorst();
    EXPECT_EQ(form.LastPrinted.value(4), "BEST SELLING PLU ITEMS - WEEK TO DATE");
    // Exactly one message: the failed write is reported once, and the report above was printed all
    // the same.
    EXPECT_EQ(ui.Fired.filter("MessageOk|").size(), 1) << ui.Fired.join("\n").toStdString();
}

TEST_F(ReportForms, PrintJournalOpensOnTheWholeDay)
{
    // The print journal shares its class with the best/worst report; ShowPrintJournal selects page
    // 1 and sets the other title.
    TfBestWorst form(parts());
    whileShown(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Print Journal");
        EXPECT_EQ(form.Pages->currentIndex(), 1);
        EXPECT_EQ(form.ID_StartTime->currentText(), "Start of Day");
        EXPECT_EQ(form.ID_EndTime->currentText(), "End of Day");
        EXPECT_EQ(form.ID_EndTime->itemText(12), "Noon");
        EXPECT_EQ(form.ID_PJType->checkedId(), 0);
        form.CM_PrnPJ->click();
    });
    form.ShowPrintJournal();
    EXPECT_EQ(form.LastPrinted.value(0), "Transact. on term. 001 100");
}

// Each report built from the tables shows that it works (its progress window, wait box or page) and
// lets the screen paint while it builds, then takes its display away again.
TEST_F(ReportForms, LongReportsShowTheirProgressAndPaintWhileBuilding)
{
    item("20", "COLA", 2, "0", "0", {{"PRICE1", "2.5"}});
    // One report to run: run() builds its own form, prints, and returns the number of work steps
    // the form counted.
    struct Case {
        const char *name;
        const char *shown; // the display's object name; empty: the user side's wait box
        std::function<int()> run;
    };
    const Case cases[] = {
        {"item list", "fProgress",
         [&] {
             TfR_PLU form(parts());
             form.show();
             form.CM_Print->click();
             // findChildren also finds hidden widgets, so the progress window must be gone from
             // the form, not merely hidden, when the click returns.
             EXPECT_TRUE(form.findChildren<QWidget *>("fProgress").isEmpty());
             return form.LastWorkSteps;
         }},
        {"best and worst", "",
         [&] {
             TfBestWorst form(parts());
             form.show();
             form.PCBW->setCurrentIndex(1);
             form.CM_PrnBW->click();
             return form.LastWorkSteps;
         }},
        {"print journal", "Processing",
         [&] {
             TfBestWorst form(parts());
             int steps = 0;
             // This case prints from within the modal run, so the step count is copied out there,
             // right after the click.
             whileShown(form, [&] {
                 form.show();
                 form.CM_PrnPJ->click();
                 EXPECT_EQ(form.Pages->currentIndex(), 1);
                 steps = form.LastWorkSteps;
             });
             form.ShowPrintJournal();
             return steps;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages left by an earlier case would spoil the exact counts of MessageWait and
        // MessageHide below.
        ui.Fired.clear();
        // Has to exist before run() starts, because the display it watches for comes and goes
        // within that call.
        test::PaintCounter paints(QString::fromLatin1(c.shown));
        EXPECT_GE(c.run(), 1);
        if (*c.shown) {
            EXPECT_GE(paints.Paints(), 1);
        } else {
            const QStringList box = ui.Fired.filter("MessageWait|Processing Date|Searching for the PLU items that "
                                                    "match your search criteria.");
            EXPECT_EQ(box.size(), 1) << ui.Fired.join('\n').toStdString();
            EXPECT_EQ(ui.Fired.filter("MessageHide").size(), 1);
        }
    }
}

TEST_F(ReportForms, SuppliesOpensOnlyWithTableAndAddressAndMailsTheOrder)
{
    TfSupplies form(parts());
    bool wasShown = false;
    whileShown(form, [&] { wasShown = true; });
    // Each missing setting is named, the address first.
    const QString path = SupplyOrder::TablePath(*foundation);
    // With the buy list removed and no address set, both settings are missing; the message must
    // name the address.
    QFile::remove(path);
    EXPECT_EQ(form.ShowForm(), QDialog::Rejected);
    EXPECT_EQ(ui.Fired.filter("MessageOk|Order Supplies|No supplier e-mail address is set: the shared setting "
                              "Supplies in section [Store] of Tillex.INI").size(),
              1)
        << ui.Fired.join('\n').toStdString();
    foundation->Ini().Supplies.SetValue("orders@example.org");
    ui.Fired.clear();
    EXPECT_EQ(form.ShowForm(), QDialog::Rejected);
    EXPECT_EQ(ui.Fired.filter("MessageOk|Order Supplies|No supplier buy list is set: BUYLIST.DBF").size(), 1)
        << ui.Fired.join('\n').toStdString();
    // Now the reverse: the table is about to exist but the address is blank, which must still keep
    // the form from opening.
    foundation->Ini().Supplies.SetValue("");
    dbf::DbfTable::create(LocalPath(path), {"QTY;N;8;2", "ITEM;C;60;0"}, true);
    {
        // The inner block ends the table object, opened exclusively, before the form needs the
        // same table.
        dbf::DbfTable t;
        t.open(LocalPath(path), dbf::DbfTable::OpenMode::Exclusive);
        t.append();
        t.setText("QTY", "0");
        t.setText("ITEM", "NAPKINS");
        t.post();
    }
    EXPECT_EQ(form.ShowForm(), QDialog::Rejected); // Store:Supplies blank
    EXPECT_FALSE(wasShown);
    foundation->Ini().Supplies.SetValue("orders@example.org");
    QStringList sent;
    // Takes the place of real mailing and keeps address and body, so one mail adds exactly two
    // strings to sent.
    form.SendMail = [&sent](const QString &To, const QString &Body) {
        sent << To << Body;
        return true;
    };
    whileShown(form, [&] {
        wasShown = true;
        auto *grid = form.findChild<QTableWidget *>("Grid1");
        ASSERT_EQ(grid->rowCount(), 1);
        form.CM_Email->click(); // no quantity: nothing sent
        EXPECT_TRUE(sent.isEmpty());
        // Column 0 is the quantity. With 3 entered the body becomes a line break followed by "3 x
        // NAPKINS"; a row left at 0 is not ordered.
        grid->item(0, 0)->setText("3");
        form.CM_Email->click();
    });
    form.ShowForm();
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(sent, (QStringList{"orders@example.org", "\r\n3 x NAPKINS"}));
}

} // namespace
} // namespace norvik::reports_test

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin when the QApplication is constructed, so the variable must be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
