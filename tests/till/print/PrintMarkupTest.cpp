/*
 * Checks how print-job markup becomes printer bytes, from single code values up to the dump
 * program. A code set maps keys to comma-separated decimal bytes and is either built in memory or
 * loaded from a PRNTCODE.DBF that a Python script writes; convertJob then turns a whole job into
 * bytes with it. The expected results are given byte for byte, and "|" in the test jobs stands for
 * the escape byte until bar() has replaced it.
 */
#include "dbf/DbfTable.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "till/print/printer/PrintMarkup.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::bar;
using namespace Qt::Literals::StringLiterals;

namespace {

// The code set the conversion cases print with.
PrintMarkup::CodeSet epson()
{
    // BLANK is the number of line ends sent ahead of a cut, the other values are byte lists. D1 is
    // present but blank, and D0 and B2 are absent, so the cases below can tell a blank value from
    // a missing key.
    return PrintMarkup::CodeSet::fromEntries({{"NAME", "EPSON"},
                                              {"BLANK", "3"},
                                              {"C", "27,105"},
                                              {"O", "27,112,0,25,250"},
                                              {"B1", "27,69,1"},
                                              {"B0", "27,69,0"},
                                              {"T1", "27,33,16"},
                                              {"T0", "27,33,0"},
                                              {"D1", ""},
                                              {"L", "28,112"}},
                                             "EPSON", {});
}

struct ConvertCase {
    const char *name;
    // Written with "|" for readability; the test passes it through bar() before converting.
    QByteArray job; // "|" for the escape
    QByteArray bytes;
    // False runs the row with an empty code set; rows that leave it out get the set from epson().
    bool withCodes = true;
};

class Convert : public testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, Bytes)
{
    const ConvertCase &c = GetParam();
    const PrintMarkup::CodeSet codes = c.withCodes ? epson() : PrintMarkup::CodeSet();
    EXPECT_EQ(PrintMarkup::convertJob(bar(c.job), codes), c.bytes);
}

// Codes that follow text are held until that line has ended: in "Total|B1" the text and its line
// end come first, then 27,69,1. A cut does not wait: "text|C" gives the text, three line ends for
// BLANK 3, 27,105 and a last line end. The _ba literals matter, since a plain char string would
// end at the zero byte in 27,33,0.
INSTANTIATE_TEST_SUITE_P(
    Markup, Convert,
    testing::Values(
        ConvertCase{"tall_then_next", "|T1Tall Print|T0\r\nNext\r\n",
                    "\x1b\x21\x10Tall Print\r\n\x1b\x21\x00Next\r\n"_ba},
        ConvertCase{"codes_after_text_wait_for_the_job_end", "Total|B1\r\n", "Total\r\n\x1b\x45\x01"_ba},
        ConvertCase{"held_codes_after_a_line_without_end", "|HA|O\r\nB|B1",
                    "AB\r\n\x1b\x70\x00\x19\xfa\x1b\x45\x01"_ba},
        ConvertCase{"cut_after_blank_lines", "|C\r\n", "\r\n\r\n\r\n\x1b\x69\r\n"_ba},
        ConvertCase{"cut_after_text_is_sent_at_once", "text|C\r\n", "text\r\n\r\n\r\n\x1b\x69\r\n"_ba},
        ConvertCase{"drawer_alone_has_no_line_end", "|H|O", "\x1b\x70\x00\x19\xfa"_ba},
        ConvertCase{"unknown_letter_prints_escape", "|XYZ\r\n", "\xa6XYZ\r\n"_ba},
        ConvertCase{"head_and_page_vanish", "|H|PA\r\n", "A\r\n"_ba},
        ConvertCase{"logo_line", "|H|L\r\nShop\r\n", "\x1c\x70\r\nShop\r\n"_ba},
        ConvertCase{"unknown_two_letter_key_consumed", "|B2x\r\n", "x\r\n"_ba},
        ConvertCase{"blank_value_sends_nothing", "|D1Wide|D0\r\n", "Wide\r\n"_ba},
        ConvertCase{"bare_escape_at_line_end", "A|\r\n", "A\xa6\r\n"_ba},
        ConvertCase{"lone_line_feed_ends_a_line", "A\nB", "A\r\nB\r\n"_ba},
        ConvertCase{"empty_lines_kept", "\r\n\r\n", "\r\n\r\n"_ba},
        ConvertCase{"bytes_outside_the_printable_range", "JALAPE\xD1O\r\n\tB1 \x80|B1\x7F\r\n",
                    "JALAPE?O\r\n B1 ?\x7F\r\n\x1b\x45\x01"_ba},
        ConvertCase{"no_code_set_prints_text_only", "|T1Tall Print|T0\r\nNext\r\n",
                    "Tall Print\r\nNext\r\n"_ba,
                    false},
        ConvertCase{"no_code_set_cut_without_blank_lines", "|C\r\n", "\r\n"_ba, false}),
    [](const testing::TestParamInfo<ConvertCase> &p) { return std::string(p.param.name); });

