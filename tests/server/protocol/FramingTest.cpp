/*
 * Runs byte streams, cut into chunks as a socket may deliver them, through request framing and
 * compares what comes out. Each table row goes down two paths, ReadRequest on a buffer trimmed by
 * the test and TRequestReader with its own, and both must give the same events. Two further tests
 * pin the byte counts in FrameResult and the rules of SplitLines.
 */
#include "server/protocol/Framing.h"

#include <gtest/gtest.h>

using namespace norvik;

namespace {

// Feeds the chunks one after the other as a connection receives them and frames after each.
// Events: "<chunk>:<line|line...>" per request, "<chunk>:CLOSE" when the connection is dropped.
QStringList feed(const QList<QByteArray> &chunks)
{
    QStringList events;
    QByteArray buffer;
    for (int i = 0; i < chunks.size(); ++i) {
        buffer += chunks[i];
        for (;;) {
            FrameResult r = ReadRequest(buffer);
            // Consumed bytes go before the status is looked at, since even NeedMore may consume:
            // blank lines ahead of an unfinished request are dropped at once.
            buffer.remove(0, r.consumed);
            if (r.status == FrameResult::NeedMore)
                break;
            if (r.status == FrameResult::Close) {
                events << QStringLiteral("%1:CLOSE").arg(i + 1);
                return events;
            }
            events << QStringLiteral("%1:%2").arg(i + 1).arg(QString::fromLatin1(r.lines.join('|')));
        }
    }
    return events;
}

// The same through the connection's reader, which frames only when new bytes can complete a request.
QStringList feedReader(const QList<QByteArray> &chunks)
{
    QStringList events;
    TRequestReader reader;
    for (int i = 0; i < chunks.size(); ++i) {
        // No trimming here: the reader keeps the bytes itself. Next is repeated until NeedMore
        // because one chunk may complete several requests.
        reader.Append(chunks[i]);
        for (;;) {
            FrameResult r = reader.Next();
            if (r.status == FrameResult::NeedMore)
                break;
            if (r.status == FrameResult::Close) {
                events << QStringLiteral("%1:CLOSE").arg(i + 1);
                return events;
            }
            events << QStringLiteral("%1:%2").arg(i + 1).arg(QString::fromLatin1(r.lines.join('|')));
        }
    }
    return events;
}

// Chunk numbers in events count from 1 and so also prove when a request became complete; an empty
// list means the bytes still wait for more.
struct FramingCase {
    const char *name;
    QList<QByteArray> chunks;
    QStringList events;
};

void PrintTo(const FramingCase &c, std::ostream *os)
{
    *os << c.name;
}

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, ChunksGiveRequests)
{
    EXPECT_EQ(feed(GetParam().chunks), GetParam().events);
    EXPECT_EQ(feedReader(GetParam().chunks), GetParam().events);
}

const QByteArray MiB(MaxLineBytes, 'x');

