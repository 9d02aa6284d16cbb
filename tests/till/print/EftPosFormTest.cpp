// The Cadmus EFTPOS test form and the preview form's validation slip, offscreen, against scripted
// devices on pty pairs (the terminal runs on the link's waits).

#include "support/TestFiles.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/printer/EftPos_NZ.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/forms/Printer.h"
#include "till/print/forms/TfEftPos_NZ.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Step = FramedPeer::Step;
using Reply = FramedPeer::Reply;

// Gives the terminal a port and a short timeout through the same settings the till reads, written
// as text.
class EftPosForm : public SerialDeviceTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the foundation that the next lines write
        // to.
        SerialDeviceTest::SetUp();
        foundation->LIni().WriteString("Store", "EFTPOS Port", "COM5");
        foundation->LIni().WriteString("Store", "EFTPOS Timeout", "2");
    }
};

TEST_F(EftPosForm, CaptionAndButtons)
{
    TfEftPos_NZ form(*printer);
    EXPECT_EQ(form.windowTitle(), "Cadmus EFTPOS");
    const QStringList captions{form.Button1->text(), form.Button2->text(), form.Button3->text(),
                               form.Button5->text(), form.CM_Close->text()};
    EXPECT_EQ(captions, QStringList({"Purchase", "Purchase + Cashout", "Refund", "Read Comms", "&Close"}));
    // Building the form must not take the port; the first transaction opens it.
    EXPECT_FALSE(form.Link().IsOpen());
}

struct ButtonCase {
    const char *name;
    // A pointer to member, so one test body can click a different button of its own form in each
    // case.
    QPushButton *TfEftPos_NZ::*button;
    QByteArray frame;
};

class EftPosFormButtons : public EftPosForm, public testing::WithParamInterface<ButtonCase> {};

TEST_P(EftPosFormButtons, SendTheirTransaction)
{
    FramedPeer peer(eft, {Reply{Step{0, CadmusEftPos::Frame("DECLINED")}}}, FramedPeer::Drive::Stepped);
    {
        TfEftPos_NZ form(*printer);
        int waits = 0;
        // Must be in place before the click, which does not return until the exchange is over: the
        // scripted terminal is moved on during the link's waits, and one wait is enough for its
        // answer.
        runOnTerminalTime(form.Link(), peer, &waits);
        (form.*GetParam().button)->click();
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(peer.Frames(), QList<QByteArray>{GetParam().frame});
        EXPECT_EQ(preview.Lines, QList<QByteArray>{"<stx>DECLINED<etx>"});
        // The link stays open between buttons, until the form goes.
        EXPECT_TRUE(form.Link().IsOpen());
        EXPECT_EQ(PortUsage().Entries(), QStringList{"COM5 EFTPOS Connection"});
    }
    // Checked outside the block, since it is the form's destruction that gives the port back.
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

// Two frames are spelled out as bytes, so the framing is checked without CadmusEftPos::Frame. The
// last byte is the exclusive-or of everything after the opening 02, with the closing 03 included:
// 49 for the refund.
INSTANTIATE_TEST_SUITE_P(
    Form, EftPosFormButtons,
    testing::Values(ButtonCase{"purchase", &TfEftPos_NZ::Button1,
                               QByteArray("\x02PUR,1,000012.34,000000.00\x03\x4D")},
                    ButtonCase{"cash_out", &TfEftPos_NZ::Button2,
                               CadmusEftPos::Frame("PUR,1,000012.34,000050.00")},
                    ButtonCase{"refund", &TfEftPos_NZ::Button3, QByteArray("\x02REF,1,000012.34\x03\x49")}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(EftPosForm, ReadCommsShowsWhatArrived)
{
    FramedPeer peer(eft, {Reply{Step{0, CadmusEftPos::Frame("DECLINED")}}}, FramedPeer::Drive::Stepped);
    TfEftPos_NZ form(*printer);
    runOnTerminalTime(form.Link(), peer);
    // Nothing read without an open link, and no box for nothing.
    form.Button5->click();
    EXPECT_TRUE(shown.isEmpty());
    form.Button1->click();
    const QByteArray ok = CadmusEftPos::Frame("OK");
    ASSERT_EQ(::write(eft.master, ok.constData(), size_t(ok.size())), ok.size());
    // Waits until the bytes have reached the till's side; otherwise the button could read too
    // early and show nothing.
    ASSERT_TRUE(PtyPair::readable(eft.slave));
    form.Button5->click();
    // The 07 is the check byte: 4F xor 4B xor 03.
    EXPECT_EQ(shown, QStringList{"Got Some: Rx: <stx>OK<etx><07>"});
    form.Button5->click();
    // The first read emptied the link, so a second click adds no box.
    EXPECT_EQ(shown.size(), 1);
}

// The preview form answers the component's validation event with the slip.
TEST_F(EftPosForm, PreviewFormPrintsTheValidationSlip)
{
    foundation->Store().SetPrintPort(2, "COM6");
    foundation->Paths().TermID = "001";
    foundation->LIni().SetStoreNumber("100");
    sale->Clerk().Name = "JOHN";
    TISell line(&sale->Sale());
    line.SetCode("1001");
    line.DESCR = "Widget";
    line.QTY = Currency::parse("1");
    line.SetPrice(0, Currency::parse("2.00"));
    // Marks the line for the validation slip.
    line.LVALD = true;
    sale->Sale().AddItem(line);
    {
        // The form sets the handler when built and clears it when destroyed, so the slip must be
        // printed inside this block.
        TfPrinter form(*printer);
        ASSERT_TRUE(bool(printer->OnPrintValidation));
        printer->PrintValidation();
    }
    EXPECT_FALSE(bool(printer->OnPrintValidation));
    const QByteArray got = slip.readUntil("\x1Bq\r");
    // The literal is split because c, 4 and 0 are hex digits and would otherwise be read as part
    // of the escape.
    EXPECT_TRUE(got.startsWith("\x1B" "c40Store: 100 Till 001\r\n")) << got.constData();
    EXPECT_TRUE(got.contains("1 x Widget               $     2.00\r\n")) << got.constData();
    EXPECT_EQ(shown, QStringList{"Validation: Please insert a validation slip into the validation printer."});
}

} // namespace

int main(int argc, char **argv)
{
    // Created before any test builds a form and kept until the last one has run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
