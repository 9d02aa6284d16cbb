// DBF READ and APPEND against the real Norvik_Server on loopback; tables read back by python3-dbf.
#include "core/IniFile.h"
#include "dbf/DbfTable.h"
#include "support/TestClient.h"
#include "support/TestPrint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::Client;
using norvik::test::ServerProcess;

namespace {

// The separator is one raw byte that is not valid UTF-8 on its own, so requests and replies are
// handled as QByteArray. Objects at namespace scope are initialised from top to bottom: Bar has to
// stay above the prefixes and Specs, which are built from it.
const QByteArray Bar("\xA6");
const QByteArray ReadPrefix = "STAT" + Bar + "TDM.DBF_Read - ";
const QByteArray AppendPrefix = "STAT" + Bar + "TDM.DBF_Append - ";

// Each spec is name;type;length;decimals: "BALANCE;N;10;2" is a number ten characters wide with
// two decimals. Specs further down spells out the same list as READ sends it, so a change here
// needs the same change there.
const std::vector<std::string> ShopperSpecs = {"ACCOUNTNUM;C;10;0", "NAME;C;20;0",  "CODE;N;5;0",
                                               "BALANCE;N;10;2",    "JOINED;D;8;0", "ACTIVE;L;1;0"};

// The purchase log's fields: the one table the site server takes appended rows into.
const std::vector<std::string> TrackLogSpecs = {"ACCOUNTNUM;C;16;0", "SALEDATE;D;8;0", "DOCKET;C;12;0",
                                                "PRODCODE;C;16;0",   "GROUP;N;3;0",    "DESCRIPTIO;C;40;0",
                                                "AMOUNT;N;10;4",     "QTY;N;10;3"};

// Three shoppers; as a purchase log (trackLog) NAME, CODE and JOINED are DESCRIPTIO, GROUP and SALEDATE.
void makeShoppers(const QString &path, bool trackLog = false)
{
    const std::string p = QFile::encodeName(path).toStdString();
    dbf::DbfTable::create(p, trackLog ? TrackLogSpecs : ShopperSpecs, true);
    dbf::DbfTable t;
    t.open(p);
    // Numbers are kept as text because setText fills the numeric fields too. Cy has an empty code
    // and a default date, which give the tests a blank number and a blank date to read back.
    struct Row {
        const char *acc, *name, *code, *balance;
        dbf::DbfDate joined;
        bool active;
    };
    const Row rows[] = {{"acc", "Anna Smith", "5", "12.50", {2024, 3, 5, false, false}, true},
                        {"ACC2", "Bob", "17", "-0.75", {2023, 12, 1, false, false}, false},
                        {"BCC", "Cy", "", "100", {}, false}};
    for (const Row &r : rows) {
        t.append();
        t.setText("ACCOUNTNUM", r.acc);
        t.setText(trackLog ? "DESCRIPTIO" : "NAME", r.name);
        t.setText(trackLog ? "GROUP" : "CODE", r.code);
        // TrackLogSpecs has no BALANCE or ACTIVE field, so the purchase log leaves both values
        // out.
        if (!trackLog)
            t.setText("BALANCE", r.balance);
        if (!r.joined.empty)
            t.setDate(trackLog ? "SALEDATE" : "JOINED", r.joined);
        if (!trackLog)
            t.setLogical("ACTIVE", r.active);
        t.post();
    }
}

// A fresh purchase log of three rows in folder, without its indexes.
QString makeTrackLog(const QString &folder)
{
    // The data folder is shared by the tests of a suite, so an index left by an earlier test could
    // hold keys for rows that the new table does not have.
    for (const char *index : {"/TRACKLOG.NTX", "/TRAKHIST.NTX"})
        QFile::remove(folder + QLatin1String(index));
    makeShoppers(folder + "/TRACKLOG.DBF", true);
    return folder + "/TRACKLOG.DBF";
}

// Every live record as python3-dbf reads it: "ACC|NAME|CODE|JOINED", dates ISO (a purchase log:
// DESCRIPTIO, GROUP and SALEDATE).
QStringList dumpShoppers(const QString &path)
{
    // The rows are written by DbfTable and read by an independent library, because a mistake that
    // DbfTable made both ways would cancel out. Blank numbers and dates print as None.
    QProcess p;
    p.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import dbf,sys\n"
                        "t=dbf.Table(sys.argv[1]); t.open()\n"
                        "log='descriptio' in t.field_names\n"
                        "for r in t:\n"
                        "  if dbf.is_deleted(r): continue\n"
                        "  if log: print('%s|%s|%s|%s' % (r.accountnum.strip(), r.descriptio.strip(), r.group,"
                        " r.saledate))\n"
                        "  else: print('%s|%s|%s|%s' % (r.accountnum.strip(), r.name.strip(), r.code, r.joined))"),
         path});
    p.waitForFinished(30000);
    // Each live record prints one line. Dropping the empty piece after the last line break makes
    // the size of the list the record count that the tests compare.
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // ADD_FAILURE records the failure and carries on; the ASSERT macros return without a value,
    // which a function returning a list does not allow.
    if (p.exitCode() != 0)
        ADD_FAILURE() << p.readAllStandardError().toStdString();
    return lines;
}