// One code value with the bytes it must give. The flag reports unusable parts, and good parts of
// the same value are still converted.
struct ValueCase {
    const char *name;
    QByteArray value;
    QByteArray bytes;
    bool bad;
};

class CodeValue : public testing::TestWithParam<ValueCase> {};

TEST_P(CodeValue, Bytes)
{
    // Starts false, so a good value passes whether the flag is written or left alone.
    bool bad = false;
    EXPECT_EQ(PrintMarkup::codeBytes(GetParam().value, &bad), GetParam().bytes);
    EXPECT_EQ(bad, GetParam().bad);
}

// Numbers keep their low eight bits: 300 is 256 + 44 and gives 0x2c, 999999 leaves 63 and gives
// 0x3f. A wholly blank value is good and empty, but empty parts between commas are bad. In "-1,7"
// the signed part is dropped and 7 still comes through.
INSTANTIATE_TEST_SUITE_P(
    Markup, CodeValue,
    testing::Values(ValueCase{"five_bytes", "27,112,0,25,250", "\x1b\x70\x00\x19\xfa"_ba, false},
                    ValueCase{"low_eight_bits", "300", "\x2c", false},
                    ValueCase{"many_digits", "999999", "\x3f", false},
                    ValueCase{"parts_trimmed", " 27 , 105 ", "\x1b\x69", false},
                    ValueCase{"blank", "   ", "", false},
                    ValueCase{"text_part_skipped", "27,x,16", "\x1b\x10", true},
                    ValueCase{"only_commas", ",,", "", true},
                    ValueCase{"sign_is_no_digit", "-1,7", "\x07", true}),
    [](const testing::TestParamInfo<ValueCase> &p) { return std::string(p.param.name); });

TEST(Markup, PlainTurnsEscapeAndControlBytes)
{
    EXPECT_EQ(PrintMarkup::plain(bar("A|OB")), QByteArray("A|OB"));
    // Each control byte below 0x20 becomes one space, so CR LF gives two. 0x7f and bytes above it
    // pass unchanged here, unlike in convertJob, which prints "?" for 0x80.
    EXPECT_EQ(PrintMarkup::plain("a\tb\r\nc\x1f\x7f\xe9"_ba), "a b  c \x7f\xe9"_ba);
    // Text given as a QString comes out as Latin-1, with é as the single byte 0xe9.
    EXPECT_EQ(PrintMarkup::plain(QStringLiteral("Caf\u00e9 \u00a6C")), QByteArray("Caf\xe9 |C"));
    // Appended: what stands before is left as it is.
    QByteArray line = bar("x|O\t");
    // The escape and the tab already in the line survive; the same two bytes in the appended part
    // become "|" and a space.
    PrintMarkup::appendPlain(line, bar("A|OB\t"));
    EXPECT_EQ(line, bar("x|O\t") + "A|OB ");
    // Written into a buffer.
    char buffer[8] = "#######";
    // Five bytes go in and five come out, as each byte is replaced by one byte. The returned
    // pointer is one past the last byte written.
    const QByteArray value = bar("A|O\tB");
    EXPECT_EQ(QByteArray(buffer, PrintMarkup::writePlain(buffer, value) - buffer), QByteArray("A|O B"));
    // Nothing is written behind the value, not even a closing zero.
    EXPECT_EQ(buffer[value.size()], '#');
}

// PRNTCODE.DBF written by python3-dbf.
class CodeTable : public testing::Test {
protected:
    // Each row is "type|blank lines|KEY=value|...", passed to the script as one argument. A failed
    // ASSERT in here leaves this helper but not the calling test.
    void write(const QStringList &rows)
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(NORVIK_TEST_DIR "/prntcode_writer.py"),
                            dir.path() + "/prntcode.dbf"}
                    + rows);
        // The exit code means something only once the process has ended, so the wait is checked
        // first.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    PrintMarkup::CodeSet load(const QString &type)
    {
        // Messages about the table or its values are collected in logged, so tests can count them.
        return PrintMarkup::CodeSet::load(dir.path(), type, [this](const QString &l) { logged << l; });
    }

    QTemporaryDir dir;
    QStringList logged;
};

