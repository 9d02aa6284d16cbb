/*
 * Checks how the start-up values, a data folder and a server address, are stored and when the user
 * has to be asked for them. The table test builds a data folder, fills a StartPaths and asks
 * needDialog for its verdict. The other tests pass values through write, which spreads them over
 * Halcyon.cfg and Server.INI in one folder, and look at the result through read, serverAddress or
 * IniFile directly.
 */
#include "core/IniFile.h"
#include "support/TestFiles.h"
#include "till/foundation/base/StartPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::writeFile;

namespace {

// One row of the decision table; dialog is the answer expected from needDialog.
struct DialogCase {
    const char *name;
    const char *server;
    const char *folder;    // "D" = the data folder, else as written
    const char *setupFile; // name of the setup file in D, "" = none
    bool dialog;
};

class PathDialogDecision : public ::testing::TestWithParam<DialogCase> {};

TEST_P(PathDialogDecision, Table)
{
    const DialogCase &c = GetParam();
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    QDir().mkpath(data);
    // With an empty name no file is made, so the data folder exists but holds no setup file.
    if (*c.setupFile)
        writeFile(data + "/" + c.setupFile);
    StartPaths p;
    p.server = c.server;
    p.dataPath = QString(c.folder) == "D" ? data : QString(c.folder);
    // Keeps what follows the D, so "D/" becomes the data folder with a trailing slash. The
    // temporary folder is not known when the table is built, hence the placeholder.
    if (p.dataPath.startsWith("D/"))
        p.dataPath = data + p.dataPath.mid(1);
    EXPECT_EQ(StartPathFiles::needDialog(p), c.dialog);
}

// A dialog is expected when the server is empty or blank, or when the folder holds no
// PosSetup.DBF. The letter case of that file name does not matter, but its extension does:
// PosSetup.NTX alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    StartPaths, PathDialogDecision,
    ::testing::Values(DialogCase{"AllPresent", "127.0.0.1", "D", "PosSetup.DBF", false},
                      DialogCase{"LowerCaseSetup", "127.0.0.1", "D", "possetup.dbf", false},
                      DialogCase{"MixedCaseSetup", "127.0.0.1", "D", "POSSETUP.dbf", false},
                      DialogCase{"TrailingSlash", "srv", "D/", "PosSetup.DBF", false},
                      DialogCase{"ServerEmpty", "", "D", "PosSetup.DBF", true},
                      DialogCase{"ServerBlank", "  ", "D", "PosSetup.DBF", true},
                      DialogCase{"FolderEmpty", "127.0.0.1", "", "PosSetup.DBF", true},
                      DialogCase{"SetupMissing", "127.0.0.1", "D", "", true},
                      DialogCase{"OtherFileOnly", "127.0.0.1", "D", "PosSetup.NTX", true},
                      DialogCase{"FolderMissing", "127.0.0.1", "/nonexistent/norvik", "", true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(StartPaths, WrittenValuesAreReadBack)
{
    QTemporaryDir dir;
    StartPaths p{dir.path() + "/data", "192.168.1.10"};
    ASSERT_TRUE(StartPathFiles::write(dir.path(), p));
    EXPECT_EQ(IniFile(dir.path() + "/Halcyon.cfg").readString("Alias", "POSPATH"), p.dataPath);
    EXPECT_EQ(IniFile(dir.path() + "/Server.INI").readString("Store", "Server"), "192.168.1.10");
    const StartPaths back = StartPathFiles::read(dir.path());
    EXPECT_EQ(back.dataPath, p.dataPath);
    EXPECT_EQ(back.server, p.server);
    EXPECT_EQ(StartPathFiles::serverAddress(dir.path()), "192.168.1.10");
}

TEST(StartPaths, MissingFilesGiveEmptyValuesAndLocalhostForTheLink)
{
    QTemporaryDir dir;
    const StartPaths p = StartPathFiles::read(dir.path());
    EXPECT_TRUE(p.dataPath.isEmpty());
    EXPECT_TRUE(p.server.isEmpty());
    // read reports the missing address as empty, while serverAddress puts localhost in its place;
    // code that must know whether an address was set needs read.
    EXPECT_EQ(StartPathFiles::serverAddress(dir.path()), "localhost");
}

TEST(StartPaths, WritingKeepsOtherKeys)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/Halcyon.cfg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // OTHER stands for keys of the same section that write does not own and must carry over.
    f.write("[Alias]\r\nPOSPATH=/old\r\nOTHER=/x\r\n");
    f.close();
    ASSERT_TRUE(StartPathFiles::write(dir.path(), {"/new", "srv"}));
    IniFile ini(dir.path() + "/Halcyon.cfg");
    EXPECT_EQ(ini.readString("Alias", "POSPATH"), "/new");
    EXPECT_EQ(ini.readString("Alias", "OTHER"), "/x");
}

TEST(StartPaths, UnwritableFileIsReported)
{
    QTemporaryDir dir;
    // A folder with the name of the file makes writing fail whatever rights the test runs with,
    // which a read-only file would not do for root.
    QDir().mkpath(dir.path() + "/Server.INI");
    EXPECT_FALSE(StartPathFiles::write(dir.path(), {"/data", "srv"}));
    // The failure does not undo the other half: the data path has reached Halcyon.cfg although
    // write returned false.
    EXPECT_EQ(IniFile(dir.path() + "/Halcyon.cfg").readString("Alias", "POSPATH"), "/data");
}

} // namespace
