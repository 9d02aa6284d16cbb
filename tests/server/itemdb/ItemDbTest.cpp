// The SQLite access layer and the item database's schema, events and refresh on temporary files.
#include "core/base/Exceptions.h"
#include "ProgressLines.h"
#include "server/itemdb/DataSQL.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/ServerUi.h"
#include "sqlite/XRSQLite.h"
#include "support/server/ItemFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

using namespace norvik;
using norvik::test::count;
using norvik::test::ProgressLines;
using norvik::test::rows;

namespace {

// Each test works in a temporary folder that is removed with its fixture. The access layer tests
// open TSQLiteDB connections on a file there, while the item database tests point a TSrvDMS at the
// folder and call Open when the file should be built or brought up to date. Stored results are
// mostly read back through a second connection to the same file, which sees only what has been
// committed. Work on the connection that Writer() returns is done with WriterLock() held.
const QByteArray Bar("\xA6");

class TempDb : public ::testing::Test {
protected:
    // Gives a name only and creates nothing. Two connections opened with the default name share
    // one database, which the busy test relies on.
    QString path(const char *name = "t.sqd") const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Access layer

TEST_F(TempDb, QueryWithoutRowLeavesNoStatementAndColumnsMatchAnyCase)
{
    TSQLiteDB db(path());
    db.Exec("CREATE TABLE t(Store char(3), n integer); INSERT INTO t VALUES('101', 7)");
    TSQLQuery q(&db);
    EXPECT_FALSE(q.Open("SELECT * FROM t WHERE 0"));
    // An Open that finds no row returns false and has already dropped its statement, so there is
    // nothing for the caller to finalize.
    EXPECT_FALSE(q.Prepared());
    ASSERT_TRUE(q.Open("SELECT * FROM t"));
    EXPECT_EQ(q.ColumnNames(), (QList<QByteArray>{"STORE", "N"}));
    // SQLite hands its standard type names back in capitals, so integer is read as INTEGER, while
    // char(3) comes back as it was written.
    EXPECT_EQ(q.DeclaredTypes(), (QList<QByteArray>{"char(3)", "INTEGER"}));
    EXPECT_EQ(q.FieldAsString("store"), "101");
    EXPECT_EQ(q.FieldAsInteger("N"), 7);
    // An unknown column is no error: it reads as empty text or 0, so a misspelt name looks just
    // like an empty field.
    EXPECT_EQ(q.FieldAsString("nosuch"), "");
    EXPECT_EQ(q.FieldAsInteger("nosuch"), 0);
    // Open has already stepped onto the first row. With one row in the table, the next step is
    // therefore the end.
    EXPECT_EQ(q.Step(), TSQLQuery::Done);
    q.Finalize();
}

TEST_F(TempDb, EmptyTextIsBoundAsEmptyStringNotNull)
{
    TSQLiteDB db(path());
    db.Exec("CREATE TABLE t(a text default 'x')");
    TSQLQuery insert(&db);
    insert.SetSQL("INSERT INTO t(a) VALUES(:A)");
    insert.ReadParamNames();
    EXPECT_EQ(insert.ParamNames(), QList<QByteArray>{"A"});
    insert.Reset();
    // QByteArray() is a null array, yet it has to arrive as text of length 0. Bound as NULL,
    // typeof(a) would give null instead of text.
    insert.BindText(1, QByteArray());
    EXPECT_EQ(insert.Step(), TSQLQuery::Done);
    EXPECT_EQ(rows(db, "SELECT a, typeof(a) FROM t"), QList<QByteArray>{"|text"});
}

TEST_F(TempDb, BusyDatabaseRaisesCodeFiveAndTheConnectionStaysUsable)
{
    TSQLiteDB a(path()), b(path());
    a.Exec("CREATE TABLE t(x)");
    // A plain BEGIN takes no lock in SQLite. That b already fails in BeginTransaction shows that
    // this call claims the write lock at once, not at the first write.
    a.BeginTransaction();
    // With no waiting time SQLite reports the lock immediately, so the test does not sit out a
    // timeout.
    b.SetBusyTimeout(0);
    try {
        b.BeginTransaction();
        FAIL() << "no busy error";
    } catch (const EXRSQL &e) {
        // 5 is SQLITE_BUSY. The text of the exception is the code, " - " and SQLite's own message.
        EXPECT_EQ(e.Code(), 5);
        EXPECT_EQ(QByteArray(e.what()), "5 - " + e.SQLiteMessage());
    }
    a.Rollback();
    // The refused attempt must leave no half-open transaction on b, or this second one would fail
    // even though a has let go.
    b.BeginTransaction();
    b.Exec("INSERT INTO t VALUES(1)");
    b.Commit();
    EXPECT_EQ(count(a, "SELECT count(*) FROM t"), 1);
}

TEST_F(TempDb, PreparedInsertRunsAgainAfterTheTableChanged)
{
    TSQLiteDB db(path());
    db.Exec("CREATE TABLE t(a)");
    TSQLQuery insert(&db);
    insert.SetSQL("INSERT INTO t(a) VALUES(:A)");
    insert.ReadParamNames();
    insert.Reset();
    insert.BindText(1, "1");
    insert.Step();
    // Moves column a from first to second place under a statement prepared for the old table. The
    // insert has run to its end by now, so it does not block the drop.
    db.Exec("DROP TABLE t; CREATE TABLE t(z, a)");
    insert.Reset();
    insert.BindText(1, "2");
    EXPECT_EQ(insert.Step(), TSQLQuery::Done);
    // The statement names its column, so 2 must land in a and leave z empty: "|2". An insert still
    // using the old layout would give "2|".
    EXPECT_EQ(rows(db, "SELECT z, a FROM t"), QList<QByteArray>{"|2"});
}

TEST_F(TempDb, CachedStatementIsReusedAfterAFailedStepAndDroppedOnClose)
{
    TSQLiteDB db(path());
    db.Exec("CREATE TABLE t(a unique)");
    const QByteArray sql = "INSERT INTO t(a) VALUES(?1)";
    sqlite3_stmt *insert = db.PrepareCached(sql);
    db.BindText(insert, 1, "1");
    db.Step(insert);
    db.Reset(insert);
    // The SQL text is the key: asking again with the same text gives the same statement back, not
    // a second one.
    EXPECT_EQ(db.PrepareCached(sql), insert);
    db.BindText(insert, 1, "1");
    EXPECT_THROW(db.Step(insert), EXRSQL) << "a second 1 breaks the unique rule";
    // The next use starts clean although the failed step was never reset.
    sqlite3_stmt *again = db.PrepareCached(sql);
    db.BindText(again, 1, "2");
    EXPECT_EQ(db.Step(again), SQLITE_DONE);
    db.Reset(again);
    // Close drops the cached statements, so insert and again must not be used after this.
    // PrepareCached then opens the database again by itself.
    db.Close();
    sqlite3_stmt *reopened = db.PrepareCached(sql);
    db.BindText(reopened, 1, "3");
    EXPECT_EQ(db.Step(reopened), SQLITE_DONE);
    db.Reset(reopened);
    EXPECT_EQ(rows(db, "SELECT a FROM t ORDER BY a"), (QList<QByteArray>{"1", "2", "3"}));
}

TEST_F(TempDb, MisuseIsAnAssertionAndSqlErrorsCarryCodeAndMessage)
{
    TSQLiteDB db(path());
    TSQLQuery q(&db);
    // No SQL has been set, so there is nothing to step.
    EXPECT_THROW(q.Step(), AssertionFailure);
    q.SetSQL("SELECT ?");
    // A bare ? has no name to report, so only named parameters such as :A may be used with
    // ReadParamNames.
    EXPECT_THROW(q.ReadParamNames(), AssertionFailure);
    // A query without a database can be constructed; the assertion comes when SQL is given to it.
    TSQLQuery orphan(nullptr);
    EXPECT_THROW(orphan.SetSQL("SELECT 1"), AssertionFailure);
    try {
        db.Exec("SELECT * FROM nosuch");
        FAIL();
    } catch (const EXRSQL &e) {
        EXPECT_EQ(QByteArray(e.what()), "1 - no such table: nosuch");
    }
    // The constructor does not touch the file, so the failure shows only in Open. Existing mode
    // must not create what it cannot find, or a wrong path would pass for an empty database.
    TSQLiteDB missing(path("none.sqd"), TSQLiteDB::OpenMode::Existing);
    EXPECT_THROW(missing.Open(), EXRSQL);
    EXPECT_FALSE(QFile::exists(path("none.sqd")));
}

// ---------------------------------------------------------------------------------------------
// Item database

namespace {

class ItemDb : public ::testing::Test {
protected:
    void SetUp() override { dms.SetDataPath(dir.path()); }
    QString file() const { return dir.filePath(QStringLiteral("POS_SQL.sqd")); }
    // SQLite raises this counter with each change of the schema, so two equal readings mean that
    // no table, index or trigger was altered in between.
    qint64 schemaVersion()
    {
        TSQLiteDB db(file());
        return count(db, "PRAGMA schema_version");
    }

