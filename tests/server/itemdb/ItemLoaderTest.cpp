// The item loader in process: full loads, seeds, reloads and the modified pass on temporary folders.
#include "ProgressLines.h"
#include "server/itemdb/DataSQL.h"
#include "server/itemdb/SQL_PLU.h"
#include "server/protocol/ServerUi.h"
#include "support/server/ItemFixtures.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// The loader copies a store's DBF item table into the item database POS_SQL.sqd and from there
// into a seed file for clients, such as CLNT_101.SQD. Each test writes the tables it needs, then
// either runs a full load or queues single items and calls ProcessModified to reload just those.
// Results are read through new connections, so they show what was committed. The fixture passes no
// push function and the tests run the passes themselves; the worker test replaces the loader with
// one that has a push function and lets its thread do the work.
const QByteArray Bar("\xA6");

class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        dms.SetDataPath(dir.path());
        dms.Open(nullptr);
        loader = std::make_unique<TS_PLU>(dms, tPLUThread::Push());
    }
    void TearDown() override { loader.reset(); }

    QString file(const QString &name = QStringLiteral("POS_SQL.sqd")) const { return dir.filePath(name); }
    // Existing mode makes a missing file an error; otherwise a test could read from an empty
    // database it had just created. The connection lasts for this one query and leaves no lock
    // behind.
    QList<QByteArray> query(const QByteArray &sql, const QString &name = QStringLiteral("POS_SQL.sqd"))
    {
        TSQLiteDB db(file(name), TSQLiteDB::OpenMode::Existing);
        return rows(db, sql);
    }
    qint64 number(const QByteArray &sql, const QString &name = QStringLiteral("POS_SQL.sqd"))
    {
        TSQLiteDB db(file(name), TSQLiteDB::OpenMode::Existing);
        return count(db, sql);
    }
    // True means that the pass had something to take from the queue, even if no item was found for
    // it. The store is left empty when the entries were only dropped.
    bool pass(QByteArray &store) { return loader->ProcessModified(store); }

    // Members are destroyed from the last to the first, so the loader ends before the dms it was
    // built on, and the folder goes last.
    QTemporaryDir dir;
    TSrvDMS dms;
    std::unique_ptr<TS_PLU> loader;
};

std::vector<ItemRow> numbered(int n, const std::string &captionPrefix = "Item ")
{
    std::vector<ItemRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back(itemRow(std::to_string(i), captionPrefix + std::to_string(i)));
    return rows;
}

TEST_F(Loader, FullLoadReportsProgressEveryFiveHundredRecords)
{
    writeItemTable(dir.path(), "101", numbered(1200));
    ProgressLines progress;
    loader->LoadStore(nullptr, "101");
    // Progress comes at every 500th record and at the end: 500 of 1200 is 41.7, shown as 42%, and
    // 1000 of 1200 is 83.3, shown as 83%.
    EXPECT_EQ(progress.take(),
              (QList<QByteArray>{"Delete old PLU data for store 101", "Add PLU data for store 101",
                                 " Progress = 0%", "+Progress = 42%", "+Progress = 83%", "+Progress = 100%",
                                 "Update Client Copy of Data", "PLU Update Complete"}));
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item WHERE Store='101'"), 1200);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Stock WHERE Store='101'"), 1200);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item_Delete"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item", "CLNT_101.SQD"), 1200);
    // The seed carries the same stamp as the item database, not the time at which it was written
    // itself.
    EXPECT_EQ(query("SELECT LastUpdate FROM Events WHERE Event='101 PLU_Item'"),
              query("SELECT LastUpdate FROM Events WHERE Event='101 PLU_Item'", "CLNT_101.SQD"));
    // The temporary file beside the seed must be gone once the load is done.
    EXPECT_FALSE(QFile::exists(file("CLNT_101.SQD.tmp")));
}