// One server for the suite; the data folder is site/ inside a folder of the test's own, so that a
// table beside it stands outside the data folder.
class DbfCommands : public testing::Test {
protected:
    // Google Test runs this set-up once for each test suite. DbfRefusals inherits it but is a
    // suite of its own, so it gets a second server and folder, and the static pointers are set
    // anew. The folder and the profile entry that points to it are in place before start(), so
    // that the server comes up on them.
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        server = new ServerProcess;
        site = root->path() + "/site";
        QDir().mkpath(site + "/Debug");
        ASSERT_TRUE(ServerProcess::makeDataFolder(site));
        writeProfileString(server->configDir() + "/Halcyon.cfg", QStringLiteral("Alias"),
                           QStringLiteral("POSPATH"), site);
        // Outside the data folder: must never be read.
        dbf::DbfTable::create(QFile::encodeName(root->path() + "/POSHEAD.DBF").toStdString(),
                              {"SECRET;C;10;0"}, true);
        ASSERT_TRUE(server->start());
    }
    // The server is stopped before its folder is deleted. EXPECT, unlike ASSERT, lets the deletes
    // run even when the exit code is not 0.
    static void TearDownTestSuite()
    {
        EXPECT_EQ(server->stop(), 0);
        delete server;
        delete root;
    }
    // Clearing the list before each test keeps one left by OnlyListedPeers from refusing the
    // requests of the next test.
    void SetUp() override { setPeers(nullptr); }

    static void setPeers(const char *value)
    {
        IniFile ini(site + "/Server.Ini");
        if (value)
            ini.writeString(QStringLiteral("DBF"), QStringLiteral("AllowedPeers"),
                            QString::fromLatin1(value));
        else
            ini.deleteKey(QStringLiteral("DBF"), QStringLiteral("AllowedPeers"));
        ini.saveAs(site + "/Server.Ini");
    }
    // Each call opens a connection of its own, and from is the address that the server then names
    // as the peer. An empty list can mean that connecting or sending failed, so tests check the
    // size before they touch reply[0].
    static QList<QByteArray> ask(const QList<QByteArray> &lines, const char *from = nullptr)
    {
        Client c;
        if (!c.connectTo(server->base() + 1, from) || !c.sendRequest(lines))
            return {};
        return c.readReply();
    }
    // The reply without its status line of success; the failing reply whole.
    static QList<QByteArray> rows(const QList<QByteArray> &lines, const char *from = nullptr)
    {
        QList<QByteArray> reply = ask(lines, from);
        // The emptiness test has to come first, since back() needs an element. A lost connection
        // is marked as a failure here, so it cannot pass for the empty result that some callers
        // expect.
        if (!reply.isEmpty() && reply.back().startsWith("STAT" + Bar + "OK" + Bar))
            reply.removeLast();
        else
            ADD_FAILURE() << "no success: " << reply.join("|").toStdString();
        return reply;
    }

    static QTemporaryDir *root;
    static ServerProcess *server;
    static QString site;
};

