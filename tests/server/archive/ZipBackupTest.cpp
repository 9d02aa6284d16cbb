// TSrvDMS.BackupData: the zip backup of the data folder, read back by unzip and Python's zipfile.
#include "upkeep/DataFolderBackup.h"
#include "server/protocol/StatusLog.h"
#include "support/TestFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace norvik;
using norvik::test::writeFile;

namespace
{

// Packs a prepared data folder with BackupData and examines the zip with independent readers,
// unzip and Python, run as child processes. The fixture keeps the data and the output in two
// temporary folders, so whatever a backup leaves beside its target shows up in a plain listing of
// the second. Besides the choice of files, the tests cover a database that another thread writes
// to during the backup, and targets that cannot be written, where the folder must look as it did
// before.
struct Outcome {
    int code = -1;
    QString out;
};

// Error output is merged into the normal output, so a failing tool's message ends up in out and
// can be shown by the test. A process that crashed gives code -1.
Outcome run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Entry names as Python's zipfile lists them.
QStringList entries(const QString &zip)
{
    const Outcome r
        = run(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import zipfile,sys\n"
                              "print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))"),
               zip});
    // Empty parts are skipped so that a zip without entries gives an empty list, not a list with
    // one empty name.
    return r.out.trimmed().split(u'\n', Qt::SkipEmptyParts);
}

// Returns void because ASSERT_EQ leaves by a plain return. A failure therefore ends this helper,
// not the function that called it.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

class ZipBackup : public testing::Test
{
protected:
    void SetUp() override
    {
        // The listed kinds in any letter case, and what must stay out.
        for (const char *name : {"POSHEAD.DBF", "PosLine.dbf", "DEBTORS.DBT", "Z1.RPT", "PreLoad.Txt",
                                 "notes.txt", "POSDATE1.NTX", "old.zip"})
            writeFile(data.filePath(QLatin1String(name)), QByteArray(name) + QByteArray(3000, 'x'));
        // A file of no bytes must still get its entry in the zip.
        writeFile(data.filePath(QStringLiteral("EMPTY.DBT")), "");
        writeFile(data.filePath(QStringLiteral("Print/PRN.L01")), "job");
        writeFile(data.filePath(QStringLiteral("Table/SUS_0001.DBF")), "parked");
        sqlite3 *db = nullptr;
        ASSERT_EQ(
            sqlite3_open(QFile::encodeName(data.filePath(QStringLiteral("POS_SQL.sqd"))).constData(), &db),
            SQLITE_OK);
        exec(db, "CREATE TABLE Items(Plu text primary key, Descr text, Price int)");
        sqlite3_close(db);
        // Has the extension of a database but is not one SQLite can read; the backup has to pack
        // it all the same and not fail on it.
        writeFile(data.filePath(QStringLiteral("CLNT_101.SQD")), "not a database at all");
        QDir(data.path()).mkpath(QStringLiteral("Debug"));
    }

    QTemporaryDir data;
    QTemporaryDir out;
};

TEST_F(ZipBackup, PacksTheListedFilesOfTheDataFolderOnly)
{
    const QString zip = out.filePath(BackupFileName(QDate::currentDate()));
    // Starts at a value that is no percentage, so the check for 100 also proves that the callback
    // was called.
    int last = -1;
    BackupData(data.path(), zip, [&last](int percent) { last = percent; });
    EXPECT_EQ(last, 100);
    // Missing on purpose are notes.txt, the NTX index, old.zip and the files in Print and Table.
    // Python sorts by character code, which puts POS_SQL.sqd before PosLine.dbf.
    EXPECT_EQ(entries(zip), QStringList({"CLNT_101.SQD", "DEBTORS.DBT", "EMPTY.DBT", "POSHEAD.DBF",
                                         "POS_SQL.sqd", "PosLine.dbf", "PreLoad.Txt", "Z1.RPT"}));
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}).code, 0);
    const Outcome listed = run(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("PreLoad.Txt"))) << listed.out.toStdString();
    EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), zip})
                  .code,
              0);
    // Only the zip is left beside the target.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{BackupFileName(QDate::currentDate())});
}

