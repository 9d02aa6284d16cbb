/*
 * Checks how report and receipt text reaches the preview form and the spooled job. The first
 * tables call TfPrinter's text helpers directly, without a form. The fixture then builds a form
 * over the printer component; text written through the form goes to the component, which spools it
 * as a job such as PRN.L00 and passes preview lines back to the form's memo. Where the form opens
 * modally, the driver must be told beforehand what to do, since the printing call returns only
 * after the form is closed.
 */
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/KavStore.h"
#include "till/print/forms/Printer.h"
#include "till/print/printer/KavPrint.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

struct EscapeCase {
    const char *name;
    QString raw;
    QString shown;
};

class EscapesView : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapesView, Lines)
{
    EXPECT_EQ(TfPrinter::EscapesView(GetParam().raw), GetParam().shown);
}

// This mark starts a printer escape. T, R and B are followed by a digit while L, C and O stand
// alone, so the view has to drop either three or two characters.
const QString Bar(QChar(0xA6));
const QString Header1 = QStringLiteral("--------- Kitchen Printer 1 -----------");
const QString Header2 = QStringLiteral("--------- Kitchen Printer 2 -----------");

// Lines with a kitchen number are gathered under that kitchen's header, kitchens in rising order
// and lines in written order. In the mixed row Table 5 has no prefix and stays on top, Steak goes
// under header 1, and Soup and Bread share header 2. Neither 9:00am nor 6: is taken for a kitchen
// prefix.
INSTANTIATE_TEST_SUITE_P(
    Preview, EscapesView,
    testing::Values(
        EscapeCase{"tall", Bar + "T1" + Bar + "R1Table 12" + Bar + "T0" + Bar + "R0", "Table 12"},
        EscapeCase{"codes", Bar + "L" + Bar + "B1Total" + Bar + "B0" + Bar + "C" + Bar + "O", "Total"},
        EscapeCase{"kitchens", "2: Soup\n1: Steak", Header1 + "\nSteak\n" + Header2 + "\nSoup"},
        EscapeCase{"receipt time", "Open 9:00am-5pm\n9:00am-5pm", "Open 9:00am-5pm\n9:00am-5pm"},
        EscapeCase{"kitchen 6 is text", "6: Six", "6: Six"},
        EscapeCase{"mixed", "Table 5\n2: Soup\n1: Steak\n2: Bread",
                   "Table 5\n" + Header1 + "\nSteak\n" + Header2 + "\nSoup\nBread"}),
    [](const auto &row) {
        // googletest accepts letters, digits and underscores in a parameter name, so "receipt
        // time" becomes receipt_time.
        std::string n = row.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

struct MoneyCase {
    const char *name;
    // True keeps a line that would otherwise be dropped because its amount is zero or negative.
    bool force;
    const char *amount;
    QByteArray text;
};

class MoneyLines : public testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyLines, Text)
{
    const MoneyCase &c = GetParam();
    EXPECT_EQ(TfPrinter::MoneyText("Cash", c.force, Currency::parse(c.amount)), c.text);
}

// The label is right-aligned in 24 columns, then come three blanks, the $ and the amount
// right-aligned in ten. Cash has 4 letters, hence the 20 blanks in front; 12.50 gets five blanks
// before it.
INSTANTIATE_TEST_SUITE_P(
    Preview, MoneyLines,
    testing::Values(MoneyCase{"amount", false, "12.5", QByteArray(20, ' ') + "Cash   $     12.50"},
                    MoneyCase{"negative_optional", false, "-5", QByteArray()},
                    MoneyCase{"zero_optional", false, "0", QByteArray()},
                    MoneyCase{"negative_forced", true, "-5", QByteArray(20, ' ') + "Cash   $     -5.00"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(PreviewSpaces, AtLeastOne)
{
    EXPECT_EQ(TfPrinter::Spaces(3), "   ");
    EXPECT_EQ(TfPrinter::Spaces(0), " ");
}

class PreviewForm : public PrintJobTest {
protected:
    void SetUp() override
    {
        PrintJobTest::SetUp();
        // The form is built on the printer, so the base set-up comes first and the form is
        // destroyed before the base tear-down.
        form = std::make_unique<TfPrinter>(*printer);
    }
    void TearDown() override
    {
        form.reset();
        PrintJobTest::TearDown();
    }
    std::unique_ptr<TfPrinter> form;
};

// With output 1 "Screen" the lines show in the memo of the modal form, then print in one job.
TEST_F(PreviewForm, PrintLinesPreviewsThenPrints)
{
    foundation->Store().SetPrintOutput(1, QStringLiteral("Screen"));
    QString memo;
    ModalDriver driver;
    // Registered before PrintLines because the form blocks inside that call; the click on CM_Close
    // ends the modal loop so that printing can follow.
    driver.expect("Print Preview", "", [&](QWidget *) {
        memo = form->Memo1->toPlainText();
        ModalDriver::findButton(form.get(), "CM_Close")->click();
    });
    form->PrintLines({"One", "Two"});
    EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(memo, "One\nTwo");
    // The memo holds the two lines alone, while the job also gets the head |H, |L with an empty
    // line, four empty lines at the end and |C.
    EXPECT_EQ(jobBytes("PRN.L00"), bar("|H|L\r\n\r\nOne\r\nTwo\r\n\r\n\r\n\r\n\r\n|C\r\n"));
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"}));
    EXPECT_FALSE(form->PosPrinter->Printing);
}

// Output 1 "Printer": the document frame prints without showing the form.
TEST_F(PreviewForm, DocumentFrameOnPrinterOnly)
{
    ModalDriver driver;
    form->DocumentFrame([&] {
        form->WriteLn("Shift");
        form->MoneyLine("Cash", false, Currency::parse("-5"));
        form->MoneyLine("Card", false, Currency::parse("3"));
    });
    EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(jobBytes("PRN.L00"), bar("|HShift\r\n") + QByteArray(20, ' ') + "Card   $      3.00\r\n");
    EXPECT_EQ(requestLines(2).size(), 2);
}

// On screen the frame's lines reach the memo, escapes hidden until asked for.
TEST_F(PreviewForm, DocumentFrameOnScreenWithEscapes)
{
    foundation->Store().SetPrintOutput(1, QStringLiteral("Both"));
    QString hidden, withEscapes;
    ModalDriver driver;
    driver.expect("Print Preview", "", [&](QWidget *) {
        hidden = form->Memo1->toPlainText();
        // The memo is read again straight after the box is ticked, so the form must rebuild its
        // text from the raw lines at once.
        form->chShowEscapes->setChecked(true);
        withEscapes = form->Memo1->toPlainText();
        form->CM_Close->click();
    });
    // The literal is split after \xA6 because a hex escape takes in every hex digit that follows,
    // and B, 1 and 0 are hex digits.
    form->DocumentFrame([&] { form->WriteLn("\xA6" "B1Shift\xA6" "B0"); });
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(hidden, "Shift");
    EXPECT_EQ(withEscapes, QStringLiteral("\u00A6B1Shift\u00A6B0"));
    EXPECT_EQ(jobBytes("PRN.L00"), bar("|H|B1Shift|B0\r\n"));
}

// The receipt frame over the form: shown (not modally) while the receipt is written, then modally
// with the receipt; the job closed with its copies once the preview is closed.
TEST_F(PreviewForm, ReceiptFrameShowsTheFormWhileWritingAndModallyAtTheEnd)
{
    foundation->Store().SetPrintOutput(1, QStringLiteral("Screen"));
    bool shownWhileWriting = false;
    QString memo;
    ModalDriver driver;
    driver.expect("Print Preview", "", [&](QWidget *) {
        memo = form->Memo1->toPlainText();
        form->CM_Close->click();
    });
    DocumentFrames::Receipt(*form->PosPrinter, *form, 0, [&] {
        shownWhileWriting = form->isVisible() && form->Book->currentIndex() == TfPrinter::pgPrint;
        form->WriteLn("Layby");
    });
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(shownWhileWriting);
    EXPECT_EQ(memo, "Layby");
    EXPECT_EQ(jobBytes("PRN.L00"), bar("|HLayby\r\n"));
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"}));
}

// The component's preview events open the form modally on the "Print" page.
TEST_F(PreviewForm, ComponentPreviewShowsTheForm)
{
    ModalDriver driver;
    int page = -1;
    driver.expect("Print Preview", "", [&](QWidget *) {
        page = form->Book->currentIndex();
        QTest::keyClick(form.get(), Qt::Key_Escape); // no cancel action: stays
        EXPECT_TRUE(form->isVisible());
        form->CM_Close->click();
    });
    form->PosPrinter->PreviewList({"Three"});
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(page, int(TfPrinter::pgPrint));
    EXPECT_EQ(form->RawText(), "Three");
}

// All Dates gives a null date, which tells "no start date" from a chosen one. The second round
// reuses the same form, so the earlier answer must not linger.
TEST_F(PreviewForm, AskStartDate)
{
    ModalDriver driver;
    driver.expect("Print Preview", "", ModalDriver::click("All Dates"));
    EXPECT_TRUE(form->AskStartDate().isNull());
    driver.expect("Print Preview", "", [&](QWidget *) {
        form->Calendar->setSelectedDate(QDate(2026, 3, 4));
        form->BitBtn2->click();
    });
    EXPECT_EQ(form->AskStartDate(), QDate(2026, 3, 4));
}

struct DrawerCase {
    const char *name;
    QString drawer;
    bool receiptOpen;
    QStringList requests;
    QString file;
    QByteArray bytes;
};

// WithParamInterface is used because PreviewForm is already a test fixture; TestWithParam would
// bring in a second testing::Test base.
class Drawers : public PreviewForm, public testing::WithParamInterface<DrawerCase> {};

// A body that fails leaves no job behind and submits nothing.
TEST_F(PreviewForm, FailedDocumentFrameDropsItsJob)
{
    EXPECT_THROW(form->DocumentFrame([&] {
        form->WriteLn("Shift");
        throw EInOutError("disk full");
    }),
                 EInOutError);
    // The job was requested before the body ran, so that one request remains. The file, the name
    // and the Printing flag are all undone, or later text would be aimed at an abandoned job.
    EXPECT_EQ(requestLines(1), QStringList({"PRINT|REQUEST|PRN"}));
    EXPECT_TRUE(printFiles().isEmpty());
    EXPECT_TRUE(form->PosPrinter->JobName.isEmpty());
    EXPECT_FALSE(form->PosPrinter->Printing);
}

// The drawer kick goes into the open receipt when the drawer is the receipt printer, else into a
// job of its own; no drawer, no kick.
TEST_P(Drawers, Kick)
{
    const DrawerCase &c = GetParam();
    TPosPrinter &p = *form->PosPrinter;
    p.ClerkDrawer = [&c] { return c.drawer; };
    if (c.receiptOpen) {
        p.OpenReceiptJob();
        p.Printing = true;
        form->WriteLn("Sale");
    }
    form->OpenDrawer();
    if (c.receiptOpen) {
        p.CloseReceiptJob(1);
        p.Printing = false;
    }
    EXPECT_EQ(requestLines(int(c.requests.size())), c.requests);
    if (!c.file.isEmpty())
        EXPECT_EQ(jobBytes(c.file), c.bytes);
    else
        EXPECT_TRUE(printFiles().isEmpty());
}

// In the first row the kick |O follows Sale inside PRN.L00, so there is still one request and one
// print. The second row has no open receipt and gets DRW.L00 with just the head and the kick.
INSTANTIATE_TEST_SUITE_P(
    Preview, Drawers,
    testing::Values(DrawerCase{"receipt_printer", "PRN", true, {"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"},
                               "PRN.L00", bar("|HSale\r\n|O")},
                    DrawerCase{"other_printer", "DRW", false, {"PRINT|REQUEST|DRW", "PRINT|PRINT|DRW.L00"},
                               "DRW.L00", bar("|H|O")},
                    DrawerCase{"none", "", false, {}, "", ""}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication before the first one is made. Creating it first also removes the
    // arguments Qt recognises before googletest reads the rest.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
