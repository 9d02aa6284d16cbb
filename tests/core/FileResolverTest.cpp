/*
 * Checks how FileResolver maps a file name in any letter case to a path in a folder, for files
 * that exist and for new ones. Files are made in temporary folders, and the two-spellings case
 * needs a file system that tells upper from lower case.
 */
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::writeFile;

namespace {

} // namespace

TEST(FileResolver, FindsAnySpellingPreferringCanonical)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/possetup.dbf");
    EXPECT_EQ(FileResolver::resolve(d, "POSSETUP.DBF"), d + "/possetup.dbf");
    EXPECT_EQ(FileResolver::resolve(d, "PosSetup.DBF"), d + "/possetup.dbf");
    // With both spellings on disk the canonical one wins, even over a request that matches the
    // other file exactly.
    writeFile(d + "/POSSETUP.DBF");
    EXPECT_EQ(FileResolver::resolve(d, "possetup.dbf"), d + "/POSSETUP.DBF");
    EXPECT_TRUE(FileResolver::exists(d, "PoSsEtUp.DbF"));
}

TEST(FileResolver, NewFilesTakeCanonicalElseGivenSpelling)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    EXPECT_EQ(FileResolver::resolve(d, "client.sqd"), d + "Client.SQD");
    EXPECT_EQ(FileResolver::resolve(d, "pos_sql.SQD"), d + "POS_SQL.sqd");
    EXPECT_EQ(FileResolver::resolve(d, "Tillex.DBF"), d + "Tillex.DBF");
    EXPECT_FALSE(FileResolver::exists(d, "Tillex.DBF"));
}

TEST(FileResolver, RefusesNamesLeavingTheFolder)
{
    // Two dots are refused anywhere in the name, so "x..y" fails though it has no separator.
    for (const char *bad : {"../x", "a/b", "a\\b", "..", "", "x..y"})
        EXPECT_THROW(FileResolver::resolve("/tmp", bad), FileNameError) << bad;
}

TEST(FileResolver, MasksIgnoreCase)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char *n : {"SUS_0001.DBF", "sus_0002.dbf", "SUSP_101.DBF", "PRN.L00", "prn.l12", "PRN.001"})
        writeFile(d + "/" + n);
    // SUSP_101.DBF drops out because the mask wants the underscore straight after SUS; results
    // keep the spelling on disk.
    EXPECT_EQ(FileResolver::match(d, "SUS_*.DBF"), QStringList({"SUS_0001.DBF", "sus_0002.dbf"}));
    EXPECT_EQ(FileResolver::match(d, "*.L??"), QStringList({"PRN.L00", "prn.l12"}));
}
