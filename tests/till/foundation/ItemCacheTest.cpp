// The till's item cache against an in-process item server: start and reset, lookups, the paged
// refresh, the column-diff rule and the item update thread.
#include "support/TestWait.h"
#include "support/till/DataTestSupport.h"
#include "support/till/ItemCacheSupport.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/PLUUpdateThread.h"

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <thread>

using namespace norvik;
using namespace item_test;
using data_test::readFile;

namespace {

// Rising times in a text form whose string order is also time order. T0 is the age of the seeds;
// T1 and T2 stand for later changes.
const QByteArray T0 = "2025-03-01 10:00:00";
const QByteArray T1 = "2025-03-01 10:00:05";
const QByteArray T2 = "2025-03-01 10:00:07";

// The server is a FakeItemServer with a database file of its own. Each test makes the TDMS itself
// through makeDMS, so that seeds, server rows and Reset events can be laid out before Init reads
// them. Requests reach the server in two ways: through OnSendQuery, and through the path given to
// SetThreadRequestPath.
class ItemCache : public data_test::DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        server = std::make_unique<FakeItemServer>(dir.path() + "/POS_SQL.sqd");
        till.Server.Connected = true;
        till.Paths.DataPath = data + "/";
        till.Server.OnSendQuery = [this](TRxTx &rx, int) { return server->send(rx); };
    }

    void TearDown() override
    {
        // The cache and its update thread have to be gone before the server they send requests to.
        dms.reset();
        server.reset();
        DataTest::TearDown();
    }

    TDMS &makeDMS()
    {
        // The new object is built before the assignment destroys the former one. A test that
        // removes or compares the cache files therefore calls dms.reset() itself first.
        dms = std::make_unique<TDMS>(till.Services(), store.get(), prog);
        dms->SetThreadRequestPath(server->path());
        dms->OnUpdateProgress = [this](const QString &text) { splash << text; };
        return *dms;
    }

    // A seed of store 100 in the data folder with the given items and its Reset event.
    void writeSeed(const QList<QByteArray> &items, const QByteArray &reset = T0)
    {
        TSQLiteDB seed(data + "/CLNT_100.SQD");
        // Skips the waits for the disk, which a file that lives only as long as the test does not
        // need.
        seed.Exec("PRAGMA synchronous=OFF");
        createItemSchema(seed, true);
        for (const QByteArray &item : items)
            addItem(seed, "100", item, T0, "Seed " + item);
        setEvent(seed, "100 Reset", reset);
    }

    QByteArray cacheValue(const QByteArray &sql)
    {
        TSQLQuery q(&dms->PosDB);
        return q.Open(sql) ? q.ColumnText(0) : QByteArray("<none>");
    }

    int requestsFor(const QByteArray &table)
    {
        int n = 0;
        // The blank after the table name matters: without it a request for PLU_Item_Delete would
        // count as one for PLU_Item.
        for (const QByteArray &r : server->requests())
            if (r.contains("QUERY" + Bar + "SELECT * FROM " + table + " "))
                ++n;
        return n;
    }

    std::unique_ptr<FakeItemServer> server;
    std::unique_ptr<TDMS> dms;
};

// ---- start and reset ----

TEST_F(ItemCache, NotConnectedTouchesNothing)
{
    till.Server.Connected = false;
    TDMS &m = makeDMS();
    m.Init(false);
    // SQL_PLU exists after Init even without a connection, but no local table is made and no
    // request goes out.
    EXPECT_NE(m.SQL_PLU(), nullptr);
    EXPECT_FALSE(m.TableExists("Events"));
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(ItemCache, FirstStartResetsFromSeedAndRefreshes)
{
    // The seed brings items 1 and 2, the server has 1 and 3. The three rows at the end show that
    // the seed was copied and the server's newer row was added to it.
    writeSeed({"1", "2"});
    setEvent(server->db, "100 Reset", T0);
    addItem(server->db, "100", "1", T0, "Seed 1");
    addItem(server->db, "100", "3", T1, "New 3");
    TDMS &m = makeDMS();
    m.Init(false);

    // The new file got the local tables, was kept as the backup, and the seed replaced it.
    TSQLiteDB backup(m.BackupFile(), TSQLiteDB::OpenMode::Existing);
    TSQLQuery q(&backup);
    EXPECT_TRUE(
        q.Open("SELECT count(*) FROM sqlite_master WHERE name IN ('Events', 'Ini', 'PLU_Item_Delete')"));
    EXPECT_EQ(q.ColumnText(0), "3");
    q.Finalize();
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "3");
    EXPECT_EQ(cacheValue("SELECT Value FROM Ini WHERE Section='Store:DataPath'"),
              (data + "/").toLocal8Bit());
    ASSERT_TRUE(m.SQL_PLU()->Find("3"));
    EXPECT_EQ(m.SQL_PLU()->Caption(), "New 3");
    // The refresh after the reset asks only for what changed since the seed's newest row.
    EXPECT_TRUE(server->requests().contains("SQL" + Bar + "QUERY" + Bar +
                                            "SELECT * FROM PLU_Item WHERE STORE='100' AND LastUpdate>='" +
                                            T0 + "' ORDER BY LastUpdate, PLU_NUM limit 100"));
    // The reset may not leave its .new file behind once the seed is in place.
    EXPECT_FALSE(QFile::exists(m.CacheFile() + ".new"));
}

