// QUERY replies of the real Norvik_Server, byte for byte, against stored replies: 250 items and their
// stock rows with every column type (dates, times, NULLs, CR LF in notes, CP1252 bytes) and the
// layouts a peer may have stored. The elapsed milliseconds of the closing line are masked.
// NORVIK_WRITE_GOLDEN=1 writes the stored replies instead of comparing (and skips).
#include "sqlite/XRSQLite.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::Client;
using norvik::test::ServerProcess;

namespace {

// Starts one server process for the whole suite, loads its database, then runs each named query
// and compares the reply bytes with a file on disk. The Shifts table is written straight into the
// database file, while the item and stock rows go in through EXEC requests. Each case opens its
// own connection, reads a counted reply, masks the elapsed time and compares the rest. The cases
// share the loaded data, so a query that changed rows could alter the replies to later ones. Bar
// is the byte that separates fields in requests and replies.
const QByteArray Bar("\xA6");

// Yields for example SQL¦QUERY¦select 1. No line ending is added: the raw send in the test appends
// CR LF itself, while Client::request is given the bare line.
QByteArray sql(const QByteArray &rest)
{
    return "SQL" + Bar + rest;
}

// 250 items of store 101 (and one of 102) and their stock.
const char *const Fixture[] = {
    "INSERT INTO PLU_Item(Store, LastUpdate, PStatus, PLU_NUM, StockCode, Caption, GroupID, DeptID, "
    "Condiment, CountDown, Price1, Price2, Price3, SpecialPrice, StartDate, EndDate, Notes, Tax, KPCaption, "
    "Menu1, Cost, PB1) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 250) SELECT '101', "
    "CASE i % 7 WHEN 0 THEN printf('2026-05-%02d %02d:%02d:%02d', 1 + i % 28, i % 24, i % 60, (i * 7) % 60) "
    "WHEN 1 THEN printf('2026-05-%02d %02d:%02d:%02d.%03d', 1 + i % 28, i % 24, i % 60, (i * 7) % 60, i) "
    "WHEN 2 THEN printf('2026-06-%02d', 1 + i % 30) "
    "WHEN 3 THEN printf('2026-06-%02d %02d:%02d', 1 + i % 30, i % 24, i % 60) "
    "WHEN 4 THEN '2026-02-30 10:00:' || (i % 10) "
    "WHEN 5 THEN '1899-12-30 00:00:00' ELSE printf('2026-07-01 12:00:%02d', i % 60) END, "
    "CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN 'A' WHEN 2 THEN '' ELSE 'D' END, "
    "substr('                ' || (1000 + i), -16), "
    "CASE WHEN i % 3 = 0 THEN NULL ELSE 'S' || i END, "
    "'Item ' || i || CASE i % 4 WHEN 0 THEN ' caf' || CAST(X'E9' AS TEXT) WHEN 1 THEN ' ' || "
    "CAST(X'80A3FC' AS TEXT) WHEN 2 THEN ' \"quoted\" ''single''' ELSE '' END, "
    "CASE WHEN i % 11 = 0 THEN NULL ELSE i % 20 END, i % 9, "
    "CASE i % 4 WHEN 0 THEN 'T' WHEN 1 THEN 'F' WHEN 2 THEN 1 ELSE 0 END, "
    "CASE i % 3 WHEN 0 THEN 'true' WHEN 1 THEN NULL ELSE 'false' END, "
    "(i % 1000) || '.95', i * 0.1, CASE WHEN i % 6 = 0 THEN NULL ELSE -i / 4.0 END, i * 1000, "
    "CASE i % 8 WHEN 0 THEN '2026-05-01' WHEN 1 THEN '' WHEN 2 THEN NULL WHEN 3 THEN '2026-02-30' "
    "WHEN 4 THEN '2026-05-01 10:11:12' WHEN 5 THEN '20260501' WHEN 6 THEN '2026-5-1' "
    "ELSE printf('2026-%02d-%02d', 1 + i % 12, 1 + i % 28) END, "
    "CASE i % 4 WHEN 0 THEN '2026-12-31 00:00:00.000' WHEN 1 THEN '2026-12-31T08:00:00' "
    "WHEN 2 THEN NULL ELSE '9999-12-31' END, "
    "CASE i % 6 WHEN 0 THEN 'Line one' || char(13, 10) || 'line two' WHEN 1 THEN '' WHEN 2 THEN NULL "
    "WHEN 3 THEN 'Only' || char(10) || 'LF' || char(13) || 'CR' WHEN 4 THEN 'Notes ' || CAST(X'E9E8FF' AS TEXT) "
    "ELSE char(13, 10) END, "
    "i % 3, CASE WHEN i % 2 = 0 THEN 'KP ' || i ELSE NULL END, 'Menu' || (i % 5), 0.8125, 1e15 + i FROM n",
    "INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption) "
    "VALUES('102', '2026-05-04 10:00:00', '            9999', 'Other store')",
    "INSERT INTO PLU_Stock(Store, LastUpdate, PLU_NUM, StockCode, QtyPerSale, QtyOnHand, DolSaleYTD, "
    "QtySaleMTD, DolCostWTD, DolSaleWK5) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 250) SELECT '101', "
    "printf('2026-05-%02d %02d:%02d:00', 1 + i % 28, i % 24, i % 60), "
    "substr('                ' || (1000 + i), -16), 'S' || i, "
    "CASE WHEN i % 5 = 0 THEN NULL ELSE i % 4 END, i / 3.0, (i % 300) || '.25', -i, 1.0 / (i + 1), "
    "CASE WHEN i % 2 = 0 THEN '' ELSE 12345678.5 END FROM n",
};

// A table of time-typed columns, which peers may not create: made beside the server.
const char *const ShiftsFixture[] = {
    "CREATE TABLE Shifts(Id integer, Opens time, Closes timestamp, Day date, Seen datetime, Label char(10))",
    "INSERT INTO Shifts VALUES(1, '10:11', '2026-05-01 10:11:12', '2026-05-01', '2026-05-01 10:11:12.345', "
    "'one'), (2, '10:11:12', '2026-05-01', '2026-05-01 23:59:59', '2026-05-01', NULL), "
    "(3, '10:11:12.345', '2026-05-01 10:11', '', '', ''), (4, '25:00', 'yesterday', '2026-13-01', "
    "'2026-02-29 10:00:00', 'bad'), (5, '', NULL, NULL, NULL, 'nulls'), "
    "(6, '2026-05-01 10:11:12', '1899-12-30', '1899-12-30 00:00:00', '1899-12-30 00:00:00.000', 'zero'), "
    "(7, 'abc', 12, 20260501, 3.5, 'numbers'), (8, '7:05', '2026-05-01 10:11:12.3', '2026-05-01 ', "
    "'2026-05-01  10:11:12', 'odd')",
};

// The name becomes both the test's suffix and the file name of the stored reply. It must be unique
// and made of letters, digits and underscores for gtest, and renaming a case means renaming its
// .bin file too.
struct Case {
    const char *name;
    const char *query;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it gtest would print the raw bytes of the struct, which are pointers.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// The till's pages as it asks for them, whole tables, expressions and an empty result.
const Case Cases[] = {
    {"item_page1", "SELECT * FROM PLU_Item WHERE STORE='101'  ORDER BY LastUpdate, PLU_NUM limit 100"},
    {"item_page2", "SELECT * FROM PLU_Item WHERE STORE='101' AND (LastUpdate, PLU_NUM)>('2026-05-15 "
                   "14:14:38', '            1014') ORDER BY LastUpdate, PLU_NUM limit 100"},
    {"item_page3", "SELECT * FROM PLU_Item WHERE STORE='101'  ORDER BY LastUpdate, PLU_NUM limit 100 offset 200"},
    {"item_all", "SELECT * FROM PLU_Item ORDER BY Store, PLU_NUM"},
    {"stock_all", "SELECT * FROM PLU_Stock WHERE STORE='101'  ORDER BY LastUpdate, PLU_NUM, StockCode"},
    {"times", "SELECT * FROM Shifts ORDER BY Id"},
    {"expressions", "SELECT Store, count(*) AS n, max(LastUpdate), sum(Price1), NULL AS missing, "
                    "CAST(StartDate AS date) AS d FROM PLU_Item GROUP BY Store ORDER BY Store"},
    {"empty", "SELECT * FROM PLU_Item WHERE Store='999'"},
};

class QueryReply : public testing::TestWithParam<Case> {
protected:
    // The server has to be started first, because the data directory and the port are both taken
    // from it. A failed ASSERT leaves this function at once, so the remaining fixture statements
    // are not loaded.
    static void SetUpTestSuite()
    {
        server = new ServerProcess;
        ASSERT_TRUE(server->start());
        {
            // The block destroys this direct connection before the EXEC requests begin, so the
            // test does not keep the file open while the server writes to it.
            TSQLiteDB db(server->dataDir() + QStringLiteral("/POS_SQL.sqd"), TSQLiteDB::OpenMode::Existing);
            for (const char *statement : ShiftsFixture)
                db.Exec(statement);
        }
        // A request is a single line, so the fixtures build the line breaks in notes with char(13,
        // 10) inside the SQL, and the high bytes with casts such as X'E9'.
        for (const char *statement : Fixture) {
            const QList<QByteArray> reply
                = Client::request(server->base() + 1, {sql("EXEC" + Bar + statement)});
            ASSERT_EQ(reply.size(), 1);
            // Only the prefix is compared, because the number after it is the elapsed time and
            // differs between runs.
            ASSERT_TRUE(reply[0].startsWith("STAT" + Bar + "OK" + Bar)) << reply[0].toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        // EXPECT rather than ASSERT, so that the process object is still deleted when stop()
        // returns something other than 0.
        EXPECT_EQ(server->stop(), 0);
        delete server;
        server = nullptr;
    }

    // Static because the suite's setup runs before any fixture object exists. Setup allocates it
    // and teardown deletes it.
    static ServerProcess *server;
};

ServerProcess *QueryReply::server = nullptr;

TEST_P(QueryReply, BytesMatchTheStoredReply)
{
    // A raw connection is used instead of Client::request, which hands back separate lines: the
    // comparison needs the line endings and the byte count as sent.
    Client c(server->base() + 1);
    ASSERT_TRUE(c.send(sql("QUERY" + Bar + GetParam().query) + "\r\n"));
    // "B¦n¦C" CR LF and n bytes; the connection stays open, so read until the count is there.
    QByteArray bytes;
    // The header's length is not known in advance, so one byte is enough to go on. A read may also
    // bring the start of the body, which is kept. An empty read fails the test and so ends the
    // loop.
    while (!bytes.contains("\r\n")) {
        const QByteArray more = c.receive(10000, 1);
        ASSERT_FALSE(more.isEmpty()) << bytes.toStdString();
        bytes += more;
    }
    // For "B¦1234¦C" the first CR LF is at 8, the split gives three parts and the body starts at
    // byte 10.
    const qsizetype headerEnd = bytes.indexOf("\r\n");
    const QList<QByteArray> header = bytes.left(headerEnd).split('\xA6');
    ASSERT_EQ(header.size(), 3) << bytes.left(200).toStdString();
    ASSERT_EQ(header[0], "B");
    ASSERT_EQ(header[2], "C");
    // A field that is not a number gives 0. The test then fails at the size check or, with an
    // empty body, at the search for the closing line.
    const qsizetype count = header[1].toLongLong();
    QByteArray body = bytes.mid(headerEnd + 2);
    // Asks just for what is missing: with 4096 of 6000 bytes in hand, the next call asks for 1904.
    while (body.size() < count) {
        const QByteArray more = c.receive(10000, count - body.size());
        ASSERT_FALSE(more.isEmpty()) << "reply cut short after " << body.size() << " bytes";
        body += more;
    }
    // The loop also ends when too much has arrived, so this catches bytes beyond the announced
    // count.
    ASSERT_EQ(body.size(), count);

    static const QRegularExpression elapsed(QStringLiteral("\r\nSTAT\\x{A6}OK\\x{A6}\\d+\r\n$"));
    // Searching from the end matters because notes contain CR LF themselves. Decoding as Latin-1
    // turns the separator byte into U+00A6, which the pattern expects.
    const qsizetype at = body.lastIndexOf("\r\nSTAT" + Bar + "OK" + Bar);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(elapsed.match(QString::fromLatin1(body.mid(at))).hasMatch()) << body.mid(at).toStdString();
    // "STAT¦OK¦17" becomes "STAT¦OK¦#". The header is left out of the stored bytes for the same
    // reason: its count includes the closing line, so 10 ms instead of 9 ms makes it one larger.
    body = body.left(at) + "\r\nSTAT" + Bar + "OK" + Bar + "#\r\n";

    const QString path = QStringLiteral(NORVIK_TEST_DIR "/golden/query/%1.bin").arg(GetParam().name);
    // Reached only after the header, count and closing line have passed, so a malformed reply is
    // not stored. Only the variable's presence counts; setting it to 0 also writes.
    if (qEnvironmentVariableIsSet("NORVIK_WRITE_GOLDEN")) {
        test::writeFile(path, body);
        GTEST_SKIP() << "written " << path.toStdString();
    }
    const QByteArray golden = test::readFile(path);
    // Even a query without rows has a closing line, so an empty stored reply cannot be valid.
    // Failing here names the path instead of reporting a difference at byte 0.
    ASSERT_FALSE(golden.isEmpty()) << path.toStdString();
    if (body != golden) {
        // If one reply is a prefix of the other, i stops at the shorter length. The message shows
        // up to 80 bytes from 40 before the difference: for i = 100, bytes 60 to 139.
        qsizetype i = 0;
        while (i < body.size() && i < golden.size() && body[i] == golden[i])
            ++i;
        FAIL() << "first difference at byte " << i << ": got \"" << body.mid(std::max<qsizetype>(0, i - 40), 80).toStdString()
               << "\" stored \"" << golden.mid(std::max<qsizetype>(0, i - 40), 80).toStdString() << "\"";
    }
}

// Tests are named like Replies/QueryReply.BytesMatchTheStoredReply/item_page1, so a gtest filter
// can pick out a single case.
INSTANTIATE_TEST_SUITE_P(Replies, QueryReply, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &p) { return std::string(p.param.name); });

} // namespace
