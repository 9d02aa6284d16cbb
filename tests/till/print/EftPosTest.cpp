// The Cadmus EFTPOS link against a scripted terminal on a pty pair ("EFTPOS Timeout" 2 s), run on
// the link's waits: the terminal's time is the link's, so replies late or never coming cost no
// time, and the waits are counted.

#include "support/TestFiles.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/printer/EftPos_NZ.h"
#include "till/print/devices/KavCommDrv.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Step = FramedPeer::Step;
using Reply = FramedPeer::Reply;

// The boxes are compared whole, so these are the exact texts the clerk sees. This one is for a
// terminal that sent nothing before the time-out; text that makes no whole frame gives Unreadable
// instead.
const QString NoResponse = QStringLiteral("Sorry: Could not get any response from Cadmus EFTPOS terminal.");
const QString Unreadable = QStringLiteral("Sorry: The reply of the Cadmus EFTPOS terminal could not be "
                                          "read.\r\nCheck the terminal before taking this payment again.");
const QString Cancelled = QStringLiteral("Sorry: The wait for the Cadmus EFTPOS terminal was cancelled: the "
                                         "card payment was not taken.\r\nCheck the terminal before taking "
                                         "this payment again.");
const QString CannotConnect = QStringLiteral("Sorry: Could not connect to Cadmus EFTPOS terminal.");
// One entry of ui.Fired: the call's name, then its arguments, joined with bars. asked() looks for
// the whole entry, so a change of wording in the till must be made here too.
const QString Question = QStringLiteral("MessageYesNo|All OK?|Was the transaction approved?");

// The waits of a whole time-out ("EFTPOS Timeout" 2 s).
constexpr int TimeOutWaits = 2 * 1000 / TCadmusLink::PollMs;

// A frame is STX, the text, ETX and a check byte, which is the XOR of the text's bytes and ETX.
// For ACCEPTED the text gives 0x01, and with ETX (0x03) the check byte is 0x02.
QByteArray framed(const QByteArray &text)
{
    // This is the till's own framing, so a test built on it alone would agree with a wrong check
    // byte. The purchase and refund rows of the frame table spell out their bytes for that reason.
    return CadmusEftPos::Frame(text);
}

// A test scripts the terminal with a FramedPeer, runs a purchase and then looks at the boxes, the
// preview, the status log, the port registry and the frames the peer got.
class EftPos : public SerialDeviceTest {
protected:
    void SetUp() override
    {
        SerialDeviceTest::SetUp();
        foundation->LIni().WriteString("Store", "EFTPOS Port", "COM5");
        // TimeOutWaits is worked out from the same 2 seconds; change one and the other must
        // follow. A reply at 1500 ms is read at wait 30, so a wait is 50 ms and the whole time-out
        // is 40 waits.
        foundation->LIni().WriteString("Store", "EFTPOS Timeout", "2");
    }

    // The link of a transaction runs on peer's time.
    std::function<void(TCadmusLink &)> onTerminalTime(FramedPeer &peer)
    {
        // The returned function holds a reference to peer, so peer must outlive the call it is
        // handed to. The waits go into the member, so a second purchase in the same test counts on
        // from the first.
        return [this, &peer](TCadmusLink &link) { runOnTerminalTime(link, peer, &waits); };
    }
    bool purchase(FramedPeer &peer, const char *amount, const char *cashOut = "0")
    {
        // The amounts are parsed from decimal text and not passed as floating-point numbers,
        // because 0.005 in the half_cent_up row has to arrive as exactly half a cent.
        return EftPosPurchase(*printer, Currency::parse(amount), Currency::parse(cashOut), onTerminalTime(peer));
    }
    bool asked() const { return ui.Fired.contains(Question); }
    // The status log's text.
    QByteArray statusLog() const { return readFile(Config().StatusFileName()); }

    // The link's waits of PollMs.
    int waits = 0;
};

// The frame on the wire, as the terminal gets it.
struct FrameCase {
    const char *name;
    bool refund;
    const char *amount;
    // Unused for a refund, whose frame has no field for it.
    const char *cashOut;
    QByteArray wire;
};

class EftPosFrames : public EftPos, public testing::WithParamInterface<FrameCase> {};