TEST_F(Loader, RowValuesAreCopiedByTheBindingRules)
{
    writeItemTable(dir.path(), "101",
                   {itemRow("  7", "Seven", {{"PRICE1", "12.345"}, {"GROUP", "3"}, {"STARTDATE", "20240105"},
                                            {"NOTES", "line1\r\nline2\tend"}, {"CONDIMENT", "T"},
                                            {"STOKCODE", "S7"}, {"QTYPERSALE", "2"}, {"DSALEP_WK3", "-0.5"}}),
                    itemRow("H", "Hidden", {{"PSTATUS", "#"}}),
                    itemRow("CD", "Count down", {{"COUNTDOWN", "T"}, {"PQTYONHAND", "5.25"}}),
                    itemRow("DUP", "First"), itemRow("DUP", "Second")});
    loader->LoadStore(nullptr, "101");
    // "  7" is trimmed and padded on the left to 16 characters, 20240105 becomes 2024-01-05, and
    // in the notes the line break stays while the tab turns into a space. Empty fields are stored
    // as empty text, not NULL, as typeof shows for PrepItem.
    EXPECT_EQ(
        query("SELECT PLU_NUM, Caption, Price1, Price2, GroupID, StartDate, EndDate, Notes, Condiment, "
              "AllowDiscount, PrepItem, typeof(PrepItem), StockCode FROM PLU_Item WHERE Caption='Seven'"),
        QList<QByteArray>{
            "               7|Seven|12.345||3|2024-01-05||line1\r\nline2 end|True|True||text|S7"});
    EXPECT_EQ(query("SELECT PLU_NUM, QtyPerSale, StockCode, DolSaleWK3 FROM PLU_Stock WHERE StockCode='S7'"),
              QList<QByteArray>{"               7|2.0|S7|-0.5"});
    // A row with PSTATUS # is kept out of PLU_Item but still gets its stock row.
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item WHERE PLU_NUM='               H'"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Stock WHERE PLU_NUM='               H'"), 1);
    // Only the row with COUNTDOWN set comes here, with PQTYONHAND as its quantity.
    EXPECT_EQ(query("SELECT PLU_NUM, QtyOnHand FROM PLU_CountDown"),
              QList<QByteArray>{"              CD|5.25"});
    // Of two rows with one item number the first stays.
    EXPECT_EQ(query("SELECT Caption FROM PLU_Item WHERE PLU_NUM='             DUP'"),
              QList<QByteArray>{"First"});
}

TEST_F(Loader, NumbersAreBoundAsExactDecimalsWithoutTrailingZeros)
{
    struct Case {
        const char *field;
        const char *value;
        const char *stored; // typeof|value of the stock column it fills
    };
    // DolSaleYTD holds whole numbers as integers, so 0.00 is stored as 0 and 10.50 as the real
    // 10.5. QtyPerSale is a real column, so 1.000 reads back as 1.0. An empty field is stored as
    // empty text and not as 0.
    const Case cases[] = {
        {"DSALEP_YTD", "0", "integer|0"},     {"DSALEP_YTD", "0.00", "integer|0"},
        {"DSALEP_YTD", "-0.50", "real|-0.5"}, {"DSALEP_YTD", "100", "integer|100"},
        {"DSALEP_YTD", "10.50", "real|10.5"}, {"DSALEP_YTD", "-3", "integer|-3"},
        {"DSALEP_YTD", "0.05", "real|0.05"},  {"DSALEP_YTD", "", "text|"},
        {"QTYPERSALE", "1.000", "real|1.0"},  {"QTYPERSALE", "-12.125", "real|-12.125"},
    };
    std::vector<ItemRow> rows;
    // Item numbers follow the order of the cases from 1. The second loop counts again from 0 to
    // find each case's row.
    int n = 0;
    for (const Case &c : cases)
        rows.push_back(itemRow(std::to_string(++n), "Item", {{c.field, c.value}}));
    writeItemTable(dir.path(), "101", rows);
    loader->LoadStore(nullptr, "101");
    n = 0;
    for (const Case &c : cases) {
        const QByteArray column = QByteArray(c.field) == "QTYPERSALE" ? "QtyPerSale" : "DolSaleYTD";
        // Taking the last 16 characters of blanks plus number rebuilds the stored form, for
        // example 14 blanks and "10".
        EXPECT_EQ(query("SELECT typeof(" + column + ") || '|' || " + column + " FROM PLU_Stock WHERE PLU_NUM="
                        + "substr('                ' || '" + QByteArray::number(++n) + "', -16)"),
                  QList<QByteArray>{c.stored})
            << c.field << " " << c.value;
    }
}