// A block header gives a byte count, and exactly that many bytes follow its line break. In the
// 25-byte row, 14 for GLOBAL¦TRANS, 6 for NAME and 4 for NOW with its carriage return make 24, so
// the second chunk completes it. Counts from 1 to 16777216 are accepted; a line must stay below
// MaxLineBytes, but block content may exceed that. Literals are split after \xA6 where a hex digit
// such as 5 or C follows, as the escape would swallow it.
INSTANTIATE_TEST_SUITE_P(
    Table, Framing,
    testing::Values(
        FramingCase{"line", {"NOW\r\n"}, {"1:NOW"}},
        FramingCase{"line over three receives", {"NO", "W\r", "\n"}, {"3:NOW"}},
        FramingCase{"blank lines before", {"\r\n   \r\n\t\r\nNOW\r\n"}, {"1:NOW"}},
        FramingCase{"bare line feed keeps the last character", {"NOW\n", "VERS\xA6" "07.19.09\n"},
                    {"1:NOW", QString::fromLatin1("2:VERS\xA6" "07.19.09")}},
        FramingCase{"two requests in one receive", {"NOW\r\nNAME\r\n"}, {"1:NOW", "1:NAME"}},
        FramingCase{"block waits for its last byte", {"B\xA6" "5\xA6" "C\r\nNOW\r", "\n"}, {"2:NOW"}},
        FramingCase{"block of 25 bytes gets 24 then 1",
                    {"B\xA6" "25\xA6" "C\r\nGLOBAL\xA6TRANS\r\nNAME\r\nNOW\r", "\n"},
                    {QString::fromLatin1("2:GLOBAL\xA6TRANS|NAME|NOW")}},
        FramingCase{"block without a final line break", {"B\xA6" "3\xA6" "C\r\nNOW"}, {"1:NOW"}},
        FramingCase{"block line breaks of every kind", {"B\xA6" "9\xA6" "C\r\nA\r\nB\nC\rD\n"},
                    {"1:A|B|C|D"}},
        FramingCase{"block keeps blank lines inside", {"B\xA6" "6\xA6" "C\r\nA\r\n\r\nB"}, {"1:A||B"}},
        FramingCase{"block header ended by a bare line feed", {"B\xA6" "3\xA6" "C\nNOW"}, {"1:NOW"}},
        FramingCase{"block count without closing bar", {"B\xA6" "3\r\nNOW"}, {"1:NOW"}},
        FramingCase{"block then line", {"B\xA6" "3\xA6" "C\r\nNOWNAME\r\n"}, {"1:NOW", "1:NAME"}},
        FramingCase{"block of the largest size waits", {"B\xA6" "16777216\xA6" "C\r\n", "abc"}, {}},
        FramingCase{"lower-case b is a line", {"b\xA6" "5\xA6" "C\r\n"},
                    {QString::fromLatin1("1:b\xA6" "5\xA6" "C")}},
        FramingCase{"count 0 closes", {"B\xA6" "0\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"count of text closes", {"NOW\r\nB\xA6x\xA6" "C\r\n"}, {"1:NOW", "1:CLOSE"}},
        FramingCase{"negative count closes", {"B\xA6-5\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"signed count closes", {"B\xA6+5\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"blank in count closes", {"B\xA6 5\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"empty count closes", {"B\xA6\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"count too large closes", {"B\xA6" "16777217\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"huge count closes", {"B\xA6" "99999999999999999999\xA6" "C\r\n"}, {"1:CLOSE"}},
        FramingCase{"bad header only once its line is complete", {"B\xA6x", "\xA6" "C\r\n"}, {"2:CLOSE"}},
        FramingCase{"1 MiB without line feed closes", {MiB.left(1000), MiB.mid(1000)}, {"2:CLOSE"}},
        FramingCase{"just under 1 MiB waits", {MiB.left(MaxLineBytes - 1)}, {}},
        FramingCase{"line of 1 MiB closes even with its line feed", {MiB + "\r\n"}, {"1:CLOSE"}},
        FramingCase{"large text inside a block is fine",
                    {"B\xA6" "1048577\xA6" "C\r\n", MiB.left(600000), MiB.mid(600000) + "y"},
                    {"3:" + QString(MaxLineBytes, u'x') + u'y'}}),
    [](const testing::TestParamInfo<FramingCase> &row) {
        // GoogleTest wants only letters, digits and underscores here, so "count 0 closes" becomes
        // count_0_closes. Names differing only in punctuation would collide.
        std::string name = row.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Framing, BlockConsumesHeaderAndCountExactly)
{
    // The two blank lines take 2 + 4 = 6 bytes, the header with its line break 7 and the block 5,
    // so 18 are consumed and NAME stays for the next call.
    const QByteArray bytes = "\r\n  \r\nB\xA6" "5\xA6" "C\r\nNOW\r\nNAME\r\n";
    FrameResult r = ReadRequest(bytes);
    ASSERT_EQ(r.status, FrameResult::Complete);
    EXPECT_EQ(r.headerBytes, 7);
    EXPECT_EQ(r.blockBytes, 5);
    EXPECT_EQ(r.consumed, 6 + 7 + 5);
    EXPECT_EQ(r.lines, QList<QByteArray>{"NOW"});

    // The needed size counts from after the consumed blank line: 7 for the header plus 9 for the
    // block, though only AB has arrived.
    FrameResult wait = ReadRequest(QByteArray("\r\nB\xA6" "9\xA6" "C\r\nAB"));
    EXPECT_EQ(wait.status, FrameResult::NeedMore);
    EXPECT_EQ(wait.consumed, 2);
    EXPECT_EQ(wait.needed, 7 + 9);
}

TEST(Framing, SplitLines)
{
    EXPECT_EQ(SplitLines(""), QList<QByteArray>{});
    EXPECT_EQ(SplitLines("A"), QList<QByteArray>{"A"});
    EXPECT_EQ(SplitLines("A\r\n"), QList<QByteArray>{"A"});
    EXPECT_EQ(SplitLines("\r\n"), QList<QByteArray>{""});
    // Two carriage returns are two breaks, while a carriage return with its line feed is one. A
    // final break opens no further line. The outer parentheses keep the macro from splitting at
    // the commas.
    EXPECT_EQ(SplitLines("A\r\rB\n\n"), (QList<QByteArray>{"A", "", "B", ""}));
}

} // namespace