// Each case starts once from a seed, adds a row that only the local file has, and starts again
// with one thing changed. If the row is gone after the second start, the cache was replaced; if it
// is still found, the cache was kept.
TEST_F(ItemCache, ResetCases)
{
    struct Case {
        const char *name;
        QByteArray serverReset;
        bool changeDataPath;
        bool expectReset;
    };
    const Case cases[] = {{"equal Reset times", T0, false, false},
                          {"server reset later", T1, false, true},
                          {"data folder changed", T0, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cache of the previous case has to be closed before its files are removed.
        dms.reset();
        QFile::remove(prog + "/Client.SQD");
        QFile::remove(prog + "/Client.SQB");
        QFile::remove(data + "/CLNT_100.SQD");
        writeSeed({"1"});
        setEvent(server->db, "100 Reset", T0);
        makeDMS().Init(false);
        dms->ExecSQL("INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption) VALUES('100', '" + T0 +
                     "', '           local', 'Local')");
        // Makes the cache look as if it had been filled from another data folder, which calls for
        // a reset even though the Reset times are equal.
        if (c.changeDataPath)
            dms->ExecSQL("UPDATE Ini SET Value='/elsewhere/' WHERE Section='Store:DataPath'");
        // Closed first, so the file on disk is complete when it is read for the comparison. The
        // backup of the first start is removed as well, so that one found later can only come from
        // the second.
        dms.reset();
        QFile::remove(prog + "/Client.SQB");
        const QByteArray former = readFile(prog + "/Client.SQD");

        setEvent(server->db, "100 Reset", c.serverReset);
        TDMS &m = makeDMS();
        m.Init(false);
        // Item 1 is in the seed and is found either way; only the local row tells a reset from a
        // plain start.
        EXPECT_EQ(m.SQL_PLU()->Find("local"), !c.expectReset);
        EXPECT_TRUE(m.SQL_PLU()->Find("1"));
        EXPECT_EQ(QFile::exists(prog + "/Client.SQB"), c.expectReset);
        if (c.expectReset) {
            EXPECT_TRUE(readFile(prog + "/Client.SQB") == former);
        }
        EXPECT_EQ(cacheValue("SELECT Value FROM Ini WHERE Section='Store:DataPath'"),
                  (data + "/").toLocal8Bit());
    }
}

TEST_F(ItemCache, MissingSeedKeepsTheOldCache)
{
    writeSeed({"1"});
    setEvent(server->db, "100 Reset", T0);
    makeDMS().Init(false);
    ASSERT_TRUE(dms->SQL_PLU()->Find("1"));
    ASSERT_TRUE(QFile::remove(data + "/CLNT_100.SQD"));
    // The server's Reset is now later than the one the cache took from the seed, so the next start
    // wants a reset that it cannot carry out.
    setEvent(server->db, "100 Reset", T1);
    dms->Init(false);
    EXPECT_TRUE(dms->SQL_PLU()->Find("1"));
    EXPECT_TRUE(logText().contains("Item cache reset failed: seed file CLNT_100.SQD not found"))
        << logText().toStdString();

    // A damaged seed is refused the same way.
    QFile bad(data + "/CLNT_100.SQD");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file exists but does not begin as an SQLite database does, so the failure comes from its
    // content and not from a missing file.
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    dms->Init(false);
    EXPECT_TRUE(dms->SQL_PLU()->Find("1"));
    EXPECT_FALSE(QFile::exists(dms->CacheFile() + ".new"));
}

TEST_F(ItemCache, MakesItemTablesWhenNoSeedWasEverCopied)
{
    addItem(server->db, "100", "5", T0, "Five");
    addStock(server->db, "100", "5", "S5", T0);
    TDMS &m = makeDMS();
    m.Init(false); // no seed and no Reset event: the tables come from the server's definitions
    ASSERT_TRUE(m.SQL_PLU()->Find("5"));
    EXPECT_EQ(m.SQL_PLU()->Caption(), "Five");
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Stock"), "1");
    // With no seed to bring them along, the two indexes of each item table have to be made
    // together with the tables.
    EXPECT_EQ(cacheValue("SELECT count(*) FROM sqlite_master WHERE name IN "
                         "('PLU_Item_Unique', 'PLU_Stock_Unique', 'PLU_Item_NoCase', 'PLU_Stock_NoCase')"),
              "4");
}

// ---- lookups ----

class Lookup : public ItemCache {
protected:
    void SetUp() override
    {
        ItemCache::SetUp();
        // The rows cover a plain number, a mixed-case number, blank columns and a text with a line
        // break. Columns that are not given keep their defaults.
        addItem(server->db, "100", "123", T0, "One two three",
                {"NEGITEM=False", "Price1=12.345", "ZeroPrice=False"});
        addItem(server->db, "100", "AbC", T0, "Letters", {"NEGITEM=1", "StartDate=2025-02-03"});
        addItem(server->db, "100", "AB1", T0, "AB one", {"NEGITEM=", "Price1=", "Tax=", "DeptID= "});
        addItem(server->db, "100", "N", T0, "Notes", {"Notes=line one\r\nline two"});
        makeDMS().Init(false);
        plu = dms->SQL_PLU();
    }
    // Owned by dms, so it is valid only until dms is reset.
    TSQL_PLU *plu = nullptr;
};

TEST_F(Lookup, FindsByTrimmedNumberIgnoringCase)
{
    ASSERT_TRUE(plu->Find(" 123"));
    EXPECT_EQ(plu->Caption(), "One two three");
    ASSERT_TRUE(plu->Find("123"));
    // Numbers are stored right-aligned to 16 characters, here 13 blanks and 123. The caller's own
    // blanks are trimmed first, so " 123" and "123" find the same row.
    EXPECT_EQ(plu->PLU_NUM(), "             123");
    ASSERT_TRUE(plu->Find("abc"));
    EXPECT_EQ(plu->Caption(), "Letters");
    // AB1 and AbC exist, so a lookup that took _ and % as wildcards would find one of them.
    EXPECT_FALSE(plu->Find("A_1"));
    EXPECT_FALSE(plu->Find("A%"));
    // The failed Find also dropped the row loaded before it. Reading a value now throws instead of
    // returning the caption of the item found earlier.
    try {
        (void)plu->Caption();
        FAIL() << "no exception";
    } catch (const EKavSQLError &e) {
        EXPECT_STREQ(e.what(), "There is no PLU_Item data loaded");
    }
    ASSERT_TRUE(plu->Find("123"));
    try {
        (void)plu->GetString("Colour");
        FAIL() << "no exception";
    } catch (const EKavSQLError &e) {
        EXPECT_TRUE(
            QByteArray(e.what()).startsWith("PLU_Item does not have field Colour\r\nKnown fields are 51 "
                                            "Store, LastUpdate, PStatus, PLU_NUM"))
            << e.what();
    }
}

TEST_F(Lookup, TypedValues)
{
    struct Case {
        const char *item;
        bool negItem;
    };
    // The three items hold False, 1 and a blank in NEGITEM: words and digits are both understood,
    // and a blank counts as false.
    for (const Case &c : {Case{"123", false}, Case{"abc", true}, Case{"ab1", false}}) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(plu->Find(c.item));
        EXPECT_EQ(plu->GetExtraBool(2), c.negItem);
    }
    ASSERT_TRUE(plu->Find("123"));
    EXPECT_FALSE(plu->ZeroPrice());
    EXPECT_TRUE(plu->AllowDiscount()); // the column default
    // raw() counts ten-thousandths, so 12.345 is 123450 and keeps its third decimal here.
    EXPECT_EQ(plu->Price1().raw(), 123450);
    EXPECT_EQ(plu->Tax(), 1);
    EXPECT_EQ(plu->StartDate(), ZeroDateTime());
    // The time was stored without a fraction, but it is read back with milliseconds.
    EXPECT_EQ(plu->GetBytes("LastUpdate"), T0 + ".000");
    EXPECT_THROW(plu->GetExtraText(3), AssertionFailure);
    ASSERT_TRUE(plu->Find("abc"));
    EXPECT_EQ(plu->StartDate(), QDateTime(QDate(2025, 2, 3), QTime(0, 0)));
    // Text that is no number throws, unlike a blank column, which reads as 0 further down.
    EXPECT_THROW(plu->GetInt("Caption"), ConversionError);
    EXPECT_THROW(plu->GetMoney("Caption"), ConversionError);
    // Blank numeric columns, as the loader stores an item file's empty fields, read as 0.
    ASSERT_TRUE(plu->Find("ab1"));
    EXPECT_TRUE(plu->Price1().isZero());
    EXPECT_EQ(plu->Tax(), 0);
    EXPECT_EQ(plu->DeptID(), 0);
    ASSERT_TRUE(plu->Find("N"));
    EXPECT_EQ(plu->Notes(), "line one\r\nline two");
}

