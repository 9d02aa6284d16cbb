// The SQL command family against the real Norvik_Server on loopback.
#include "support/server/ItemFixtures.h"
#include "support/TestClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::Client;
using norvik::test::ServerProcess;

namespace {

// Sends SQL commands to a running server one line at a time and checks the lines that come back.
// One server and three item rows serve the whole suite, so a test that changes rows has to put
// them back. Raw replies come from ask; okReply builds on it by checking and removing the closing
// status line, and one builds on okReply to fetch a single value. The last test also opens the
// database file directly, to see what refused statements left behind.
const QByteArray Bar("\xA6");

// Also used to build expected replies, since the server's messages for incomplete commands repeat
// the whole request.
QByteArray sql(const QByteArray &rest)
{
    return "SQL" + Bar + rest;
}

// Accepts STAT¦OK¦12 but not an error text or a missing number. Latin-1 decoding maps the
// separator byte to U+00A6, which the pattern names.
bool isOk(const QByteArray &line)
{
    return QRegularExpression(QStringLiteral("^STAT\\x{A6}OK\\x{A6}\\d+$"))
        .match(QString::fromLatin1(line))
        .hasMatch();
}

class SqlFamily : public testing::Test {
protected:
    // Later tests rely on exactly these rows: three items in two stores, with LastUpdate one
    // second apart so that "newer than the first" has one answer within store 101.
    static void SetUpTestSuite()
    {
        server = new ServerProcess;
        ASSERT_TRUE(server->start());
        // Two items of store 101 and one of 102, as the loader would store them.
        const QByteArray columns = "(Store, LastUpdate, PLU_NUM, Caption, StartDate, Notes)";
        // The first row's note holds a CR LF, built with char(13, 10) because the request itself
        // is one line. PLU_NUM keeps its leading blanks, and later queries compare it with them in
        // place.
        for (const QByteArray &values :
             {QByteArray("('101', '2026-05-04 13:14:15', '               1', 'One', '2026-05-01', 'a' || "
                         "char(13, 10) || 'b')"),
              QByteArray("('101', '2026-05-04 13:14:16', '               2', 'Two', '', '')"),
              QByteArray("('102', '2026-05-04 13:14:17', '               3', 'Three', '', '')")}) {
            const QList<QByteArray> reply
                = ask(sql("EXEC" + Bar + "INSERT INTO PLU_Item" + columns + " VALUES" + values));
            ASSERT_EQ(reply.size(), 1);
            ASSERT_TRUE(isOk(reply[0])) << reply[0].toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        // Does not return on failure, so the process object is deleted either way.
        EXPECT_EQ(server->stop(), 0);
        delete server;
        server = nullptr;
    }
    // Passes no judgement on the answer, which is why the tests that expect an error status call
    // it directly.
    static QList<QByteArray> ask(const QByteArray &line)
    {
        return Client::request(server->base() + 1, {line});
    }
    // The reply without its success line, which must end it.
    static QList<QByteArray> okReply(const QByteArray &line)
    {
        QList<QByteArray> reply = ask(line);
        // A function that returns a value cannot use ASSERT, so the failure is recorded here and
        // the check below returns early. back() and removeLast() both need a list that is not
        // empty.
        EXPECT_FALSE(reply.isEmpty());
        if (reply.isEmpty())
            return reply;
        // An error line is recorded as a failure and then removed like a success line. A caller
        // may therefore see an empty list after a failed command, but the test has failed already.
        EXPECT_TRUE(isOk(reply.back())) << line.toStdString() << " -> " << reply.back().toStdString();
        reply.removeLast();
        return reply;
    }
    // The lines are DATA, the column names, the first row, a blank line and ¦DATA, so index 2 is
    // the first row. Without rows that index is the blank line, and value() gives an empty array
    // if the reply is shorter. A value containing a line break would come back only up to the
    // break.
    static QByteArray one(const QByteArray &query)
    {
        const QList<QByteArray> reply = okReply(sql("QUERY" + Bar + query));
        return reply.value(2);
    }

    // Static so that the suite's setup and the static helpers can use it without a fixture object.
    static ServerProcess *server;
};

ServerProcess *SqlFamily::server = nullptr;

} // namespace

// Compares whole replies, so an extra line fails as well as a changed word. The texts are pinned
// exactly: a bare EVENT is reported under TDMS.SQL_Query, and "Syntax Error" is followed by two
// blanks.
TEST_F(SqlFamily, ErrorsAndShortRequestsAnswerOneStatusLine)
{
    struct Case {
        QByteArray request;
        QByteArray reply;
    };
    // Covers missing arguments, an unknown EVENT action, one argument too many, an unknown
    // command, errors from SQLite itself and a statement that is only a semicolon.
    const Case cases[] = {
        {"SQL", "STAT" + Bar + "Incomplete command : SQL"},
        {sql("QUERY"), "STAT" + Bar + "TDMS.SQL_Query - Incomplete command : " + sql("QUERY")},
        {sql("EXEC"), "STAT" + Bar + "TDMS.SQL_Exec - Incomplete command : " + sql("EXEC")},
        {sql("COUNT"), "STAT" + Bar + "TDMS.SQL_Count - Incomplete command : " + sql("COUNT")},
        {sql("FIELDS"), "STAT" + Bar + "TDMS.SQL_Fields - Incomplete command : " + sql("FIELDS")},
        {sql("HAVETABLE"), "STAT" + Bar + "TDMS.SQL_HaveTable - Incomplete command : " + sql("HAVETABLE")},
        {sql("EVENT"), "STAT" + Bar + "TDMS.SQL_Query - Incomplete command : " + sql("EVENT")},
        {sql("EVENT" + Bar + "PUT" + Bar + "a"),
         "STAT" + Bar + "Syntax Error  : " + sql("EVENT" + Bar + "PUT" + Bar + "a")},
        {sql("EVENT" + Bar + "GET" + Bar + "a" + Bar + "b"),
         "STAT" + Bar + "Syntax Error  : " + sql("EVENT" + Bar + "GET" + Bar + "a" + Bar + "b")},
        {sql("FOO"), "STAT" + Bar + "Unknown Command - \"FOO\""},
        {sql("EXEC" + Bar + "bogus"), "STAT" + Bar + "TDMS.SQL_Exec - near \"bogus\": syntax error"},
        {sql("QUERY" + Bar + "select * from NoSuch"),
         "STAT" + Bar + "TDMS.SQL_Query - no such table: NoSuch"},
        {sql("COUNT" + Bar + "NoSuch"), "STAT" + Bar + "TDMS.SQL_Count - no such table: NoSuch"},
        {sql("QUERY" + Bar + " ;"), "STAT" + Bar + "TDMS.SQL_Query - No SQL statement given"},
    };
    // EXPECT keeps the loop going, so one run reports all the requests with a wrong answer.
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.request), QList<QByteArray>{c.reply}) << c.request.toStdString();
    // The writer lock is free again.
    EXPECT_TRUE(okReply(sql("EXEC" + Bar + "update PLU_Item set Caption=Caption where 0")).isEmpty());
}

