/*
 * Checks the removal of old files from the Table and Print folders and the reading of the list of
 * stores to pre-load. The fixture lays out files with a chosen age, hands the keeper a fixed clock
 * and collects its log lines, so a test can compare the returned count, the files left and the log
 * text. Suspend and print request files are judged by their file time, print logs by the date in
 * their name.
 */
#include "server/tables/HouseKeeper.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// One fixed moment serves both as the keeper's clock and as the base for file ages, so the ages
// are exact however long a test runs.
const QDateTime Now(QDate(2026, 12, 13), QTime(10, 0, 0));

struct Fixture {
    QTemporaryDir dir;
    // Initialised from dir, so it has to stay declared after it.
    QString data = dir.path() + u'/';
    QStringList logged;

    HouseKeeper keeper()
    {
        // The log callback holds this fixture's address, so the keeper must not outlive the
        // fixture.
        return HouseKeeper(
            data, [this](const QString &t) { logged << t; }, [] { return Now; });
    }
    void file(const QString &rel, int hoursOld)
    {
        writeFile(data + rel, "x");
        // Set after the write, which would itself move the modification time to the present.
        setFileTime(data + rel, Now.addSecs(-qint64(hoursOld) * 3600));
    }
    bool exists(const QString &rel) const { return QFile::exists(data + rel); }
};

} // namespace

TEST(HouseKeeper, FileAgeSeconds)
{
    Fixture f;
    f.file(QStringLiteral("a"), 25);
    EXPECT_EQ(HouseKeeper::FileAgeSeconds(f.data + QStringLiteral("a"), Now), 25 * 3600);
    // A missing file has age 0 and so looks brand new.
    EXPECT_EQ(HouseKeeper::FileAgeSeconds(f.data + QStringLiteral("missing"), Now), 0);
}

TEST(HouseKeeper, OldSuspendFilesGo)
{
    Fixture f;
    f.file(QStringLiteral("Table/SUS_0001.DBF"), 25);
    f.file(QStringLiteral("Table/SUS_0002.DBF"), 1);
    f.file(QStringLiteral("Table/SUS_0003.TXT"), 48);
    f.file(QStringLiteral("Table/PLU_0001.DBF"), 48);
    // Only SUS_0001.DBF meets all three conditions: 25 hours is old enough while 1 hour is not,
    // and SUS_0003.TXT and PLU_0001.DBF, both 48 hours old, fail on extension and prefix.
    EXPECT_EQ(f.keeper().deleteOldSuspendFiles(), 1);
    EXPECT_FALSE(f.exists(QStringLiteral("Table/SUS_0001.DBF")));
    EXPECT_TRUE(f.exists(QStringLiteral("Table/SUS_0002.DBF")));
    EXPECT_TRUE(f.exists(QStringLiteral("Table/SUS_0003.TXT")));
    EXPECT_TRUE(f.exists(QStringLiteral("Table/PLU_0001.DBF")));
    EXPECT_EQ(f.logged, QStringList{QStringLiteral("Deleted 1 old suspend file(s).")});
}

TEST(HouseKeeper, SuspendFilesAnyCaseAndNothingToLog)
{
    Fixture f;
    f.file(QStringLiteral("TABLE/sus_0007.dbf"), 30);
    EXPECT_EQ(f.keeper().deleteOldSuspendFiles(), 1);
    EXPECT_FALSE(f.exists(QStringLiteral("TABLE/sus_0007.dbf")));
    f.logged.clear();
    EXPECT_EQ(f.keeper().deleteOldSuspendFiles(), 0);
    EXPECT_TRUE(f.logged.isEmpty());
}

TEST(HouseKeeper, OldPrintRequestFilesGoPerPrinter)
{
    Fixture f;
    f.file(QStringLiteral("Print/PRN.L00"), 25);
    f.file(QStringLiteral("Print/PRN.L01"), 1);
    f.file(QStringLiteral("Print/KIT.L05"), 26);
    f.file(QStringLiteral("Print/kit.l06"), 27);
    f.file(QStringLiteral("Print/PRN.001"), 50); // a queued job, not a request
    f.file(QStringLiteral("Print/BAR.L1"), 50);  // not "L??"
    // The three are PRN.L00, KIT.L05 and kit.l06, aged 25 to 27 hours. The two spellings of KIT
    // are counted as one printer in the log.
    EXPECT_EQ(f.keeper().deleteOldPrintFiles(), 3);
    EXPECT_FALSE(f.exists(QStringLiteral("Print/PRN.L00")));
    EXPECT_TRUE(f.exists(QStringLiteral("Print/PRN.L01")));
    EXPECT_FALSE(f.exists(QStringLiteral("Print/KIT.L05")));
    EXPECT_FALSE(f.exists(QStringLiteral("Print/kit.l06")));
    EXPECT_TRUE(f.exists(QStringLiteral("Print/PRN.001")));
    EXPECT_TRUE(f.exists(QStringLiteral("Print/BAR.L1")));
    EXPECT_EQ(f.logged, (QStringList{QStringLiteral("Deleted 2 file(s) for printer KIT.."),
                                     QStringLiteral("Deleted 1 file(s) for printer PRN..")}));
}