TEST_F(CodeTable, FirstRowOfTheTypeInTableOrder)
{
    // The second EPSON row has other values for BLANK and C, so taking the wrong row would show up
    // below. B1 and B0 hold bad values on purpose, L one that needs cutting down to eight bits.
    write({"CASIO||C=1", "EPSON|3|C=27,105|T1=27,33,16|T0=27,33,0|B1=27,x,16|B0=,,|L=999999",
           "EPSON|9|C=5"});
    // The blanks around the type must not stop it from matching.
    const PrintMarkup::CodeSet set = load(QStringLiteral(" EPSON "));
    // Fifteen entries although the row sets eight, so fields left blank are listed too. The order
    // is fixed: NAME, BLANK, then the codes.
    ASSERT_EQ(set.entries.size(), 15);
    EXPECT_EQ(set.entries[0], qMakePair(QByteArray("NAME"), QByteArray("EPSON")));
    EXPECT_EQ(set.entries[1], qMakePair(QByteArray("BLANK"), QByteArray("3")));
    EXPECT_EQ(set.entries[2], qMakePair(QByteArray("C"), QByteArray("27,105")));
    EXPECT_EQ(set.blankLines(), 3);
    // The raw text stays in the entries; bytes() leaves out the "x" and gives 27 and 16.
    EXPECT_EQ(set.bytes("B1"), QByteArray("\x1b\x10"));
    EXPECT_EQ(set.bytes("L"), QByteArray("\x3f"));
    // One line per bad value, naming type, field and value.
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains("EPSON") && logged[0].contains("B1") && logged[0].contains("27,x,16"));
    EXPECT_TRUE(logged[1].contains("B0") && logged[1].contains(",,"));
    EXPECT_EQ(PrintMarkup::convertJob(bar("|T1Tall Print|T0\r\nNext\r\n|C\r\n"), set),
              "\x1b\x21\x10Tall Print\r\n\x1b\x21\x00Next\r\n\r\n\r\n\r\n\x1b\x69\r\n"_ba);
}

TEST_F(CodeTable, NoRowNoTypeNoTable)
{
    // No table has been written yet, so this load fails on the missing file and says so once.
    EXPECT_TRUE(load(QStringLiteral("EPSON")).isEmpty());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("PRNTCODE.DBF"));
    write({"CASIO|2|C=1"});
    // Cleared so that the last check covers the two loads with a table present: an unknown or
    // empty type gives an empty set without a message.
    logged.clear();
    EXPECT_TRUE(load(QStringLiteral("EPSON")).isEmpty());
    EXPECT_TRUE(load(QString()).isEmpty());
    EXPECT_TRUE(logged.isEmpty());
}

// The table is closed again at once: an exclusive open succeeds right after a load.
TEST_F(CodeTable, NotHeldOpen)
{
    write({"EPSON|1|C=1"});
    EXPECT_FALSE(load(QStringLiteral("EPSON")).isEmpty());
    dbf::DbfTable t;
    EXPECT_NO_THROW(t.open((dir.path() + "/prntcode.dbf").toStdString(), dbf::DbfTable::OpenMode::Exclusive));
}

// What one run of the dump program left behind: its exit code and both output streams.
struct DumpRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end before reading, so the streams are complete. A run that does not
// finish within 60 seconds fails the calling test.
DumpRun dump(const QStringList &args)
{
    QProcess p;
    p.start(norvik::test::binaryDir() + QStringLiteral("/bin/printjob-dump"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST_F(CodeTable, DumpProgram)
{
    write({"EPSON|3|C=27,105|T1=27,33,16|T0=27,33,0"});
    const QString job = dir.path() + "/PRN.L05";
    test::writeFile(job, bar("|H|T1Tall Print|T0\r\nNext\r\n|C\r\n"));

    DumpRun typed = dump({"--codes", dir.path(), "--type", "EPSON", job});
    EXPECT_EQ(typed.exitCode, 0) << typed.err.toStdString();
    EXPECT_EQ(typed.out, "\x1b\x21\x10Tall Print\r\n\x1b\x21\x00Next\r\n\r\n\r\n\r\n\x1b\x69\r\n"_ba);

    // Without a code set the cut is dropped but its line end stays, hence the extra empty line at
    // the end.
    DumpRun untyped = dump({job});
    EXPECT_EQ(untyped.exitCode, 0);
    EXPECT_EQ(untyped.out, "Tall Print\r\nNext\r\n\r\n"_ba);

    // A job file that is not there is an error: exit code 2, nothing on the output and the file
    // named in the message.
    DumpRun missing = dump({"--codes", dir.path(), dir.path() + "/NONE.L01"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains("NONE.L01"));

    // A missing code table is no error. The job is still printed as plain text with exit code 0,
    // and the table is named on the error stream.
    DumpRun noTable = dump({"--codes", dir.path() + "/nowhere", "--type", "EPSON", job});
    EXPECT_EQ(noTable.exitCode, 0);
    EXPECT_EQ(noTable.out, untyped.out);
    EXPECT_TRUE(noTable.err.contains("PRNTCODE.DBF"));
}

} // namespace
