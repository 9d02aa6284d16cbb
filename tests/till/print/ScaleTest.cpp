// The scale's three protocols against a scripted device on a pty, as the till reads it through
// [Scale] Port in Ports.ini.
#include "DeviceFixture.h"

#include "till/print/devices/ScaleReader.h"

#include <QCoreApplication>

using namespace norvik;
using namespace norvik::test;

namespace {

using Step = ScriptedPeer::Step;

// The control bytes are byte arrays rather than chars, so + with a string literal builds a
// QByteArray; a char plus a literal would be pointer arithmetic.
const QByteArray STX("\x02");
const QByteArray ENQ("\x05");
const QByteArray ACK("\x06");
const QByteArray CR("\r");
const QByteArray DC1("\x11");
const QByteArray NAK("\x15");
const QByteArray CAN("\x18");

// A DS-640 frame of status s and five digit characters, with its check byte.
QByteArray frame640(char s, const QByteArray &digits)
{
    QByteArray body = s + digits;
    // The check byte starts at 0x7F and is xored with the status and then each digit character.
    // For status 0x69 and digits "01250" it runs 0x16, 0x26, 0x17, 0x25, 0x10 and ends at 0x20,
    // the byte before the closing 0x03 in Frame125.
    char check = 0x7F;
    for (char c : body)
        check = char(check ^ c);
    return STX + body + check + "\x03";
}

// A DS-770 reply of weight text (6 characters, such as "01.250") and two status characters.
QByteArray reply770(const QByteArray &weight, const QByteArray &status)
{
    return "\n" + weight + "KG\r\nS" + status + "\r\x03";
}

// These are the bytes frame640(0x69, "01250") gives, written out. In the steps the frame is both
// the answer to DC1 and the next thing awaited, because the reader echoes a frame back before it
// takes the weight.
const QByteArray Frame125 = QByteArray::fromHex("026930313235302003");

// One scripted exchange and its outcome. The steps run in order, each pairing the bytes the device
// waits for with its answer, so a retry that should get a different answer needs a step of its
// own, as in ds640_bad_check_then_good.
struct ScaleCase {
    const char *name;
    int mode;
    QList<Step> steps;
    // Weights and error codes share one return value: "1.255" is a reading, while a negative text
    // such as "-6" is a code that ErrorText can name.
    const char *weight;
    // What the till sent, exactly; null: not checked.
    const char *sent = nullptr;
    // Handed to mapPort with the pty's path. The one case with "off" expects -3 with nothing sent
    // and no 50 ms wait.
    const char *dsr = "on";
    // The 50 ms steps the reading waited; -1: not checked.
    int waits = -1;
};

class ScaleReadings : public DeviceTest, public ::testing::WithParamInterface<ScaleCase> {};

// The retry cases pin the number of tries at ten: a device that refuses every ENQ sees ten of
// them, one that answers DC1 with short frames sees one ENQ and ten DC1, and a DS-770 that sends
// rubbish sees "W\r" ten times. All three end in -6.
TEST_P(ScaleReadings, AnswerTheWeightOrAnErrorCode)
{
    const ScaleCase &c = GetParam();
    PtyPair pty;
    mapPort("COM2", pty.path, QLatin1String(c.dsr));
    store().SetScalePort(QStringLiteral("COM2"));
    ScaleReader scale(store());
    // The scale runs on the reader's waits: its time is the reader's, and a wait returns once the
    // scale has answered what the reader sent.
    ScriptedPeer device(pty, c.steps, ScriptedPeer::Drive::Stepped);
    // Sleep may be called while OpenScales is still at work, so a driver that does not exist yet
    // counts as no bytes sent.
    const auto driverSent = [&scale] { return scale.Driver() ? scale.Driver()->BytesSent() : 0; };
    int waits = 0;
    // Set before OpenScales so that waits during opening also move the device on. Without this
    // hook the stepped device would get no time and would not answer.
    scale.Sleep = [&](int ms) {
        // The comparison adds 1 for a wait of exactly 50 ms and 0 for another length. Silence in
        // mode 0 therefore counts 10, which is half a second of the reader's time.
        waits += ms == 50;
        device.elapse(driverSent(), ms);
    };
    // The line is opened with comms mode 0 for every case; the protocol is chosen later by the
    // mode given to ReadWeight.
    scale.OpenScales(0);
    // An unopened port also reads 0, so without this stop the cases that expect "0", such as
    // ds770_status_2, could pass with no device behind them.
    ASSERT_TRUE(scale.Driver() && scale.Driver()->Connected()) << logLines().join('\n').toStdString();
    const Currency weight = scale.ReadWeight(c.mode);
    // Null skips the check, but an empty string is a real expectation: the reader must have sent
    // nothing, as in ds640_no_dsr and mode_3.
    if (c.sent) {
        // The reader may have written after its last wait, so the device first collects up to the
        // driver's own count.
        device.collect(driverSent());
        // Compared as hex so that a failure shows control bytes legibly. The expected text is read
        // as a C string and so cannot hold a zero byte.
        EXPECT_EQ(device.sent().toHex(' '), QByteArray(c.sent).toHex(' '));
    }
    EXPECT_EQ(weight, Currency::parse(c.weight));
    if (c.waits >= 0) {
        EXPECT_EQ(waits, c.waits);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scale, ScaleReadings,
    ::testing::Values(
        ScaleCase{"w_stable", 0, {{"W", STX + "1.250" + CR}}, "1.25", "W"},
        ScaleCase{"w_unstable_then_stable", 0,
                  {{"W", STX + "?1.250" + CR}, {"", STX + "1.255" + CR, false, 100}}, "1.255", "W"},
        ScaleCase{"w_blanks_trimmed", 0, {{"W", STX + " 2.5 " + CR}}, "2.5", "W"},
        ScaleCase{"w_silence", 0, {}, "-1", "W", "on", 10},
        ScaleCase{"w_no_stx", 0, {{"W", "1.250" + CR}}, "-1", "W"},
        ScaleCase{"w_no_number", 0, {{"W", STX + "1.2x" + CR}}, "-1", "W"},
        ScaleCase{"w_nul_bytes", 0, {{"W", STX + QByteArray(3, '\0') + CR}}, "-1", "W"},
        ScaleCase{"w_flood", 0, {{"", QByteArray(64, 'x'), true, 5}}, "-1"},
        ScaleCase{"ds640_weight", 1, {{ENQ, ACK}, {DC1, Frame125}, {Frame125, CR}}, "1.25",
                  "\x05\x11\x02\x69\x30\x31\x32\x35\x30\x20\x03"},
        ScaleCase{"ds640_can", 1, {{ENQ, CAN}}, "-2"},
        ScaleCase{"ds640_over_under", 1, {{ENQ, ACK}, {DC1, frame640(0x79, "01250")}}, "-7"},
        ScaleCase{"ds640_units", 1, {{ENQ, ACK}, {DC1, frame640(0x61, "01250")}}, "-5"},
        ScaleCase{"ds640_state", 1, {{ENQ, ACK}, {DC1, frame640(0x6C, "01250")}}, "-5"},
        ScaleCase{"ds640_no_dsr", 1, {{ENQ, ACK}}, "-3", "", "off", 0},
        ScaleCase{"ds640_nak_every_enq", 1, {{ENQ, NAK, true}}, "-6",
                  "\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05"},
        ScaleCase{"ds640_short_frames", 1, {{ENQ, ACK}, {DC1, "\x02\x69\x30", true}}, "-6",
                  "\x05\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11"},
        ScaleCase{"ds640_bad_check_then_good", 1,
                  {{ENQ, ACK}, {DC1, QByteArray::fromHex("026930313235302103")}, {DC1, Frame125}, {Frame125, CR}},
                  "1.25"},
        ScaleCase{"ds640_nak_every_echo", 1, {{ENQ, ACK}, {DC1, Frame125}, {Frame125, NAK, true}}, "-6"},
        ScaleCase{"ds640_ack_to_echo_enquires_again", 1,
                  {{ENQ, ACK}, {DC1, Frame125}, {Frame125, ACK}, {ENQ, ACK}, {DC1, frame640(0x6B, "00500")},
                   {frame640(0x6B, "00500"), CR}},
                  "0.5"},
        ScaleCase{"ds640_flood", 1, {{"", QByteArray(64, 'x'), true, 5}}, "-6"},
        ScaleCase{"ds770_weight", 2, {{"W\r", reply770("01.250", "00")}}, "1.25", "W\r"},
        ScaleCase{"ds770_in_motion", 2, {{"W\r", reply770("01.250", "10")}}, "-10"},
        ScaleCase{"ds770_under", 2, {{"W\r", reply770("01.250", "01")}}, "-9"},
        ScaleCase{"ds770_over", 2, {{"W\r", reply770("01.250", "02")}}, "-8"},
        ScaleCase{"ds770_status_2", 2, {{"W\r", reply770("01.250", "20")}}, "0"},
        ScaleCase{"ds770_status_only", 2, {{"W\r", "\nS00\r\x03"}}, "0", "W\r"},
        ScaleCase{"ds770_blank_digit", 2, {{"W\r", reply770(" 1.25 ", "00")}}, "1.25"},
        ScaleCase{"ds770_bad_digit_repeats", 2,
                  {{"W\r", reply770("01.2x0", "00")}, {"W\r", reply770("12.345", "00")}}, "12.345", "W\rW\r"},
        ScaleCase{"ds770_short_weight_keeps_it", 2,
                  {{"W\r", "\n03.500KG\r\x03"}, {"W\r", "\nS00\r\x03"}}, "3.5", "W\rW\r"},
        ScaleCase{"ds770_bad_every_time", 2, {{"W\r", QByteArray(16, '?'), true}}, "-6",
                  "W\rW\rW\rW\rW\rW\rW\rW\rW\rW\r"},
        ScaleCase{"mode_3", 3, {{"", "\x02" "1.250\r"}}, "-1", "", "on", 0}),
    [](const auto &p) { return std::string(p.param.name); });
// clang-format on

TEST_F(DeviceTest, NoScaleReadsZero)
{
    // Empty, "None" and blanks all mean that no scale is set up: nothing is claimed and the weight
    // is a plain zero, not an error code.
    for (const QString &port : {QString(), QStringLiteral("None"), QStringLiteral("  ")}) {
        store().SetScalePort(port);
        ScaleReader scale(store());
        scale.OpenScales(0);
        EXPECT_FALSE(scale.IsOpen()) << port.toStdString();
        EXPECT_EQ(scale.PosMainGetWeight(), Currency()) << port.toStdString();
        EXPECT_TRUE(PortUsage().Entries().isEmpty());
    }
    // A port whose device does not open is claimed but reads 0.
    mapPort("COM3", "/no/such/device");
    store().SetScalePort(QStringLiteral("COM3"));
    ScaleReader scale(store());
    scale.OpenScales(0);
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM3 Scales"});
    EXPECT_EQ(scale.ReadWeight(2), Currency());
    // Closing must give the claim back even though the device never opened, or the port would stay
    // taken.
    scale.CloseScales();
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

// The line as the comms mode sets it; a baud setting that is no number keeps 9600.
TEST_F(DeviceTest, CommsModeAndBaudReachTheLine)
{
    PtyPair pty;
    mapPort("COM2", pty.path, "on");
    store().SetScalePort(QStringLiteral("COM2"));
    terminalText("Scale", "Baud", "abc");
    ScaleReader scale(store());
    scale.OpenScales(1);
    ASSERT_TRUE(scale.Driver() && scale.Driver()->Connected());
    // A pty line keeps 8 bits without parity whatever it is told: the byte size and parity are
    // read back from the driver, the rest from the line.
    TKAVCommDriver &line = *scale.Driver();
    // This is a copy of the line's settings at this moment, so it has to be fetched again after
    // the port is reopened.
    termios tio = pty.settings();
    // These are the driver's own setting codes, not counts of bits. Comms mode 1 gives 2 and 2
    // here, and mode 0 below gives 3 and 0.
    EXPECT_EQ(line.DataBits(), 2);
    EXPECT_EQ(line.Parity(), 2);
    EXPECT_EQ(line.StopBits(), 0);
    // With all three flags clear the line has one stop bit, no odd parity and no RTS/CTS flow
    // control.
    EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CRTSCTS), 0u);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));

    store().SetScaleBaud(2400);
    // Opened again without closing first. The new baud and mode must take effect and the port must
    // still be claimed once. The driver is fetched anew below because line would dangle if
    // reopening replaced it.
    scale.OpenScales(0);
    tio = pty.settings();
    EXPECT_EQ(scale.Driver()->DataBits(), 3);
    EXPECT_EQ(scale.Driver()->Parity(), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B2400));
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM2 Scales"});
}