TEST_F(SqlFamily, QueryRepliesHeaderRowsAndDateTexts)
{
    // A condition that is never true still yields the column names, so the reply has four lines:
    // DATA, names, the blank line and ¦DATA.
    QList<QByteArray> reply = okReply(sql("QUERY" + Bar + "select * from PLU_Item where 0"));
    ASSERT_EQ(reply.size(), 4);
    EXPECT_EQ(reply[0], "DATA");
    // Counts the columns of PLU_Item, so adding or removing one changes this number.
    EXPECT_EQ(reply[1].split('\xA6').size(), 51);
    EXPECT_TRUE(reply[1].startsWith("Store" + Bar + "LastUpdate" + Bar + "PStatus" + Bar + "PLU_NUM"));
    EXPECT_EQ(reply[2], "");
    EXPECT_EQ(reply[3], Bar + "DATA");

    // A terminal's page: the store in double quotes, no further condition (two blanks).
    reply = okReply(sql("QUERY" + Bar
                        + "SELECT Store, LastUpdate, PLU_NUM, StartDate, Notes FROM PLU_Item WHERE "
                          "STORE=\"101\"  limit 100 offset 0"));
    // The first row spans two lines because its note contains CR LF. The second ends in two
    // separators, since StartDate and Notes are both empty. LastUpdate was inserted without a
    // fraction and comes back with .000.
    EXPECT_EQ(reply,
              (QList<QByteArray>{
                  "DATA", "Store" + Bar + "LastUpdate" + Bar + "PLU_NUM" + Bar + "StartDate" + Bar + "Notes",
                  "101" + Bar + "2026-05-04 13:14:15.000" + Bar + "               1" + Bar + "2026-05-01"
                      + Bar + "a",
                  "b", "101" + Bar + "2026-05-04 13:14:16.000" + Bar + "               2" + Bar + Bar, "",
                  Bar + "DATA"}));
    // The till's ordered pages after its newest row.
    reply = okReply(sql("QUERY" + Bar + "SELECT PLU_NUM FROM PLU_Item WHERE STORE=\"101\" AND LastUpdate>"
                        "\"2026-05-04 13:14:15.000\" ORDER BY LastUpdate, PLU_NUM limit 100 offset 0"));
    // The first row's time was inserted without ".000", and a shorter text sorts before the same
    // text with more appended, so that row is not repeated. The store condition leaves out the row
    // of 102.
    EXPECT_EQ(reply, (QList<QByteArray>{"DATA", "PLU_NUM", "               2", "", Bar + "DATA"}));
}

