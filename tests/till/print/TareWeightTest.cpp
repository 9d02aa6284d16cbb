// The "Scale" dialog over the print-job component and a fake spooler, offscreen, its buttons pressed
// by the modal driver and its weight scripted; the customer display's mirror on a pty.
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/print/forms/TfTareWeight.h"
#include "till/screen/sales/Main.h"
#include "till/screen/payment/SalesParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// Runs the dialog for real on top of the print-job fixture. press() scripts one button and the
// weight, after which a test looks at the print files, the message boxes in shown, the tare in the
// sale state and the weighed counter.
class TareDialog : public PrintJobTest {
protected:
    void SetUp() override
    {
        PrintJobTest::SetUp();
        // The slip carries the date, so the clock is fixed to make its bytes predictable.
        foundation->Clock().SetClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 30)); });
    }
    // Opens the dialog and presses button (by name) once it waits; the weight asked for is weight.
    void press(const QString &button, const char *weight = "0")
    {
        // The dialog gets its weight from this callback instead of a scale. Counting the calls
        // shows whether a button asked for a weight at all.
        TfTareWeight dialog(*printer, [this, weight] {
            ++weighed;
            return Currency::parse(weight);
        });
        ModalDriver driver;
        // The click has to be scripted before exec(), which blocks in its own event loop until the
        // dialog closes.
        driver.expect("Scale", "", ModalDriver::click(button));
        dialog.exec();
        EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join('\n').toStdString();
        // Fails if the expected dialog never came up, which the list of failures alone might not
        // show.
        EXPECT_TRUE(driver.finished());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(printer->Printing);
    }
    // The weight is joined between two bar() texts and so goes in exactly as the test gives it.
    QByteArray slip(const QByteArray &weight)
    {
        return bar("|H|T107/03/2025|T0\r\n|T1Weight:") + weight + bar("|T0\r\n\r\n\r\n\r\n\r\n|C\r\n");
    }
    // Adds up over every press() in one test, so a later check covers the earlier buttons too.
    int weighed = 0;
};

struct WeighCase {
    const char *name;
    const char *weight;
    const char *printed; // null: no slip
};

class Weigh : public TareDialog, public ::testing::WithParamInterface<WeighCase> {};

// The sign decides: a negative reading is an error code and gives the message without a slip,
// while zero or more prints.
TEST_P(Weigh, PrintsASlipOrSaysWhy)
{
    const WeighCase &c = GetParam();
    press("cmWeigh", c.weight);
    EXPECT_EQ(weighed, 1);
    if (c.printed) {
        EXPECT_EQ(printFiles().join(' ').toStdString(), "PRN.L00");
        EXPECT_EQ(jobBytes("PRN.L00").toStdString(), slip(c.printed).toStdString());
        // One copy: the request without a count.
        EXPECT_EQ(requestLines(2).join('\n').toStdString(), "PRINT|REQUEST|PRN\nPRINT|PRINT|PRN.L00");
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    } else {
        EXPECT_EQ(shown.join('\n').toStdString(), "Try Again: Item did not weigh correctly");
        EXPECT_TRUE(printFiles().isEmpty());
    }
    // Weighing must not touch the tare, whether or not a slip came out.
    EXPECT_TRUE(sale->State().GetTareWeight().isZero());
}

// 0.125 prints as 0.13, rounded to two places, but a zero prints as "0" without padding. Zero is
// what a till without a scale reads, and it still gets a slip.
INSTANTIATE_TEST_SUITE_P(Scale, Weigh,
                         ::testing::Values(WeighCase{"weight", "1.25", "1.25"},
                                           WeighCase{"three_places", "0.125", "0.13"},
                                           WeighCase{"no_scale", "0", "0"},
                                           WeighCase{"no_dsr", "-3", nullptr},
                                           WeighCase{"too_many_retries", "-6", nullptr}),
                         [](const auto &p) { return std::string(p.param.name); });

// The tare goes to the hub and the sales form's status line shows it; Cancel does nothing.
TEST_F(TareDialog, TareShowsOnTheStatusLineAndCancelDoesNothing)
{
    // The answer has to be in place first, because the keypad is asked for while press() is still
    // inside the dialog.
    ui.Answer("KeyBoardFloat", "0.25");
    press("cmTare");
    EXPECT_EQ(ui.Fired.filter("KeyBoardFloat"), QStringList{"KeyBoardFloat|0.0000|false|Enter Tare"});
    EXPECT_EQ(sale->State().GetTareWeight(), Currency::parse("0.25"));
    // Tare is typed in, so the scale must not be read.
    EXPECT_EQ(weighed, 0);

    // The form is built after the tare was set and takes it from the shared sale state when it
    // writes its OK status.
    TfMain form(SalesPartsOf(*foundation, *sale));
    form.SetStatMsg(TStatMsg::msOK);
    EXPECT_EQ(form.ID_Message->text(), "Tare Weight for Scales: 0.25");

    press("cmCancel");
    // Cancel keeps the tare entered before; it does not clear it.
    EXPECT_EQ(sale->State().GetTareWeight(), Currency::parse("0.25"));
    EXPECT_EQ(weighed, 0);
    EXPECT_TRUE(printFiles().isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(TareDialog, LooksAsDesigned)
{
    TfTareWeight dialog(*printer, [] { return Currency(); });
    EXPECT_EQ(dialog.windowTitle(), "Scale");
    // With neither the close button nor the system menu in the title bar, the way out is through
    // the dialog's own buttons.
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(dialog.cmWeigh->text(), "Weigh");
    EXPECT_EQ(dialog.cmTare->text(), "Tare");
    // The ampersand is Qt's mark for the shortcut key, not text on the button.
    EXPECT_EQ(dialog.cmCancel->text(), "&Cancel");
    EXPECT_EQ(dialog.cmCancel->font().pointSize(), 12);
}

// The mirror shows the lines as the display was sent them.
TEST_F(TareDialog, MirrorShowsWhatWasSent)
{
    PtyPair pty;
    writeFile(prog + "/Ports.ini", "[Ports]\nCOM4=" + pty.path.toLocal8Bit() + "\n");
    // The port map's folder is shared by the whole process, so it is reset at the end; otherwise
    // later tests would look for ports here.
    TPortMap::SetFolder(prog);
    foundation->Store().SetRearPort(QStringLiteral("COM4"));
    foundation->Store().SetRearType(1);
    {
        TfRearDisplay mirror(foundation->Store());
        EXPECT_EQ(mirror.windowTitle(), "Rear Display");
        EXPECT_TRUE(mirror.ID_Top->isReadOnly() && mirror.ID_Bot->isReadOnly());
        mirror.OpenDisplay();
        mirror.ShowLines("Coffee", "3.50");
        // Three bytes come ahead of the text, which fills the last 40 of the 43: two lines of 20.
        // "Coffee" has 6 characters and is padded with 14 blanks.
        const QByteArray sent = pty.take(43);
        // Comparing with both fields joined proves that the mirror shows the padded lines as sent,
        // not the short texts passed to ShowLines.
        EXPECT_EQ(sent.right(40), mirror.ID_Top->text().toLatin1() + mirror.ID_Bot->text().toLatin1());
        EXPECT_EQ(mirror.ID_Top->text(), "Coffee" + QString(14, u' '));
        EXPECT_EQ(PortUsage().Entries(), QStringList{"COM4 Rear Display"});
    }
    // Closing the form closes the display.
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
    TPortMap::SetFolder({});
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication, not just a QCoreApplication, and it must exist before the first
    // of them is made.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