TEST_F(DeviceTest, PortOfAnotherOwnerRaisesAndOpensNothing)
{
    PtyPair pty;
    mapPort("COM2", pty.path, "on");
    store().SetScalePort(QStringLiteral("COM2"));
    PortUsage().Claim("COM2", "Rear Display");
    ScaleReader scale(store());
    // Caught by hand rather than with EXPECT_THROW, since the message must name both the present
    // owner and the one refused.
    try {
        scale.OpenScales(0);
        FAIL() << "the scale took a port of the display";
    } catch (const EKavCommDriver &e) {
        EXPECT_STREQ(e.what(), "COM2 already owned by Rear Display when Scales tried to connect.");
    }
    // A refused open must leave the reader closed and the other owner's claim as it was.
    EXPECT_FALSE(scale.IsOpen());
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM2 Rear Display"});
}

TEST(ScaleErrorText, ByCode)
{
    EXPECT_EQ(ScaleReader::ErrorText(Currency::parse("1.25")), "");
    EXPECT_EQ(ScaleReader::ErrorText(Currency::parse("-1")), "Undefined Error");
    EXPECT_EQ(ScaleReader::ErrorText(Currency::parse("-3")), "No DSR -> No Scale");
    EXPECT_EQ(ScaleReader::ErrorText(Currency::parse("-10")), "Scale in motion");
    EXPECT_EQ(ScaleReader::ErrorText(Currency::parse("-11")), "Unknown Error Code");
    // A fraction is no code. Cutting -0.5 down to a whole number would give 0 and hide it.
    EXPECT_EQ(ScaleReader::ErrorText(Currency::parse("-0.5")), "Unknown Error Code");
}

} // namespace

int main(int argc, char **argv)
{
    // The display's receive poll hands bytes to the application's thread.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