// ---- refresh ----

TEST_F(ItemCache, RequestTexts)
{
    // A first page has no position to go on from. The empty condition leaves two blanks before
    // ORDER BY, and the text has to match to the character.
    EXPECT_EQ(TItemPager::RequestText("PLU_Item", "100", "", {}),
              "SQL" + Bar + "QUERY" + Bar +
                  "SELECT * FROM PLU_Item WHERE STORE='100'  ORDER BY LastUpdate, PLU_NUM limit 100");
    // The last argument is the key of the last row already received. Time and number are compared
    // as one value, so rows that share a time are neither skipped nor sent twice at a page border.
    EXPECT_EQ(
        TItemPager::RequestText("PLU_Item", "100", "AND LastUpdate>='2025-03-01 10:00:05'",
                                {"2025-03-01 10:00:07", "             123"}),
        "SQL" + Bar + "QUERY" + Bar +
            "SELECT * FROM PLU_Item WHERE STORE='100' AND LastUpdate>='2025-03-01 10:00:05' AND "
            "(LastUpdate, "
            "PLU_NUM)>('2025-03-01 10:00:07', '             123') ORDER BY LastUpdate, PLU_NUM limit 100");
    // Stock rows are ordered by a third key, StockCode, so the position has three parts. A quote
    // inside a value is doubled: b'c becomes b''c.
    EXPECT_EQ(TItemPager::RequestText("PLU_Stock", "100", "", {"a", "b'c", "d"}),
              "SQL" + Bar + "QUERY" + Bar +
                  "SELECT * FROM PLU_Stock WHERE STORE='100' AND (LastUpdate, PLU_NUM, StockCode)>('a', "
                  "'b''c', 'd') "
                  "ORDER BY LastUpdate, PLU_NUM, StockCode limit 100");
}

