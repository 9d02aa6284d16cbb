// The customer display: the bytes that reach the device on a pty, by display type and settings.
#include "DeviceFixture.h"

#include "till/print/devices/RearDisplay.h"

using namespace norvik;
using namespace norvik::test;

namespace {

// The type goes to SetRearType as a plain number. The bytes are the whole expected stream: the
// opening bytes, then both lines padded to the display's width.
struct DisplayCase {
    const char *name;
    int type;
    QString top;
    QString bottom;
    QByteArray bytes;
};

class DisplayBytes : public DeviceTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayBytes, ReachTheDevice)
{
    const DisplayCase &c = GetParam();
    PtyPair pty;
    mapPort("COM4", pty.path);
    store().SetRearPort(QStringLiteral("COM4"));
    store().SetRearType(c.type);
    RearDisplay display(store());
    QByteArrayList shown;
    display.OnShown = [&shown](const QByteArray &top, const QByteArray &bottom) { shown << top << bottom; };
    display.OpenDisplay();
    // Opening alone claims the port, before a line is shown, and closing must give the claim back
    // for the list at the end to be empty.
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM4 Rear Display"});
    display.ShowLines(c.top, c.bottom);
    // Both sides are turned to hex so that a mismatch in control bytes or blanks can be read in
    // the failure message.
    EXPECT_EQ(pty.take(c.bytes.size()).toHex(' '), c.bytes.toHex(' '));
    // The mirror is shown the lines as they were sent.
    ASSERT_EQ(shown.size(), 2);
    // Taking the bytes from the right leaves out the opening bytes, whose length differs by type.
    // Citizen lines are 20 wide, so its last 40 bytes are compared.
    EXPECT_EQ(shown[0] + shown[1], c.bytes.right(2 * display.Width()));
    display.CloseDisplay();
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

// A blank line of a 16-wide display, or the padding after "3.50" on the 20-wide citizen. Longer
// text is cut, so "Twenty-five characters!!!" keeps "Twenty-five char". Control characters become
// blanks, and é and € go out as one byte each (E9 and 80), which keeps the columns in place.
const QByteArray Blanks16(16, ' ');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Display, DisplayBytes,
    ::testing::Values(
        DisplayCase{"citizen", 1, "Coffee", "3.50",
                    "\x1B" "I\x0B" "Coffee" + QByteArray(14, ' ') + "3.50" + Blanks16},
        DisplayCase{"generic_empty", 0, "", "", QByteArray(32, ' ') + "\x0B" + QByteArray(32, ' ')},
        DisplayCase{"dsp800_cut", 2, "Twenty-five characters!!!", "",
                    "\x1B@\x0B" "Twenty-five char" + Blanks16},
        DisplayCase{"type_9_as_generic", 9, "Tea", "2.00",
                    QByteArray(32, ' ') + "\x0B" "Tea" + QByteArray(13, ' ') + "2.00" + QByteArray(12, ' ')},
        DisplayCase{"control_bytes_blank", 2, QString("A\x1B" "B\tC") + QChar(0x7F), QString::fromUtf8("Caf\u00e9 \u20ac1"),
                    "\x1B@\x0B" "A B C " + QByteArray(10, ' ') + "Caf\xE9 \x80" "1" + QByteArray(9, ' ')}),
    [](const auto &p) { return std::string(p.param.name); });
// clang-format on

struct NoDisplayCase {
    const char *name;
    bool rearD;
    const char *port;
};

class NoDisplay : public DeviceTest, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplay, NoDriverNothingSent)
{
    const NoDisplayCase &c = GetParam();
    PtyPair pty;
    // In the rear_d_off case this port would work, so the silence there comes from the setting and
    // not from a missing device.
    mapPort("COM1", pty.path);
    store().SetRearD(c.rearD);
    store().SetRearPort(QLatin1String(c.port));
    RearDisplay display(store());
    int shown = 0;
    display.OnShown = [&shown](const QByteArray &, const QByteArray &) { ++shown; };
    display.OpenDisplay();
    // Showing lines after an opening that did nothing must be harmless: no exception, no bytes and
    // no call of the mirror.
    display.ShowLines("Coffee", "3.50");
    EXPECT_FALSE(display.IsOpen());
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(pty.received(), "");
}

INSTANTIATE_TEST_SUITE_P(Display, NoDisplay,
                         ::testing::Values(NoDisplayCase{"rear_d_off", false, "COM1"},
                                           NoDisplayCase{"port_none", true, "None"},
                                           NoDisplayCase{"port_blank", true, ""}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(DeviceTest, DisplayOnAPortOfTheScaleRaises)
{
    PtyPair pty;
    mapPort("COM5", pty.path);
    store().SetRearPort(QStringLiteral("COM5"));
    // The claim must be in place before OpenDisplay, which is where the conflict is found.
    PortUsage().Claim("COM5", "Scales");
    RearDisplay display(store());
    try {
        display.OpenDisplay();
        FAIL() << "the display took the scale's port";
    } catch (const EKavCommDriver &e) {
        EXPECT_STREQ(e.what(), "COM5 already owned by Scales when Rear Display tried to connect.");
    }
    // A failed opening leaves the display closed but still usable as an object, and the scale's
    // claim stays as it was.
    EXPECT_FALSE(display.IsOpen());
    display.ShowLines("Coffee", "3.50");
    EXPECT_EQ(pty.received(), "");
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM5 Scales"});
}

// A port mapped to a device that is not there: held, nothing sent, nothing shown, and said why.
TEST_F(DeviceTest, DisplayOnAMissingDeviceSendsNothing)
{
    mapPort("COM6", dir.filePath("no-such-tty"));
    store().SetRearPort(QStringLiteral("COM6"));
    RearDisplay display(store());
    int shown = 0;
    display.OnShown = [&shown](const QByteArray &, const QByteArray &) { ++shown; };
    display.OpenDisplay();
    display.ShowLines("Coffee", "3.50");
    EXPECT_EQ(shown, 0);
    // Opening and showing together log the missing path once, not once per call.
    EXPECT_EQ(logLines().filter("no-such-tty").size(), 1) << logLines().join('\n').toStdString();
}

// The baud of the settings reaches the line; opening again keeps one driver and one claim.
TEST_F(DeviceTest, DisplayBaudAndReopen)
{
    PtyPair pty;
    mapPort("COM4", pty.path);
    store().SetRearPort(QStringLiteral("COM4"));
    store().SetRearBaud(9600);
    RearDisplay display(store());
    display.OpenDisplay();
    display.OpenDisplay();
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM4 Rear Display"});
    const termios tio = pty.settings();
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
    // Both bits clear means one stop bit and no RTS/CTS flow control.
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), 0u);
}

} // namespace