QTemporaryDir *DbfCommands::root = nullptr;
ServerProcess *DbfCommands::server = nullptr;
QString DbfCommands::site;

const QByteArray Specs = "ACCOUNTNUM;C;10;0" + Bar + "NAME;C;20;0" + Bar + "CODE;N;5;0" + Bar
                         + "BALANCE;N;10;2" + Bar + "JOINED;D;8;0" + Bar + "ACTIVE;L;1;0";

TEST_F(DbfCommands, ReadEveryFieldOfEveryRecord)
{
    // The file name is in mixed case and the request says " shoppers " with blanks. The server has
    // to trim the name, match it in any case and echo it as SHOPPERS.
    makeShoppers(site + "/Shoppers.dbf");
    const QList<QByteArray> reply = rows({"DBF" + Bar + "READ" + Bar + " shoppers "});
    // Values arrive as text without padding: 12.50 becomes 12.5, dates are day/month/year, and
    // logicals are True or False. In Cy's row the two bars after the name enclose the blank CODE,
    // and the two after 100 enclose the blank JOINED.
    const QList<QByteArray> expected = {
        "DBF" + Bar + "READ" + Bar + "SHOPPERS",
        "DATA",
        Specs,
        "acc" + Bar + "Anna Smith" + Bar + "5" + Bar + "12.5" + Bar + "05/03/2024" + Bar + "True",
        "ACC2" + Bar + "Bob" + Bar + "17" + Bar + "-0.75" + Bar + "01/12/2023" + Bar + "False",
        "BCC" + Bar + "Cy" + Bar + Bar + "100" + Bar + Bar + "False",
        Bar + "DATA"};
    EXPECT_EQ(reply, expected);
}

TEST_F(DbfCommands, FieldsAndFilter)
{
    // Shoppers.dbf from the test above may lie in the same folder. Both files hold the same three
    // rows, so the result does not depend on which one the server picks.
    makeShoppers(site + "/SHOPPERS.DBF");
    const QByteArray read = "DBF" + Bar + "READ" + Bar + "SHOPPERS";
    EXPECT_EQ(rows({read, "FIELDS=NAME" + Bar + "CODE"}),
              (QList<QByteArray>{"DBF" + Bar + "READ" + Bar + "SHOPPERS", "DATA",
                                 "NAME;C;20;0" + Bar + "CODE;N;5;0", "Anna Smith" + Bar + "5",
                                 "Bob" + Bar + "17", "Cy" + Bar, Bar + "DATA"}));
    // Names are compared exactly: lower case selects nothing.
    EXPECT_EQ(
        rows({read, "fields = name" + Bar + "code"}),
        (QList<QByteArray>{"DBF" + Bar + "READ" + Bar + "SHOPPERS", "DATA", "", "", "", "", Bar + "DATA"}));
    // UPPER turns acc into ACC, which matches, while ACC2 does not. The later FILTER=.F. would
    // drop every row if it were used; acc still arrives, so the first FILTER line is the one that
    // counts.
    EXPECT_EQ(rows({read, "Filter=(\"ACC\"=UPPER(ACCOUNTNUM))", "FIELDS=ACCOUNTNUM", "FILTER=.F."}),
              (QList<QByteArray>{"DBF" + Bar + "READ" + Bar + "SHOPPERS", "DATA", "ACCOUNTNUM;C;10;0", "acc",
                                 Bar + "DATA"}));
    // A filter may use fields that FIELDS leaves out. Of the codes 5, 17 and blank, only 17 is
    // above 10, and Bob is inactive. mid(3, 1) steps over the echo, DATA and the field line to the
    // first record.
    EXPECT_EQ(rows({read, "FILTER=CODE > 10 .AND. !ACTIVE", "FIELDS=NAME"}).mid(3, 1),
              QList<QByteArray>{"Bob"});

    // A filter the evaluator refuses: one status line.
    for (const QByteArray &bad : {QByteArray("FILTER=NOSUCHFIELD = 1"), QByteArray("FILTER=NAME +"),
                                  "FILTER=.T." + QByteArray(".AND. .T.").repeated(120)}) {
        // The three filters name an unknown field, lack an operand, and chain 121 terms into 1083
        // bytes. The last one is well formed but is refused all the same.
        const QList<QByteArray> reply = ask({read, bad});
        ASSERT_EQ(reply.size(), 1) << bad.toStdString();
        EXPECT_TRUE(reply[0].startsWith(ReadPrefix)) << reply[0].toStdString();
    }
}