// A page holds up to 100 rows and a shorter one ends the run. 99 items take one request, 100 need
// a second that comes back empty, and 250 take three with 100, 100 and 50 rows.
TEST_F(ItemCache, PagesEndAfterAShortPage)
{
    struct Case {
        int items;
        int pages;
    };
    for (const Case &c : {Case{99, 1}, Case{100, 2}, Case{250, 3}}) {
        SCOPED_TRACE(c.items);
        dms.reset();
        QFile::remove(prog + "/Client.SQD");
        server->db.Exec("DELETE FROM PLU_Item");
        // The times alternate, so the pages follow LastUpdate first and do not simply run through
        // the item numbers.
        for (int i = 0; i < c.items; ++i)
            addItem(server->db, "100", QByteArray::number(i), i % 2 ? T1 : T0, "Item");
        TDMS &m = makeDMS();
        m.Init(false);
        // Init has already fetched the items. Clearing the request list and emptying the table
        // leaves only the requests of DownloadNewer to be counted, and makes it fetch all the rows
        // again.
        server->clearRequests();
        m.ExecSQL("DELETE FROM PLU_Item");
        EXPECT_TRUE(m.SQL_PLU()->DownloadNewer("PLU_Item"));
        EXPECT_EQ(requestsFor("PLU_Item"), c.pages);
        EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), QByteArray::number(c.items));
    }
    EXPECT_TRUE(splash.contains(QString::fromUtf8("+\u00A6Updated 250 PLU_Item records")))
        << splash.join('\n').toStdString();
}

