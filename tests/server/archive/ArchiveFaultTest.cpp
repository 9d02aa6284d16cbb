// Faults during the swap and the reindex of an archive run, injected through the file hook.
#include "ArchiveFixture.h"
#include "server/archive/Backup.h"
#include "server/protocol/DataType.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/StatusLog.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <cstdio>
#include <algorithm>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace
{

// Separates the fields of requests and replies. It stays a constant of its own because a hex
// escape takes in every hex digit after it: written in one literal, the "f" of "fMain" would
// become part of the number.
const QByteArray Bar("\xA6");
const QByteArray Prefix = "STAT" + Bar + "fMain.Net_Global - ";

// One row of the parameter tables. The hook compares operation and file with the step it is told
// of; reply is only the start of the expected answer.
struct Fault {
    const char *name;
    const char *operation; // the refused step
    const char *file;      // its (first) file name, empty for any
    QByteArray reply;
    bool moved; // the old rows end in the archive
};

// Joins a dispatcher and the tables on a temporary folder, so a request line takes the whole way:
// DispatchRequest calls the archive step, which runs ArchiveOldSales, which in turn calls back
// through env to reindex and to check tables. The callbacks hold this, so they are valid only
// while the fixture lives.
class ArchiveFault : public testing::TestWithParam<Fault>
{
protected:
    void SetUp() override
    {
        makeGeneralTables(dir.path());
        tables.SetDataPath(dir.path());
        SetStatusLogDataPath(dir.path());
        dispatcher.SetDataPath(dir.path());
        dispatcher.SetReindexStep(TRequestDispatcher::ReindexPart::General,
                                  [this](TSvrRxTx *c) { return tables.ReindexGeneral(c, false); });
        dispatcher.SetArchive([this](TSvrRxTx &c, int days) {
            TArchiveEnv env;
            env.dataPath = dir.path();
            // Goes back through the dispatcher and so reaches the General step set above.
            env.reindexAll = [this](TSvrRxTx *connection) { return dispatcher.ReindexAll(connection); };
            env.checkTable = [this](const QString &fileName, const std::vector<std::string> &specs) {
                tables.CheckTableSpecs(fileName, specs, TableDef::Kind::Full);
            };
            ArchiveOldSales(c, days, env);
        });
        // Archives that already hold a row; the run appends to them.
        const auto head = tables.TableFieldSpecs(QStringLiteral("POSHEAD.DBF"));
        const auto line = tables.TableFieldSpecs(QStringLiteral("POSLINE.DBF"));
        dbf::DbfTable::create(nativePath(file("POSHEAD_OLD.DBF")), head, false);
        dbf::DbfTable::create(nativePath(file("POSLINE_OLD.DBF")), line, false);
        appendRows(file("POSHEAD_OLD.DBF"), {{{"NUMBER", "900"}}});
        appendRows(file("POSLINE_OLD.DBF"), {{{"CODE", "L900"}, {"TRSNUM", "900"}}});
        addSales(dir.path());
        // Comes after the sales are added, so that the indexes match the rows when a test takes
        // its byte copy. An empty result means no error.
        ASSERT_EQ(tables.ReindexGeneral(nullptr, true), QByteArray());
    }
    void TearDown() override
    {
        // A test that leaves early through an ASSERT leaves its hook set, holding references to
        // locals that are gone, so it has to be cleared here.
        SetArchiveFileHook({});
        SetStatusLogDataPath({});
    }

    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }

    QList<QByteArray> run(const QByteArray &line)
    {
        TSvrRxTx c("archive");
        c.RequestLines = {line};
        dispatcher.DispatchRequest(c);
        return c.ReplyLines;
    }

    QTemporaryDir dir;
    TRequestDispatcher dispatcher;
    TSrvDM tables;
};

