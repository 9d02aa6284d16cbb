// BACKUP¦POSDATA against the real Norvik_Server.
#include "ArchiveFixture.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace
{

// Drives a server process over its client protocol and checks how it moves old sales out of the
// live tables. The fixture fills the data folder with dated headers and lines before the server
// starts; a test then sends its requests through ask, which hands back the final reply and, if
// wanted, the progress lines. Results are judged from outside the server: byte snapshots of the
// folder show that a refused request changed nothing, and python3-dbf shows where the rows went.
const QByteArray Bar("\xA6");
// Must stay below Bar, because globals of one source file are initialised in the order they are
// defined.
const QByteArray Prefix = "STAT" + Bar + "fMain.Net_Global - ";

class Archive : public testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(server.dataDir() + QStringLiteral("/POSSETUP.DBF"));
        makeGeneralTables(server.dataDir());
        // Needs the tables made above, and writes the files directly, so it has to be done before
        // the server starts.
        addSales(server.dataDir());
        // The server builds the missing indexes at start-up.
        ASSERT_TRUE(server.start());
    }
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // Opens a new connection for one request. A failed send gives an empty list, which neither
    // isOk nor the expected one-line error replies accept.
    QList<QByteArray> ask(const QByteArray &line, QList<QByteArray> *progress = nullptr)
    {
        Client c(server.base() + 1);
        if (!c.sendRequest({line}))
            return {};
        return c.readReply(30000, progress);
    }
    QString file(const char *name) const { return server.dataDir() + u'/' + QLatin1String(name); }

    ServerProcess server;
};

bool isOk(const QList<QByteArray> &reply)
{
    return reply.size() == 1 && reply[0].startsWith("STAT" + Bar + "OK" + Bar);
}

TEST_F(Archive, MovesOldSalesOnceAndKeepsTheRest)
{
    const QDate today = QDate::currentDate();
    const auto untouched = folderBytes(server.dataDir());

    // 0 days: success at once, nothing touched.
    QList<QByteArray> progress;
    EXPECT_TRUE(isOk(ask("BACKUP" + Bar + "POSDATA" + Bar + "0", &progress)));
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(folderBytes(server.dataDir()), untouched);

    // Bad day counts: one status line, nothing touched.
    EXPECT_EQ(ask("BACKUP" + Bar + "POSDATA" + Bar + "x"),
              QList<QByteArray>{Prefix + "'X' is not a valid integer value"});
    EXPECT_EQ(
        ask("BACKUP" + Bar + "POSDATA" + Bar + "-5"),
        QList<QByteArray>{Prefix + "Days must not be negative : BACKUP" + Bar + "POSDATA" + Bar + "-5"});
    EXPECT_EQ(folderBytes(server.dataDir()), untouched);

    progress.clear();
    EXPECT_TRUE(isOk(ask("BACKUP" + Bar + "POSDATA" + Bar + "30", &progress)));
    // Seven scan lines plus the two checked after them make nine; stopping here also keeps back()
    // off an empty list.
    ASSERT_GE(progress.size(), 9);
    const QList<QByteArray> scan = {"Scanning . . . ",
                                    "+ Processing : " + shownDate(today), // the header without a date
                                    "+ Processing : " + shownDate(today.addDays(-40)),
                                    "+ Processing : " + shownDate(today.addDays(-31)),
                                    "+ Processing : " + shownDate(today.addDays(-30)),
                                    "+ Processing : " + shownDate(today),
                                    "ReIndex POS Files"};
    EXPECT_EQ(progress.mid(0, scan.size()), scan);
    EXPECT_TRUE(progress.contains("Reindex General Data"));
    EXPECT_EQ(progress.back(), "Backup Complete");

    // With 30 days the header dated today-30 stays and the one dated today-31 goes. The undated
    // header goes too, and the rows come out in date order, not in the order addSales wrote them.
    EXPECT_EQ(column(file("POSHEAD.DBF"), "NUMBER"), QStringList({"1002", "1004"}));
    EXPECT_EQ(column(file("POSLINE.DBF"), "CODE"), QStringList({"L1002", "L1004", "ORPHAN"}));
    EXPECT_EQ(column(file("POSHEAD_OLD.DBF"), "NUMBER"), QStringList({"1005", "1003", "1001"}));
    EXPECT_EQ(column(file("POSLINE_OLD.DBF"), "CODE"), QStringList({"L1005", "L1003", "L1001A", "L1001B"}));
    // The work tables became the live ones.
    EXPECT_FALSE(QFile::exists(file("POSHEAD_TMP.DBF")));
    EXPECT_FALSE(QFile::exists(file("POSLINE_TMP.DBF")));
    EXPECT_FALSE(QFile::exists(file("POSHEAD_BAK.DBF")));
    EXPECT_FALSE(QFile::exists(file("POSLINE_BAK.DBF")));

    // A second run moves nothing and stops at the first recent header.
    const auto archived = folderBytes(server.dataDir());
    progress.clear();
    EXPECT_TRUE(isOk(ask("BACKUP" + Bar + "POSDATA" + Bar + "30", &progress)));
    // Two headers are left, but the scan follows the dates, so the one of today-30 ends it before
    // 1004 is reported.
    EXPECT_EQ(progress,
              QList<QByteArray>({"Scanning . . . ", "+ Processing : " + shownDate(today.addDays(-30)),
                                 "Backup Complete"}));
    for (const char *name : {"POSHEAD.DBF", "POSLINE.DBF", "POSHEAD_OLD.DBF", "POSLINE_OLD.DBF",
                             "POSDATE1.NTX", "POSNUMLN.NTX"})
        EXPECT_EQ(folderBytes(server.dataDir()).value(name), archived.value(name)) << name;
}

TEST_F(Archive, TableOpenElsewhereIsRefusedAndNothingChanges)
{
    const auto before = folderBytes(server.dataDir());
    dbf::DbfTable held;
    // The test process holds the table, so the server finds it in use; it must stay open until the
    // reply is in.
    held.open(nativePath(file("POSLINE.DBF")));
    QList<QByteArray> progress;
    EXPECT_EQ(ask("BACKUP" + Bar + "POSDATA" + Bar + "30", &progress),
              QList<QByteArray>{
                  Prefix + "The table POSLINE.DBF is in use by another program; nothing was archived"});
    EXPECT_TRUE(progress.contains("+ Waiting for POSLINE.DBF"));
    held.close();
    EXPECT_EQ(folderBytes(server.dataDir()), before);
}

} // namespace