TEST_F(ItemCache, NextPageIsAskedForWhileAPageIsTaken)
{
    for (int i = 0; i < 250; ++i)
        addItem(server->db, "100", QByteArray::number(1000 + i), T0, "Item");
    test::Notice pageAsked;
    std::atomic<int> queries{0};
    // Runs as a query reaches the server, while the page handler below may be waiting for it,
    // hence the atomic count and the notice.
    server->beforeQuery = [&](const QByteArray &) {
        ++queries;
        pageAsked.notify();
    };
    TItemPager pager(server->path(), "100", server->path());
    QList<int> totals;
    QString error;
    ASSERT_TRUE(pager.Fetch(
        "PLU_Item", {},
        [&](const TItemPage &page, int total) {
            // A full page: the request for the one after it reaches the server before this returns.
            if (page.rows.size() == 100) {
                // Counts the pages taken before, this one and the one after it. On the first page
                // totals is still empty and two queries are expected, on the second page three.
                const int expected = int(totals.size()) + 2;
                // If the pager asked for the next page only after the handler had returned, this
                // wait could not succeed.
                EXPECT_TRUE(pageAsked.waitUntil([&] { return queries == expected; }));
            }
            totals << total;
        },
        &error))
        << error.toStdString();
    // The handler gets the running total and not the size of the page; the last page adds 50.
    EXPECT_EQ(totals, (QList<int>{100, 200, 250}));
}

TEST_F(ItemCache, PageRefusedWhileTheNextIsOnItsWay)
{
    for (int i = 0; i < 250; ++i)
        addItem(server->db, "100", QByteArray::number(1000 + i), T0, "Item");
    TItemPager pager(server->path(), "100", server->path());
    int handled = 0;
    QString error;
    EXPECT_FALSE(pager.Fetch(
        "PLU_Item", {},
        [&](const TItemPage &, int) {
            ++handled;
            // An exception from the handler ends the fetch. Fetch does not pass it on but returns
            // false and puts its text into error.
            throw std::runtime_error("the cache is full");
        },
        &error));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(error, "the cache is full");
    // The refused page and at most the one asked for ahead of it; the third page is not requested
    // any more.
    EXPECT_LE(requestsFor("PLU_Item"), 2);
}

TEST_F(ItemCache, RowChangedBetweenPagesIsStillFetched)
{
    for (int i = 0; i < 150; ++i)
        addItem(server->db, "100", QByteArray::number(1000 + i), T0, "Old");
    int pages = 0;
    server->beforeQuery = [&](const QByteArray &request) {
        // The first page, 1000 to 1099, is already out when the second is asked for. The change
        // gives 1000 and 1120 the time T2, so the second request returns 51 rows: 1100 to 1149
        // and, once more, 1000. The total stays at 150 because the row fetched twice replaces its
        // earlier copy.
        if (request.contains("FROM PLU_Item ") && ++pages == 2) {
            // An item of the first page and one not yet sent change: both move to the end.
            run(server->db, "UPDATE PLU_Item SET LastUpdate=?1, Caption='Changed' WHERE PLU_NUM IN (?2, ?3)",
                {T2, key16("1000"), key16("1120")});
        }
    };
    makeDMS().Init(false);
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "150");
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item WHERE Caption='Changed'"), "2");
}

TEST_F(ItemCache, DeletedItemsGoWhateverTheirCase)
{
    addItem(server->db, "100", "abc1", T0, "Item");
    addStock(server->db, "100", "abc1", "S1", T0);
    addItem(server->db, "100", "keep", T0, "Item");
    makeDMS().Init(false);
    ASSERT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "2");
    run(server->db, "DELETE FROM PLU_Item WHERE PLU_NUM=?1", {key16("abc1")});
    run(server->db, "DELETE FROM PLU_Stock");
    // The delete entry spells the number in capitals while the cache holds abc1. The item and its
    // stock row both have to go, and the entry itself is kept in the cache.
    run(server->db, "INSERT INTO PLU_Item_Delete(Store, PLU_NUM) VALUES('100', ?1)", {key16("ABC1")});
    EXPECT_TRUE(dms->SQL_PLU()->UpdateAllFromServer(false));
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "1");
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Stock"), "0");
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item_Delete"), "1");
}

