// The printer status list tabulated for the hardware page and the status window, over the fake
// spooler's status reply; the status window's rows, texts and timer, offscreen.

#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/StatusGrid.h"
#include "till/print/forms/P_Status.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

class StatusView : public PrintJobTest {
protected:
    // Replaces the whole list under the lock, so a test can call it again to make printers vanish
    // between two reads.
    void setPrinters(const QList<QByteArray> &lines)
    {
        std::lock_guard lock(mutex);
        statusLines.clear();
        for (const QByteArray &line : lines)
            statusLines << bar(line);
    }
    // The column count selects the layout: 4 gives a title row and a location, 8 gives no titles
    // but a job count in the last cell, and 7 leaves that count out.
    QList<QStringList> rows(int columns)
    {
        TTextGrid grid(columns);
        printer->FillStatusGrid(grid);
        QList<QStringList> out;
        for (int r = 0; r < grid.RowCount(); ++r)
            out << grid.Row(r);
        return out;
    }
};

TEST_F(StatusView, HardwarePageHasTitlesAndLocations)
{
    // The third field is split after three digits for the location, so 100001 becomes "100:001".
    // State, time and job count have no column in this layout.
    setPrinters({"KITCHEN|Kitchen Docket|100001|BAR|IDLE||10:00:01|0", "BAR|Bar Printer|100002||OFF||10:00:02|2"});
    EXPECT_EQ(rows(4), (QList<QStringList>{{"Name", "Description", "Redirect", "Location"},
                                           {"KITCHEN", "Kitchen Docket", "BAR", "100:001"},
                                           {"BAR", "Bar Printer", "", "100:002"}}));
}

TEST_F(StatusView, StatusWindowRowsWithJobCounts)
{
    // The last fields cover the job count's edges: 3 gives "3 Jobs", 1 gives the singular "1 Job",
    // and 0, the fraction 2.5 and a missing field each give an empty cell.
    setPrinters({"P1|One|100001||PRINT|P1.L03|10:00:01|3", "P2|Two|100001||IDLE||10:00:02|1",
                 "P3|Three|100001||IDLE||10:00:03|0", "P4|Four|100001||IDLE||10:00:04|2.5",
                 "P5|Five|100001||IDLE"});
    const QList<QStringList> got = rows(8);
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[0], QStringList({"P1", "One", "100001", "", "PRINT", "P1.L03", "10:00:01", "3 Jobs"}));
    QStringList jobs;
    for (const QStringList &row : got)
        jobs << row[7];
    EXPECT_EQ(jobs, QStringList({"3 Jobs", "1 Job", "", "", ""}));
    // A short line: its missing cells empty.
    EXPECT_EQ(got[4], QStringList({"P5", "Five", "100001", "", "IDLE", "", "", ""}));
    // Seven columns: no job count.
    EXPECT_EQ(rows(7).value(0).size(), 7);
}

TEST_F(StatusView, ReplyWithoutEndTakesTheLinesToTheEnd)
{
    statusEnd = false;
    setPrinters({"P1|One|100001||IDLE||10:00:01|0", "P2|Two|100001||IDLE||10:00:02|0"});
    EXPECT_EQ(rows(8).size(), 2);
}

TEST_F(StatusView, UnreachableServerGivesNoRows)
{
    statusRefused = true;
    EXPECT_TRUE(rows(8).isEmpty());
    // The title row does not depend on the reply, so the four-column layout still has one row when
    // the server refuses.
    EXPECT_EQ(rows(4).size(), 1);
}

// One status line with the texts and picture number expected for its row. A row too short to hold
// a state gives no texts and picture -1.
struct RowTextCase {
    const char *name;
    QByteArray line;
    QStringList lines;
    int picture;
};

class StatusRowText : public testing::TestWithParam<RowTextCase> {};