TEST_F(SqlFamily, CountFieldsTablesHaveTableAndEvents)
{
    EXPECT_EQ(okReply(sql("COUNT" + Bar + "PLU_Item")), QList<QByteArray>{"Count" + Bar + "3"});
    // COUNT takes a table name or a select. For a select it counts result rows: stores 101 and 102
    // give 2.
    EXPECT_EQ(okReply(sql("COUNT" + Bar + "select distinct(Store) from PLU_Item")),
              QList<QByteArray>{"Count" + Bar + "2"});
    EXPECT_EQ(
        okReply(sql("FIELDS" + Bar + "PLU_Item_Delete")),
        (QList<QByteArray>{"DATA", "Store char(3) not null", "PLU_NUM char(16) not null", Bar + "DATA"}));
    // An unknown table is an empty list with a success status here, whereas COUNT answers "no such
    // table".
    EXPECT_EQ(okReply(sql("FIELDS" + Bar + "NoSuchTable")), (QList<QByteArray>{"DATA", Bar + "DATA"}));
    const QList<QByteArray> tables = okReply(sql("TABLES"));
    // An exact number, so adding a table to the server's schema means changing it here.
    EXPECT_EQ(tables.size(), 9);
    EXPECT_TRUE(tables.contains("PLU_Item_Modify"));
    // The lower-case name shows that table names match regardless of case. A missing table is a
    // normal False, not an error.
    EXPECT_EQ(okReply(sql("HAVETABLE" + Bar + "plu_item")), QList<QByteArray>{"HaveTable" + Bar + "True"});
    EXPECT_EQ(okReply(sql("HAVETABLE" + Bar + "NoSuch")), QList<QByteArray>{"HaveTable" + Bar + "False"});

    // Must come before the set below: an event that has not been set reads as 1899-12-30 00:00:00.
    EXPECT_EQ(okReply(sql("EVENT" + Bar + "GET" + Bar + "999 Reset")),
              QList<QByteArray>{"LastUpdate" + Bar + "1899-12-30 00:00:00"});
    // Command words are accepted in lower case, and setting an event answers with the status line
    // alone.
    EXPECT_TRUE(okReply(sql("event" + Bar + "set" + Bar + "999 Reset")).isEmpty());
    // Reads the event under a differently cased name, so event names must match regardless of case
    // too.
    const QList<QByteArray> got = okReply(sql("EVENT" + Bar + "GET" + Bar + "999 reset"));
    ASSERT_EQ(got.size(), 1);
    // The exact time is not known to the test, so only its form is checked. A year starting with
    // 20 shows that the value has moved on from 1899.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^LastUpdate\\x{A6}20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
            .match(QString::fromLatin1(got[0]))
            .hasMatch())
        << got[0].toStdString();
    const QList<QByteArray> help = okReply(sql("HELP"));
    EXPECT_EQ(help.value(0), "TEXT");
    EXPECT_TRUE(help.contains("SQL" + Bar + "QUERY" + Bar + "xxx"));
}

