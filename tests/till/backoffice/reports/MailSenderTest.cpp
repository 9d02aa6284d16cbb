// The mail sender against the test kit's SMTP server: the message parsed back, the split of the
// recipient list, bad addresses, refusals, an unreachable server, a password never sent in clear.

#include "core/IniFile.h"
#include "core/base/VardoPassword.h"
#include "support/SmtpSink.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "till/backoffice/reports/MailSender.h"
#include "till/foundation/base/CliConfig.h"

#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

// A typed recipient list, the addresses expected from it and whether the surplus has to be
// reported.
struct SplitCase {
    const char *list;
    const char *addresses; // joined by "|"
    bool tooMany;
};

class Split : public testing::TestWithParam<SplitCase> { };

TEST_P(Split, TakesAtMostFiveAndDropsBlanks)
{
    bool tooMany = false;
    EXPECT_EQ(MailSender::Split(GetParam().list, &tooMany).join(u'|'), QString(GetParam().addresses));
    EXPECT_EQ(tooMany, GetParam().tooMany);
}

// Blanks around an address are trimmed and empty entries dropped, wherever they stand. Five
// addresses are still within the limit; with a sixth the first five are kept and the flag is
// raised.
INSTANTIATE_TEST_SUITE_P(Lists, Split,
                         testing::Values(SplitCase{"a@x;b@x", "a@x|b@x", false}, SplitCase{"a@x;", "a@x", false},
                                         SplitCase{"", "", false}, SplitCase{" a@x ; b@x", "a@x|b@x", false},
                                         SplitCase{"1@x;2@x;3@x;4@x;5@x", "1@x|2@x|3@x|4@x|5@x", false},
                                         SplitCase{"1@x;2@x;3@x;4@x;5@x;6@x", "1@x|2@x|3@x|4@x|5@x", true},
                                         SplitCase{"1@x;;3@x", "1@x|3@x", false}));

// Each test gets its own SMTP sink, temporary folder and two lists: shown collects what the user
// would see, logged what goes to the log.
class Mail : public testing::Test {
protected:
    // An account without user or password, so these mails can go over the sink's plain link.
    // Messages are stored as caption, a bar and the text, so one comparison covers both.
    MailSender sender(const QString &server)
    {
        MailAccount a;
        a.Server = server;
        a.From = QStringLiteral("till@shop.example");
        return MailSender(
            a, [this](const QString &Text, const QString &Caption) { shown << Caption + u'|' + Text; },
            [this](const QString &Line) { logged << Line; });
    }
    QString attachment()
    {
        // The file name matters: the mail's subject and the attachment's name are both expected to
        // be this name without its folder.
        const QString path = dir.path() + QStringLiteral("/s010224_5.001");
        test::writeFile(path, "77010000000\r\n999\r\n");
        return path;
    }

    test::SmtpSink sink;
    QTemporaryDir dir;
    QStringList shown, logged;
};