TEST_F(Loader, ReloadStoreBuildsTheSeedAndStampsItsEvents)
{
    writeItemTable(dir.path(), "101", numbered(3));
    // Called on dms and not on the loader: the rows found below show that dms reaches the loader
    // from here.
    dms.ReloadStore(nullptr, "101");
    const QString seed = QStringLiteral("CLNT_101.SQD");
    // A seed has no PLU_CountDown and no PLU_Item_Modify, and below it lacks the paging indexes as
    // well. A table added to the item database does not belong here unless clients need it.
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", seed),
              (QList<QByteArray>{"Events", "Ini", "PLU_Item", "PLU_Item_Delete", "PLU_Stock"}));
    EXPECT_EQ(
        query("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name", seed),
        (QList<QByteArray>{"Ini_Unique", "PLU_Item_Unique", "PLU_Stock_Unique"}));
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('PLU_Item')", seed),
              query("SELECT name FROM pragma_table_info('PLU_Item')"));
    const QByteArray events = "SELECT Event, LastUpdate FROM Events ORDER BY Event";
    // "10_ Stock_Item" sorts last because the underscore comes after the digits in byte order.
    EXPECT_EQ(query("SELECT Event FROM Events ORDER BY Event", seed),
              (QList<QByteArray>{"101 PLU_Item", "101 Reset", "10_ Stock_Item"}));
    EXPECT_EQ(query(events, seed), query(events));
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item", seed), 3);
}

// The seed holds the store's rows as the item database has them and nothing else: with the store
// alone in the database, sharing it with another, and with an old seed that has a column of its own.
TEST_F(Loader, SeedHoldsExactlyTheStoresRows)
{
    struct Case {
        const char *name;
        bool otherStore;
        bool seedColumn;
    };
    const Case cases[] = {{"alone", false, false}, {"shared", true, false}, {"own seed column", false, true}};
    for (const Case &c : cases) {
        // Each case has a folder, database and loader of its own, so no seed or row of one case
        // reaches the next.
        QTemporaryDir folder;
        TSrvDMS own;
        own.SetDataPath(folder.path());
        own.Open(nullptr);
        TS_PLU ownLoader(own, {});
        writeItemTable(folder.path(), "101", numbered(30));
        writeItemTable(folder.path(), "102", numbered(7, "Other "));
        if (c.otherStore)
            ownLoader.LoadStore(nullptr, "102");
        ownLoader.LoadStore(nullptr, "101");
        const QString seed = folder.filePath(QStringLiteral("CLNT_101.SQD"));
        // The column is added to the seed alone. The unnamed connection closes at the end of the
        // statement, before the next load needs the file.
        if (c.seedColumn)
            TSQLiteDB(seed, TSQLiteDB::OpenMode::Existing).Exec("ALTER TABLE PLU_Item ADD COLUMN Own char(5)");
        // A second load replaces the old seed's rows.
        writeItemTable(folder.path(), "101", numbered(25, "New "));
        ownLoader.LoadStore(nullptr, "101");
        TSQLiteDB main(own.DatabaseFile(), TSQLiteDB::OpenMode::Existing);
        TSQLiteDB client(seed, TSQLiteDB::OpenMode::Existing);
        for (const char *table : {"PLU_Item", "PLU_Stock", "PLU_Item_Delete"}) {
            // The column list comes from the item database, so a column that only the seed has
            // does not upset the comparison.
            const QByteArray columns
                = rows(main, "SELECT group_concat(name) FROM pragma_table_info('" + QByteArray(table) + "')")
                      .value(0);
            // The seed is read without a condition, so a row of store 102 in it would show up.
            // QByteArray::replace changes the array it is called on, hence a copy for each use.
            const QByteArray sql = "SELECT " + columns + " FROM " + table + " %1 ORDER BY PLU_NUM";
            EXPECT_EQ(rows(client, QByteArray(sql).replace("%1", "")),
                      rows(main, QByteArray(sql).replace("%1", "WHERE Store='101'")))
                << c.name << " " << table;
        }
        // The first load had 30 items and the second 25, so items 26 to 30 must be gone as well as
        // the old captions replaced.
        EXPECT_EQ(count(client, "SELECT count(*) FROM PLU_Item"), 25) << c.name;
        EXPECT_EQ(count(client, "SELECT count(*) FROM PLU_Item WHERE Caption LIKE 'New %'"), 25) << c.name;
    }
}

