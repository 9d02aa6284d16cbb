/*
 * Checks IniFile's reading rules, its line-preserving writes and its refusal of files that are not
 * text. Reading is tested on bytes in memory; writing goes through save() and compares the whole
 * file, so a lost comment, a changed line end or a moved key fails the test. The table at the end
 * runs each encoding through both load() and loadShared().
 */
#include "core/IniFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::readFile;
using norvik::test::writeFile;

namespace {

// Holds one line for each reading rule: a repeated key, a junk line, a number with a tail, paired
// and unpaired quotes, and a second [GENERAL] section whose key must not be found.
const QByteArray Fixture = "; comment\r\n"
                           "[general]\r\n"
                           " Key = \"x y\" \r\n"
                           "this line is junk\r\n"
                           "KEY=second\r\n"
                           "Number=12\r\n"
                           "Bad=12x\r\n"
                           "Quote='a'\r\n"
                           "Half=\"a\r\n"
                           "\r\n"
                           "[Other]\r\n"
                           "B=2\r\n"
                           "A=1\r\n"
                           "[GENERAL]\r\n"
                           "Late=3\r\n";

} // namespace

TEST(IniFile, ReadsWithProfileSemantics)
{
    IniFile ini;
    ini.fromBytes(Fixture);
    EXPECT_EQ(ini.readString("GENERAL", "key"), "x y");      // first match, quotes and blanks dropped
    EXPECT_EQ(ini.readString("General", "Quote"), "a");
    EXPECT_EQ(ini.readString("General", "Half"), "\"a");
    EXPECT_EQ(ini.readString("General", "Missing", "def"), "def");
    EXPECT_EQ(ini.readString("General", "Late", "none"), "none");   // only the first section counts
    EXPECT_EQ(ini.readInteger("General", "Number", 5), 12);
    // "12x" is not read as 12: a value that is not wholly a number gives the default.
    EXPECT_EQ(ini.readInteger("General", "Bad", 5), 5);
    EXPECT_TRUE(ini.readBool("General", "Number", false));
    EXPECT_FALSE(ini.readBool("General", "Bad", false));
    EXPECT_TRUE(ini.readBool("Other", "Bad", true));
    EXPECT_EQ(ini.sections(), QStringList({"general", "Other"}));
    EXPECT_EQ(ini.keys("other"), QStringList({"B", "A"}));
    // The repeated KEY is listed once, in its first spelling, and neither the junk line nor Late
    // from the second section appears.
    EXPECT_EQ(ini.keys("General"), QStringList({"Key", "Number", "Bad", "Quote", "Half"}));
}

TEST(IniFile, WriteKeepsEveryOtherLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("test.ini");
    writeFile(path, Fixture);
    IniFile ini(path);
    ini.writeString("General", "Number", "13");
    ini.writeBool("Other", "Flag", true);
    ini.writeString("New", "X", "y");
    ASSERT_TRUE(ini.save());
    // A changed value stays on its line, a new key goes after the last key of its section, and a
    // new section goes to the end after a blank line. Everything else, junk and duplicates
    // included, must match byte for byte.
    const QByteArray expected = QByteArray(Fixture)
                                    .replace("Number=12", "Number=13")
                                    .replace("A=1\r\n", "A=1\r\nFlag=1\r\n")
                                + "\r\n[New]\r\nX=y\r\n";
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"test.ini"}));   // no temporary left
}

// General gets an ordinary header here, while QSettings treats a group of that name specially. The
// first section has no blank line before it; the second has one.
TEST(IniFile, GeneralSectionStaysAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.ini");
    IniFile ini(path);
    ini.writeString("General", "A", "1");
    ini.writeBool("Debug", "Enabled", false);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path), QByteArray("[General]\r\nA=1\r\n\r\n[Debug]\r\nEnabled=0\r\n"));
}

TEST(IniFile, MissingFileIsEmptyAndFailedSaveChangesNothing)
{
    IniFile ini;
    EXPECT_FALSE(ini.load("/nonexistent/dir/x.ini"));
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeString("A", "B", "C");
    EXPECT_FALSE(ini.save());
}

TEST(IniFile, LinesEndedByBareLineFeed)
{
    IniFile ini;
    ini.fromBytes("[A]\nk=v\n");
    EXPECT_EQ(ini.readString("a", "K"), "v");
}

struct Encoding {
    const char *name;
    QByteArray bytes;
    // The key is read; otherwise the file is not read at all.
    bool read;
};

class IniEncodings : public testing::TestWithParam<Encoding> {};

// A UTF-8 byte-order mark is read past; a file in UTF-16 or of garbage bytes is no profile: it gives
// no key, load() is false and loadShared() says why.
TEST_P(IniEncodings, ByteOrderMarkReadPastOtherEncodingsRefused)
{
    const Encoding &e = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("Server.Ini");
    writeFile(path, e.bytes);
    IniFile plain;
    EXPECT_EQ(plain.load(path), e.read);
    IniFile shared;
    QString error;
    EXPECT_EQ(shared.loadShared(path, &error), e.read);
    EXPECT_EQ(shared.readString("DBF", "AllowedPeers", "none"), e.read ? "10.0.0.5" : "none");
    EXPECT_EQ(error, e.read ? QString() : path + " is not text (saved as UTF-16, or damaged)");
}

// The size is passed in because each ASCII character holds a zero byte, where a plain C string
// would end. utf16() gives units in the machine's byte order, so the FF FE mark is right on
// little-endian machines.
QByteArray utf16(const QString &text)
{
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The cp1252 row is not valid UTF-8 and holds the control bytes 1B and 1A, yet must be read, so
// neither may count as damage. The garbage row gives its length, 30 bytes of text + 5 of garbage =
// 35, because its zero byte would otherwise cut the input short and leave a good file.
INSTANTIATE_TEST_SUITE_P(
    Files, IniEncodings,
    testing::Values(Encoding{"utf8_mark", "\xEF\xBB\xBF[DBF]\r\nAllowedPeers=10.0.0.5\r\n", true},
                    Encoding{"utf8_mark_and_accent", "\xEF\xBB\xBF; caf\xC3\xA9\r\n[DBF]\r\nAllowedPeers=10.0.0.5\r\n", true},
                    Encoding{"cp1252_with_escape", "; caf\xE9 \x1B" "i\r\n[DBF]\r\nAllowedPeers=10.0.0.5\r\n\x1A", true},
                    Encoding{"utf16", utf16("[DBF]\r\nAllowedPeers=10.0.0.5\r\n"), false},
                    Encoding{"garbage", QByteArray("[DBF]\r\nAllowedPeers=10.0.0.5\r\n\x00\x13\x87\x02\xFF", 35), false}),
    [](const auto &p) { return std::string(p.param.name); });