TEST_P(EftPosFrames, GoOutAsTheTerminalReadsThem)
{
    const FrameCase &c = GetParam();
    // A declined reply ends the exchange without a question to the clerk, so these rows need no
    // answer set up and look at the request alone.
    FramedPeer peer(eft, {Reply{Step{0, framed("DECLINED")}}}, FramedPeer::Drive::Stepped);
    const bool ok = c.refund ? EftPosRefund(*printer, Currency::parse(c.amount), onTerminalTime(peer))
                             : purchase(peer, c.amount, c.cashOut);
    EXPECT_FALSE(ok);
    // Comparing the whole list also proves that nothing was sent besides the one request.
    EXPECT_EQ(peer.Frames(), QList<QByteArray>{c.wire});
}

// Amounts are padded with zeros to six digits before the point. The refund of -12.34 goes out
// without its sign, as REF already tells the direction. 1234567.00 has seven digits and goes out
// in full, not cut to six, and 0.005 rounds up to 000000.01. In the purchase row the text XORs to
// 0x4E, and ETX turns that into the check byte 0x4D.
INSTANTIATE_TEST_SUITE_P(
    Link, EftPosFrames,
    testing::Values(
        FrameCase{"purchase", false, "12.34", "0", QByteArray("\x02PUR,1,000012.34,000000.00\x03\x4D")},
        FrameCase{"refund", true, "-12.34", "0", QByteArray("\x02REF,1,000012.34\x03\x49")},
        FrameCase{"unpadded", false, "1234567.00", "0", framed("PUR,1,1234567.00,000000.00")},
        FrameCase{"half_cent_up", false, "0.005", "0", framed("PUR,1,000000.01,000000.00")},
        FrameCase{"cash_out", false, "12.34", "50", framed("PUR,1,000012.34,000050.00")}),
    [](const auto &row) { return std::string(row.param.name); });

// A reply as the terminal sends it, and what the till makes of it.
struct ReplyCase {
    const char *name;
    Reply reply;
    // Set to yes even in rows that expect no question: if the till asked after a declined reply,
    // the yes would turn the result to true and the row would fail.
    bool clerkSays;
    bool result;
    bool question;
    // Empty means that no box may be shown at all.
    QString box;
    QList<QByteArray> preview;
    int waits; // the link's waits until the reply was read or the time-out
};

class EftPosReplies : public EftPos, public testing::WithParamInterface<ReplyCase> {};

TEST_P(EftPosReplies, DecideTheTender)
{
    const ReplyCase &c = GetParam();
    ui.Answer("MessageYesNo", c.clerkSays ? "true" : "false");
    // The port is held for the transaction only: free again when the clerk is asked.
    QStringList heldWhenAsked{"not asked"};
    // Notes who holds a port at the moment the question comes up. It returns no answer of its own,
    // so the one set with ui.Answer stands. The list starts with an entry, so a question that
    // never came fails the emptiness check below.
    ui.OnAsked = [&heldWhenAsked](const QString &name, const QStringList &) -> std::optional<QString> {
        if (name == u"MessageYesNo")
            heldWhenAsked = PortUsage().Entries();
        return std::nullopt;
    };
    FramedPeer peer(eft, {c.reply}, FramedPeer::Drive::Stepped);
    EXPECT_EQ(purchase(peer, "12.34"), c.result);
    EXPECT_EQ(waits, c.waits);
    if (c.question) {
        EXPECT_TRUE(heldWhenAsked.isEmpty()) << heldWhenAsked.join(',').toStdString();
    }
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
    EXPECT_EQ(asked(), c.question);
    EXPECT_EQ(shown, c.box.isEmpty() ? QStringList() : QStringList{c.box});
    EXPECT_EQ(preview.Lines, c.preview);
    // The wait box must come up once and go down once however the exchange ends, a time-out or an
    // unreadable reply included; otherwise it would stay on the clerk's screen.
    EXPECT_EQ(ui.Fired.count("MessageWait|Cadmus EFTPOS|Waiting for the Cadmus EFTPOS terminal . . ."), 1);
    EXPECT_EQ(ui.Fired.count("MessageHide"), 1);
    // The request is not repeated after silence or an unreadable reply. The terminal may have
    // taken the payment already, and a second request could take it again.
    EXPECT_EQ(peer.Frames().size(), 1);
    // One status-log line for the exchange.
    EXPECT_EQ(statusLog().count("Cadmus EFTPOS PUR 000012.34 cash out 000000.00: "), 1)
        << statusLog().constData();
}