// Each case spoils a reply that would bring a fourth item. The download has to fail as a whole and
// leave the three cached rows. The unedited reply at the end still brings the item, so a refused
// reply does not move the point from which newer rows are asked for.
TEST_F(ItemCache, BadRepliesChangeNothing)
{
    for (int i = 0; i < 3; ++i)
        addItem(server->db, "100", QByteArray::number(i), T0, "Item");
    makeDMS().Init(false);
    addItem(server->db, "100", "9", T1, "Late");
    struct Case {
        const char *name;
        std::function<QByteArrayList(QByteArrayList)> edit;
    };
    const Case cases[] = {
        {"short last row",
         [](QByteArrayList r) {
             // The status is put back after the cut, so the reply still reports success and only
             // the row itself gives the damage away. The row loses what follows the first
             // separator found from its tenth byte on.
             const QByteArray stat = r.last();
             r = r.mid(0, r.indexOf(QByteArray()));
             r.last() = r.last().left(r.last().indexOf('\xA6', 10));
             return r << stat;
         }},
        {"no end of DATA",
         [](QByteArrayList r) {
             r.removeAll(Bar + "DATA");
             return r;
         }},
        {"no DATA", [](QByteArrayList r) { return QByteArrayList{r.last()}; }},
        {"too many fields",
         [](QByteArrayList r) {
             // Element 1 holds the column names and element 2 the first row, which now has one
             // value more than there are columns.
             r[2] += Bar + "x";
             return r;
         }},
        {"bad column name",
         [](QByteArrayList r) {
             // If this name went into a statement unchecked, the table could be dropped and the
             // count below would not find its three rows.
             r[1].replace("Caption", "Caption) VALUES(1); DROP TABLE PLU_Item; --");
             return r;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->editReply = [&c](const QByteArray &, const QByteArrayList &reply) { return c.edit(reply); };
        EXPECT_FALSE(dms->SQL_PLU()->DownloadNewer("PLU_Item"));
        EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "3");
    }
    EXPECT_TRUE(logText().contains("TSQL_PLU.Download PLU_Item - a row of the reply is cut short"))
        << logText().toStdString();
    server->editReply = nullptr;
    EXPECT_TRUE(dms->SQL_PLU()->DownloadNewer("PLU_Item"));
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "4");
}

// ---- schema ----

TEST_F(ItemCache, SchemaRebuildKeepsRowsOrChangesNothing)
{
    addItem(server->db, "100", "1", T0, "One");
    makeDMS().Init(false);
    TDMS &m = *dms;
    ASSERT_EQ(cacheValue("SELECT count(*) FROM PLU_Item"), "1");

    // A new column with a default: rebuilt, the row survives.
    m.AddSchemaColumn("PLU_Item", "Extra integer default 7");
    EXPECT_TRUE(m.ApplyTableSchema());
    // The caption and the default joined give One7: the old row was copied and its new column
    // filled.
    EXPECT_EQ(cacheValue("SELECT Caption || Extra FROM PLU_Item"), "One7");

    // A column the rows cannot fill: the rebuild fails in its transaction.
    m.AddSchemaColumn("PLU_Item", "Needed integer not null");
    // Needed has no default, so the existing row has no value for it. The rollback has to restore
    // the table and leave no _BAK table behind.
    EXPECT_FALSE(m.ApplyTableSchema());
    EXPECT_EQ(cacheValue("SELECT Caption FROM PLU_Item"), "One");
    EXPECT_FALSE(m.TableExists("PLU_Item_BAK"));

    // Definitions that are no column definitions are refused before anything runs.
    EXPECT_THROW(m.AddSchemaColumn("PLU_Item", "x INT); DROP TABLE PLU_Item; --"), EKavSQLError);
    EXPECT_THROW(m.AddSchemaColumn("PLU_Item; --", "x integer"), EKavSQLError);
    // Definitions sent by the server pass the same check. One bad line is enough to refuse the
    // whole table, even though the line before it is good.
    server->fieldLines.insert("Evil", {"y integer", "x INT); DROP TABLE PLU_Item; --"});
    EXPECT_FALSE(m.SyncTableSchema("Evil"));
    EXPECT_FALSE(m.TableExists("Evil"));
    EXPECT_TRUE(m.TableExists("PLU_Item"));
    EXPECT_TRUE(logText().contains("TDMS.SyncTableSchema Evil - the server sent a column definition"));

    // A backup left while its table is missing is renamed back (and, its text being no column
    // list, rebuilt from its columns).
    m.ExecSQL("CREATE TABLE Kept_BAK AS SELECT 'a' AS Name");
    m.AddSchemaColumn("Kept", "Name char(10)");
    m.AddSchemaColumn("Kept", "Size integer default 2");
    EXPECT_TRUE(m.ApplyTableSchema());
    EXPECT_FALSE(m.TableExists("Kept_BAK"));
    // The a comes from the renamed backup; the 2 is the default of Size, a column the backup did
    // not have.
    EXPECT_EQ(cacheValue("SELECT Name || Size FROM Kept"), "a2");
    EXPECT_TRUE(logText().contains("TDMS - table Kept restored from its backup"));
}

