/*
 * Pins down the text rules of the chat line without a connection: how fields become a command and
 * its bytes, how received bytes become lines, what a log text hides and how versions compare.
 * Parameterised suites pass one case struct at a time to a single test body, while plain tests
 * cover framing and line splitting. Cases are written with an ordinary pipe and turned into the
 * broken bar that the wire uses. Call order matters in the PushLineBuffer tests, because
 * unfinished text carries over from one feed to the next.
 */
#include "support/TestText.h"
#include "till/foundation/base/ChatWire.h"

#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::ChatWire;
using norvik::test::bar;

namespace {

// A single character here and the single byte A6 once encoded, as EncodesCp1252 shows.
const QString Bar = QString(QChar(0x00A6));

// "|" written for the broken bar.
QString bars(const char *text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('|'), Bar);
}

} // namespace

struct CommandCase {
    QStringList fields;
    QString expected;
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, JoinsOrRefuses)
{
    EXPECT_EQ(commandLine(GetParam().fields), GetParam().expected);
}

// An empty last field still gets its separator, so TABLE with "" ends in a bar. A separator, CR or
// LF inside a field would move the field or line ends, so the whole command is refused instead of
// being cleaned up.
INSTANTIATE_TEST_SUITE_P(Fields, CommandLineTest,
    ::testing::Values(
        CommandCase{{"NOW"}, "NOW"},
        CommandCase{{"STORE", "102", "PLU", "A1"}, "STORE" + Bar + "102" + Bar + "PLU" + Bar + "A1"},
        CommandCase{{"TABLE", ""}, "TABLE" + Bar},
        CommandCase{{"TABLE", "a" + Bar + "b"}, RefusedCommand},
        CommandCase{{"TABLE", "a\rb"}, RefusedCommand},
        CommandCase{{"TABLE", "a\nb"}, RefusedCommand},
        CommandCase{{"X\r\n"}, RefusedCommand}));

TEST(CommandBytes, EncodesCp1252)
{
    // The euro sign is byte 80 in CP1252 and has no place in Latin-1, so this case tells the two
    // encodings apart. The literal is split after \xA6 because C, a and f are hex digits and would
    // be read as part of the escape.
    EXPECT_EQ(commandBytes({"NAME", QString::fromUtf8("Caf\u00e9 \u20ac")}),
              QByteArray("NAME\xA6" "Caf\xE9 \x80"));
    // A refused field list does not give empty bytes: the result holds a line feed, which an
    // accepted command cannot contain.
    EXPECT_TRUE(commandBytes({"A", "\n"}).contains('\n'));
}

struct MaskCase {
    QString in;
    QString out;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, MasksCardAndClerkNumbers)
{
    EXPECT_EQ(maskedText(GetParam().in), GetParam().out);
}

// Digit runs of 13 to 19 keep their last four digits, so 13 digits become nine stars and 0123. The
// result is cut at 200 characters. The field after ON or OFF becomes five stars whatever its
// length, so 7 and 12345 look the same, and it ends at a bar or a quote.
INSTANTIATE_TEST_SUITE_P(Runs, MaskTest,
    ::testing::Values(
        MaskCase{"CARD" + Bar + "4111111111111111", "CARD" + Bar + "************1111"},
        MaskCase{"123456789012", "123456789012"},                        // 12 digits stay
        MaskCase{"1234567890123", "*********0123"},                      // 13 masked
        MaskCase{"1234567890123456789", "***************6789"},          // 19 masked
        MaskCase{"12345678901234567890", "12345678901234567890"},        // 20 stay
        MaskCase{"a4111111111111111b 42", "a************1111b 42"},
        MaskCase{QString(250, 'x'), QString(200, 'x')},
        // The clerk number of a sign-on or log-off, wherever it occurs.
        MaskCase{bars("CLERK|100|ON|7|0"), bars("CLERK|100|ON|*****|0")},
        MaskCase{bars("CLERK|100|OFF|7"), bars("CLERK|100|OFF|*****")},
        MaskCase{bars("Incomplete command : CLERK|100|ON|12345"),
                 bars("Incomplete command : CLERK|100|ON|*****")},
        MaskCase{bars("\"CLERK|100|OFF|7\" : Server timed out."),
                 bars("\"CLERK|100|OFF|*****\" : Server timed out.")},
        MaskCase{bars("clerk|100|on|7"), bars("clerk|100|on|*****")},
        MaskCase{bars("CLERK|100|ALL"), bars("CLERK|100|ALL")},
        MaskCase{bars("TABLE|100|ON|7"), bars("TABLE|100|ON|7")}));

struct VersionCase {
    QString found;
    QString needed;
    bool atLeast;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, ComparesNumericParts)
{
    EXPECT_EQ(versionAtLeast(GetParam().found, GetParam().needed), GetParam().atLeast)
        << GetParam().found.toStdString();
}

