// The STORE family: countdown items, happy hour, item refresh requests and the merge of update files.
#include "StoreCmdFixture.h"

#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_Stock.h"
#include "server/protocol/DataType.h"
#include "server/protocol/HelpText.h"
#include "server/stores/OneStore.h"
#include "server/stores/SrvStore.h"
#include "server/stores/Stock.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <thread>

using namespace norvik;
using namespace norvik::test;

namespace {

// These tests drive the STORE commands and compare both the replies and the table files they leave
// behind. Most of them lay out a site, start the server and send requests, then open the tables
// themselves to check rows, memos and indexes. The update tests add drop files whose rows each
// stand for one merge rule. The happy hour test needs a chosen time, so it calls the store object
// directly with a replaced clock, which it must put back.
class StoreCmd : public StoreCmdServer {
protected:
    // Three countdown items and one that is not, placed so that record order differs from item
    // order. The quantities 5, 4 and 1.5 are the starting points of the sums in the tests below.
    void makeCountDownItems()
    {
        makeSite(dir(), {"101"});
        addRows(file("PLU__101.DBF"),
                {{{"PLU_NUM", "1"}, {"CAPTION", "Soup"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "5"}},
                 {{"PLU_NUM", "abc1"}, {"CAPTION", "Pie"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "4"}},
                 {{"PLU_NUM", "2"}, {"CAPTION", "Bread"}, {"COUNTDOWN", "F"}, {"PQTYONHAND", "9"}},
                 {{"PLU_NUM", "10"}, {"CAPTION", "Cake"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "1.5"}}});
    }
    QByteArray onHand(int record) { return readWithXBase(file("PLU__101.DBF")).value(record, "PQTYONHAND"); }
};

TEST_F(StoreCmd, CountDownSummaryIsCachedUntilAReduction)
{
    makeCountDownItems();
    start();
    const Reply first = ask(port(), "STORE|101|COUNTDOWN|SUMMARY");
    ASSERT_TRUE(first.ok()) << first.status().toStdString();
    // Bread is left out because its COUNTDOWN is F. The rows come by item number, so 10, the last
    // record, stands before abc1, the second, and quantities have two decimals.
    const QList<QByteArray> expected = {bar("F|PLU_NUM|CAPTION|PQTYONHAND"), "DATA", bar("1|Soup|5.00"),
                                        bar("10|Cake|1.50"), bar("abc1|Pie|4.00"), bar("|DATA")};
    EXPECT_EQ(first.lines.mid(0, first.lines.size() - 1), expected);

    // A terminal's own change: the summary keeps its cached lines.
    {
        dbf::DbfTable t;
        t.open(nativeOf(file("PLU__101.DBF")));
        // Record numbers start at 1 here, while the rows read back through readWithXBase count
        // from 0.
        t.goTo(1);
        // The record is locked before the edit, as a terminal sharing the table with the running
        // server would have to do.
        ASSERT_TRUE(t.tryLockRecord());
        t.edit();
        t.setText("PQTYONHAND", "8");
        t.post();
        t.unlockRecord();
    }
    // The table now holds 8 for Soup, yet the expected lines still say 5.00, which proves that
    // they come from the cache.
    EXPECT_EQ(ask(port(), "STORE|101|COUNTDOWN|SUMMARY").lines.mid(0, 6), expected);

    // Cake goes from 1.5 to 1.00. The reduction also discards the cached lines, so the next
    // summary picks up the terminal's 8.00 for Soup as well.
    EXPECT_TRUE(ask(port(), "STORE|101|COUNTDOWN|REDUCEBY|10|0.5").ok());
    const Reply fresh = ask(port(), "STORE|101|COUNTDOWN|SUMMARY");
    EXPECT_EQ(fresh.lines.mid(0, 6),
              (QList<QByteArray>{expected[0], "DATA", bar("1|Soup|8.00"), bar("10|Cake|1.00"),
                                 bar("abc1|Pie|4.00"), bar("|DATA")}));
}

TEST_F(StoreCmd, ReduceBy)
{
    makeCountDownItems();
    start();
    struct Case {
        const char *request;
        QList<QByteArray> reply; // without the OK line when it ends with OK
        bool ok;
    };
    // The cases run in order on one table, so each starts from what the last one left. Item 1 has
    // 5: taking 3 answers 3.00 and leaves 2, and asking for 6 then answers 0.00 and takes nothing.
    // The reply is thus the quantity taken, not what remains. An item is found whatever its case
    // or outer spaces, and an unknown one, even with 17 characters, is a success with 0.00.
    const QList<Case> cases = {
        {"STORE|101|COUNTDOWN|REDUCEBY|1|3", {bar("QTY|3.00")}, true},
        {"STORE|101|COUNTDOWN|REDUCEBY|1|6", {bar("QTY|0.00")}, true},
        {"STORE|101|COUNTDOWN|REDUCEBY|abc1|1", {bar("QTY|1.00")}, true},
        {"STORE|101|COUNTDOWN|REDUCEBY| ABC1 |1", {bar("QTY|1.00")}, true},
        {"STORE|101|COUNTDOWN|REDUCEBY|NOPE|1", {bar("QTY|0.00")}, true},
        {"STORE|101|COUNTDOWN|REDUCEBY|12345678901234567|1", {bar("QTY|0.00")}, true},
        {"STORE|101|COUNTDOWN|REDUCEBY|ABC|0",
         {bar("STAT|STORE_CD_ReduceBy - Invalid parameters - STORE|101|COUNTDOWN|REDUCEBY|ABC|0")}, false},
        {"STORE|101|COUNTDOWN|REDUCEBY| |2",
         {bar("STAT|STORE_CD_ReduceBy - Invalid parameters - STORE|101|COUNTDOWN|REDUCEBY| |2")}, false},
        {"STORE|101|COUNTDOWN|REDUCEBY|1|x",
         {bar("STAT|STORE_CD_ReduceBy - Invalid parameters - STORE|101|COUNTDOWN|REDUCEBY|1|x")}, false},
        {"STORE|101|COUNTDOWN|REDUCEBY|1",
         {bar("STAT|STORE_CD_ReduceBy - Incomplete command : STORE|101|COUNTDOWN|REDUCEBY|1")}, false},
    };
    for (const Case &c : cases) {
        const Reply r = ask(port(), c.request);
        EXPECT_EQ(r.ok(), c.ok) << c.request;
        // A successful reply ends in the OK line, which is cut off here; a refused one is a single
        // status line and is compared whole.
        EXPECT_EQ(c.ok ? r.lines.mid(0, r.lines.size() - 1) : r.lines, c.reply) << c.request;
    }
    const XbTable t = readWithXBase(file("PLU__101.DBF"));
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    // The sums behind these: 5 - 3 = 2 for item 1, and 4 - 1 - 1 = 2 for abc1. Bread and Cake were
    // never named and keep 9 and 1.5.
    EXPECT_EQ(t.amount(0, "PQTYONHAND"), Currency::parse("2"));
    EXPECT_EQ(t.amount(1, "PQTYONHAND"), Currency::parse("2"));
    EXPECT_EQ(t.amount(2, "PQTYONHAND"), Currency::parse("9"));
    EXPECT_EQ(t.amount(3, "PQTYONHAND"), Currency::parse("1.5"));
    // Quantity changes must leave the item indexes in step with the table too.
    EXPECT_TRUE(indexFaults("PLU__101.DBF", pluIndexStems(), "101").empty());
}

TEST_F(StoreCmd, ReduceByOfARecordLockedThroughEveryRetry)
{
    makeCountDownItems();
    // Must be set before the server starts, since it is passed in the server's environment.
    server.setEnvironment("NORVIK_LOCK_RETRY_MS", "1"); // the tries 1 ms apart
    start();
    // Loading happens before the test takes its lock, so the failure below can only come from the
    // reduction.
    ASSERT_TRUE(ask(port(), "STORE|101|COUNTDOWN|SUMMARY").ok()); // the store is loaded
    dbf::DbfTable t;
    t.open(nativeOf(file("PLU__101.DBF")));
    t.goTo(1);
    // The lock is held by the test process throughout the request, so each of the server's tries
    // meets it.
    ASSERT_TRUE(t.tryLockRecord());
    EXPECT_EQ(ask(port(), "STORE|101|COUNTDOWN|REDUCEBY|1|1").lines,
              only("STAT|STORE_CD_ReduceBy - Server Lock Failed in PLU__101.DBF"));
    t.close();
    // A failed lock must not lose stock: the quantity is still 5, with nothing half written.
    EXPECT_EQ(readWithXBase(file("PLU__101.DBF")).amount(0, "PQTYONHAND"), Currency::parse("5"));
}

TEST_F(StoreCmd, BadRequestsGetOneStatusLine)
{
    makeCountDownItems();
    start();
    // Too few parts, an unknown word and a bad value are told apart. STORE|101|PLU lacks a part
    // and is incomplete, while STORE|101|PLU|SOME has the part but not one of the known words. The
    // text before the dash names the command that refused.
    const QList<std::pair<const char *, const char *>> cases = {
        {"STORE|101", "STAT|TAStore.Net_Store - Incomplete command : STORE|101"},
        {"STORE|101|FOO", "STAT|Unknown Command - \"FOO\""},
        {"STORE|10|HAPPYHOUR", "STAT|Store number needed after STORE : STORE|10|HAPPYHOUR"},
        {"STORE|101|COUNTDOWN", "STAT|STORE_CountDown - Incomplete command : STORE|101|COUNTDOWN"},
        {"STORE|101|COUNTDOWN|MORE", "STAT|Unknown Command - \"MORE\""},
        {"STORE|101|PLU", "STAT|STORE_PLU - Incomplete command : STORE|101|PLU"},
        {"STORE|101|PLU|SOME", "STAT|STORE_PLU - Syntax Error STORE|101|PLU|SOME"},
        {"STORE|101|PLU|ONE", "STAT|STORE_PLU - Incomplete command : STORE|101|PLU|ONE"},
        {"STORE|101|PLU|ONE|12345678901234567",
         "STAT|STORE_PLU - Item number must be 1 to 16 characters : 12345678901234567"},
        {"STORE|101|STOCK", "STAT|STORE_Stock - Incomplete command : STORE|101|STOCK"},
        {"STORE|101|STOCK|SOME", "STAT|STORE_Stock - Syntax Error STORE|101|STOCK|SOME"},
    };
    // Kept so that the whole series of refused requests can be shown to leave the item table byte
    // for byte the same.
    const QByteArray before = readFile(file("PLU__101.DBF"));
    for (const auto &[request, reply] : cases)
        EXPECT_EQ(ask(port(), request).lines, only(reply)) << request;

    // The first number is valid and the second has 17 characters, one too many; the one bad number
    // refuses the whole list.
    const Reply many = ask(port(), QList<QByteArray>{bar("STORE|101|PLU|MANY"), "DATA", "1",
                                                      "12345678901234567", bar("|DATA")});
    EXPECT_EQ(many.lines,
              only("STAT|STORE_PLU - Item number must be 1 to 16 characters : 12345678901234567"));
    EXPECT_EQ(readFile(file("PLU__101.DBF")), before);

    // The sub-command is in lower case here, and the help must come all the same.
    const Reply help = ask(port(), "STORE|101|help");
    const QList<QByteArray> text = HelpLines(HelpFamily::Store, "101");
    EXPECT_EQ(help.lines.mid(0, text.size()), text);
    EXPECT_TRUE(help.ok());
}

TEST_F(StoreCmd, ItemRefreshRequests)
{
    makeCountDownItems();
    // The push client is connected before the first request, so it cannot miss a notice.
    startWithPush();
    // This line tells the terminals that items are waiting. It is the same for a single item as
    // for a list.
    const QByteArray notice = "STORE" + Bar + "101" + Bar + "PLU_MANY";
    const Reply all = ask(port(), "STORE|101|PLU|ALL");
    ASSERT_TRUE(all.ok()) << all.status().toStdString();
    EXPECT_TRUE(all.progress.contains(bar("PROGRESS|PLU Update Complete")));
    EXPECT_TRUE(ask(port(), "STORE|101|PLU|ONE|abc1").ok());
    EXPECT_TRUE(push.awaitLine(notice, 10000));
    // Lines before DATA are passed over; a request without DATA queues nothing.
    EXPECT_TRUE(ask(port(), QList<QByteArray>{bar("STORE|101|PLU|MANY"), "1", "DATA", "2", "", "10",
                                               bar("|DATA"), "3"})
                    .ok());
    EXPECT_TRUE(push.awaitLine(notice, 10000));
    EXPECT_TRUE(ask(port(), QList<QByteArray>{bar("STORE|101|PLU|MANY"), "1", "2"}).ok());
    // Absence can only be shown by waiting a while, so this wait is kept to half a second and
    // always uses it up.
    EXPECT_FALSE(push.awaitLine(notice, 500));
    const Reply one = ask(port(), "STORE|101|STOCK|ONE|123");
    EXPECT_EQ(one.lines.size(), 1);
    EXPECT_TRUE(one.ok());
}

// ---------------------------------------------------------------------------------------------
// UPDATE

const std::vector<std::string> PluUpdSpecs = {"PLU_NUM;C;16;0",    "CAPTION;C;40;0",  "PRICE1;N;10;4",
                                              "NOTES;M;10;0",      "COUNTDOWN;L;1;0", "PQTYONHAND;N;12;3",
                                              "NOTINPLU;C;5;0"};
// Each entry gives name, type, width and decimals, so TOTALSTOCK is a number 12 wide with 3
// decimals. The memo field NOTES makes a .DBT file necessary.
const std::vector<std::string> StockUpdSpecs = {"STOKCODE;C;16;0", "STKDESCR;C;40;0", "TOTALSTOCK;N;12;3",
                                                "NOTES;M;10;0"};

// Adds the tables and drop files for the update tests. The rows of makeUpdateSite and
// makeDropFiles belong together: a change to one changes which merge rule the other sets off.
class StoreUpdate : public StoreCmd {
protected:
    // Item 7 is there twice, first with the status # and then without, and item 5 only with it.
    // This shows whether the merge passes over # rows when it looks for an item. The stock code
    // abc is in lower case to test that codes match whatever their case.
    void makeUpdateSite()
    {
        makeSite(dir(), {"101", "102"});
        addRows(file("PLU__101.DBF"),
                {{{"PLU_NUM", "1"}, {"CAPTION", "Soup"}, {"PRICE1", "1.5"}},
                 {{"PLU_NUM", "2"}, {"CAPTION", "Bread"}},
                 {{"PLU_NUM", "3"}, {"CAPTION", "Old"}},
                 {{"PLU_NUM", "5"}, {"CAPTION", "Five kept"}, {"PSTATUS", "#"}},
                 {{"PLU_NUM", "7"}, {"CAPTION", "Seven kept"}, {"PSTATUS", "#"}},
                 {{"PLU_NUM", "7"}, {"CAPTION", "Seven"}}});
        makeStock10();
        appendMemoRows(file("STOCK10_.DBF"), {{{"STOKCODE", "S1"}, {"STKDESCR", "Flour"}, {"TOTALSTOCK", "10"}},
                                              {{"STOKCODE", "abc"}, {"STKDESCR", "Lower"}, {"TOTALSTOCK", "1"}},
                                              {{"STOKCODE", "S3"}, {"STKDESCR", "Gone"}}});
    }
    void makeDropFiles()
    {
        // Item 1 is changed, 9 is new, 3 is deleted by its exclamation mark, and 2 is ignored
        // because its caption is empty, price 99 included. Items 5 and 7 meet the # rows. NOTINPLU
        // has no counterpart in the item table and must simply be passed over.
        makeDropFile(dir() + "/PLUPD101.DBF", PluUpdSpecs,
                     {{{"PLU_NUM", "1"}, {"CAPTION", "Soup Large"}, {"PRICE1", "2.25"},
                       {"NOTES", "Hot\r\nSoup"},
                       {"COUNTDOWN", "T"}, {"PQTYONHAND", "7.5"}, {"NOTINPLU", "x"}},
                      {{"PLU_NUM", "9"}, {"CAPTION", "New item"}, {"PRICE1", "3.5"}},
                      {{"PLU_NUM", "3"}, {"CAPTION", "!"}},
                      {{"PLU_NUM", "2"}, {"CAPTION", ""}, {"PRICE1", "99"}},
                      {{"PLU_NUM", "5"}, {"CAPTION", "Five"}},
                      {{"PLU_NUM", "7"}, {"CAPTION", "Seven B"}}});
        // The stock rows follow the same rules. S3 has text after the exclamation mark and is
        // deleted all the same, S4 with an empty description is not added, and S5 is new.
        makeDropFile(dir() + "/STUPD10_.DBF", StockUpdSpecs,
                     {{{"STOKCODE", "S1"}, {"STKDESCR", "Flour fine"}, {"TOTALSTOCK", "12.5"},
                       {"NOTES", "n1"}},
                      {{"STOKCODE", "abc"}, {"STKDESCR", "Lower edited"}, {"TOTALSTOCK", "2"}},
                      {{"STOKCODE", "S3"}, {"STKDESCR", "!x"}},
                      {{"STOKCODE", "S4"}, {"STKDESCR", ""}},
                      {{"STOKCODE", "S5"}, {"STKDESCR", "Sugar"}}});
    }
    // Live rows of a table as "field=value" texts of the named fields.
    QList<QByteArray> liveRows(const QString &table, const QList<QByteArray> &fields)
    {
        const XbTable t = readWithXBase(file(table));
        // A table that cannot be read would otherwise look like one without rows.
        EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        QList<QByteArray> out;
        for (int r : t.live()) {
            QList<QByteArray> values;
            for (const QByteArray &f : fields)
                values << t.value(r, f);
            out << values.join(",");
        }
        return out;
    }
    // Opens the table afresh for each call, so it sees what is on disk; recNo counts from 1.
    static QString memo(const QString &path, int recNo, const char *field)
    {
        dbf::DbfTable t;
        t.open(nativeOf(path));
        t.goTo(std::uint32_t(recNo));
        return QString::fromStdString(t.memo(field));
    }
};

TEST_F(StoreUpdate, MergesStockThenItemsAndDeletesTheFiles)
{
    makeUpdateSite();
    makeDropFiles();
    startWithPush();
    const Reply r = ask(port(), "STORE|101|UPDATE");
    // Progress lines are kept apart from the reply lines, so only the status is counted here.
    ASSERT_EQ(r.lines.size(), 1) << r.lines.join("/").toStdString();
    EXPECT_TRUE(r.ok());
    // The stock group is merged before the items, and each part reports its start and its end.
    EXPECT_EQ(r.progress, (QList<QByteArray>{bar("PROGRESS|Update Stock : Store 10_ - 0%"),
                                             bar("PROGRESS|+Update Stock : Store 10_ - 100%"),
                                             bar("PROGRESS|Update PLUs  : Store 101 - 0%"),
                                             bar("PROGRESS|+Update PLUs  : Store 101 - 100%")}));
    // Both data and memo files must go, or the next UPDATE would merge them again or find half a
    // pair.
    for (const char *name : {"PLUPD101.DBF", "PLUPD101.DBT", "STUPD10_.DBF", "STUPD10_.DBT"})
        EXPECT_FALSE(QFile::exists(dir() + "/" + name)) << name;
    EXPECT_TRUE(push.awaitLine("STORE" + Bar + "101" + Bar + "PLU_MANY", 10000));

    // Changed rows keep their place and new ones go to the end, so 9 and then 5 come last. The #
    // rows of 5 and 7 are untouched: 5 gets a new row beside its old one, and 7 is changed in its
    // second row. Fields left blank in the update turn into 0 in a merged number, while Bread,
    // which was passed over, keeps its blanks.
    EXPECT_EQ(liveRows("PLU__101.DBF",
                       {"PLU_NUM", "CAPTION", "PRICE1", "PSTATUS", "COUNTDOWN", "PQTYONHAND"}),
              (QList<QByteArray>{"1,Soup Large,2.25,,1,7.5", "2,Bread,,,,", "5,Five kept,,#,,",
                                 "7,Seven kept,,#,,", "7,Seven B,0,,,0", "9,New item,3.5,,,0",
                                 "5,Five,0,,,0"}));
    // The line break inside the memo must come through the merge unchanged.
    EXPECT_EQ(memo(file("PLU__101.DBF"), 1, "NOTES"), QStringLiteral("Hot\r\nSoup"));
    EXPECT_TRUE(indexFaults("PLU__101.DBF", pluIndexStems(), "101").empty());
    for (const char *key : {"1", "9", "5", "7"})
        EXPECT_TRUE(seekKey("PLU__101.DBF", "PLNML101", QByteArray(key).leftJustified(16))) << key;
    // Item 3 was deleted, and a seek through the index must no longer find a live row for it.
    EXPECT_FALSE(seekKey("PLU__101.DBF", "PLNML101", QByteArray("3").leftJustified(16)));

    EXPECT_EQ(liveRows("STOCK10_.DBF", {"STOKCODE", "STKDESCR", "TOTALSTOCK"}),
              (QList<QByteArray>{"S1,Flour fine,12.5", "abc,Lower edited,2", "S5,Sugar,0"}));
    EXPECT_EQ(memo(file("STOCK10_.DBF"), 1, "NOTES"), QStringLiteral("n1"));
    EXPECT_TRUE(indexFaults("STOCK10_.DBF", stockIndexStems(), "10_").empty());
    // The table still says abc, but its key is ABC, so the seek uses upper case.
    for (const char *key : {"S1", "ABC", "S5"})
        EXPECT_TRUE(seekKey("STOCK10_.DBF", "STCOD10_", QByteArray(key).leftJustified(16))) << key;
    EXPECT_FALSE(seekKey("STOCK10_.DBF", "STCOD10_", QByteArray("S3").leftJustified(16)));

    // Nothing waiting: OK and nothing changes.
    const QByteArray items = readFile(file("PLU__101.DBF"));
    const QByteArray stock = readFile(file("STOCK10_.DBF"));
    const Reply again = ask(port(), "STORE|101|UPDATE");
    EXPECT_EQ(again.lines.size(), 1);
    EXPECT_TRUE(again.ok());
    EXPECT_TRUE(again.progress.isEmpty());
    EXPECT_EQ(readFile(file("PLU__101.DBF")), items);
    EXPECT_EQ(readFile(file("STOCK10_.DBF")), stock);
}

TEST_F(StoreUpdate, DropFileHeldByAnotherProgram)
{
    makeUpdateSite();
    makeDropFiles();
    // Without the stock files the item file is the only one that can cause the refusal.
    QFile::remove(dir() + "/STUPD10_.DBF");
    QFile::remove(dir() + "/STUPD10_.DBT");
    server.setEnvironment("NORVIK_LOCK_RETRY_MS", "1"); // the tries 1 ms apart
    start();
    // This loads the store, so whatever loading does to the item table is over before the bytes
    // are taken below.
    ASSERT_TRUE(ask(port(), "STORE|101|HAPPYHOUR").ok());
    const QByteArray items = readFile(file("PLU__101.DBF"));
    const QByteArray drop = readFile(dir() + "/PLUPD101.DBF");
    dbf::DbfTable writer;
    // Exclusive mode stands in for the other program that is still writing its file.
    writer.open(nativeOf(dir() + "/PLUPD101.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    const Reply r = ask(port(), "STORE|101|UPDATE");
    EXPECT_EQ(r.lines,
              only("STAT|STORE_Update - The update file PLUPD101.DBF is in use by another program"));
    writer.close();
    EXPECT_EQ(readFile(file("PLU__101.DBF")), items);
    // A refused file must stay complete, memo file included, so that a later UPDATE can still
    // merge it.
    EXPECT_EQ(readFile(dir() + "/PLUPD101.DBF"), drop);
    EXPECT_TRUE(QFile::exists(dir() + "/PLUPD101.DBT"));
}

TEST_F(StoreUpdate, MissingStockMemoFileStillMergesTheItems)
{
    makeUpdateSite();
    makeDropFiles();
    // A stock table with memo fields cannot be loaded without this file, so the stock half of the
    // update has to fail.
    QFile::remove(file("STOCK10_.DBT"));
    start();
    const Reply r = ask(port(), "STORE|101|UPDATE");
    // The raw reply is searched because this one message has a line break in it and would be split
    // into lines. The stock error comes in the middle, and the request still ends with OK.
    EXPECT_TRUE(r.raw.contains(bar("STAT|File \"STOCK10_.DBT\" not found!\r\nWill not load store 10_\r\n")))
        << r.raw.toStdString();
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(QFile::exists(dir() + "/PLUPD101.DBF"));
    // The stock update was not merged, so its file has to stay; the item file above was merged and
    // is gone.
    EXPECT_TRUE(QFile::exists(dir() + "/STUPD10_.DBF"));
    EXPECT_EQ(liveRows("PLU__101.DBF", {"CAPTION"}).value(0), "Soup Large");
}

// ---------------------------------------------------------------------------------------------
// HAPPYHOUR, in this process with a set clock

TEST(StoreHappyHour, StrictlyBetweenStartAndEndOnItsDays)
{
    QTemporaryDir dir;
    makeSite(dir.path(), {"101"});
    // 2026-12-13 is a Sunday.
    addRows(FileResolver::resolve(dir.path(), "HAP_HOUR.DBF"),
            {{{"STORENUM", "102"}, {"CATEGORY", "Other"}, {"ACTIVE", "T"}, {"DAYS", "1111111"},
              {"START", "0000"}, {"END", "2359"}, {"PRICE", "4"}, {"MAINMENU", "M4"}},
             {{"STORENUM", "101"}, {"CATEGORY", "Off"}, {"ACTIVE", "F"}, {"DAYS", "1111111"},
              {"START", "0000"}, {"END", "2359"}, {"PRICE", "5"}, {"MAINMENU", "M5"}},
             {{"STORENUM", "101"}, {"CATEGORY", "Night"}, {"ACTIVE", "T"}, {"DAYS", "1111111"},
              {"START", "2300"}, {"END", "0100"}, {"PRICE", "3"}, {"MAINMENU", "M3"}},
             {{"STORENUM", "101"}, {"CATEGORY", "Early"}, {"ACTIVE", "T"}, {"DAYS", "1000001"},
              {"START", "1700"}, {"END", "1900"}, {"PRICE", "2"}, {"MAINMENU", "BAR"}}});
    TSrvDM tables;
    tables.SetDataPath(dir.path());
    TSrvDMS itemDb;
    TS_Stock stockToSql(itemDb);
    TDStock stock;
    // The store list is declared after the objects it is given, so it is destroyed before them.
    TDStore stores({tables, itemDb, stockToSql, stock, {}});
    stores.SetDataPath(dir.path());
    auto store = stores.GetStore(nullptr, "101");
    ASSERT_TRUE(store);

    struct Case {
        const char *when;
        const char *reply;
    };
    // Early runs from 17:00 to 19:00 with both ends left out, so 17:01 and 18:59 count but the
    // full hours do not. Its days mask sets only the first and last place, which are the weekend
    // days, so Monday gives nothing. Night starts at 23:00 and ends at 01:00, and no time of day
    // is both after the one and before the other. The rows of store 102 and the inactive one would
    // match at nearly any time, and must never appear.
    const QList<Case> cases = {
        {"2026-12-13 17:00", "HAPPY|"},          {"2026-12-13 17:01", "HAPPY|Early|2|BAR"},
        {"2026-12-13 18:59", "HAPPY|Early|2|BAR"}, {"2026-12-13 19:00", "HAPPY|"},
        {"2026-12-19 18:00", "HAPPY|Early|2|BAR"}, // Saturday
        {"2026-12-14 18:00", "HAPPY|"},          // Monday
        {"2026-12-13 23:30", "HAPPY|"},          // across midnight: never
        {"2026-12-14 00:30", "HAPPY|"},
    };
    for (const Case &c : cases) {
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(c.when), "yyyy-MM-dd hh:mm");
        // The time is captured by value, so the clock does not depend on the loop variable.
        TAStore::SetHappyHourClock([when] { return when; });
        TSvrRxTx request("test");
        // The request is filled in by hand, so no server or connection is needed; BeginRequest
        // comes after its lines are set and before the store handles it.
        request.RequestLines = {bar("STORE|101|HAPPYHOUR")};
        request.BeginRequest();
        store->Net_Store(request);
        // There are always two lines, the answer and the status. When no happy hour applies, the
        // answer is HAPPY with nothing after the bar, not an error.
        ASSERT_EQ(request.ReplyLines.size(), 2) << c.when;
        EXPECT_EQ(request.ReplyLines[0], bar(c.reply)) << c.when;
        EXPECT_TRUE(request.ReplyLines[1].startsWith(bar("STAT|OK|")));
    }
    // The clock is static and would otherwise stay at the last chosen time for later tests in this
    // process.
    TAStore::SetHappyHourClock({});
    stores.FreeAll();
}

} // namespace