// The load commits to a write-ahead log; afterwards both files are whole on their own again, in
// rollback-journal mode with full syncs.
TEST_F(Loader, FullLoadLeavesEachFileWholeInRollbackJournalMode)
{
    writeItemTable(dir.path(), "101", numbered(1200));
    loader->LoadStore(nullptr, "101");
    EXPECT_EQ(query("PRAGMA journal_mode"), QList<QByteArray>{"delete"});
    EXPECT_EQ(query("PRAGMA journal_mode", QStringLiteral("CLNT_101.SQD")), QList<QByteArray>{"delete"});
    EXPECT_FALSE(QFile::exists(file() + "-wal"));
    // This setting belongs to a connection and not to the file, so it has to be asked of the
    // writer itself. 2 is FULL.
    EXPECT_EQ(count(dms.Writer(), "PRAGMA main.synchronous"), 2);
    // Only the main file is copied. If committed rows were still in a log beside it, the copy
    // would have fewer than 1200.
    ASSERT_TRUE(QFile::copy(file(), file(QStringLiteral("copy.sqd"))));
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item", QStringLiteral("copy.sqd")), 1200);
}

// A load killed halfway leaves its log beside the item database; the next open folds the rows it
// had committed into the file.
TEST_F(Loader, LoadKilledHalfwayKeepsItsCommitsForTheNextOpen)
{
    writeItemTable(dir.path(), "101", numbered(1200));
    // The child opens a database and loader of its own, since an SQLite connection must not be
    // carried across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSrvDMS own;
        own.SetDataPath(dir.path());
        own.Open(nullptr);
        TS_PLU ownLoader(own, {});
        TServerUiHooks hooks;
        // Sent at the thousandth record, before its commit: records 1 to 499 are committed.
        hooks.progress = [](const QByteArray &line) {
            // _exit runs no destructors, so the child's connection is never closed and SQLite gets
            // no chance to fold the log in.
            if (line == "+Progress = 83%")
                ::_exit(0);
        };
        SetServerUiHooks(hooks);
        ownLoader.LoadStore(nullptr, "101");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 0 comes only from the progress hook. A load that ran to its end without meeting that
    // line would leave with 1.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(QFile::exists(file() + "-wal"));
    // This Open, on a dms that SetUp opened already, is the one that has to find the log left by
    // the child.
    dms.Open(nullptr);
    EXPECT_FALSE(QFile::exists(file() + "-wal"));
    EXPECT_EQ(query("PRAGMA journal_mode"), QList<QByteArray>{"delete"});
    // Records from 500 on belonged to the transaction that was open when the child ended, so they
    // are not in the file.
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item WHERE Store='101'"), 499);
}

TEST_F(Loader, RefreshForAnotherFolderReloadsEveryLoadedStore)
{
    writeItemTable(dir.path(), "101", numbered(2));
    writeItemTable(dir.path(), "102", numbered(4));
    // RefreshAll gets the stores to reload from this function. The database was built for no
    // folder yet, so the unforced refresh below reloads both.
    dms.SetStoreList([] { return QStringList{QStringLiteral("101"), QStringLiteral("102")}; });
    dms.RefreshAll(nullptr, false);
    EXPECT_EQ(query("SELECT Store, count(*) FROM PLU_Item GROUP BY Store"),
              (QList<QByteArray>{"101|2", "102|4"}));
    EXPECT_TRUE(QFile::exists(file("CLNT_102.SQD")));
}

