/*
 * Checks how DataPath reads and writes the POSPATH entry of Halcyon.cfg, decides whether a folder
 * is a valid data folder, and makes the sub-folders in it. Each test works in its own temporary
 * folder, and the last two compare the whole folder listing, so that an unexpected file or folder
 * fails them too.
 */
#include "server/tables/DataPath.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

struct HalcyonCase {
    const char *name;
    const char *file;     // nullptr: no Halcyon.cfg
    const char *expected; // "$" stands for the temporary folder
};

class ReadDataPath : public ::testing::TestWithParam<HalcyonCase> {};

TEST_P(ReadDataPath, ReadsAliasPosPath)
{
    QTemporaryDir dir;
    const HalcyonCase &c = GetParam();
    // A null file leaves the folder empty, which is a different case from a Halcyon.cfg without
    // the key.
    if (c.file)
        writeFile(dir.filePath(QStringLiteral("Halcyon.cfg")), QByteArray(c.file));
    QString expected = QString::fromLatin1(c.expected);
    expected.replace(u'$', dir.path());
    EXPECT_EQ(DataPath::readDataPath(dir.path()), expected);
}

// A missing, blank or malformed entry reads as an empty string. Section and key match in any case,
// spaces around the value are dropped, and one closing slash is ensured: "/srv/data" and
// "/srv/data/ " both give "/srv/data/".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDataPath,
    ::testing::Values(HalcyonCase{"NoFile", nullptr, ""},
                      HalcyonCase{"NoKey", "[Alias]\r\nOTHER=/x\r\n", ""},
                      HalcyonCase{"BlankValue", "[Alias]\r\nPOSPATH=  \r\n", ""},
                      HalcyonCase{"MalformedLine", "[Alias]\r\nPOSPATH /srv/data\r\n", ""},
                      HalcyonCase{"NoSlash", "[alias]\r\nposPath=/srv/data\r\n", "/srv/data/"},
                      HalcyonCase{"Slash", "[Alias]\nPOSPATH = /srv/data/ \n", "/srv/data/"},
                      HalcyonCase{
                          "LongPathKeptWhole",
                          "[Alias]\r\nPOSPATH=/srv/a-very-long-folder-name-that-goes-on/and-on-and-on/"
                          "beyond-eighty-characters/data\r\n",
                          "/srv/a-very-long-folder-name-that-goes-on/and-on-and-on/"
                          "beyond-eighty-characters/data/"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(DataPath, WriteThenRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(DataPath::writeDataPath(dir.path(), QStringLiteral("/srv/pos/")));
    EXPECT_EQ(DataPath::readDataPath(dir.path()), QStringLiteral("/srv/pos/"));
}

TEST(DataPath, ValidNeedsPossetupInAnyCase)
{
    QTemporaryDir dir;
    const QString data = dir.path() + u'/';
    EXPECT_FALSE(DataPath::isValid(QString()));
    EXPECT_FALSE(DataPath::isValid(data));
    EXPECT_FALSE(DataPath::isValid(data + QStringLiteral("missing/")));
    writeFile(data + QStringLiteral("possetup.dbf"));
    EXPECT_TRUE(DataPath::isValid(data));
    // Checking made nothing.
    EXPECT_EQ(listTree(dir.path()), QStringList{QStringLiteral("possetup.dbf")});
}

TEST(DataPath, MakeFoldersKeepsExistingSpelling)
{
    QTemporaryDir dir;
    const QString data = dir.path() + u'/';
    QDir().mkdir(data + QStringLiteral("PRINT"));
    writeFile(data + QStringLiteral("Hirum")); // a file in the way
    QStringList failed;
    // The file Hirum blocks the folder of that name, so the call reports that one path and returns
    // false, yet still makes Debug and Table. PRINT already serves as Print and gets no second
    // folder beside it.
    EXPECT_FALSE(DataPath::makeFolders(data, [&](const QString &f) { failed << f; }));
    EXPECT_EQ(failed, QStringList{data + QStringLiteral("Hirum/")});
    EXPECT_EQ(listTree(dir.path()), (QStringList{QStringLiteral("Debug/"), QStringLiteral("Hirum"),
                                                 QStringLiteral("PRINT/"), QStringLiteral("Table/")}));
    EXPECT_EQ(DataPath::subFolder(data, QStringLiteral("Print")), data + QStringLiteral("PRINT/"));
}