// Parts compare as numbers, so 7.1.29 equals 07.01.29 and 07.10.00 is above it. A missing third
// part loses to 29, an extra fourth part does no harm, and an empty or non-numeric part in the
// found version gives false.
INSTANTIATE_TEST_SUITE_P(Versions, VersionTest,
    ::testing::Values(
        VersionCase{"07.01.29", "07.01.29", true},
        VersionCase{"07.01.28", "07.01.29", false},
        VersionCase{"07.10.00", "07.01.29", true},
        VersionCase{"7.1.29", "07.01.29", true},
        VersionCase{"7.1", "07.01.29", false},
        VersionCase{"07.01.29.0001", "07.01.29", true},
        VersionCase{"10.0.0", "07.01.29", true},
        VersionCase{"", "07.01.29", false},
        VersionCase{"abc", "07.01.29", false},
        VersionCase{"07..29", "07.01.29", false},
        VersionCase{"07.01.29b", "07.01.29", false}));

TEST(VersionCompare, EqualWithLeadingZeros)
{
    EXPECT_EQ(compareVersions("7.1.29", "07.01.29"), 0);
    EXPECT_EQ(compareVersions("07.01.29", "07.10.00"), -1);
    // An unreadable version has no order at all, so callers must test the optional before using
    // its value.
    EXPECT_FALSE(compareVersions("", "1").has_value());
}

TEST(FrameRequest, OneLineBareMoreAsBlock)
{
    EXPECT_EQ(frameRequest({"NOW"}), QByteArray("NOW\r\n"));
    // The 7 in the header counts the bytes that follow it, line ends included: 3 for A with CR LF
    // and 4 for BC with CR LF.
    EXPECT_EQ(frameRequest({"A", "BC"}), bar("B|7|C\r\nA\r\nBC\r\n"));
}

TEST(SplitLines, BreaksOfEveryKind)
{
    EXPECT_EQ(splitLines("A\r\nB\nC\rD"), (QByteArrayList{"A", "B", "C", "D"}));
    // CR LF is one break, so the doubled pair gives one empty line, and the break at the end adds
    // none.
    EXPECT_EQ(splitLines("A\r\n\r\nB\r\n"), (QByteArrayList{"A", "", "B"}));
    EXPECT_TRUE(splitLines("").isEmpty());
}

TEST(StatusLine, NeedsAValue)
{
    EXPECT_TRUE(isStatusLine(bar("STAT|OK|12")));
    EXPECT_TRUE(isStatusLine(bar("STAT|Store number needed")));
    EXPECT_FALSE(isStatusLine(bar("STAT|")));
    EXPECT_FALSE(isStatusLine(bar("XSTAT|OK")));
    // The first word need only begin with STAT, but it must stand at the start of the line.
    EXPECT_TRUE(isStatusLine(bar("STATUS|A")));
}

TEST(PushLines, CutAtCrLfAndKeptAcrossReads)
{
    PushLineBuffer buffer;
    EXPECT_EQ(buffer.feed(bar("TIME|12:00\r\n\r\nSTORE|102|PLU_")), (QByteArrayList{bar("TIME|12:00")}));
    // A CR that ends a read is held back, since the LF that completes the break may come with the
    // next one.
    EXPECT_EQ(buffer.feed("MANY\r"), QByteArrayList());
    EXPECT_EQ(buffer.feed("\nPRINT"), (QByteArrayList{bar("STORE|102|PLU_MANY")}));
    buffer.clear();
    EXPECT_EQ(buffer.pending(), 0);
    // Without the clear, the pending PRINT would be joined to this text and give PRINT|JOB1.
    EXPECT_EQ(buffer.feed(bar("|JOB1\r\n")), (QByteArrayList{bar("|JOB1")}));
}

TEST(PushLines, OverlongLineDroppedToItsEnd)
{
    PushLineBuffer buffer;
    int dropped = 0;
    EXPECT_TRUE(buffer.feed(QByteArray(MaxPushLine, 'x'), &dropped).isEmpty());
    EXPECT_TRUE(buffer.feed(QByteArray(10, 'y'), &dropped).isEmpty());
    EXPECT_EQ(dropped, 1);
    // One byte may stay behind while a line is being skipped, enough to remember a CR whose LF has
    // yet to arrive.
    EXPECT_LE(buffer.pending(), 1);
    // These bytes still belong to the same overlong line. It ends with the LF of the next feed, so
    // the count stays at 1 and PRINT|J is read normally.
    EXPECT_TRUE(buffer.feed(QByteArray(MaxPushLine, 'z') + "\r", &dropped).isEmpty());
    EXPECT_EQ(buffer.feed(bar("\nPRINT|J\r\n"), &dropped), (QByteArrayList{bar("PRINT|J")}));
    EXPECT_EQ(dropped, 1);
}