TEST_F(Loader, QueueRefusesBadItemNumbersAndStores)
{
    try {
        loader->QueueOne("101", "12345678901234567890");
        FAIL();
    } catch (const EItemNumber &e) {
        EXPECT_STREQ(e.what(), "Item number must be 1 to 16 characters : 12345678901234567890");
    }
    // Blanks are trimmed first, which leaves nothing and so fewer than the one character required.
    EXPECT_THROW(loader->QueueOne("101", "   "), EItemNumber);
    // One number of 17 characters refuses the whole list: the count of 0 below shows that 1 and 2
    // were not queued either.
    EXPECT_THROW(loader->QueueMany("101", {"1", "2", "12345678901234567"}), EItemNumber);
    // The store becomes part of file names such as PLU__101.DBF, so it must be a plain store
    // number.
    EXPECT_THROW(loader->QueueOne("../", "1"), std::runtime_error);
    EXPECT_EQ(loader->QueuedCount(), 0);
    // The length is checked after trimming: these 18 characters hold a number of 16, which is just
    // allowed.
    loader->QueueOne("101", " 1234567890123456 ");
    EXPECT_EQ(loader->QueuedCount(), 1);
}

TEST_F(Loader, ModifiedPassReloadsQueuedItemsOnly)
{
    writeItemTable(dir.path(), "101", {itemRow("10", "Ten"), itemRow("1A", "One A"), itemRow("abc", "Abc"),
                                       itemRow("6", "Six")});
    loader->LoadStore(nullptr, "101");
    QByteArray store;

    // "_" is a plain character: item 1_ names neither 10 nor 1A.
    loader->QueueOne("101", "1_");
    // The pass counts as done although the table has no such item, and the entry leaves
    // PLU_Item_Modify. Otherwise it would be tried again in every pass.
    EXPECT_TRUE(pass(store));
    EXPECT_EQ(store, "101");
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item"), 4);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item_Delete"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item_Modify"), 0);
    // With the queue empty there is nothing to do, and the pass says so.
    EXPECT_FALSE(pass(store));

    // Item 6 removed from the table, abc changed; queued in other letter case.
    writeItemTable(dir.path(), "101",
                   {itemRow("10", "Ten"), itemRow("1A", "One A"), itemRow("abc", "Abc new")});
    // The stamp has whole seconds: an older one shows that the pass writes a new one.
    TSQLiteDB(file(), TSQLiteDB::OpenMode::Existing)
        .Exec("UPDATE Events SET LastUpdate='2000-01-01 00:00:00' WHERE Event='101 PLU_Item'");
    const QByteArray before = query("SELECT LastUpdate FROM Events WHERE Event='101 PLU_Item'").value(0);
    // ABC has to find the item that the table spells abc.
    loader->QueueMany("101", {"ABC", "6"});
    EXPECT_TRUE(pass(store));
    EXPECT_EQ(query("SELECT Caption FROM PLU_Item ORDER BY Caption"),
              (QList<QByteArray>{"Abc new", "One A", "Ten"}));
    // Item 6 is no longer in the table, so it is deleted and listed. Item abc was reloaded and
    // must not be listed, or clients would take it for deleted.
    EXPECT_EQ(query("SELECT PLU_NUM FROM PLU_Item_Delete"), QList<QByteArray>{"               6"});
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Stock WHERE PLU_NUM='               6'"), 0);
    EXPECT_NE(query("SELECT LastUpdate FROM Events WHERE Event='101 PLU_Item'").value(0), before);
    EXPECT_EQ(number("SELECT count(*) FROM Events WHERE Event='101 PLU_Stock'"), 1);
}

