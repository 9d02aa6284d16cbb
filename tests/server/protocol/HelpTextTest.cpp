/*
 * Checks the help text of each listed family at two levels: the bare lines from HelpLines against
 * a golden file, and the full reply that AddHelpText builds in a TSvrRxTx, which adds a status
 * line after the text. A separate test uses another store number to show that it reaches the
 * commands.
 */
#include "server/protocol/DataType.h"
#include "server/protocol/HelpText.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

// The golden name serves both as the file's base name and as the test's name suffix, so it must
// suit both.
struct HelpCase {
    const char *golden;
    HelpFamily family;
};

void PrintTo(const HelpCase &c, std::ostream *os)
{
    *os << c.golden;
}

class HelpTexts : public testing::TestWithParam<HelpCase> {};

// Golden files hold the CP1252 lines from "TEXT" to "¦TEXT", one per line; the store families for
// store 101.
TEST_P(HelpTexts, MatchGoldenFile)
{
    QFile file(QStringLiteral(NORVIK_TEST_DIR "/golden/%1.txt").arg(QLatin1String(GetParam().golden)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray golden = file.readAll();
    // The last line needs its line feed too. It is cut off before the split, which would otherwise
    // yield an extra empty entry at the end.
    ASSERT_TRUE(golden.endsWith('\n'));
    golden.chop(1);
    EXPECT_EQ(HelpLines(GetParam().family, "101"), golden.split('\n'));
}

TEST_P(HelpTexts, EndWithTheSuccessLine)
{
    TSvrRxTx c("help");
    c.RequestLines = {"HELP"};
    c.BeginRequest();
    AddHelpText(&c, GetParam().family, "101");
    // Stops the test before the second-to-last line is indexed in a reply that is too short.
    ASSERT_GE(c.ReplyLines.size(), 3);
    EXPECT_EQ(c.ReplyLines.front(), QByteArray("TEXT"));
    EXPECT_EQ(c.ReplyLines[c.ReplyLines.size() - 2], QByteArray("\xA6TEXT"));
    EXPECT_TRUE(c.ReplyLines.back().startsWith("STAT\xA6OK\xA6"));
}

INSTANTIATE_TEST_SUITE_P(Families, HelpTexts,
                         testing::Values(HelpCase{"general", HelpFamily::General},
                                         HelpCase{"table", HelpFamily::Table},
                                         HelpCase{"trsum", HelpFamily::TrSum},
                                         HelpCase{"clerk", HelpFamily::Clerk},
                                         HelpCase{"store", HelpFamily::Store},
                                         HelpCase{"stock", HelpFamily::Stock},
                                         HelpCase{"dbf", HelpFamily::Dbf},
                                         HelpCase{"sql", HelpFamily::Sql}),
                         [](const testing::TestParamInfo<HelpCase> &row) {
                             return std::string(row.param.golden);
                         });

TEST(HelpTexts, StoreNumberGoesIntoThePrefix)
{
    const QList<QByteArray> lines = HelpLines(HelpFamily::Table, "007");
    EXPECT_TRUE(lines.contains("TABLE\xA6" "007\xA6" "CLEAR\xA6XXX"));
    const QList<QByteArray> general = HelpLines(HelpFamily::General, "007");
    const qsizetype at = general.indexOf("GLOBAL\xA6TRANS");
    // indexOf gives -1 when the command is missing, and at + 1 would then quietly compare the
    // first line. The description is expected directly below its command.
    ASSERT_GE(at, 0);
    EXPECT_EQ(general[at + 1], QByteArray("    Get the next transaction number - 9 digits"));
}

} // namespace
