// TRSUM and CLERK against the real server; the tables read back with Perl XBase.
#include "support/server/StoreFixture.h"

#include "core/IniFile.h"
#include "support/TestFiles.h"
#include "support/TestWait.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// Sends TRSUM and CLERK request lines to a running store server and checks each reply together
// with what ended up in the DBF tables. The tables are read back through a separate XBase reader,
// so the server's own table code is not its own witness. The fixture writes the site and store 101
// and starts the server, then each test works through a chain of requests in which later
// expectations build on earlier bookings. What the readers return is a snapshot, so a test has to
// read again after every request whose effect it wants to see.
const char *const Periods[] = {"YTD", "MTD", "WTD", "YES"};

// The live records of a sales summary whose CATEG and trimmed NUMBR are those given.
QList<int> sections(const XbTable &t, const QByteArray &categ, const QByteArray &numbr)
{
    // Collects row indices instead of stopping at the first match, so a caller can tell a missing
    // section (size 0) from one stored twice (size 2). NUMBR is padded on the left in the table,
    // hence the trim: callers pass "12" for a stored "   12".
    QList<int> out;
    for (int i : t.live())
        if (t.value(i, "CATEG") == categ && t.value(i, "NUMBR").trimmed() == numbr)
            out << i;
    return out;
}

class SalesSummary : public StoreServer {
protected:
    void SetUp() override
    {
        // The directory and the tables of store 101 are complete before the server starts on them.
        makeSite(dir(), {"101"});
        makeStore101();
        start();
    }
    XbTable trsum()
    {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do
        // not compile in a function that returns the table. A read error therefore marks the test
        // as failed but lets it run on.
        const XbTable t = readWithXBase(file("TRSUM101.DBF"));
        EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        return t;
    }
    XbTable clerks()
    {
        const XbTable t = readWithXBase(file("CLERK101.DBF"));
        EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        return t;
    }
};