TEST_P(ArchiveFault, LeavesEveryRowInExactlyOnePlace)
{
    const Fault fault = GetParam();
    const auto before = folderBytes(dir.path());
    int refused = 0;
    // Returning false refuses the step, true lets it go on. For "SecondTableRename" only the
    // rename from POSLINE_TMP.DBF is refused; the "Reindex" row has an empty file name and so
    // matches any table.
    SetArchiveFileHook([&](const char *operation, const QString &from, const QString &) {
        const bool hit = QByteArray(operation) == fault.operation
                         && (!*fault.file || QFileInfo(from).fileName() == QLatin1String(fault.file));
        refused += hit;
        return !hit;
    });
    const QList<QByteArray> reply = run("BACKUP" + Bar + "POSDATA" + Bar + "30");
    // Zero would mean that the fault never struck and the test proved nothing; two, that the run
    // went on to a further matching step.
    EXPECT_EQ(refused, 1);
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].startsWith(fault.reply)) << reply[0].constData();

    // A failed reindex is reported as an error, yet the rows stay moved. Of the sales 1001 to
    // 1005, 1002 and 1004 remain live and the others follow the old row 900 in the archive, each
    // with its lines; 1001 has two.
    if (fault.moved) {
        EXPECT_EQ(column(file("POSHEAD.DBF"), "NUMBER"), QStringList({"1002", "1004"}));
        EXPECT_EQ(column(file("POSLINE.DBF"), "CODE"), QStringList({"L1002", "L1004", "ORPHAN"}));
        EXPECT_EQ(column(file("POSHEAD_OLD.DBF"), "NUMBER"), QStringList({"900", "1005", "1003", "1001"}));
        EXPECT_EQ(column(file("POSLINE_OLD.DBF"), "CODE"),
                  QStringList({"L900", "L1005", "L1003", "L1001A", "L1001B"}));
    } else {
        const auto after = folderBytes(dir.path());
        // A failed rename must leave the live tables and these indexes byte for byte as they were,
        // while the archives are compared by their rows.
        for (const char *name : {"POSHEAD.DBF", "POSLINE.DBF", "POSDATE1.NTX", "POSNUMLN.NTX"})
            EXPECT_EQ(after.value(name), before.value(name)) << name;
        EXPECT_EQ(column(file("POSHEAD_OLD.DBF"), "NUMBER"), QStringList({"900"}));
        EXPECT_EQ(column(file("POSLINE_OLD.DBF"), "CODE"), QStringList({"L900"}));
    }
    // A left-over BAK table would be a second copy of the live rows.
    EXPECT_FALSE(QFile::exists(file("POSHEAD_BAK.DBF")));
    EXPECT_FALSE(QFile::exists(file("POSLINE_BAK.DBF")));

    // Once the fault is gone the same run succeeds.
    SetArchiveFileHook({});
    // For the reindex fault the rows have already moved, so this run must not append them again;
    // for the rename faults it moves them for the first time. Both end with the same lists.
    const QList<QByteArray> again = run("BACKUP" + Bar + "POSDATA" + Bar + "30");
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again[0].startsWith("STAT" + Bar + "OK" + Bar)) << again[0].constData();
    EXPECT_EQ(column(file("POSHEAD.DBF"), "NUMBER"), QStringList({"1002", "1004"}));
    EXPECT_EQ(column(file("POSHEAD_OLD.DBF"), "NUMBER"), QStringList({"900", "1005", "1003", "1001"}));
}

// The rename replies stop at the colon, so the reason that follows is not compared.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveFault,
    testing::Values(Fault{"SecondTableRename", "rename", "POSLINE_TMP.DBF",
                          Prefix + "Cannot rename POSLINE_TMP.DBF to POSLINE.DBF: ", false},
                    Fault{"FirstTableRename", "rename", "POSHEAD.DBF",
                          Prefix + "Cannot rename POSHEAD.DBF to POSHEAD_BAK.DBF: ", false},
                    Fault{"Reindex", "reindex", "", Prefix + "Failed to re-build index : POSHEAD.DBF",
                          true}),
    [](const testing::TestParamInfo<Fault> &row) { return std::string(row.param.name); });

