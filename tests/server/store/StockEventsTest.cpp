// Stock events of the item database (RELOAD, STORE STOCK ALL) and the developer's test load.
#include "StoreCmdFixture.h"

#include "server/itemdb/DataSQL.h"
#include "server/itemdb/Unit1.h"
#include "support/server/ItemFixtures.h"

#include <QTemporaryDir>

using namespace norvik;
using namespace norvik::test;

namespace {

// These tests follow stock events into two places, the server's item database and the seed file
// CLNT_101.SQD, and run the test load inside the test process. The server tests read event times
// over the network and the seed directly from disk. An event reaches the seed only once RELOAD has
// made that file, so the order of the requests matters. The test load is run twice on one data
// folder and its tables are compared row by row.
class StockEvents : public StoreCmdServer {
protected:
    // Asking for an event that was never recorded also succeeds, and its answer serves as the
    // baseline for the later comparisons.
    QByteArray eventTime(const char *name)
    {
        const Reply r = ask(port(), QList<QByteArray>{bar("SQL|EVENT|GET|") + name});
        EXPECT_TRUE(r.ok()) << r.status().toStdString();
        return r.lines.value(0);
    }
    // Events of the seed database CLNT_101.SQD.
    QList<QByteArray> seedEvents()
    {
        TSQLiteDB db(dir() + "/CLNT_101.SQD", TSQLiteDB::OpenMode::Existing);
        return rows(db, "select Event from Events order by Event");
    }
};

TEST_F(StockEvents, ReloadAndStockAllRecordTheirEvents)
{
    makeSite(dir(), {"101"});
    addRows(file("PLU__101.DBF"), {{{"PLU_NUM", "1"}, {"CAPTION", "Soup"}}});
    start();
    const QByteArray never = eventTime("101 Stock_Item");

    // No seed yet: the event goes to the item database only.
    const Reply all = ask(port(), "STORE|101|STOCK|ALL");
    EXPECT_TRUE(all.ok()) << all.status().toStdString();
    EXPECT_TRUE(all.progress.contains(bar("PROGRESS|Stock Update Complete")));
    EXPECT_NE(eventTime("101 Stock_Item"), never);
    EXPECT_FALSE(QFile::exists(dir() + "/CLNT_101.SQD"));

    const Reply reload = ask(port(), "STORE|101|RELOAD");
    EXPECT_TRUE(reload.ok()) << reload.status().toStdString();
    EXPECT_TRUE(reload.progress.contains(bar("PROGRESS|Stock Update Complete")));
    EXPECT_NE(eventTime("10_ Stock_Item"), never);
    EXPECT_NE(eventTime("101 Reset"), never);
    // 101 Stock_Item is absent although it was recorded earlier: there was no seed then, and
    // RELOAD does not copy it over.
    EXPECT_EQ(seedEvents(), (QList<QByteArray>{"101 PLU_Item", "101 Reset", "10_ Stock_Item"}));

    // With the seed in place STOCK ALL records its event there too.
    EXPECT_TRUE(ask(port(), "STORE|101|STOCK|ALL").ok());
    EXPECT_EQ(seedEvents(),
              (QList<QByteArray>{"101 PLU_Item", "101 Reset", "101 Stock_Item", "10_ Stock_Item"}));

    // ONE does nothing and succeeds.
    const QByteArray before = eventTime("101 Stock_Item");
    const Reply one = ask(port(), "STORE|101|STOCK|ONE|123");
    EXPECT_EQ(one.lines.size(), 1);
    EXPECT_TRUE(one.ok());
    EXPECT_TRUE(one.progress.isEmpty());
    EXPECT_EQ(eventTime("101 Stock_Item"), before);
}

TEST(StockTestLoad, TwiceLeavesTheSameRowsAsOnce)
{
    QTemporaryDir dir;
    std::vector<ItemRow> items;
    // The numbers run down from 1000 to 681. Items 1000, 900, 800 and 700 are countdown items, and
    // 993 alone has the status #.
    for (int i = 0; i < 320; ++i)
        items.push_back(itemRow(std::to_string(1000 - i), "Item " + std::to_string(i),
                                {{"COUNTDOWN", i % 100 == 0 ? "T" : "F"}, {"PSTATUS", i == 7 ? "#" : ""}}));
    // Item 999 is already there as Item 1, so this row tests a duplicate number; the first caption
    // must win.
    items.push_back(itemRow("999", "Twin of 999"));
    writeItemTable(dir.path(), "100", items);
    TSrvDMS dms;
    dms.SetDataPath(dir.path());
    dms.Open(nullptr);
    // Reads the tables under the writer lock and puts the results in one list, so a bare count
    // such as 0 stands beside the item rows.
    auto snapshot = [&dms] {
        std::lock_guard lock(dms.WriterLock());
        QList<QByteArray> all;
        for (const char *sql : {"select Store, PLU_NUM, Caption from PLU_Item order by PLU_NUM",
                                "select Store, PLU_NUM, PStatus from PLU_Stock order by PLU_NUM",
                                "select Store, PLU_NUM from PLU_CountDown order by PLU_NUM",
                                "select count(*) from Events", "select count(*) from PLU_Item_Delete"})
            all << rows(dms.Writer(), sql);
        return all;
    };
    QList<int> seen;
    TTestLoadHooks hooks;
    hooks.progress = [&seen](int percent) { seen << percent; };
    TestLoadPLU100(dms, hooks);
    const QList<QByteArray> once = snapshot();
    // The second load below gets no hooks, so these three reports belong to the first.
    EXPECT_EQ(seen, (QList<int>{47, 93, 100}));
    TestLoadPLU100(dms);
    EXPECT_EQ(snapshot(), once);
    // Item numbers are stored right-aligned to 16 characters, so 999 has 13 spaces before it.
    EXPECT_TRUE(once.contains("100|             999|Item 1"));
    // The # item gets no item row but still has a stock row, as the next line shows.
    EXPECT_FALSE(once.contains("100|             993|Item 7"));
    EXPECT_TRUE(once.contains("100|             993|#"));
    EXPECT_TRUE(once.contains("100|            1000"));
    EXPECT_EQ(once.count("0"), 2); // no events, no deletes
    EXPECT_FALSE(QFile::exists(dir.path() + "/CLNT_100.SQD"));
    dms.Close();
}

} // namespace