TEST_F(DbfCommands, AppendRecordsAndReportBadLines)
{
    const QString log = makeTrackLog(site);
    // Field names are trimmed and matched in any case here, unlike those in the FIELDS line of
    // READ. X2 brings five values for four fields, the empty lines are skipped, and X4 stands
    // after the closing line and is ignored.
    const QList<QByteArray> reply = ask({"DBF" + Bar + "APPEND" + Bar + "tracklog", "", "DATA",
                                         "accountnum" + Bar + " DESCRIPTIO " + Bar + "GROUP" + Bar + "SALEDATE",
                                         "X1" + Bar + "Dee" + Bar + "7" + Bar + "5/3/2024",
                                         "X2" + Bar + "Eve" + Bar + "8" + Bar + "6/3/2024" + Bar + "extra",
                                         "", "X3" + Bar + "Fay" + Bar + "9" + Bar + "31/12/1999",
                                         Bar + "DATA", "X4" + Bar + "after" + Bar + "1" + Bar + "1/1/2000"});
    // A line with the wrong number of values is sent back behind Error and does not end the
    // command: X3 after it is still stored and the status is OK.
    ASSERT_EQ(reply.size(), 2);
    EXPECT_EQ(reply[0], "Error" + Bar + "X2" + Bar + "Eve" + Bar + "8" + Bar + "6/3/2024" + Bar + "extra");
    EXPECT_TRUE(reply[1].startsWith("STAT" + Bar + "OK" + Bar));
    EXPECT_EQ(dumpShoppers(log),
              (QStringList{"acc|Anna Smith|5|2024-03-05", "ACC2|Bob|17|2023-12-01", "BCC|Cy|None|None",
                           "X1|Dee|7|2024-03-05", "X3|Fay|9|1999-12-31"}));

    // Without a closing line every record sent is appended.
    EXPECT_EQ(ask({"DBF" + Bar + "APPEND" + Bar + "TRACKLOG", "DATA", "ACCOUNTNUM", "Y1", "Y2"}).size(), 1);
    // mid(5) passes over the five rows checked above. The request named ACCOUNTNUM alone, so the
    // other fields stay blank.
    EXPECT_EQ(dumpShoppers(log).mid(5), (QStringList{"Y1||None|None", "Y2||None|None"}));
}

TEST_F(DbfCommands, AppendErrorsEndTheCommand)
{
    const QString log = makeTrackLog(site);
    const QByteArray first = "DBF" + Bar + "APPEND" + Bar + "TrackLog";
    // An empty reply stands for any message behind the append prefix; the loop then checks just
    // the start of the line.
    struct Case {
        QList<QByteArray> request;
        QByteArray reply;
    };
    // In turn the requests name an index that is refused, send neither field names nor records,
    // name an unknown field, and put text into a number. The No DATA message repeats the command
    // line as it was sent, with TrackLog in mixed case.
    const Case cases[] = {
        {{first, "INDEX=ERRS.NTX", "DATA", "DESCRIPTIO", "Zed"},
         AppendPrefix + "Index ERRS.NTX is not kept here"},
        {{first, "DATA", Bar + "DATA"}, AppendPrefix + "Syntax Error No DATA" + first},
        {{first, "DATA", "DESCRIPTIO" + Bar + "NOSUCH", "a" + Bar + "b"}, {}},
        {{first, "DATA", "GROUP", "abc"}, {}},
    };
    for (const Case &c : cases) {
        const QList<QByteArray> reply = ask(c.request);
        ASSERT_EQ(reply.size(), 1) << c.request.join("|").toStdString();
        if (c.reply.isEmpty())
            EXPECT_TRUE(reply[0].startsWith(AppendPrefix)) << reply[0].toStdString();
        else
            EXPECT_EQ(reply[0], c.reply);
    }
    // Zed would have been a good record, but the refused index kept it out. After four failed
    // commands the log still has its three starting rows.
    EXPECT_EQ(dumpShoppers(log).size(), 3);

    // An empty or malformed date ends the command, and the records before it are taken back.
    const QList<QByteArray> reply =
        ask({first, "DATA", "ACCOUNTNUM" + Bar + "SALEDATE", "D1" + Bar + "28/2/2024",
             "D2" + Bar + "30/2/2024", "D3" + Bar + "1/3/2024"});
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].startsWith(AppendPrefix)) << reply[0].toStdString();
    // D1 has a good date and 30/2/2024 does not exist. A count of three shows that D1 was undone
    // as well, whereas a wrong number of values costs just its own line.
    EXPECT_EQ(dumpShoppers(log).size(), 3);
}

// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct Refusal {
    const char *name;
    QList<QByteArray> request;
    QByteArray reply;
};

class DbfRefusals : public DbfCommands, public testing::WithParamInterface<Refusal> {};

TEST_P(DbfRefusals, OneStatusLine)
{
    const QList<QByteArray> reply = ask(GetParam().request);
    ASSERT_EQ(reply.size(), 1);
    EXPECT_EQ(reply[0], GetParam().reply);
    // SECRET is the one field of the POSHEAD table beside the data folder, so its name in a reply
    // would show that the table had been opened.
    EXPECT_FALSE(reply[0].contains("SECRET"));
}

// The first two requests fail before READ or APPEND is chosen, so their replies carry no TDM
// prefix. Table names are echoed in upper case, which is why /etc/passwd returns as /ETC/PASSWD.
// The parent-folder forms point at the real POSHEAD table beside the data folder; a name with an
// extension and one of 33 letters are refused too.
INSTANTIATE_TEST_SUITE_P(
    BadRequests, DbfRefusals,
    testing::Values(Refusal{"Bare", {"DBF"}, "STAT" + Bar + "Incomplete command : DBF"},
                    Refusal{"UnknownWord",
                            {"DBF" + Bar + "drop" + Bar + "X"},
                            "STAT" + Bar + "Unknown Command - \"DROP\""},
                    Refusal{"ReadWithoutTable",
                            {"DBF" + Bar + "READ"},
                            ReadPrefix + "Incomplete command : DBF" + Bar + "READ"},
                    Refusal{"ParentFolder",
                            {"DBF" + Bar + "READ" + Bar + "../POSHEAD"},
                            ReadPrefix + "Invalid table name : ../POSHEAD"},
                    Refusal{"BackslashParent",
                            {"DBF" + Bar + "READ" + Bar + "..\\POSHEAD"},
                            ReadPrefix + "Invalid table name : ..\\POSHEAD"},
                    Refusal{"AbsolutePath",
                            {"DBF" + Bar + "READ" + Bar + "/etc/passwd"},
                            ReadPrefix + "Invalid table name : /ETC/PASSWD"},
                    Refusal{"WithExtension",
                            {"DBF" + Bar + "READ" + Bar + "POSHEAD.DBF"},
                            ReadPrefix + "Invalid table name : POSHEAD.DBF"},
                    Refusal{"TooLong",
                            {"DBF" + Bar + "READ" + Bar + QByteArray(33, 'A')},
                            ReadPrefix + "Invalid table name : " + QByteArray(33, 'A')},
                    Refusal{"AppendOutside",
                            {"DBF" + Bar + "APPEND" + Bar + "../POSHEAD", "DATA", "SECRET", "x"},
                            AppendPrefix + "Invalid table name : ../POSHEAD"}),
    [](const testing::TestParamInfo<Refusal> &row) { return std::string(row.param.name); });

TEST_F(DbfCommands, MissingTableIsATableError)
{
    const QList<QByteArray> reply = ask({"DBF" + Bar + "READ" + Bar + "NOSUCH"});
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].startsWith(ReadPrefix)) << reply[0].toStdString();
    // A read must not create the table that it fails to find.
    EXPECT_FALSE(QFile::exists(site + "/NOSUCH.DBF"));
}