TEST_F(Mail, TheMessageArrivesWhole)
{
    // Port 0 would mean the sink is not listening, and the rest of the test would fail for the
    // wrong reason.
    ASSERT_NE(sink.Port(), 0);
    EXPECT_TRUE(sender(sink.Url()).SendMail("boss@shop.example;acc@shop.example", attachment(),
                                            "Day Z      Z Report No. 5\r\nEND"));
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject m = messages[0];
    EXPECT_EQ(m["rcpt"].toArray().size(), 2);
    EXPECT_EQ(m["from"].toString(), "<till@shop.example>");
    EXPECT_EQ(m["subject"].toString(), "s010224_5.001");
    EXPECT_TRUE(m["body"].toString().contains("Z Report No. 5"));
    ASSERT_EQ(m["attachments"].toArray().size(), 1);
    const QJsonObject a = m["attachments"].toArray()[0].toObject();
    EXPECT_EQ(a["name"].toString(), "s010224_5.001");
    // The content comes back as base64 and is compared byte for byte, which also shows that the CR
    // LF line ends survive the trip.
    EXPECT_EQ(QByteArray::fromBase64(a["content"].toString().toLatin1()), QByteArray("77010000000\r\n999\r\n"));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(Mail, SixAddressesGoToTheFirstFive)
{
    // Too many recipients is a warning and not a failure: the user is told, the mail still goes
    // out and the result is true.
    EXPECT_TRUE(sender(sink.Url()).SendMail("1@x;2@x;3@x;4@x;5@x;6@x", attachment(), "text"));
    EXPECT_EQ(shown, QStringList{"Too many recipients|Only up to 5 recipients can receive the end of day email."});
    ASSERT_EQ(sink.Messages().size(), 1);
    EXPECT_EQ(sink.Messages()[0]["rcpt"].toArray().size(), 5);
}

TEST_F(Mail, WithoutAttachmentTheSubjectIsOrderSupplies)
{
    EXPECT_TRUE(sender(sink.Url()).SendMail("a@x", {}, "2 x Pie"));
    ASSERT_EQ(sink.Messages().size(), 1);
    EXPECT_EQ(sink.Messages()[0]["subject"].toString(), "Order Supplies");
}

struct BadCase {
    const char *list;
    const char *shown;
};

// Mail is already a test class, so the parameter interface alone is added.
class BadAddress : public Mail, public testing::WithParamInterface<BadCase> { };

TEST_P(BadAddress, SendsNothing)
{
    // One bad address stops the whole mail: in "a@x;<b@x>" the good first address gets nothing
    // either.
    EXPECT_FALSE(sender(sink.Url()).SendMail(GetParam().list, attachment(), "text"));
    EXPECT_EQ(shown, QStringList{GetParam().shown});
    EXPECT_TRUE(sink.Messages().isEmpty());
}

// SMTP commands end at a line break, so an address containing one could start a command of its
// own. The third case has to be rejected as a single bad address.
INSTANTIATE_TEST_SUITE_P(Addresses, BadAddress,
                         testing::Values(BadCase{"a b@x", "Email Error|Invalid e-mail address: a b@x"},
                                         BadCase{"a@x;<b@x>", "Email Error|Invalid e-mail address: <b@x>"},
                                         BadCase{"a@x\r\nRCPT TO:<c@x>", "Email Error|Invalid e-mail address: a@x\r\nRCPT TO:<c@x>"}));

TEST_F(Mail, ABlankListSendsNothingAndShowsNothing)
{
    // Having nobody to send to counts as success, unlike a bad address, so no message is shown.
    EXPECT_TRUE(sender(sink.Url()).SendMail("  ", attachment(), "text"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(sink.Messages().isEmpty());
}

TEST_F(Mail, FailuresNameTheirCodeAndTheClient)
{
    // A port nobody listens on: one taken and given back.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("smtp://127.0.0.1:%1").arg(probe.serverPort());
    // The port was free a moment ago and nothing listens on it now, so the connection is refused
    // at once and no outside host is needed.
    probe.close();
    EXPECT_FALSE(sender(closed).SendMail("a@x", attachment(), "text"));
    EXPECT_EQ(shown, QStringList{"Email Error|Error sending mail (7), client was \"" + closed + "\""});
    EXPECT_EQ(logged, QStringList{"Email Error - 7"});

    shown.clear();
    logged.clear();
    // An empty server text gives a different code, 3, and the message names the client as
    // "unknown" because there is no address to show.
    EXPECT_FALSE(sender({}).SendMail("a@x", attachment(), "text"));
    EXPECT_EQ(shown, QStringList{"Email Error|Error sending mail (3), client was \"unknown\""});

    shown.clear();
    logged.clear();
    // The sink turns this recipient down, and the log then carries the server's own reply code,
    // 550.
    EXPECT_FALSE(sender(sink.Url()).SendMail("refuse@x", attachment(), "text"));
    EXPECT_EQ(logged, QStringList{"Email Error - 550"});
}

// With a user or a password the link must be encrypted: a server without STARTTLS is told nothing,
// no AUTH line reaches it, and the message says why.
TEST_F(Mail, APasswordIsNeverSentOverAPlainLink)
{
    // The password is given in each place it can come from: the account's fields with Tls off and
    // on, without a user, and inside the server address with and without a user name.
    const struct {
        const char *user, *password;
        bool tls;
        // Written into the Server text instead.
        const char *inUrl;
    } cases[] = {{"till", "s3cret", false, ""}, {"till", "s3cret", true, ""}, {"", "s3cret", false, ""},
                 {"", "", false, "till:s3cret@"}, {"", "", false, ":s3cret@"}};
    for (const auto &c : cases) {
        shown.clear();
        logged.clear();
        MailAccount a;
        a.Server = QString(sink.Url()).replace(QStringLiteral("smtp://"), QStringLiteral("smtp://") + c.inUrl);
        a.From = QStringLiteral("till@shop.example");
        a.User = QString::fromLatin1(c.user);
        a.Password = QString::fromLatin1(c.password);
        a.Tls = c.tls;
        MailSender s(a, [this](const QString &Text, const QString &Caption) { shown << Caption + u'|' + Text; },
                     [this](const QString &Line) { logged << Line; });
        EXPECT_FALSE(s.SendMail("a@x", attachment(), "text")) << c.user << c.tls << c.inUrl;
        // The address in the message is the sink's plain one even when the account's server text
        // held credentials, so they have to be cut out before the text is shown.
        EXPECT_EQ(shown, QStringList{"Email Error|The mail server \"" + sink.Url() + "\" offers no encrypted link "
                                     "(STARTTLS): the mail password is not sent in clear. Use a server with "
                                     "STARTTLS or smtps://."});
        EXPECT_FALSE((shown + logged).join('\n').contains("s3cret")) << c.inUrl;
    }
    // Checked once after the loop: the one sink serves all five cases, so a single AUTH line from
    // any of them would show here.
    EXPECT_TRUE(sink.AuthLines().isEmpty()) << sink.AuthLines().join("; ").toStdString();
    EXPECT_TRUE(sink.Messages().isEmpty());
}

} // namespace
