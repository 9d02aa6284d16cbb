/*
 * Checks TAwkParser, which cuts a line into numbered fields at a separator byte or at runs of
 * blanks. A table covers the separator forms, and further tests cover byte positions, the limit of
 * 255 fields and a comparison with QByteArray::split. The constructor parses its line at once;
 * later lines go through Parse(), which also puts a changed separator into effect.
 */
#include "core/base/MiniAwk.h"

#include <QByteArrayList>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace norvik;

namespace {

struct SplitCase {
    const char *name;
    QByteArray separator;
    QByteArray line;
    std::vector<QByteArray> fields;
};

// Lets GoogleTest print a failing row by its name.
std::ostream &operator<<(std::ostream &os, const SplitCase &c)
{
    return os << c.name;
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, Fields)
{
    const SplitCase &c = GetParam();
    TAwkParser p(c.separator, c.line);
    ASSERT_EQ(p.Count(), int(c.fields.size()));
    // Fields count from 1, number 0 is the whole line, and a number past the last field gives an
    // empty result.
    for (int i = 0; i < p.Count(); ++i)
        EXPECT_EQ(p.GetField(i + 1), c.fields[size_t(i)]) << "field " << i + 1;
    EXPECT_EQ(p.GetField(0), c.line);
    EXPECT_EQ(p.GetField(p.Count() + 1), QByteArray());
    EXPECT_EQ(p.GetField(255), QByteArray());
}

// An empty separator means runs of blanks, which give no empty fields, while a separator byte at
// the end adds one. After a caret the code is lowered by 64: I (73) gives tab (9), and a (97)
// gives ! (33). The digit 5 (53) is below 64, so the caret itself separates, as it does alone.
INSTANTIATE_TEST_SUITE_P(
    MiniAwk, Split,
    ::testing::Values(
        SplitCase{"Status", "\xA6", "STAT\xA6OK\xA6" "12", {"STAT", "OK", "12"}},
        SplitCase{"TrailingBar", "\xA6", "A\xA6", {"A", ""}},
        SplitCase{"LoneBar", "\xA6", "\xA6", {"", ""}},
        SplitCase{"Empty", "\xA6", "", {}},
        SplitCase{"EmptyMiddle", "\xA6", "A\xA6\xA6" "C", {"A", "", "C"}},
        SplitCase{"LeadingBar", "\xA6", "\xA6" "B", {"", "B"}},
        SplitCase{"BlanksKept", "\xA6", " A \xA6 B", {" A ", " B"}},
        SplitCase{"BlankRuns", "", "  A   B  ", {"A", "B"}},
        SplitCase{"BlankRunsNoTrail", "", "A B", {"A", "B"}},
        SplitCase{"OnlyBlanks", "", "   ", {}},
        SplitCase{"CaretTab", "^I", "a\tb\t", {"a", "b", ""}},
        SplitCase{"CaretEscape", "^[", "a\x1b" "b", {"a", "b"}},
        SplitCase{"CaretDigit", "^5", "a^b", {"a", "b"}},
        SplitCase{"CaretLower", "^a", "x!y", {"x", "y"}},
        SplitCase{"LoneCaret", "^", "x^y", {"x", "y"}},
        SplitCase{"FirstCharOnly", "XY", "aXbYc", {"a", "bYc"}},
        SplitCase{"Semicolon", ";", "CODE;N;3;0", {"CODE", "N", "3", "0"}},
        SplitCase{"HighBytes", "\xA6", "\xE9t\xE9\xA6\x80", {"\xE9t\xE9", "\x80"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(MiniAwk, PositionsCountBytes)
{
    TAwkParser p("\xA6", "AB\xA6\xA6" "CDE\xA6");
    ASSERT_EQ(p.Count(), 4);
    EXPECT_EQ(p.Start(1), 1);
    EXPECT_EQ(p.Length(1), 2);
    // Bytes 3 and 4 are the two separators, so the empty field between them reports 4 and the next
    // field starts at 5.
    EXPECT_EQ(p.Start(2), 4);   // an empty field sits at its separator
    EXPECT_EQ(p.Length(2), 0);
    EXPECT_EQ(p.Start(3), 5);
    EXPECT_EQ(p.Length(3), 3);
    EXPECT_EQ(p.Start(4), 0);   // after the last separator: no position
    EXPECT_EQ(p.Start(5), 0);
}

TEST(MiniAwk, FieldLimit)
{
    TAwkParser p("\xA6", "");
    p.Parse(QByteArray(254, '\xA6'));
    EXPECT_EQ(p.Count(), 255);
    p.Parse("x" + QByteArray(254, '\xA6') + "y");
    EXPECT_EQ(p.Count(), 255);
    EXPECT_EQ(p.GetField(255), "y");

    // 255 separators would make 256 fields. The failed parse also drops the earlier result, so
    // Count() is 0 and not 255.
    EXPECT_THROW(p.Parse(QByteArray(255, '\xA6')), std::range_error);
    EXPECT_EQ(p.Count(), 0);
    EXPECT_THROW(p.Parse(QByteArray(1000, '\xA6')), std::range_error);

    // Blank runs count fields, not blanks.
    TAwkParser b("", "");
    QByteArray words;
    for (int i = 0; i < 255; ++i)
        words += "w  ";
    b.Parse(words);
    EXPECT_EQ(b.Count(), 255);
    EXPECT_THROW(b.Parse(words + "z"), std::range_error);
}

TEST(MiniAwk, AgreesWithSplitAtEveryAlignment)
{
    // Separators at every offset of lines up to 100 bytes long, against QByteArray::split.
    TAwkParser p("\xA6", "");
    unsigned seed = 7;
    // Lengths start at 1 because the two differ on an empty line: split gives one empty item, the
    // parser no field.
    for (int len = 1; len <= 100; ++len) {
        for (int round = 0; round < 20; ++round) {
            QByteArray line(len, 'x');
            for (int i = 0; i < len; ++i) {
                seed = seed * 1103515245 + 12345;
                // About one byte in four becomes a separator. The fixed seed repeats the same 2000
                // lines on each run, and the shift skips the generator's low bits, which repeat
                // quickly.
                if ((seed >> 16) % 4 == 0)
                    line[i] = '\xA6';
            }
            p.Parse(line);
            QByteArrayList want = line.split('\xA6');
            ASSERT_EQ(p.Count(), want.size()) << line.toHex().constData();
            for (int n = 1; n <= p.Count(); ++n)
                ASSERT_EQ(p.GetField(n), want[n - 1]) << line.toHex().constData() << " field " << n;
        }
    }
}

TEST(MiniAwk, SeparatorChangesAtNextParse)
{
    TAwkParser p("\xA6", "a,b\xA6" "c");
    EXPECT_EQ(p.Count(), 2);
    p.SetSeparator(",");
    EXPECT_EQ(p.Count(), 2);
    EXPECT_EQ(p.GetField(1), "a,b");
    // SetSeparator() left the old fields standing; parsing the kept line again cuts it at the
    // comma.
    p.Parse(p.Line());
    EXPECT_EQ(p.GetField(1), "a");
    EXPECT_EQ(p.GetField(2), "b\xA6" "c");

    TAwkParser unset;   // no separator yet: blank runs
    unset.Parse("x y");
    EXPECT_EQ(unset.Count(), 2);
}

} // namespace