    // Declared before dms and so destroyed after it: the folder is removed only when dms is gone.
    QTemporaryDir dir;
    TSrvDMS dms;
};

} // namespace

TEST_F(ItemDb, NewFileGetsTheWholeSchemaAndASecondRunChangesNothing)
{
    ProgressLines progress;
    dms.Open(nullptr);
    EXPECT_EQ(progress.take(), (QList<QByteArray>{"SQL - Update Events", "SQL - Update PLU_Item",
                                                 "SQL - Update PLU_CountDown", "SQL - Update PLU_Stock",
                                                 "SQL - Update Indexes", "SQL - Update Triggers"}));
    TSQLiteDB db(file());
    EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (QList<QByteArray>{"Events", "Ini", "PLU_CountDown", "PLU_Item", "PLU_Item_Delete",
                                 "PLU_Item_Modify", "PLU_Stock"}));
    // Indexes that SQLite makes itself for a constraint have no SQL text, so the condition leaves
    // just those created by a statement.
    EXPECT_EQ(
        rows(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name"),
        (QList<QByteArray>{"Ini_Unique", "PLU_CountDown_Unique", "PLU_Item_Delete_Unique", "PLU_Item_Paging",
                           "PLU_Item_Unique", "PLU_Stock_Paging", "PLU_Stock_Unique"}));
    EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name"),
              (QList<QByteArray>{"PLU_Item_Delete", "PLU_Item_Insert"}));
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_table_info('PLU_Item')"), 51);
    EXPECT_EQ(count(db, "SELECT count(*) FROM pragma_table_info('PLU_Stock')"), 24);
    // The type is needed because a trigger has the same name. SQLite stores the text of a CREATE
    // TABLE as given, so spaces and line ends count here.
    EXPECT_EQ(rows(db, "SELECT sql FROM sqlite_master WHERE name='PLU_Item_Delete' AND type='table'"),
              QList<QByteArray>{"CREATE TABLE PLU_Item_Delete ( \r\nStore char(3) not null,\r\n"
                                "PLU_NUM char(16) not null\r\n)"});
    EXPECT_EQ(rows(db, "PRAGMA journal_mode"), QList<QByteArray>{"delete"});