// An archive table of another field order (made by an older program) gets its rows field by field;
// a failed swap cuts it back all the same.
TEST_F(ArchiveFault, ArchiveOfAnotherLayout)
{
    // With the fields in reverse order, a record copied as raw bytes would land in the wrong
    // fields. This is why TRSNUM is checked below as well as CODE.
    std::vector<std::string> reversed = tables.TableFieldSpecs(QStringLiteral("POSLINE.DBF"));
    std::reverse(reversed.begin(), reversed.end());
    dbf::DbfTable::create(nativePath(file("POSLINE_OLD.DBF")), reversed, true);
    appendRows(file("POSLINE_OLD.DBF"), {{{"CODE", "L900"}, {"TRSNUM", "900"}}});

    SetArchiveFileHook([](const char *operation, const QString &from, const QString &) {
        return !(QByteArray(operation) == "rename" && QFileInfo(from).fileName() == "POSLINE_TMP.DBF");
    });
    ASSERT_EQ(run("BACKUP" + Bar + "POSDATA" + Bar + "30").size(), 1);
    EXPECT_EQ(column(file("POSLINE_OLD.DBF"), "CODE"), QStringList({"L900"}));
    // All seven lines are live again: the four that would move (L1005, L1003, L1001A, L1001B) and
    // the three that stay.
    EXPECT_EQ(column(file("POSLINE.DBF"), "CODE").size(), 7);

    SetArchiveFileHook({});
    const QList<QByteArray> reply = run("BACKUP" + Bar + "POSDATA" + Bar + "30");
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].startsWith("STAT" + Bar + "OK" + Bar)) << reply[0].constData();
    EXPECT_EQ(column(file("POSLINE_OLD.DBF"), "CODE"),
              QStringList({"L900", "L1005", "L1003", "L1001A", "L1001B"}));
    // 1001 stands twice, once for L1001A and once for L1001B.
    EXPECT_EQ(column(file("POSLINE_OLD.DBF"), "TRSNUM"),
              QStringList({"900", "1005", "1003", "1001", "1001"}));
    EXPECT_EQ(column(file("POSLINE.DBF"), "CODE"), QStringList({"L1002", "L1004", "ORPHAN"}));
}

// A share user swaps a table the run has just opened for a link to a file outside the data folder:
// the run keeps working on the file it opened, and the outside file stays byte for byte as it was.
class ArchiveSwap : public ArchiveFault
{
};

TEST_P(ArchiveSwap, NameSwappedForALinkAfterTheOpenWritesNothingOutside)
{
    const char *swapped = GetParam().file;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside.bin"));
    // Filled with one known byte, so that a write into the file or a cut in its length shows in
    // the comparison at the end.
    const QByteArray outsideBytes(1024, 'o');
    QFile made(outside);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly) && made.write(outsideBytes) == outsideBytes.size());
    made.close();
    int swaps = 0;
    SetArchiveFileHook([&](const char *operation, const QString &from, const QString &) {
        // "opened" is reported once the run holds the table open. An open file stays tied to the
        // file itself, not its name, so after the swap only a second open by name would reach the
        // link.
        if (QByteArray(operation) == "opened" && QFileInfo(from).fileName() == QLatin1String(swapped)) {
            const QByteArray name = QFile::encodeName(from);
            // Counts one only when both the rename and the link succeed. The table is kept under
            // the name with .held added.
            swaps += ::rename(name.constData(), (name + ".held").constData()) == 0
                     && ::symlink(QFile::encodeName(outside).constData(), name.constData()) == 0;
        }
        return true;
    });
    const QList<QByteArray> reply = run("BACKUP" + Bar + "POSDATA" + Bar + "30");
    SetArchiveFileHook({});
    // Exactly one swap also shows that the run reported opening this table by name just once.
    EXPECT_EQ(swaps, 1);
    // Whether the run succeeds is left open here; it only has to end with one reply.
    ASSERT_EQ(reply.size(), 1);
    QFile after(outside);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), outsideBytes);
}

// These rows use only name and file; the swap test does not read the reply or moved.
INSTANTIATE_TEST_SUITE_P(
    Tables, ArchiveSwap,
    testing::Values(Fault{"HeadArchive", "opened", "POSHEAD_OLD.DBF", {}, true},
                    Fault{"LineArchive", "opened", "POSLINE_OLD.DBF", {}, true},
                    Fault{"HeadWork", "opened", "POSHEAD_TMP.DBF", {}, true},
                    Fault{"LiveHead", "opened", "POSHEAD.DBF", {}, true}),
    [](const testing::TestParamInfo<Fault> &row) { return std::string(row.param.name); });

} // namespace