TEST_F(ZipBackup, ProposedNameKeepsTheBlankBeforeTheExtension)
{
    // The other tests build both the target and the expected name with BackupFileName and would
    // not notice a change of format; this one fixes the exact text.
    EXPECT_EQ(BackupFileName(QDate(2026, 12, 13)), QStringLiteral("PosData 2026-12-13 .ZIP"));
}

TEST_F(ZipBackup, DatabaseWrittenMeanwhileIsPackedWhole)
{
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(data.filePath(QStringLiteral("POS_SQL.sqd"))).constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        // Runs at least three batches even if the backup ends early. A batch is one transaction of
        // 500 new keys, batch 2 holding 1000 to 1499, so a whole copy has a row count divisible by
        // 500.
        for (int batch = 0; !stop || batch < 3; ++batch) {
            // Takes the write lock at the start of the transaction; if the backup is holding the
            // database, the busy timeout above makes this wait up to five seconds.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int i = 0; i < 500; ++i) {
                const std::string sql = "INSERT OR REPLACE INTO Items VALUES('"
                                        + std::to_string(batch * 500 + i) + "', '" + std::string(200, 'd')
                                        + "', " + std::to_string(i) + ")";
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            ++batches;
        }
        sqlite3_close(db);
    });
    // Holds the backup back until the writer has been through two batches, so that the two really
    // overlap.
    while (batches < 2)
        std::this_thread::yield();
    const QString zip = out.filePath(QStringLiteral("live.zip"));
    // An exception must not get past this point: the writer would stay unjoined, and destroying a
    // joinable std::thread ends the program.
    EXPECT_NO_THROW(BackupData(data.path(), zip));
    stop = true;
    writer.join();
    // The entry is unpacked alone under a new name, so it has to be a complete database without
    // any journal file beside it. The script prints the integrity result and then the row count
    // modulo 500; 1730 rows, for example, would give 230 and betray a half-copied batch.
    const Outcome check
        = run(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import zipfile,sqlite3,sys,os\n"
                              "p=os.path.join(sys.argv[2],'copy.sqd')\n"
                              "open(p,'wb').write(zipfile.ZipFile(sys.argv[1]).read('POS_SQL.sqd'))\n"
                              "db=sqlite3.connect(p)\n"
                              "print(db.execute('PRAGMA integrity_check').fetchone()[0])\n"
                              "print(db.execute('SELECT count(*) FROM Items').fetchone()[0] % 500)"),
               zip, out.path()});
    EXPECT_EQ(check.out.trimmed(), QStringLiteral("ok\n0")) << check.out.toStdString();
}

TEST_F(ZipBackup, FailureLeavesNothingBehind)
{
    // A target whose folder is missing.
    const QString missing = out.filePath(QStringLiteral("missing"));
    EXPECT_THROW(BackupData(data.path(), missing + QStringLiteral("/a.zip")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A target that cannot be replaced (a folder of that name) stays as it was; no temporary is left.
    const QString target = out.filePath(QStringLiteral("keep.zip"));
    // A folder with a file in it takes the target's name, so the finished zip cannot be put in its
    // place.
    writeFile(target + QStringLiteral("/inside.txt"), "previous");
    EXPECT_THROW(BackupData(data.path(), target), std::runtime_error);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"inside.txt"});
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"keep.zip"});

    // A folder that cannot be written.
    const QString locked = out.filePath(QStringLiteral("locked"));
    QDir(out.path()).mkdir(QStringLiteral("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // Root can write in spite of the 0555 mode, and then the backup would succeed; the check is
    // made only where the mode really denies writing.
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) {
        EXPECT_THROW(BackupData(data.path(), locked + QStringLiteral("/b.zip")), std::runtime_error);
        EXPECT_TRUE(
            QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

} // namespace