TEST_F(SalesSummary, OneAddsToTheFourPeriodsOfASection)
{
    // After the category, number and name come the quantity and the value. The three amounts that
    // may follow are left out here, and their columns must then stay zero.
    ASSERT_TRUE(ask(port(), "TRSUM|101|ONE|1|12|Bar Staff|1|10.50").ok());
    XbTable t = trsum();
    QList<int> rows = sections(t, "1", "12");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(t.value(rows[0], "NUMBR"), "   12");
    EXPECT_EQ(t.value(rows[0], "DESCRIP"), "BAR STAFF");
    // Column names are a stem plus a period, for example "Q" + "YTD" gives QYTD. A single booking
    // must reach the column of each of the four periods.
    for (const char *p : Periods) {
        EXPECT_EQ(t.amount(rows[0], QByteArray("Q") + p), Currency::fromInt(1)) << p;
        EXPECT_EQ(t.amount(rows[0], QByteArray("D") + p), Currency::parse("10.50")) << p;
        for (const char *untouched : {"GST", "DISCD", "SALEQ"})
            EXPECT_TRUE(t.amount(rows[0], QByteArray(untouched) + p).isZero()) << untouched << p;
    }

    // The same section again adds to that row; an empty name keeps the stored one.
    ASSERT_TRUE(ask(port(), "TRSUM|101|ONE|1|12||2|1.25|0.10|0.20|0.30").ok());
    // The earlier snapshot does not follow the table, so both it and the row index are fetched
    // anew. The size is asserted before rows[0] is used, since indexing an empty list would be out
    // of range.
    t = trsum();
    rows = sections(t, "1", "12");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(t.value(rows[0], "DESCRIP"), "BAR STAFF");
    // Quantities 1 + 2 give 3, and values 10.50 + 1.25 give 11.75. GST, DISCD and SALEQ were zero
    // until now, so they hold just what this request brought, in the order 0.10, 0.20, 0.30.
    EXPECT_EQ(t.amount(rows[0], "QWTD"), Currency::fromInt(3));
    EXPECT_EQ(t.amount(rows[0], "DYES"), Currency::parse("11.75"));
    EXPECT_EQ(t.amount(rows[0], "GSTMTD"), Currency::parse("0.10"));
    EXPECT_EQ(t.amount(rows[0], "DISCDYTD"), Currency::parse("0.20"));
    EXPECT_EQ(t.amount(rows[0], "SALEQYES"), Currency::parse("0.30"));

    // A clerk's section takes amounts but keeps the name the clerk setup page gave.
    ASSERT_TRUE(ask(port(), "TRSUM|101|ONE|5|7|Intruder|1|2").ok());
    t = trsum();
    ASSERT_EQ(sections(t, "5", "7").size(), 1);
    EXPECT_EQ(t.value(sections(t, "5", "7")[0], "DESCRIP"), "ALICE");
    EXPECT_EQ(t.amount(sections(t, "5", "7")[0], "DYTD"), Currency::fromInt(2));

    // Refused parameters and amounts change nothing.
    const qsizetype before = trsum().records.size();
    struct Case {
        const char *line;
        const char *reply;
    };
    // Categories 12, 6 and A are refused, and so are numbers that are empty, signed, in exponent
    // form or six digits long, one more than the five characters of NUMBR. A parameter error
    // echoes the request as sent, whereas a bad amount comes back in upper case ("ten" as 'TEN').
    // In the "1,5.0" case the fault sits in the last amount, behind four good ones.
    const Case cases[] = {
        {"TRSUM|101|ONE|12|1|X|1", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|12|1|X|1"},
        {"TRSUM|101|ONE|5|123456|X|1",
         "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|5|123456|X|1"},
        {"TRSUM|101|ONE|5||X|1", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|5||X|1"},
        {"TRSUM|101|ONE", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE"},
        {"TRSUM|101|ONE|6|1|X|1", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|6|1|X|1"},
        {"TRSUM|101|ONE|A|1|X|1", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|A|1|X|1"},
        {"TRSUM|101|ONE|1|1E3|X|1", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|1|1E3|X|1"},
        {"TRSUM|101|ONE|2|-1|X|1", "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|2|-1|X|1"},
        {"TRSUM|101|ONE|5|12|X|1",
         "STAT|TRSUM_Section - Clerk 12 is not set up; clerks are made on the clerk setup page"},
        {"TRSUM|101|ONE|5|7|X|1|ten", "STAT|TRSUM_Section - 'TEN' is not a valid number"},
        {"TRSUM|101|ONE|1|12|X|1|1|1|1|1,5.0", "STAT|TRSUM_Section - '1,5.0' is not a valid number"},
        {"TRSUM|101|FOO", "STAT|Unknown Command - \"FOO\""},
    };
    // The whole list of reply lines is compared, so a second line after the expected one would
    // fail as well.
    for (const Case &c : cases)
        EXPECT_EQ(ask(port(), c.line).lines, QList<QByteArray>{bar(c.reply)}) << c.line;
    t = trsum();
    EXPECT_EQ(t.records.size(), before);
    EXPECT_TRUE(sections(t, "5", "12").isEmpty());
    // The "1,5.0" request named this very section with the name X and a valid quantity of 1. Had
    // it been booked up to the bad amount, the name would now be X and the quantity 4 instead of
    // 3.
    rows = sections(t, "1", "12");
    EXPECT_EQ(t.value(rows[0], "DESCRIP"), "BAR STAFF");
    EXPECT_EQ(t.amount(rows[0], "QWTD"), Currency::fromInt(3));
}

TEST_F(SalesSummary, ManyAppliesAllLinesOrNone)
{
    // Raw bytes are a stricter check than field values: a touched header or an appended and then
    // deleted record would show too.
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(file("TRSUM101.DBF"));
    struct Case {
        QList<QByteArray> request;
        const char *reply;
    };
    // A bad line anywhere, or a clerk not set up, leaves every line unbooked (a till's retry then
    // books them once).
    const Case refused[] = {
        {{bar("TRSUM|101|MANY"), "DATA", bar("2|1|Sales|1|5.00"), "", bar("2|2||1|6"), bar("55|1|X|1"),
          bar("2|3||1|1"), bar("|DATA")},
         "STAT|TRSUM_Many - Invalid Parameters : 55|1|X|1"},
        {{bar("TRSUM|101|MANY"), "data", bar("2|1||1|1"), bar("2|2||x"), bar("|DATA")},
         "STAT|TRSUM_Many - 'X' is not a valid number"},
        {{bar("TRSUM|101|MANY"), "DATA", bar("2|1||1|1"), bar("2|AB||1"), bar("|DATA")},
         "STAT|TRSUM_Many - Invalid Parameters : 2|AB||1"},
        {{bar("TRSUM|101|MANY"), "DATA", bar("2|1||1|1"), bar("5|79|Intruder79|0|0"), bar("|DATA")},
         "STAT|TRSUM_Many - Clerk 79 is not set up; clerks are made on the clerk setup page"},
        {{bar("TRSUM|101|MANY"), "DATA", bar("2|1||1")}, "STAT|TRSUM_Many - DATA section should end with |DATA"},
        {{bar("TRSUM|101|MANY")}, "STAT|TRSUM_Many - Should have DATA section"},
    };
    for (const Case &c : refused)
        EXPECT_EQ(ask(port(), c.request).lines, only(c.reply)) << c.request.join("/").toStdString();
    EXPECT_EQ(bytes(file("TRSUM101.DBF")), before);

    // A fault while booking the middle line (a column that would overflow) takes back the lines
    // booked before it: the edited row holds its old amounts, the appended one is gone.
    addRows(file("TRSUM101.DBF"), {{{"CATEG", "3"}, {"NUMBR", "    9"}, {"DYTD", "9999999999.00"}}},
            {file("TRNUM101.NTX")});
    // Live rows are compared here instead of bytes, because a booking that was made and then taken
    // back may leave the file different, for instance with a deleted record, while its live
    // content is the same.
    auto liveRows = [this] {
        const XbTable t = trsum();
        QList<QList<QByteArray>> rows;
        for (int i : t.live())
            rows << t.records[i].values;
        return rows;
    };
    const QList<QList<QByteArray>> rowsBefore = liveRows();
    // Section 1/1 already exists and is edited, 2/1 is new and is appended, then 3/9 fails:
    // 9999999999.00 + 1 needs one more digit than DYTD holds. The line for 2/2 comes after the
    // fault and must not appear either.
    const Reply fault = ask(port(), {bar("TRSUM|101|MANY"), "DATA", bar("1|1||1|1"), bar("2|1|Sales|1|5.00"),
                                     bar("3|9||1|1"), bar("2|2||1|6"), bar("|DATA")});
    ASSERT_EQ(fault.lines.size(), 1);
    // Just the prefix and the column name are checked, which leaves the rest of the error text
    // free to change.
    EXPECT_TRUE(fault.status().startsWith(bar("STAT|TRSUM_Many - "))) << fault.status().toStdString();
    EXPECT_TRUE(fault.status().contains("DYTD")) << fault.status().toStdString();
    EXPECT_EQ(liveRows(), rowsBefore);

    // Repeats sections 2/1 and 2/2 from the refused requests. Finding one row of each afterwards
    // shows that nothing was left over from those attempts. The empty line between bookings is
    // skipped and is no error.
    ASSERT_TRUE(ask(port(), {bar("TRSUM|101|MANY"), "DATA", bar("2|1|Sales|1|5.00"), "", bar("2|2||1|6"),
                             bar("4|10|Ten am|2|7.5|0.5|0|7.5"), bar("5|8|Renamed|1|3"), bar("|DATA")})
                    .ok());
    XbTable t = trsum();
    EXPECT_EQ(sections(t, "2", "1").size(), 1);
    EXPECT_EQ(sections(t, "2", "2").size(), 1);
    ASSERT_EQ(sections(t, "4", "10").size(), 1);
    EXPECT_EQ(t.value(sections(t, "4", "10")[0], "DESCRIP"), "TEN AM");
    EXPECT_EQ(t.amount(sections(t, "4", "10")[0], "GSTYES"), Currency::parse("0.5"));
    ASSERT_EQ(sections(t, "5", "8").size(), 1);
    // The line said "Renamed", but a clerk's name is not taken from a booking, here as little as
    // with ONE.
    EXPECT_EQ(t.value(sections(t, "5", "8")[0], "DESCRIP"), "BOB");
    EXPECT_EQ(t.amount(sections(t, "5", "8")[0], "DYES"), Currency::fromInt(3));
    // A section that opens and closes without lines is a valid request with nothing to book.
    EXPECT_TRUE(ask(port(), {bar("TRSUM|101|MANY"), "DATA", bar("|DATA")}).ok());
}

TEST_F(SalesSummary, ClerkListsAndAll)
{
    // Without ALL the list holds active clerks, so CAROL (9) shows up in the second request alone.
    const Reply active = ask(port(), "TRSUM|101|CLERKS");
    ASSERT_TRUE(active.ok());
    EXPECT_EQ(active.lines.front(), bar("F|NUMBR|DESCRIP"));
    EXPECT_EQ(active.rows(), (QList<QByteArray>{bar("7|ALICE"), bar("8|BOB")}));
    const Reply all = ask(port(), "TRSUM|101|CLERKS|ALL");
    EXPECT_EQ(all.rows(), (QList<QByteArray>{bar("7|ALICE"), bar("8|BOB"), bar("9|CAROL")}));

    // The last list is kept for two minutes; the other variant reads the table again.
    addRows(file("TRSUM101.DBF"),
            {{{"CATEG", "5"}, {"NUMBR", "   10"}, {"DESCRIP", "DAN"}, {"ACTIVE", "T"}}},
            {file("TRNUM101.NTX")});
    // The row was written straight into the table, past the server. ALL was the last list asked
    // for and is answered from the kept copy, still without DAN. The plain variant reads again and
    // grows from two rows to three: 7, 8 and 10.
    EXPECT_EQ(ask(port(), "TRSUM|101|CLERKS|ALL").rows(), all.rows());
    EXPECT_EQ(ask(port(), "TRSUM|101|CLERKS").rows().size(), 3);

    // A clerk list leaves no filter behind: ALL lists every category in key order.
    const Reply sections = ask(port(), "TRSUM|101|ALL");
    ASSERT_TRUE(sections.ok());
    EXPECT_EQ(sections.lines.front(), bar("F|CATEG|NUMBR|DESCRIP"));
    // The padding makes text order equal numeric order: "   10" sorts after "    9", while
    // unpadded "10" would come before "7".
    EXPECT_EQ(sections.rows(), (QList<QByteArray>{bar("1|    1|FOOD"), bar("5|    7|ALICE"),
                                                   bar("5|    8|BOB"), bar("5|    9|CAROL"),
                                                   bar("5|   10|DAN")}));
    // Asks for the clerks again right before booking in category 1, so a filter left on category 5
    // would get in the way of the booking or of the list after it. The five rows from above plus
    // Drinks make six.
    ASSERT_TRUE(ask(port(), "TRSUM|101|CLERKS").ok());
    ASSERT_TRUE(ask(port(), "TRSUM|101|ONE|1|2|Drinks|1|1").ok());
    EXPECT_EQ(ask(port(), "TRSUM|101|ALL").rows().size(), 6);
}

TEST_F(SalesSummary, ClerkSignOn)
{
    // The clerk code comes first, then the position: 7 goes to CLKID and 2 to ID.
    ASSERT_TRUE(ask(port(), "CLERK|101|ON|7|2").ok());
    XbTable c = clerks();
    ASSERT_EQ(c.records.size(), 1);
    EXPECT_EQ(c.value(0, "ID"), "2");
    EXPECT_EQ(c.value(0, "CLKID"), "7");
    // Date and time come from the clock, so their lengths are checked and not their values. An
    // empty OFF_DATE means the clerk is still signed on.
    EXPECT_EQ(c.value(0, "ON_DATE").size(), 8);
    EXPECT_EQ(c.value(0, "ON_TIME").size(), 4);
    EXPECT_EQ(c.value(0, "OFF_DATE"), "");

    // Logging on again moves the clerk; nothing is appended.
    ASSERT_TRUE(ask(port(), "CLERK|101|ON|7|3").ok());
    c = clerks();
    ASSERT_EQ(c.records.size(), 1);
    EXPECT_EQ(c.value(0, "ID"), "3");

    // An inactive clerk is left out of ALL; a code that is no clerk signs nobody on.
    ASSERT_TRUE(ask(port(), "CLERK|101|ON|9|4").ok());
    EXPECT_EQ(ask(port(), "CLERK|101|ON|77|5").lines,
              only("STAT|CLERK_On - Clerk 77 is not set up; clerks are made on the clerk setup page"));
    const Reply all = ask(port(), "CLERK|101|ALL");
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.lines.front(), bar("F|CLKID|NAME|ID"));
    EXPECT_EQ(all.rows(), only("7|ALICE|3"));

    // OFF of a clerk who is not logged on changes nothing; a bad position neither.
    EXPECT_TRUE(ask(port(), "CLERK|101|OFF|8").ok());
    EXPECT_EQ(reply("CLERK|101|ON|7|x"),
              only("STAT|CLERK_On - Get Grp - 'X' is not a valid integer value"));
    EXPECT_EQ(status("CLERK|101|ON|7"), bar("STAT|CLERK_On - Incomplete command : CLERK|101|ON|7"));
    EXPECT_EQ(status("CLERK|101|BYE"), bar("STAT|Unknown Command - \"BYE\""));
    c = clerks();
    // The two records belong to clerks 7 and 9. CAROL's sign-on was stored even though ALL does
    // not list her, and neither the refused requests nor OFF for clerk 8 added a row.
    ASSERT_EQ(c.records.size(), 2);
    EXPECT_EQ(c.value(0, "ID"), "3");

    // ALL is kept until the clerk table is opened again.
    EXPECT_EQ(ask(port(), "CLERK|101|ALL").rows(), all.rows());
    // This row is added behind the server's back, so the kept list does not show it. The ON that
    // follows opens the table, and the next ALL then includes BOB.
    addRows(file("CLERK101.DBF"), {{{"ID", "6"}, {"CLKID", "8"}}});
    EXPECT_EQ(ask(port(), "CLERK|101|ALL").rows(), all.rows());
    ASSERT_TRUE(ask(port(), "CLERK|101|ON|8|6").ok());
    EXPECT_EQ(ask(port(), "CLERK|101|ALL").rows(), (QList<QByteArray>{bar("7|ALICE|3"), bar("8|BOB|6")}));
    // Two records plus the one added by hand. ON for clerk 8 used that row and appended no other.
    EXPECT_EQ(clerks().records.size(), 3);

    ASSERT_TRUE(ask(port(), "CLERK|101|OFF|7").ok());
    // Signing off keeps ALICE's record and fills in its OFF_DATE, which takes her out of ALL.
    c = clerks();
    EXPECT_EQ(c.value(0, "OFF_DATE").size(), 8);
    EXPECT_EQ(ask(port(), "CLERK|101|ALL").rows(), only("8|BOB|6"));
}

// A peer outside the list makes no clerk and writes no rights; a listed one cannot either through the
// settings table, and sections and sign-ons with values outside their kind are refused.
TEST_F(SalesSummary, NoPeerMakesAClerkOrWritesRights)
{
    // The server is already running, so the new list has to take effect for the requests below
    // without a restart.
    IniFile ini(file("Server.Ini"));
    // Entries that name no address are passed over with a log line.
    ini.writeString(QStringLiteral("DBF"), QStringLiteral("AllowedPeers"), QStringLiteral("127.0.0.1, bogus ,10.0.0.0/33"));
    ASSERT_TRUE(ini.saveAs(dir() + "/Server.Ini"));
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Taken before the first request, these are the reference for all three tables the cases try
    // to change.
    const QByteArray summary = bytes(file("TRSUM101.DBF")), signOns = bytes(file("CLERK101.DBF"));
    const QByteArray settings = bytes(file("Tillex.DBF"));

    struct Case {
        QList<QByteArray> request;
        const char *source;
        const char *reply;
    };
    const Case cases[] = {
        {{bar("TRSUM|101|ONE|5|77|Intruder|1")}, "127.0.0.2", "STAT|TRSUM_Section - Peer 127.0.0.2 is not allowed"},
        {{bar("TRSUM|101|MANY"), "DATA", bar("5|77|Intruder|1"), bar("|DATA")},
         "127.0.0.2",
         "STAT|TRSUM_Many - Peer 127.0.0.2 is not allowed"},
        {{bar("CLERK|101|ON|77|1")}, "127.0.0.2", "STAT|CLERK_On - Peer 127.0.0.2 is not allowed"},
        {{bar("CLERK|101|OFF|7")}, "127.0.0.2", "STAT|CLERK_Off - Peer 127.0.0.2 is not allowed"},
        {{bar("TRSUM|101|CLERKS")}, "127.0.0.2", "STAT|TRSUM_GetClerks - Peer 127.0.0.2 is not allowed"},
        {{bar("TRSUM|101|CLERKS|ALL")}, "127.0.0.2", "STAT|TRSUM_GetClerks - Peer 127.0.0.2 is not allowed"},
        {{bar("CLERK|101|ON|77|1")}, "127.0.0.1",
         "STAT|CLERK_On - Clerk 77 is not set up; clerks are made on the clerk setup page"},
        {{bar("REINDEX")}, "127.0.0.2", "STAT|Reindex - Peer 127.0.0.2 is not allowed"},
        {{bar("BACKUP|POSDATA|30")}, "127.0.0.2", "STAT|fMain.Net_Global - Peer 127.0.0.2 is not allowed"},
        {{bar("CLERK|101|OFF|-1")}, "127.0.0.1", "STAT|CLERK_Off - Invalid clerk code : -1"},
        {{bar("CLERK|101|OFF|1e3")}, "127.0.0.1", "STAT|CLERK_Off - Invalid clerk code : 1e3"},
        {{bar("CLERK|101|OFF|") + QByteArray(300, 'A')}, "127.0.0.1",
         "STAT|CLERK_Off - Invalid clerk code : AAAAAAAAAAAAAAAAAAAA"},
        {{bar("DBF|APPEND|Tillex"), "DATA", bar("SECTION|IDENT|VALUE"), bar("ClerkS|10177|11111111111111111111"),
          bar("|DATA")},
         "127.0.0.1",
         "STAT|TDM.DBF_Append - Table TILLEX is not served here"},
        {{bar("TRSUM|101|ONE|5|-1|X|1")}, "127.0.0.1",
         "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|5|-1|X|1"},
        {{bar("TRSUM|101|ONE|5|077|X|1")}, "127.0.0.1",
         "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|5|077|X|1"},
        {{bar("TRSUM|101|ONE|5|0|X|1")}, "127.0.0.1",
         "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|5|0|X|1"},
        {{bar("TRSUM|101|ONE|1|2|A\x01" "B|1")}, "127.0.0.1",
         "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|1|2|A\x01" "B|1"},
        // A name holding a line break arrives as two lines of one block.
        {{bar("TRSUM|101|ONE|5|7|Intru"), bar("der|1")}, "127.0.0.1",
         "STAT|TRSUM_Section - Invalid Parameters : TRSUM|101|ONE|5|7|Intru"},
        {{bar("CLERK|101|ON|-1|-1")}, "127.0.0.1", "STAT|CLERK_On - Invalid clerk code : -1"},
        {{bar("CLERK|101|ON|7|-1")}, "127.0.0.1", "STAT|CLERK_On - Invalid position : -1"},
        {{bar("CLERK|101|ON|7|10000")}, "127.0.0.1", "STAT|CLERK_On - Invalid position : 10000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(port(), c.request, c.source).lines, only(c.reply)) << c.request.join("/").toStdString();
    EXPECT_EQ(bytes(file("TRSUM101.DBF")), summary);
    EXPECT_EQ(bytes(file("CLERK101.DBF")), signOns);
    EXPECT_EQ(bytes(file("Tillex.DBF")), settings);
    EXPECT_TRUE(awaitFileText(file("Debug") + "/STATUS.TXT",
                              "Server.Ini [DBF] AllowedPeers: entries that are no IPv4 address or subnet are "
                              "passed over: bogus, 10.0.0.0/33"));

    // The listed peer books as before, on a clerk the setup page made.
    EXPECT_TRUE(ask(port(), "TRSUM|101|ONE|5|7|Barista|1").ok());
    // 9999 is the highest position accepted; 10000 was refused above.
    EXPECT_TRUE(ask(port(), "CLERK|101|ON|7|9999").ok());
}

} // namespace

namespace {

// A Server.Ini an editor saved with a UTF-8 byte-order mark keeps its AllowedPeers; one in UTF-16 or
// of garbage bytes is not read: every peer is refused with the reason, and the status log names it.
TEST_F(SalesSummary, ServerIniInAnotherEncodingNeverOpensTheGate)
{
    const QByteArray text = "[DBF]\r\nAllowedPeers=127.0.0.2\r\n";
    // Builds little-endian UTF-16 by hand: the mark FF FE, then each ASCII character followed by a
    // zero byte.
    QByteArray utf16("\xFF\xFE");
    for (const char ch : text)
        utf16 += QByteArray(1, ch) + QByteArray(1, '\0');
    const QByteArray notText = "Server.Ini is not text (saved as UTF-16, or damaged)";
    struct Case {
        const char *name;
        QByteArray bytes;
        bool read;
    };
    const Case cases[] = {
        {"utf8_mark", "\xEF\xBB\xBF" + text, true},
        {"utf16", utf16, false},
        {"garbage", text + QByteArray("\x00\x13\x87\x02\xFF", 5), false},
    };
    for (const Case &c : cases) {
        writeFile(file("Server.Ini"), c.bytes);
        // Two peers are needed to tell the outcomes apart: a list that was read admits one and
        // refuses the other, a gate left open would admit both.
        const Reply listed = ask(port(), "TRSUM|101|CLERKS", "127.0.0.2");
        const Reply other = ask(port(), "TRSUM|101|CLERKS", "127.0.0.3");
        if (c.read) {
            EXPECT_TRUE(listed.ok()) << c.name;
            EXPECT_EQ(other.lines, only("STAT|TRSUM_GetClerks - Peer 127.0.0.3 is not allowed")) << c.name;
            continue;
        }
        for (const Reply &r : {listed, other}) {
            ASSERT_EQ(r.lines.size(), 1) << c.name;
            EXPECT_TRUE(r.status().startsWith(bar("STAT|TRSUM_GetClerks - "))) << c.name;
            EXPECT_TRUE(r.status().contains(notText)) << c.name << " " << r.status().toStdString();
        }
        EXPECT_TRUE(awaitFileText(file("Debug") + "/STATUS.TXT", "Server.Ini not read: ")) << c.name;
        EXPECT_TRUE(statusLog(dir()).contains(notText)) << c.name;
    }
}

} // namespace