// A definition is a name, a type from a fixed set and a few options such as a length, not null,
// unique or a default. A missing type, the type text, a quoted default and a trailing semicolon
// are refused.
TEST(ItemCacheDefinitions, Accepted)
{
    for (const char *ok :
         {"Store char(3) not null", "AllowDiscount boolean default true", "Processed boolean default 0",
          "Event char(40) unique", "Price1 money default 0", "StartDate date", "Notes memo",
          "QtyOnHand float default 0", "LastUpdate datetime not null", "Tax integer default -1"})
        EXPECT_TRUE(TDMS::ValidColumnDefinition(ok)) << ok;
    for (const char *bad : {"x INT); DROP TABLE PLU_Item; --", "x text", "1x integer",
                            "x integer default 'a'", "x char(3) check(1)", "x", "x integer not null;"})
        EXPECT_FALSE(TDMS::ValidColumnDefinition(bad)) << bad;
}

// ---- item update thread ----

class UpdateThread : public ItemCache {
protected:
    void SetUp() override
    {
        ItemCache::SetUp();
        addItem(server->db, "100", "A", T0, "A old");
        addItem(server->db, "100", "B", T0, "B old");
        addStock(server->db, "100", "A", "SA", T0);
        makeDMS().Init(false);
        plu = dms->SQL_PLU();
        // Short enough for a failed item to be tried again within the test.
        plu->UpdateThread().SetRetryBase(std::chrono::milliseconds(20));
        // The callback refers to a member of this fixture. TearDown destroys the cache and its
        // thread before that member goes.
        plu->UpdateThread().SetOnRefreshDone([this] { refreshed.notify(); });
    }

    // Reads through a connection of its own, so it sees only what the update thread has committed
    // and leaves the row loaded in plu alone.
    QByteArray caption(const QByteArray &item)
    {
        TSQLiteDB db(dms->CacheFile());
        TSQLQuery q(&db);
        q.SetSQL("SELECT Caption FROM PLU_Item WHERE PLU_NUM=?1 COLLATE NOCASE");
        q.BindText(1, key16(item));
        return q.Open() ? q.ColumnText(0) : QByteArray("<none>");
    }

    TSQL_PLU *plu = nullptr;
    test::Notice refreshed;
};

TEST_F(UpdateThread, RefreshesItemsInQueueOrder)
{
    run(server->db, "UPDATE PLU_Item SET Caption=Caption || ' new'");
    // The stock row goes on the server only. The update of A has to drop the cached one as well.
    run(server->db, "DELETE FROM PLU_Stock");
    server->clearRequests();
    plu->UpdatePLUFromServer("b");
    plu->UpdatePLUFromServer("a");
    // Items are handled in the order they were queued, so a new caption for A means that B is done
    // too. The empty queue shows that A's update is finished, stock included.
    ASSERT_TRUE(refreshed.waitUntil(
        [&] { return caption("A") == "A old new" && plu->UpdateThread().Pending() == 0; }));
    EXPECT_EQ(caption("B"), "B old new");
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Stock"), "0");
    const QList<QByteArray> r = server->requests();
    // Three requests for each item, the delete list first and the stock last. Elements 0 to 2
    // belong to b, and element 3 starts a.
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[0],
              "SQL" + Bar + "QUERY" + Bar +
                  "SELECT * FROM PLU_Item_Delete WHERE STORE='100' AND PLU_NUM='               b' COLLATE "
                  "NOCASE ORDER BY PLU_NUM limit 100");
    EXPECT_TRUE(r[2].contains("FROM PLU_Stock") && r[2].contains("'               b'"));
    EXPECT_TRUE(r[3].contains("'               a'"));
}