// Framed while the program's statics are set up, before main makes the QCoreApplication, so Frame
// has to work without one.
const QByteArray Accepted = framed("ACCEPTED");
// A correct check byte is left out of the shown reply. A wrong one is shown, as <07> in the
// wrong_check_byte row.
const QList<QByteArray> AcceptedShown{"<stx>ACCEPTED<etx>"};

// Even a reply that is there at once costs one wait, and one after 300 ms costs 6. A lone 0x06 is
// passed over, and a second STX starts the frame afresh, so NO is dropped. The no_stx row is the
// good frame less its STX: its last byte, 0x02, is the check byte and is shown as <stx>. A wrong
// check byte ends the read at once, but a missing end is waited for until the time-out.
INSTANTIATE_TEST_SUITE_P(
    Link, EftPosReplies,
    testing::Values(
        ReplyCase{"approved_yes", {Step{0, Accepted}}, true, true, true, {}, AcceptedShown, 1},
        ReplyCase{"approved_no", {Step{0, Accepted}}, false, false, true, {}, AcceptedShown, 1},
        ReplyCase{"approved_late", {Step{1500, Accepted}}, true, true, true, {}, AcceptedShown, 30},
        ReplyCase{"approved_after_ack", {Step{0, "\x06"}, Step{300, Accepted}}, true, true, true, {},
                  AcceptedShown, 6},
        ReplyCase{"restarted_frame", {Step{0, "\x02NO" + Accepted}}, true, true, true, {}, AcceptedShown, 1},
        ReplyCase{"declined", {Step{0, framed("DECLINED")}}, true, false, false, {}, {"<stx>DECLINED<etx>"}, 1},
        ReplyCase{"silence", {}, true, false, false, NoResponse, {}, TimeOutWaits},
        ReplyCase{"wrong_check_byte", {Step{0, "\x02" "ACCEPTED\x03\x07"}}, true, false, false, Unreadable,
                  {"<stx>ACCEPTED<etx><07>"}, 1},
        ReplyCase{"no_etx", {Step{0, "\x02" "ACCEPTED"}}, true, false, false, Unreadable, {"<stx>ACCEPTED"},
                  TimeOutWaits},
        ReplyCase{"no_stx", {Step{0, "ACCEPTED\x03\x02"}}, true, false, false, Unreadable,
                  {"ACCEPTED<etx><stx>"}, TimeOutWaits},
        ReplyCase{"half_frame", {Step{0, "\x02" "ACC"}}, true, false, false, Unreadable, {"<stx>ACC"},
                  TimeOutWaits}),
    [](const auto &row) { return std::string(row.param.name); });

// A silent terminal: the wait box's Cancel ends the wait at once with a box that says so, not the
// no-response box.
TEST_F(EftPos, CancelEndsTheWaitForASilentTerminal)
{
    FramedPeer peer(eft, {}, FramedPeer::Drive::Stepped);
    int polls = 0;
    // The link asks this once per wait. The third answer is yes, so the purchase ends after 3
    // waits instead of 40.
    ui.OnWaitCancelled = [&polls] { return ++polls == 3; };
    EXPECT_FALSE(purchase(peer, "12.34"));
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(shown, QStringList{Cancelled});
    EXPECT_FALSE(asked());
    EXPECT_EQ(ui.Fired.count("MessageHide"), 1);
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
    // The log line names the cancel, so it can be told from a terminal that did not answer in
    // time.
    EXPECT_EQ(statusLog().count("Cadmus EFTPOS PUR 000012.34 cash out 000000.00: wait cancelled by the clerk"),
              1)
        << statusLog().constData();
}