TEST_F(Loader, PassesTakeOneStoreEachAndDropUnusableEntries)
{
    writeItemTable(dir.path(), "101", {itemRow("1", "One")});
    writeItemTable(dir.path(), "102", {itemRow("2", "Two")});
    loader->QueueOne("101", "1");
    loader->QueueOne("102", "2");
    // Store 999 is queued last, so the two good stores are handled before it.
    loader->QueueOne("999", "9"); // no item table
    QByteArray store;
    ASSERT_TRUE(pass(store));
    EXPECT_EQ(store, "101");
    ASSERT_TRUE(pass(store));
    EXPECT_EQ(store, "102");
    ASSERT_TRUE(pass(store));
    // The third pass drops the entry of 999 and returns true without a store. That empties the
    // queue, so the next pass returns false.
    EXPECT_EQ(store, "");
    EXPECT_FALSE(pass(store));
    EXPECT_EQ(query("SELECT Store, Caption FROM PLU_Item ORDER BY Store"),
              (QList<QByteArray>{"101|One", "102|Two"}));
}

TEST_F(Loader, FailedPassChangesNothingAndSucceedsOnceTheTableIsFree)
{
    writeItemTable(dir.path(), "101", {itemRow("1", "One"), itemRow("2", "Two")});
    loader->LoadStore(nullptr, "101");
    writeItemTable(dir.path(), "101", {itemRow("1", "One new")});
    const QList<QByteArray> events = query("SELECT * FROM Events ORDER BY Event");
    loader->QueueMany("101", {"1", "2"});
    QByteArray store;
    {
        // Holding the table exclusively keeps the loader from opening it. The lock ends with this
        // block.
        dbf::DbfTable holder;
        holder.open(nativeName(dir.filePath("PLU__101.DBF")), dbf::DbfTable::OpenMode::Exclusive);
        EXPECT_THROW(pass(store), dbf::DbfLockError);
        // After the error the writer must be out of its transaction, or the next use of the
        // connection would run inside the failed one.
        EXPECT_FALSE(dms.Writer().InTransaction());
        EXPECT_EQ(query("SELECT * FROM Events ORDER BY Event"), events);
        EXPECT_EQ(query("SELECT Caption FROM PLU_Item ORDER BY Caption"), (QList<QByteArray>{"One", "Two"}));
        EXPECT_EQ(number("SELECT count(*) FROM PLU_Item_Delete"), 0);
        // The entries outlast the rollback with Processed at 0, so they were stored before the
        // reload began. The next pass finds them there without new queueing.
        EXPECT_EQ(query("SELECT PLU_NUM, Processed FROM PLU_Item_Modify"),
                  (QList<QByteArray>{"               1|0", "               2|0"}));
    }
    ASSERT_TRUE(pass(store));
    EXPECT_EQ(query("SELECT Caption FROM PLU_Item"), QList<QByteArray>{"One new"});
    EXPECT_EQ(query("SELECT PLU_NUM FROM PLU_Item_Delete"), QList<QByteArray>{"               2"});
}