TEST_P(StatusRowText, StateTexts)
{
    // These rows are what a redirect is looked up in: BAR is found and shown by its description,
    // "Bar Printer", while GONE matches no row and counts as not redirected. The row under test is
    // added to them below.
    const QList<QStringList> all = {{"BAR", "Bar Printer", "100002", "", "IDLE", "", "", ""},
                                    {"KIT", "Kitchen", "100002", "", "IDLE", "", "", ""}};
    TTextGrid grid(8);
    // This overload takes the lines directly, so the cases need neither the hub nor a server
    // reply.
    TPosPrinter::FillStatusGrid(grid, {bar(GetParam().line)});
    const TPrinterRowText text = PrinterRowText(grid.Row(0), all + QList<QStringList>{grid.Row(0)});
    EXPECT_EQ(text.Lines, GetParam().lines);
    EXPECT_EQ(text.Picture, GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(
    Print, StatusRowText,
    testing::Values(RowTextCase{"idle", "P1|Front|100001||IDLE||10:00:01|0", {"Ready to Print"}, 0},
                    RowTextCase{"printing", "P1|Front|100001||PRINT|P1.L07|10:00:01|1", {"Printing : P1.L07"}, 1},
                    RowTextCase{"error_redirected", "P1|Front|100001|BAR|ERROR||10:00:01|0",
                                {"Paper Out / Printer Unplugged", "Redirect to : Bar Printer"}, 3},
                    RowTextCase{"error_to_an_unknown_printer", "P1|Front|100001|GONE|ERROR||10:00:01|0",
                                {"Paper Out / Printer Unplugged", "Printer is not redirected"}, 3},
                    RowTextCase{"offline", "P1|Front|100001||OFF||10:00:01|0", {"Printer Offline"}, 2},
                    RowTextCase{"waiting", "P1|Front|100001||INIT||10:00:01|0", {"Waiting for Printer"}, 2},
                    RowTextCase{"stub_printer", "stub|Slip|100001||INIT||10:00:01|0", {"No Status Available"}, 2},
                    RowTextCase{"short_line", "P1|Front", {}, -1}),
    [](const auto &p) { return std::string(p.param.name); });

// Drives one window through a full list, a shorter one, a refusal and a modal run, so that rows
// left over from an earlier fill would show up in the row count.
TEST_F(StatusView, WindowShowsExactlyTheLastFillAndStopsItsTimer)
{
    // Printer i gets i - 1 jobs, so model row 2, counted from zero, is Printer 3 with 2 jobs.
    QList<QByteArray> six;
    for (int i = 1; i <= 6; ++i)
        six << "P" + QByteArray::number(i) + "|Printer " + QByteArray::number(i) + "|100001||IDLE||10:00:00|" +
                   QByteArray::number(i - 1);
    setPrinters(six);
    TfP_Status form(*printer);
    EXPECT_EQ(form.windowTitle(), "Printer Status");
    // Building the window must not start polling; the timer is expected to run only while the
    // window is shown.
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 2000);
    form.Refresh();
    ASSERT_EQ(form.Model->rowCount(), 6);
    EXPECT_EQ(form.Model->index(2).data(Qt::AccessibleTextRole).toString(), "Printer 3, Ready to Print, 2 Jobs");

    setPrinters(six.mid(0, 4));
    form.Refresh();
    EXPECT_EQ(form.Model->rowCount(), 4);
    statusRefused = true;
    form.Refresh();
    EXPECT_EQ(form.Model->rowCount(), 0);
    statusRefused = false;

    // Shown: the rows are painted 48 high and the timer runs until the window closes.
    setPrinters(six);
    bool running = false;
    int rowHeight = 0;
    QImage picture;
    // A zero timer fires only once an event loop runs, which here is the one inside exec(), so the
    // lambda sees the window open. The locals it captures by reference outlive it because exec()
    // blocks until the window closes.
    QTimer::singleShot(0, &form, [&] {
        form.Refresh();
        // The timer's state has to be read here, as it is expected to be stopped again by the time
        // exec() returns.
        running = form.Timer1->isActive();
        rowHeight = form.Printers->visualRect(form.Model->index(0)).height();
        picture = form.grab().toImage();
        // Ends the modal loop; without this click exec() would not return and the test would hang.
        form.CM_Done->click();
    });
    form.exec();
    EXPECT_TRUE(running);
    EXPECT_EQ(rowHeight, 48);
    EXPECT_FALSE(picture.isNull());
    EXPECT_FALSE(form.Timer1->isActive());
}

// Compares each picture with the later ones, six pairs in all, so that no two states can look
// alike. The numbers 0 to 3 are those the row text cases expect.
TEST(StatusPictures, FourPicturesOf32Pixels)
{
    QList<QImage> pictures;
    for (int i = 0; i < 4; ++i) {
        const QPixmap pm = TPrinterStatusDelegate::Picture(i);
        EXPECT_EQ(pm.size(), QSize(32, 32));
        pictures << pm.toImage();
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets and QPixmap need a full QApplication, not just a QCoreApplication, and it must exist
    // before the first test creates one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
