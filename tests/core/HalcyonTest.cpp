/*
 * Checks reading and writing the data path in the Halcyon configuration file, and the test for
 * whether a folder is a data folder. Each test lays out a temporary folder, calls the static
 * Halcyon functions on it, then looks at the folder again, so that stray or duplicate files are
 * noticed too.
 */
#include "core/Halcyon.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

// The QFile closes when put() returns, so the bytes are on disk before the code under test opens
// the file.
void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Halcyon, FileSectionAndKeyInAnyLetterCase)
{
    QTemporaryDir dir;
    put(dir.filePath("HALCYON.CFG"), "[alias]\r\nposPath = /srv/data \r\nOTHER=/x\r\n");
    EXPECT_EQ(Halcyon::file(dir.path()), dir.filePath("HALCYON.CFG"));
    EXPECT_EQ(Halcyon::readPosPath(dir.path()), "/srv/data");

    // Written back into the file found, the other keys kept; no second file.
    ASSERT_TRUE(Halcyon::writePosPath(dir.path(), "/srv/new/"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"HALCYON.CFG"});
    IniFile ini(dir.filePath("HALCYON.CFG"));
    EXPECT_EQ(ini.readString("Alias", "POSPATH"), "/srv/new/");
    EXPECT_EQ(ini.readString("Alias", "OTHER"), "/x");
}

TEST(Halcyon, MissingFileReadsEmptyAndIsMadeOnWrite)
{
    QTemporaryDir dir;
    EXPECT_EQ(Halcyon::readPosPath(dir.path()), QString());
    ASSERT_TRUE(Halcyon::writePosPath(dir.path(), "/srv/pos/"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Halcyon.cfg"});
    EXPECT_EQ(Halcyon::readPosPath(dir.path()), "/srv/pos/");
}

TEST(Halcyon, UnwritableFileIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    // A folder takes the file's name, which makes opening it for writing fail even for root, whom
    // permission bits would not stop.
    ASSERT_TRUE(QDir().mkdir(dir.filePath("Halcyon.cfg")));
    EXPECT_FALSE(Halcyon::writePosPath(dir.path(), "/srv/pos/"));
    EXPECT_TRUE(QFileInfo(dir.filePath("Halcyon.cfg")).isDir());
}

struct DataFolderCase {
    const char *name;
    const char *folder;    // relative to the temporary folder; "" stands for an empty path
    const char *setupFile; // made in "data"; "" none
    bool valid;
};

class DataFolder : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolder, NeedsPossetupInAnyCase)
{
    const DataFolderCase &c = GetParam();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("data"));
    if (*c.setupFile)
        put(dir.filePath(QStringLiteral("data/") + c.setupFile), {});
    // An empty folder text becomes a null QString and is not joined to the temporary folder, which
    // would give an existing folder instead of an empty path.
    const QString path = *c.folder ? dir.filePath(c.folder) : QString();
    EXPECT_EQ(Halcyon::isDataFolder(path), c.valid);
    // Checking made nothing.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// The set-up file is made with no content, so its name alone decides: PosSetup.DBF counts and
// PosSetup.NTX does not. In SetupFileItself the path leads to the file and not to its folder, and
// must be refused although it exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolder,
    ::testing::Values(DataFolderCase{"Upper", "data", "POSSETUP.DBF", true},
                      DataFolderCase{"Mixed", "data/", "PosSetup.DBF", true},
                      DataFolderCase{"Lower", "data", "possetup.dbf", true},
                      DataFolderCase{"NoSetup", "data", "", false},
                      DataFolderCase{"OtherFile", "data", "PosSetup.NTX", false},
                      DataFolderCase{"Missing", "missing", "", false},
                      DataFolderCase{"SetupFileItself", "data/POSSETUP.DBF", "POSSETUP.DBF", false},
                      DataFolderCase{"Empty", "", "POSSETUP.DBF", false}),
    [](const auto &row) { return std::string(row.param.name); });