// A peer's text may read, and change the rows of the item tables and Events; nothing else.
TEST_F(SqlFamily, PeerTextThatWouldChangeMoreIsRefused)
{
    // Gives ATTACH and VACUUM INTO target paths where no file exists yet, and removes the
    // directory when the test ends.
    QTemporaryDir elsewhere;
    const QByteArray attachFile = QFile::encodeName(elsewhere.filePath(QStringLiteral("x.db")));
    const QByteArray vacuumFile = QFile::encodeName(elsewhere.filePath(QStringLiteral("v.db")));
    // Joins three counts into one text, starting with "3/" for the items, so that a single value
    // shows lost rows, new Ini entries and created or dropped objects.
    const QByteArray state
        = "select (select count(*) from PLU_Item) || '/' || (select count(*) from Ini) || '/' || "
          "(select count(*) from sqlite_master)";
    const QByteArray before = one(state);
    // SQLite raises this number when the schema changes, so it would reveal a table dropped and
    // created again, which the counts would miss.
    const QByteArray schemaVersion = one("PRAGMA schema_version");

    struct Case {
        const char *command;
        QByteArray text;
    };
    // EXEC may change rows of PLU_Item, so the paired statements test that a permitted first
    // statement does not carry a second one along. The same delete sent through QUERY must be
    // refused even on its own.
    const Case cases[] = {
        {"EXEC", "ATTACH '" + attachFile + "' AS x"},
        {"EXEC", "VACUUM INTO '" + vacuumFile + "'"},
        {"EXEC", "VACUUM"},
        {"EXEC", "PRAGMA journal_mode=WAL"},
        {"EXEC", "PRAGMA writable_schema=1"},
        {"EXEC", "DROP TABLE PLU_Item"},
        {"EXEC", "create table Other(a)"},
        {"EXEC", "create temp table Other(a)"},
        {"EXEC", "insert into Ini values('a', 'b')"},
        {"EXEC", "BEGIN"},
        {"EXEC", "SAVEPOINT a"},
        {"EXEC", "select 1; delete from PLU_Item"},
        {"EXEC", "delete from PLU_Item where 0; delete from PLU_Item"},
        {"QUERY", "delete from PLU_Item"},
        {"QUERY", "select 1; delete from PLU_Item"},
        {"QUERY", "select load_extension('/nonexistent')"},
        {"COUNT", "PLU_Item; delete from PLU_Item"},
    };
    for (const Case &c : cases) {
        const QByteArray request = sql(c.command + Bar + c.text);
        const QList<QByteArray> reply = ask(request);
        ASSERT_EQ(reply.size(), 1) << request.toStdString();
        // The reason differs from case to case, so only the start is compared. A success line
        // fails too, as it continues with OK.
        EXPECT_TRUE(reply[0].startsWith("STAT" + Bar + "TDMS.SQL_")) << request.toStdString() << " -> "
                                                                    << reply[0].toStdString();
    }
    // Checked after all the cases, so a statement that was answered with an error but still took
    // effect shows up here.
    EXPECT_EQ(one(state), before);
    EXPECT_EQ(one("PRAGMA schema_version"), schemaVersion);
    {
        TSQLiteDB db(server->dataDir() + QStringLiteral("/POS_SQL.sqd"), TSQLiteDB::OpenMode::Existing);
        EXPECT_EQ(test::rows(db, "PRAGMA journal_mode"), QList<QByteArray>{"delete"});
    }
    // Shows that the refusal came before either target file was created.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(attachFile)));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(vacuumFile)));

    // Reading forms and the item tables stay open to terminals.
    EXPECT_EQ(okReply(sql("QUERY" + Bar + "PRAGMA table_info(PLU_Item_Delete)")).size(), 6);
    // An update answers with the status line alone, hence the empty list; the read that follows
    // proves that the row did change.
    EXPECT_TRUE(
        okReply(sql("EXEC" + Bar + "update PLU_Item set Caption='One!' where Caption='One'")).isEmpty());
    EXPECT_EQ(one("select Caption from PLU_Item where PLU_NUM='               1'"), "One!");
    // Puts the caption back, because the other tests of the suite share this row.
    EXPECT_TRUE(
        okReply(sql("EXEC" + Bar + "update PLU_Item set Caption='One' where Caption='One!'")).isEmpty());
}