TEST_F(DbfCommands, OnlyListedPeers)
{
    makeShoppers(site + "/PEERS.DBF");
    const QString log = makeTrackLog(site);
    // Without its status line a full reply for this table has seven lines: the echo, DATA, the
    // field line, three records and the closing line.
    const QByteArray read = "DBF" + Bar + "READ" + Bar + "PEERS";
    const QList<QByteArray> append = {"DBF" + Bar + "APPEND" + Bar + "TRACKLOG", "DATA", "DESCRIPTIO", "Intruder"};

    // Without the key: loopback and this computer's own subnets (loopback's /8 among them).
    EXPECT_EQ(rows({read}, "127.0.0.1").size(), 7);
    // A successful append answers with its status line alone. rows() takes that off, so an empty
    // list means success.
    EXPECT_EQ(rows(append, "127.0.0.3"), QList<QByteArray>());
    EXPECT_EQ(dumpShoppers(log).size(), 4);

    // An explicit list replaces that, for the SQL commands that change data too.
    const QByteArray sql = "SQL" + Bar;
    // This row is what the refused DELETE below must leave in place.
    ASSERT_TRUE(rows({sql + "EXEC" + Bar + "INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption) "
                                         "VALUES('101', '2026-05-04 13:14:15', '1', 'One')"},
                     "127.0.0.1")
                    .isEmpty());
    setPeers("127.0.0.1");
    EXPECT_EQ(ask({read}, "127.0.0.2"), QList<QByteArray>{ReadPrefix + "Peer 127.0.0.2 is not allowed"});
    EXPECT_EQ(ask(append, "127.0.0.2"), QList<QByteArray>{AppendPrefix + "Peer 127.0.0.2 is not allowed"});
    EXPECT_EQ(ask({sql + "EXEC" + Bar + "DELETE FROM PLU_Item"}, "127.0.0.3"),
              QList<QByteArray>{"STAT" + Bar + "TDMS.SQL_Exec - Peer 127.0.0.3 is not allowed"});
    EXPECT_EQ(ask({sql + "EVENT" + Bar + "SET" + Bar + "Gate"}, "127.0.0.3"),
              QList<QByteArray>{"STAT" + Bar + "TDMS.SQL_Query - Peer 127.0.0.3 is not allowed"});
    EXPECT_EQ(dumpShoppers(log).size(), 4);
    // Plain queries stay open to a peer that is not listed. The counts show that the refused
    // commands had no effect: the item is still there and no Gate event exists. value(2) gives an
    // empty array if the reply is too short, so the comparison fails without an out-of-range
    // access.
    EXPECT_EQ(rows({sql + "QUERY" + Bar + "select count(*) as n from PLU_Item"}, "127.0.0.3").value(2), "1");
    EXPECT_EQ(rows({sql + "QUERY" + Bar + "select count(*) as n from Events where Event='Gate'"}, "127.0.0.3")
                  .value(2),
              "0");

    setPeers(" 10.0.0.9, 127.0.0.0/30 ");
    EXPECT_EQ(rows({read}, "127.0.0.2").size(), 7);
    EXPECT_EQ(ask({read}, "127.0.0.5"), QList<QByteArray>{ReadPrefix + "Peer 127.0.0.5 is not allowed"});
    EXPECT_EQ(rows(append, "127.0.0.3"), QList<QByteArray>());
    // Three starting rows, one append under the default rule and one from the listed range make
    // five; the refused append added nothing.
    EXPECT_EQ(dumpShoppers(log).size(), 5);

    // HELP needs no listing.
    setPeers("");
    const QList<QByteArray> help = ask({"DBF" + Bar + "HELP"}, "127.0.0.1");
    ASSERT_GT(help.size(), 3);
    EXPECT_EQ(help[0], QByteArray("TEXT"));
    EXPECT_EQ(ask({read}, "127.0.0.1"), QList<QByteArray>{ReadPrefix + "Peer 127.0.0.1 is not allowed"});
}

} // namespace