// The port's input can still hold the answer to an earlier request, and that answer must not count
// for the next one.
TEST_F(EftPos, LateApprovalAfterTheTimeOutApprovesNothing)
{
    FramedPeer peer(eft, {}, FramedPeer::Drive::Stepped);
    EXPECT_FALSE(purchase(peer, "12.34"));
    EXPECT_EQ(shown, QStringList{NoResponse});
    EXPECT_EQ(waits, TimeOutWaits);
    // The terminal approves once the till stopped waiting; the next purchase gets no reply.
    ASSERT_EQ(::write(eft.master, Accepted.constData(), size_t(Accepted.size())), Accepted.size());
    // Bytes written to the master may take a moment to reach the slave. Without this wait the
    // second purchase could start before the old approval is there, and the test would prove
    // nothing.
    ASSERT_TRUE(PtyPair::readable(eft.slave));
    ASSERT_EQ(eft.pendingForDevice(), Accepted.size());
    // The old approval lies in the line's input when this purchase starts. It has to be dropped
    // before the wait for a reply, or it would be read as the answer for 20.00 and the clerk would
    // be asked to confirm a payment the terminal has not answered.
    EXPECT_FALSE(purchase(peer, "20.00"));
    EXPECT_FALSE(asked());
    EXPECT_EQ(shown, QStringList({NoResponse, NoResponse}));
    // Boxes and waits add up over both purchases: two boxes and 40 + 40 waits. The preview stays
    // empty because the dropped bytes are not shown either.
    EXPECT_EQ(waits, 2 * TimeOutWaits);
    EXPECT_TRUE(preview.Lines.isEmpty());
    EXPECT_EQ(peer.Frames().size(), 2);
}

TEST_F(EftPos, CardNumbersOfAReplyAreMaskedEverywhere)
{
    FramedPeer peer(eft, {Reply{Step{0, framed("ACCEPTED CARD 4111111111111111 AUTH 123456")}}},
                    FramedPeer::Drive::Stepped);
    EXPECT_TRUE(purchase(peer, "12.34"));
    // The sixteen digits become twelve stars and the last four, while the six digits after AUTH
    // stay readable.
    EXPECT_EQ(preview.Lines, QList<QByteArray>{"<stx>ACCEPTED CARD ************1111 AUTH 123456<etx>"});
    EXPECT_TRUE(statusLog().contains("approved, reply <stx>ACCEPTED CARD ************1111 AUTH 123456<etx>"))
        << statusLog().constData();
    // The full number may not turn up in a call to the user interface, nor in a file at any depth
    // below the test's folder, hidden files included.
    for (const QString &call : ui.Fired)
        EXPECT_FALSE(call.contains("4111111111111111")) << call.toStdString();
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(readFile(path).contains("4111111111111111")) << path.toStdString();
    }
}

// The port cannot be had: nothing reaches the terminal.
struct PortCase {
    const char *name;
    QString port;
    // The owner that has the port before the purchase starts, or null for none.
    const char *holder;
};

class EftPosPorts : public EftPos, public testing::WithParamInterface<PortCase> {};

TEST_P(EftPosPorts, CannotConnect)
{
    const PortCase &c = GetParam();
    // Replaces the COM5 that SetUp wrote; it must be in place before the purchase looks up its
    // port.
    foundation->LIni().WriteString("Store", "EFTPOS Port", c.port);
    if (c.holder)
        PortUsage().Claim(c.port, c.holder);
    {
        FramedPeer peer(eft, {}, FramedPeer::Drive::Stepped);
        EXPECT_FALSE(purchase(peer, "12.34"));
        EXPECT_EQ(shown, QStringList{CannotConnect});
        // The connection fails before the first wait, so the clerk sees the box without sitting
        // through a time-out.
        EXPECT_EQ(waits, 0);
        EXPECT_FALSE(asked());
        EXPECT_TRUE(peer.Got().isEmpty());
    }
    // Release with true throws when the named owner does not hold the port, so this also shows
    // that the failed purchase left the claim of the scales alone. The registry outlives the test,
    // so the claim has to be given back.
    if (c.holder)
        PortUsage().Release(c.port, c.holder, true);
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Link, EftPosPorts,
                         testing::Values(PortCase{"held_by_scales", "COM5", "Scales"},
                                         PortCase{"unmapped", "COM77", nullptr},
                                         PortCase{"none_set", "", nullptr}),
                         [](const auto &row) { return std::string(row.param.name); });

// Requests that may not go out: the box, nothing sent, false.
struct InvalidCase {
    const char *name;
    QString merchant;
    const char *amount;
    const char *cashOut;
    // The part after the colon in the box.
    QString reason;
};