// Each round of the worker lasts its 50 ms tick; notices go out in different rounds.
TEST_F(Loader, WorkerSendsOneNoticePerStoreInRoundsOfItsOwn)
{
    writeItemTable(dir.path(), "101", {itemRow("1", "One")});
    writeItemTable(dir.path(), "102", {itemRow("2", "Two")});
    writeItemTable(dir.path(), "103", {itemRow("3", "Three")});
    // The push function runs on the worker's thread, so pushes is shared and needs the lock until
    // the worker has stopped.
    std::mutex mutex;
    QList<std::pair<QByteArray, int>> pushes;
    test::Notice sent;
    // The old loader has to go first: the assignment below would otherwise build the second one
    // while the first is still alive.
    loader.reset();
    // The function reads loader, which is set only after the constructor returns. Nothing is
    // queued before that, so no notice can come too early.
    loader = std::make_unique<TS_PLU>(dms, [&](const QByteArray &text) {
        {
            std::lock_guard lock(mutex);
            pushes.append({text, loader->WorkerRounds()});
        }
        sent.notify();
    });
    auto pushed = [&] {
        std::lock_guard lock(mutex);
        return pushes.size();
    };
    // The same item queued twice must still give a single notice for the store.
    loader->QueueMany("101", {"1", "1"});
    loader->QueueOne("102", "2");
    ASSERT_TRUE(sent.waitUntil([&] { return pushed() >= 2; }));
    // Notices go out in turn: the one of a store queued now comes next only when no second notice
    // of 101 or 102 is waiting.
    loader->QueueOne("103", "3");
    ASSERT_TRUE(sent.waitUntil([&] { return pushed() >= 3; }));
    // From here on no more pushes can arrive, and the list is read without the lock.
    loader->Stop();
    ASSERT_EQ(pushes.size(), 3);
    EXPECT_EQ(pushes[0].first, "STORE" + Bar + "101" + Bar + "PLU_MANY");
    EXPECT_EQ(pushes[1].first, "STORE" + Bar + "102" + Bar + "PLU_MANY");
    EXPECT_EQ(pushes[2].first, "STORE" + Bar + "103" + Bar + "PLU_MANY");
    // Strictly rising round numbers show that no two notices went out in the same round.
    EXPECT_LT(pushes[0].second, pushes[1].second);
    EXPECT_LT(pushes[1].second, pushes[2].second);
    EXPECT_EQ(number("SELECT count(*) FROM PLU_Item"), 3);
}

// A second process copies the seed again and again while the store is reloaded; every copy is a
// sound database holding either the old or the new rows.
TEST_F(Loader, SeedCopiedDuringReloadsIsAlwaysWhole)
{
    // Fewer reloads under a sanitizer, where each one takes much longer. Both numbers are even, so
    // the last load writes the 300 old rows.
    const int reloads = norvik::test::sanitized() ? 6 : 16;
    writeItemTable(dir.path(), "101", numbered(300, "Old "));
    dms.ReloadStore(nullptr, "101");
    const QString stopFile = dir.filePath(QStringLiteral("stop"));
    const QString report = dir.filePath(QStringLiteral("report"));
    // copyfile takes no SQLite lock, so a seed rewritten in place could be caught half done. Row
    // count and lowest caption are checked together: 200 rows with "Old 1" would be a mixture. The
    // loop makes at least 5 copies even if the stop file is already there.
    const char *script = R"(
import os, shutil, sqlite3, sys
seed, stop, report, work = sys.argv[1:5]
copies = 0
bad = []
while not os.path.exists(stop) or copies < 5:
    shutil.copyfile(seed, work)
    db = sqlite3.connect(work)
    check = db.execute('PRAGMA integrity_check').fetchone()[0]
    items = db.execute('SELECT count(*), min(Caption) FROM PLU_Item').fetchone()
    db.close()
    copies += 1
    if check != 'ok' or items not in [(300, 'Old 1'), (200, 'New 1')]:
        bad.append('%s %s' % (check, items))
with open(report, 'w') as f:
    f.write('%d\n%s\n' % (copies, '\n'.join(bad)))
)";
    QProcess copier;
    copier.setProcessChannelMode(QProcess::ForwardedChannels);
    copier.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), file(QStringLiteral("CLNT_101.SQD")),
                  stopFile, report, dir.filePath(QStringLiteral("copy.sqd"))});
    ASSERT_TRUE(copier.waitForStarted(10000));
    for (int i = 0; i < reloads; ++i) {
        // Even rounds write 200 new rows and odd rounds 300 old ones, so every reload changes both
        // the count and the captions.
        writeItemTable(dir.path(), "101", i % 2 ? numbered(300, "Old ") : numbered(200, "New "));
        dms.ReloadStore(nullptr, "101");
    }
    // Opening for writing creates the empty file that ends the script's loop.
    QFile(stopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(copier.waitForFinished(60000));
    QFile in(report);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    EXPECT_GE(lines.value(0).toInt(), 5);
    // The report holds the number of copies, then the bad ones. With none, the second line is
    // empty; otherwise it shows the first bad copy.
    EXPECT_EQ(lines.value(1), "") << in.fileName().toStdString() << ": " << lines.join('\n').toStdString();
}

} // namespace