TEST(HouseKeeper, PrintLogsOlderThanThirtyDays)
{
    Fixture f;
    // The files are all new, so the name decides. Thirty days before 13 December 2026 is 13
    // November: 20261112 is 31 days old and goes, 20261113 is exactly 30 and stays, and ABC is no
    // date.
    const QStringList gone = {QStringLiteral("20240101.PLG"), QStringLiteral("20261103.plg"),
                              QStringLiteral("20261112.PLG")};
    const QStringList kept = {QStringLiteral("20261113.PLG"), QStringLiteral("20261123.PLG"),
                              QStringLiteral("20261120.PLG"), QStringLiteral("ABC.PLG"),
                              QStringLiteral("20240101.TXT")};
    for (const QString &n : gone + kept)
        f.file(QStringLiteral("Print/") + n, 0);
    EXPECT_EQ(f.keeper().deleteOldPrintLogs(), gone.size());
    for (const QString &n : gone)
        EXPECT_FALSE(f.exists(QStringLiteral("Print/") + n)) << n.toStdString();
    for (const QString &n : kept)
        EXPECT_TRUE(f.exists(QStringLiteral("Print/") + n)) << n.toStdString();
}

// A link put in place of the Table or Print folder: nothing in the link's target is removed, however
// old, and the log says why.
TEST(HouseKeeper, LinkedFoldersAreLeftAsTheyAre)
{
    Fixture f;
    const struct {
        const char *folder;
        const char *file;
    } linked[] = {{"Table", "SUS_0001.DBF"}, {"Print", "PRN.L00"}, {"Print", "20240101.PLG"}};
    auto target = [](const auto &l) {
        return QStringLiteral("elsewhere-%1/%2").arg(QLatin1String(l.folder), QLatin1String(l.file));
    };
    for (const auto &l : linked)
        f.file(target(l), 50);
    // The targets were made by file() above, and the names Table and Print are still free for the
    // links.
    for (const char *folder : {"Table", "Print"})
        ASSERT_TRUE(QFile::link(f.data + "elsewhere-" + folder, f.data + folder));
    HouseKeeper k = f.keeper();
    EXPECT_EQ(k.deleteOldSuspendFiles() + k.deleteOldPrintFiles() + k.deleteOldPrintLogs(), 0);
    for (const auto &l : linked)
        EXPECT_TRUE(f.exists(target(l))) << l.file;
    // Three runs leave two lines, although two of them work on Print.
    ASSERT_EQ(f.logged.size(), 2);
    for (const QString &line : f.logged)
        EXPECT_TRUE(line.endsWith(QStringLiteral("is not a folder of its own; left as it is")))
            << line.toStdString();
}

TEST(HouseKeeper, PreloadStores)
{
    Fixture f;
    EXPECT_TRUE(f.keeper().preloadStores().isEmpty());
    writeFile(f.data + QStringLiteral("preload.txt"), "101\r\n102\r\n\r\n2034\n");
    // Blank lines are skipped, both line endings are accepted, and a line is cut to three
    // characters: "2034" gives "203".
    EXPECT_EQ(f.keeper().preloadStores(),
              (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("203")}));
}

// A link, a FIFO or a folder at PreLoad.Txt: no store is read from it, the log names the file, and
// nothing waits.
TEST(HouseKeeper, PlantedPreloadListIsNotRead)
{
    for (const Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder}) {
        Fixture f;
        const QString path = f.data + QStringLiteral("PreLoad.Txt");
        const QString outside = f.data + QStringLiteral("out.txt");
        ASSERT_TRUE(plant(kind, path, outside));
        // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
        // hang the test here.
        EXPECT_TRUE(f.keeper().preloadStores().isEmpty()) << plantedName(kind);
        ASSERT_EQ(f.logged.size(), 1) << plantedName(kind);
        const QString line = f.logged[0];
        EXPECT_TRUE(line.endsWith(QStringLiteral("PreLoad.Txt is not a regular file; nothing pre-loaded")))
            << line.toStdString();
        EXPECT_TRUE(plantedIntact(kind, path, outside)) << plantedName(kind);
    }
}

TEST(HouseKeeper, NoFoldersNoWork)
{
    Fixture f;
    HouseKeeper k = f.keeper();
    EXPECT_EQ(k.deleteOldSuspendFiles() + k.deleteOldPrintFiles() + k.deleteOldPrintLogs(), 0);
    EXPECT_TRUE(listTree(f.dir.path()).isEmpty());
}