    const qint64 version = schemaVersion();
    // The file is up to date, so neither call may touch the schema; otherwise each start would
    // rebuild tables for nothing.
    dms.UpdateSchema(nullptr);
    dms.Reconnect();
    EXPECT_EQ(schemaVersion(), version);
}

TEST_F(ItemDb, TableLackingAColumnIsRebuiltKeepingRowsAndUnwantedColumns)
{
    {
        // The older layout: OldCol is not in today's schema and QtyOnHand is lacking. The block
        // closes this connection before dms opens the file.
        TSQLiteDB db(file());
        db.Exec("CREATE TABLE PLU_CountDown ( \r\nStore char(3) not null,\r\nOldCol integer,\r\n"
                "LastUpdate datetime not null,\r\nPLU_NUM char(16) not null\r\n);\r\n"
                "INSERT INTO PLU_CountDown VALUES('101', 5, '2024-01-02 03:04:05', '               7');"
                "INSERT INTO PLU_CountDown VALUES('102', 6, '2024-01-02 03:04:05', '               8');");
    }
    dms.Open(nullptr);
    TSQLiteDB db(file());
    // Existing columns keep their places and the new one goes last, so OldCol survives although
    // the schema has no use for it.
    EXPECT_EQ(rows(db, "SELECT name FROM pragma_table_info('PLU_CountDown')"),
              (QList<QByteArray>{"Store", "OldCol", "LastUpdate", "PLU_NUM", "QtyOnHand"}));
    EXPECT_EQ(rows(db, "SELECT * FROM PLU_CountDown ORDER BY Store"),
              (QList<QByteArray>{"101|5|2024-01-02 03:04:05|               7|0.0",
                                 "102|6|2024-01-02 03:04:05|               8|0.0"}));
    // No object with a name ending in BAK may stay behind after the rebuild.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%BAK'"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name='PLU_CountDown_Unique'"), 1);
}

TEST_F(ItemDb, FailedRebuildLeavesTableAndRowsAsTheyWere)
{
    dms.Open(nullptr);
    {
        std::lock_guard lock(dms.WriterLock());
        // The rows matter: with an empty table there would be nothing to copy, and the not null
        // column below could not fail.
        dms.Writer().Exec("INSERT INTO PLU_Item_Delete VALUES('101', 'A'), ('101', 'B')");
    }
    const qint64 version = schemaVersion();
    {
        std::lock_guard lock(dms.WriterLock());
        TSchemaWork work(dms.Writer());
        work.SetTable("PLU_Item_Delete");
        work.AddColumn("Extra integer not null"); // the copied rows cannot fill it
        // AddColumn only notes the change. Moving on from the table, here to none, carries it out,
        // so this is where the error comes up.
        EXPECT_THROW(work.SetTable({}), EXRSQL);
        EXPECT_FALSE(dms.Writer().InTransaction());
    }
    TSQLiteDB db(file());
    // The counter is back at its old value because the whole rebuild was rolled back as one
    // transaction.
    EXPECT_EQ(schemaVersion(), version);
    EXPECT_EQ(rows(db, "SELECT * FROM PLU_Item_Delete ORDER BY PLU_NUM"),
              (QList<QByteArray>{"101|A", "101|B"}));
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%BAK'"), 0);
}

TEST_F(ItemDb, DeletedItemsAreListedUntilInsertedAgain)
{
    dms.Open(nullptr);
    TSQLiteDB db(file());
    db.Exec("INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption) VALUES('101', 'x', '               "
            "1', 'A')");
    db.Exec("DELETE FROM PLU_Item");
    // The delete trigger lists the item under its stored number, which is padded on the left to 16
    // characters. The insert trigger takes it off the list again.
    EXPECT_EQ(rows(db, "SELECT * FROM PLU_Item_Delete"), QList<QByteArray>{"101|               1"});
    db.Exec("INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption) VALUES('101', 'x', '               "
            "1', 'A')");
    EXPECT_EQ(count(db, "SELECT count(*) FROM PLU_Item_Delete"), 0);
}

TEST_F(ItemDb, EventsAndDateTexts)
{
    dms.Open(nullptr);
    std::lock_guard lock(dms.WriterLock());
    TSQLiteDB &db = dms.Writer();
    EXPECT_EQ(TSrvDMS::GetEventTime(db, "101 Reset"), TSrvDMS::ZeroDateTime());
    EXPECT_EQ(TSrvDMS::DateTimeText(TSrvDMS::ZeroDateTime()), "1899-12-30 00:00:00");
    const QDateTime when(QDate(2026, 5, 4), QTime(13, 14, 15));
    TSrvDMS::SetEvent(db, "101 Reset", when);
    // Event names match in any letter case: set as "101 Reset", found as "101 reset".
    EXPECT_EQ(TSrvDMS::GetEventTime(db, "101 reset"), when);
    // "_" is a plain character: no other event matches it.
    EXPECT_EQ(TSrvDMS::GetEventTime(db, "101_Reset"), TSrvDMS::ZeroDateTime());

    struct Case {
        const char *text;
        QDateTime expected;
    };
    // A missing time means midnight. Text that is empty, has a month 13 or is no date at all gives
    // the zero date and no exception.
    const Case cases[] = {
        {"2026-05-04", QDateTime(QDate(2026, 5, 4), QTime(0, 0))},
        {"2026-05-04 13:14", QDateTime(QDate(2026, 5, 4), QTime(13, 14))},
        {"2026-05-04 13:14:15", when},
        {"2026-05-04 13:14:15.678", QDateTime(QDate(2026, 5, 4), QTime(13, 14, 15, 678))},
        {"", TSrvDMS::ZeroDateTime()},
        {"2026-13-01", TSrvDMS::ZeroDateTime()},
        {"yesterday", TSrvDMS::ZeroDateTime()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSrvDMS::ParseSQLiteDate(c.text), c.expected) << c.text;

    struct Field {
        const char *type;
        const char *value;
        const char *text;
    };
    // The declared type, in any letter case, picks the form: a datetime is filled up to
    // milliseconds, so "2026-05-04" becomes "2026-05-04 00:00:00.000". Timestamp and the other
    // types pass through unchanged, and an empty date stays empty.
    const Field fields[] = {
        {"date", "2026-05-04", "2026-05-04"},
        {"datetime", "2026-05-04 13:14:15", "2026-05-04 13:14:15.000"},
        {"DATETIME", "2026-05-04", "2026-05-04 00:00:00.000"},
        {"timestamp", "2026-05-04 13:14:15.5", "2026-05-04 13:14:15.5"},
        {"time", "13:14:15", "13:14:15.000"},
        {"date", "", ""},
        {"money", "12.5", "12.5"},
        {"boolean", "True", "True"},
        {"", "x", "x"},
    };
    for (const Field &f : fields)
        EXPECT_EQ(TSrvDMS::FieldText(f.type, f.value), QByteArray(f.text)) << f.type << " " << f.value;
}

TEST_F(ItemDb, RefreshRebuildsOnlyForAnotherFolderOrWhenForced)
{
    // The marker is a row that no load writes. It is gone after a rebuild and still there when the
    // refresh left the database alone.
    auto mark = [this] {
        std::lock_guard lock(dms.WriterLock());
        dms.Writer().Exec("INSERT INTO Events VALUES('2020-01-01 00:00:00', 'marker')");
    };
    auto marked = [this] {
        TSQLiteDB db(file());
        return count(db, "SELECT count(*) FROM Events WHERE Event='marker'") == 1;
    };
    dms.Open(nullptr);
    mark();
    dms.RefreshAll(nullptr, false); // built for no folder yet
    EXPECT_FALSE(marked());
    {
        TSQLiteDB db(file());
        // The rebuild records its folder here. The next unforced refresh is for the same folder
        // and so keeps the marker.
        EXPECT_EQ(rows(db, "SELECT Value FROM Ini WHERE Section='Store:DataPath'"),
                  QList<QByteArray>{QFile::encodeName(dir.path())});
    }
    mark();
    dms.RefreshAll(nullptr, false);
    EXPECT_TRUE(marked());
    dms.RefreshAll(nullptr, true);
    EXPECT_FALSE(marked());
}

TEST_F(ItemDb, OperatorCommandsKeepFullRights)
{
    dms.Open(nullptr);
    TRequestDispatcher dispatcher;
    dispatcher.RegisterFamily("SQL", [this](TSvrRxTx &c) { dms.SQL_Command(c); });
    // One EXEC text may hold several statements. Both must take effect, the new table as well as
    // the row in Ini.
    dispatcher.DebugCommand("SQL" + Bar + "EXEC" + Bar
                            + "create table Scratch(a); insert into Ini values('a', 'b')");
    EXPECT_TRUE(dispatcher.AtomMessage().ReplyLines.value(0).startsWith("STAT" + Bar + "OK" + Bar));
    TSQLiteDB db(file());
    EXPECT_EQ(count(db, "SELECT count(*) FROM Scratch"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM Ini WHERE Section='a'"), 1);
}