class EftPosInvalid : public EftPos, public testing::WithParamInterface<InvalidCase> {};

TEST_P(EftPosInvalid, IsRefused)
{
    const InvalidCase &c = GetParam();
    foundation->Store().SetCadmusMerchant(c.merchant);
    FramedPeer peer(eft, {}, FramedPeer::Drive::Stepped);
    EXPECT_FALSE(purchase(peer, c.amount, c.cashOut));
    EXPECT_EQ(shown, QStringList{"Sorry: The EFTPOS request is not valid: " + c.reason});
    // The request is checked before it is sent, so not one byte of it may reach the terminal.
    EXPECT_TRUE(peer.Got().isEmpty());
    EXPECT_TRUE(statusLog().contains("invalid request"));
}

const QString MerchantRule =
    QStringLiteral("the merchant number must be 1 to 10 printable characters without a comma");

// The long number has 11 characters, one over the limit. A comma would add a field to the request,
// and 0x03 is ETX, which would end the text of the frame early.
INSTANTIATE_TEST_SUITE_P(
    Link, EftPosInvalid,
    testing::Values(InvalidCase{"empty_merchant", "", "1", "0", MerchantRule},
                    InvalidCase{"long_merchant", "12345678901", "1", "0", MerchantRule},
                    InvalidCase{"comma_in_merchant", "1,2", "1", "0", MerchantRule},
                    InvalidCase{"control_in_merchant", QStringLiteral("1\x03"), "1", "0", MerchantRule},
                    InvalidCase{"negative_amount", "1", "-1", "0", "the amount is negative"},
                    InvalidCase{"negative_cash_out", "1", "1", "-5", "the cash out is negative"}),
    [](const auto &row) { return std::string(row.param.name); });

// A terminal that floods the line: the read ends at the frame limit or the time-out.
struct FloodCase {
    const char *name;
    Reply reply;
    // Just the start is compared, as the reply is cut to a bounded length before it is shown.
    QByteArray shownStart;
    int waits;
};

class EftPosFlood : public EftPos, public testing::WithParamInterface<FloodCase> {};

TEST_P(EftPosFlood, EndsUnread)
{
    FramedPeer peer(eft, {GetParam().reply}, FramedPeer::Drive::Stepped);
    EXPECT_FALSE(purchase(peer, "12.34"));
    EXPECT_EQ(waits, GetParam().waits);
    EXPECT_EQ(shown, QStringList{Unreadable});
    EXPECT_FALSE(asked());
    ASSERT_EQ(preview.Lines.size(), 1);
    EXPECT_TRUE(preview.Lines[0].startsWith(GetParam().shownStart)) << preview.Lines[0].constData();
}

// In long_text a frame opens and no ETX follows, so the limit on its text ends the read within the
// first wait. In noise there is no STX, so no frame begins, that limit does not apply and the read
// runs for all 40 waits.
INSTANTIATE_TEST_SUITE_P(
    Link, EftPosFlood,
    testing::Values(FloodCase{"long_text", {Step{0, "\x02" + QByteArray(4096, 'A'), 64}}, "<stx>AAAA", 1},
                    FloodCase{"noise", {Step{0, QByteArray(4096, 'x'), 100000}}, "xxxx", TimeOutWaits}),
    [](const auto &row) { return std::string(row.param.name); });

// A million bytes without an STX leave the reply unfinished, yet Received() holds no more than
// MaxKept of them, so a noisy line cannot make it grow without end.
TEST(CadmusReply, KeepsABoundedPart)
{
    TCadmusReply reply;
    for (int i = 0; i < 1000; ++i)
        reply.Feed(QByteArray(1000, 'x'));
    EXPECT_FALSE(reply.Finished());
    EXPECT_TRUE(reply.Any());
    EXPECT_EQ(reply.Received().size(), TCadmusReply::MaxKept);
    // An STX still opens a frame when the kept part is already full. MaxReplyText characters
    // without an ETX then finish the reply, but it does not count as framed.
    reply.Feed("\x02" + QByteArray(CadmusEftPos::MaxReplyText, 'A'));
    EXPECT_TRUE(reply.Finished());
    EXPECT_FALSE(reply.Framed());
}

} // namespace

int main(int argc, char **argv)
{
    // Made before the tests run, and it lives until they have ended.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