TEST_F(UpdateThread, ItemNumberLengths)
{
    // Sixteen characters fill the whole stored number, so this is the longest one accepted and it
    // goes out without padding.
    const QByteArray sixteen = "ABCDEFGHIJKLMNOP";
    addItem(server->db, "100", sixteen, T1, "Sixteen");
    plu->UpdatePLUFromServer(QString::fromLatin1(sixteen));
    ASSERT_TRUE(refreshed.waitUntil([&] { return caption(sixteen) == "Sixteen"; }));
    // Refused before they are queued: numbers over 16 characters, a field separator or a line
    // break inside the number, and an empty number.
    for (const QString &bad : {QString(17, u'x'), QString(40, u'y'), QStringLiteral("a\u00A6b"),
                               QStringLiteral("a\nb"), QString()})
        EXPECT_FALSE(plu->UpdateThread().Queue(bad)) << bad.toStdString();
    EXPECT_EQ(plu->UpdateThread().Pending(), 0);
    EXPECT_TRUE(logText().contains("Item update refused for \"" + QString(40, u'y') + "\""));
}

TEST_F(UpdateThread, ServerDownKeepsRowsUntilItAnswers)
{
    run(server->db, "UPDATE PLU_Item SET Caption='A new' WHERE PLU_NUM=?1", {key16("A")});
    server->down = true;
    server->clearRequests();
    plu->UpdatePLUFromServer("A");
    // A second request shows that the failed item was kept and tried again. Until an answer comes,
    // its cached rows stay as they were.
    ASSERT_TRUE(refreshed.waitUntil([&] { return server->requests().size() >= 2; })); // two tries
    EXPECT_EQ(caption("A"), "A old");
    EXPECT_EQ(cacheValue("SELECT count(*) FROM PLU_Stock"), "1");
    server->down = false;
    ASSERT_TRUE(refreshed.waitUntil([&] { return caption("A") == "A new"; }));
    // The delete list is the first of the three requests for an item, so it is the one named in
    // the log.
    EXPECT_TRUE(logText().contains("Item update of \"A\" failed: PLU_Item_Delete - request failed"))
        << logText().toStdString();
}

TEST_F(UpdateThread, GivesUpAfterTenTries)
{
    server->down = true;
    // With 1 ms as the base, ten failed tries are over quickly.
    plu->UpdateThread().SetRetryBase(std::chrono::milliseconds(1));
    plu->UpdatePLUFromServer("A");
    ASSERT_TRUE(refreshed.waitUntil(
        [&] { return logText().contains("Item update of \"A\" dropped after 10 tries"); }));
    // The dropped item leaves the queue, but its cached row stays with the old caption.
    EXPECT_EQ(plu->UpdateThread().Pending(), 0);
    EXPECT_EQ(caption("A"), "A old");
}

TEST_F(UpdateThread, StopsPromptly)
{
    // A failed item waits a minute for its next try and the thread sleeps as long: only the stop
    // can end that sleep.
    server->down = true;
    plu->UpdateThread().SetRetryBase(std::chrono::minutes(1));
    plu->UpdateThread().SetIdleWait(std::chrono::hours(1));
    plu->UpdatePLUFromServer("A");
    // Stopping before the first request would not test the sleep after a failed try.
    ASSERT_TRUE(refreshed.waitUntil([&] { return !server->requests().isEmpty(); }));
    std::atomic<bool> stopped{false};
    test::Notice stopNotice;
    // The reset below blocks until the thread has ended, so a second thread has to notice when
    // that takes too long.
    std::thread watcher([&] {
        if (!stopNotice.waitUntil([&] { return stopped.load(); }))
            ADD_FAILURE() << "the stop waited for the sleep to end";
    });
    dms.reset();
    // Set before the notice, so that the watcher finds it true when it wakes.
    stopped = true;
    stopNotice.notify();
    watcher.join();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
