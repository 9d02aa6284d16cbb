// The print spooler behind real listeners on loopback, with two terminals that each keep a push
// connection, and a clock the test moves.
#include "dbf/DbfTable.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/ServerListeners.h"
#include "server/protocol/StatusLog.h"
#include "server/spool/SrvPrinter.h"
#include "support/SchemaTables.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace norvik;
using norvik::test::Client;
using norvik::test::readFile;
using norvik::test::setFileTime;
using norvik::test::writeFile;

namespace {

// The byte 0xA6 divides the fields of requests, replies and pushes. It stands before OkPrefix,
// Syntax and PrintSyntax because these are built from it, and globals in one file are initialised
// from top to bottom.
const QByteArray Bar("\xA6");
const QByteArray OkPrefix = "STAT" + Bar + "OK" + Bar;

// One row of the printer table, in the order of the columns that writePrinters fills. An empty
// redir means that the printer names no other to take over its jobs.
struct PortRow {
    const char *file, *desc, *id, *redir;
};

// Builds PRNTPORT.DBF in the folder from the rows, one posted record each. The row order matters:
// tests find printers by position in Printers() and in the STATUS GET reply. A test may call it
// again while the server is online to change the table under the spooler.
void writePrinters(const QString &folder, const std::vector<PortRow> &rows)
{
    const std::string path = test::createSiteTable(folder, QStringLiteral("PRNTPORT.DBF"));
    dbf::DbfTable t;
    t.open(path);
    for (const PortRow &r : rows) {
        t.append();
        t.setText("FILENAME", r.file);
        t.setText("PORTDESC", r.desc);
        t.setText("PORTID", r.id);
        t.setText("REDIR", r.redir);
        t.post();
    }
}

// The rows are picked for their edge cases. "prn" is in lower case while replies say PRN, K1
// redirects to it, L1 and L2 redirect to each other, and SLIP shares the port id 001001 with prn.
// Printers()[0] is prn and Printers()[1] is K1. ZZ, NOSUCH and BAR are left out on purpose, as
// tests use them as unknown names.
const std::vector<PortRow> SitePrinters = {
    {"prn", "Front counter", "001001", ""}, {"K1", "Kitchen one", "001002", "prn"},
    {"L1", "Loop one", "001003", "L2"},     {"L2", "Loop two", "001004", "L1"},
    {"SLIP", "Slip printer", "001001", ""},
};

class Spooler : public testing::Test {
protected:
    // Prepares the folders, the table and the callbacks but loads nothing yet. A test can
    // therefore put files into Print, or replace that folder, before goOnline() runs the start-up
    // scan.
    void SetUp() override
    {
        QDir(data.path()).mkdir(QStringLiteral("Print"));
        QDir(data.path()).mkdir(QStringLiteral("Debug"));
        SetStatusLogDataPath(data.path());
        writePrinters(data.path(), SitePrinters);
        start = QDateTime::currentDateTime();
        spooler.SetDataPath(data.path());
        // The spooler's time is the start time plus the offset, so it stands still until advance()
        // is called. This lets tests expect an exact time in a status row and a fixed day in the
        // log's name.
        spooler.SetClock([this] { return start.addMSecs(offsetMs.load()); });
        dispatcher.SetDataPath(data.path());
        dispatcher.RegisterFamily("PRINT", [this](TSvrRxTx &c) { spooler.Net_PrintFamily(c); });
    }

    // Loads the printers and the queued files, then goes online with two push terminals.
    void goOnline()
    {
        spooler.Create();
        // A port base found free can be taken before the listeners bind to it. Activation then
        // throws, the half-made listeners are destroyed and another base is tried, up to five
        // times.
        for (int attempt = 0; attempt < 5 && !listeners; ++attempt) {
            base = test::freePortBase();
            auto l = std::make_unique<TServerListeners>(
                base, [this](TSvrRxTx &c) { dispatcher.DispatchRequest(c); });
            // Set before activation, so that no accepted connection can change the slot list
            // without waking the wait below.
            l->List().SetOnChange([this] { slotsChanged.notify(); });
            try {
                l->SetActive(true);
                // The member is filled only after activation succeeded, so a non-null pointer both
                // ends the loop and means that the server is up.
                listeners = std::move(l);
            } catch (const std::exception &) {
            }
        }
        ASSERT_TRUE(listeners);
        spooler.SetPush([this](const QByteArray &text) { listeners->PushToClients(text); });
        ASSERT_TRUE(pushA.connectTo(base));
        ASSERT_TRUE(pushB.connectTo(base));
        // A connected client is not yet an accepted one, and a push reaches accepted connections
        // only. Without this wait the first push of a test could miss a terminal.
        slotsChanged.waitUntil([this] { return listeners->List().ActiveCount() >= 2; });
        ASSERT_EQ(listeners->List().ActiveCount(), 2);
    }

    // The push callback goes first because it uses the listeners, and the listeners go before the
    // spooler and dispatcher that their request callback uses. The status log's path is cleared
    // last, as the data folder vanishes with the fixture.
    void TearDown() override
    {
        // A push runs after its reply: the last one may still be on its way.
        spooler.SetPush({});
        listeners.reset();
        SetStatusLogDataPath({});
    }

    // Requests go to the second port, base + 1, while pushA and pushB stay connected to the first.
    QList<QByteArray> ask(const QByteArray &line) { return Client::request(base + 1, {line}); }
    // The reply's first line; "OK" for a bare status line of success.
    QByteArray one(const QByteArray &line)
    {
        // Turns a reply into one value to compare. A single OK status line gives "OK", and a data
        // line followed by an OK status gives the data line.
        const QList<QByteArray> reply = ask(line);
        if (reply.size() == 1 && reply[0].startsWith(OkPrefix))
            return "OK";
        if (reply.size() == 2 && reply[1].startsWith(OkPrefix))
            return reply[0];
        // Other replies come back whole, joined with "|", so an error status can be compared as
        // text and an unexpected extra line shows up in the failure message.
        return reply.isEmpty() ? QByteArray("<nothing>") : reply.join("|");
    }
    QString print(const QString &name) const { return data.path() + "/Print/" + name; }
    // Requests a file for the printer, writes the job into it and queues it.
    QByteArray queue(const QByteArray &printer, const QByteArray &body)
    {
        // The reply is "PRINT", the bar and the name. The first two take 5 + 1 bytes, so mid(6)
        // leaves for example "K1.L00".
        const QByteArray name = one("PRINT" + Bar + "REQUEST" + Bar + printer).mid(6);
        writeFile(print(QString::fromLatin1(name)), body);
        // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + name), "OK");
        return name;
    }
    // The cast comes before the multiplication, so the product is worked out in 64 bits.
    void advance(int seconds) { offsetMs += qint64(seconds) * 1000; }

    // Declared first and so destroyed last: the folder outlives the spooler and the listeners that
    // work in it.
    QTemporaryDir data;
    QDateTime start;
    // Atomic because the test moves it while the server may be reading the clock on another
    // thread.
    std::atomic<qint64> offsetMs{0};
    TSrvPrinter spooler;
    TRequestDispatcher dispatcher;
    test::Notice slotsChanged;
    // Declared after the spooler, the dispatcher and slotsChanged, which its callbacks use, so
    // that it is destroyed before them even without TearDown.
    std::unique_ptr<TServerListeners> listeners;
    int base = 0;
    Client pushA, pushB;
};

TEST_F(Spooler, JobGoesFromRequestToPrinterAndLog)
{
    goOnline();
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "prn"), "PRINT" + Bar + "PRN.L00");
    // A request creates the file at once with a two-byte placeholder, the bar and "H". That
    // reserves the name, so the next request moves on to L01.
    EXPECT_EQ(readFile(print("PRN.L00")), Bar + "H");
    // The next terminal gets the next name.
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "PRN"), "PRINT" + Bar + "PRN.L01");

    writeFile(print("PRN.L00"), "job one\r\n");
    // Command words and file names are matched without regard to case: this queues PRN.L00.
    EXPECT_EQ(one("print" + Bar + "print" + Bar + "prn.l00"), "OK");
    const QByteArray push = "PRINT" + Bar + "PRN\r\n";
    EXPECT_EQ(pushA.receive(5000, push.size()), push);
    EXPECT_EQ(pushB.receive(5000, push.size()), push);
    // Queuing takes the job from its request name to a numbered one: PRN.L00 is gone and its bytes
    // are in PRN.001.
    EXPECT_FALSE(QFileInfo::exists(print("PRN.L00")));
    EXPECT_EQ(readFile(print("PRN.001")), QByteArray("job one\r\n"));

    // Another printer's poll gets nothing; the printer's own poll gets the job until it is complete.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "K1"), "PRINT" + Bar);
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "PRN.001");
    // Asking twice shows that NEXT does not take the job off the list. Only the COMPLETE report
    // does, so a printer that fails halfway can fetch the job again.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "PRN.001");
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "COMPLETE" + Bar + "PRN" + Bar + "PRN.001"), "OK");
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar);
    EXPECT_TRUE(spooler.Jobs().isEmpty());

    // The second job of the day follows the first in the day's log after the marker.
    writeFile(print("PRN.L01"), "job two");
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + "PRN.L01"), "OK");
    // The number moves on to 002 although the list was empty.
    EXPECT_EQ(spooler.Jobs(), QList<QByteArray>{"PRN.002"});
    const QString log = print(start.toString(QStringLiteral("yyyyMMdd")) + ".plg");
    // The marker line is written before a later job, not after each one, so a log with a single
    // job holds just that job's bytes.
    EXPECT_EQ(readFile(log), QByteArray("job one\r\n-> E * O * F <-\r\njob two"));
}

TEST_F(Spooler, SilentPrinterHandsItsJobsToItsTarget)
{
    goOnline();
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "ERROR" + Bar + "K1" + Bar), "OK");
    // A printer in error still accepts jobs; its state decides only who is given them. The queued
    // number is not taken from the request name, as K1.L00 becomes K1.001.
    const QByteArray job = queue("K1", "kitchen");
    EXPECT_EQ(job, "K1.L00");
    EXPECT_EQ(spooler.Jobs(), QList<QByteArray>{"K1.001"});

    // PRN reports: it serves K1's jobs.
    advance(5);
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "IDLE" + Bar + "PRN" + Bar), "OK");
    advance(5);
    // PRN reported five seconds ago, which is recent enough for it to stand in for K1.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "K1.001");
    // Twenty seconds of silence: K1's job goes to no one; that poll marks PRN polled again.
    advance(20);
    // PRN's last contact is now 20 seconds old, so it does not count as a working target while
    // this poll is answered. The poll itself renews the contact, and the same question succeeds on
    // the next line.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar);
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "K1.001");
    // K1 back on line serves itself; PRN no longer gets its job.
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "IDLE" + Bar + "K1" + Bar), "OK");
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar);
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "K1"), "PRINT" + Bar + "K1.001");
}

// With L1 in error and L2 off line, following the redirections leads from L1 to L2 and back to L1.
// The search has to end with an empty name instead of going round for ever.
TEST_F(Spooler, RedirectionLoopGivesNoTarget)
{
    goOnline();
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "ERROR" + Bar + "L1" + Bar), "OK");
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "OFFLINE" + Bar + "L2" + Bar), "OK");
    queue("L1", "loop");
    // The name is passed with its dot, as it stands at the front of a job file's name.
    const int l1 = spooler.FindPrinter("L1.");
    const int l2 = spooler.FindPrinter("L2.");
    EXPECT_EQ(spooler.ResolveRedirect(l1), QByteArray());
    EXPECT_EQ(spooler.ResolveRedirect(l2), QByteArray());
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar);
    // L2 is the target in L1's row, yet polling does not bring it L1's job while the loop has no
    // working end.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "L2"), "PRINT" + Bar);
    // The printer's own poll always gets its job.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "L1"), "PRINT" + Bar + "L1.001");
}

TEST_F(Spooler, RequestNamesSkipFreshFilesAndReuseStaleOnes)
{
    goOnline();
    // L00 was written just now and may belong to a terminal still at work, so it is passed over.
    // L01 is 400 seconds old, which counts as abandoned, and its old content is replaced by the
    // placeholder.
    writeFile(print("PRN.L00"), "being written");
    writeFile(print("PRN.L01"), "left over");
    setFileTime(print("PRN.L01"), QDateTime::currentDateTime().addSecs(-400));
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "PRN"), "PRINT" + Bar + "PRN.L01");
    EXPECT_EQ(readFile(print("PRN.L01")), Bar + "H");
    EXPECT_EQ(readFile(print("PRN.L00")), QByteArray("being written"));

    // L02 to L99 are handed out (to many terminals: each holds a few), then every name is taken.
    auto from = [this](int i) {
        Client client;
        if (!client.connectTo(base + 1, ("127.0.1." + QByteArray::number(i / 4)).constData()) ||
            !client.sendRequest({"PRINT" + Bar + "REQUEST" + Bar + "PRN"}))
            return QByteArray("<no connection>");
        const QList<QByteArray> reply = client.readReply();
        return reply.size() == 2 ? reply[0] : reply.value(0);
    };
    for (int i = 2; i <= 99; ++i)
        ASSERT_EQ(from(i), "PRINT" + Bar + "PRN.L" + QByteArray::number(i).rightJustified(2, '0'));
    EXPECT_EQ(from(200), "STAT" + Bar + "Net_Print - Could not assign print file : no free request name for PRN");
    // A name is free again as soon as its file is gone, and the lowest free one is handed out.
    ASSERT_TRUE(QFile::remove(print("PRN.L00")));
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "PRN"), "PRINT" + Bar + "PRN.L00");
}

// A terminal holds a few request files at a time; an unknown printer changes no printer's state;
// a job over the size limit is refused and left; placeholders nobody wrote go at a start.
TEST_F(Spooler, RequestsJobsAndReportsAreBounded)
{
    // L40 holds nothing but the placeholder and is removed at the start. L41 has real content and
    // stays, although neither was ever queued.
    writeFile(print("PRN.L40"), Bar + "H");
    writeFile(print("PRN.L41"), "a job being written");
    goOnline();
    EXPECT_FALSE(QFileInfo::exists(print("PRN.L40")));
    EXPECT_TRUE(QFileInfo::exists(print("PRN.L41")));

    QList<QByteArray> names;
    // Eight waiting files are allowed and the ninth request is refused. Queuing one of them makes
    // room, so the request after that succeeds.
    for (int i = 0; i < 8; ++i)
        names << one("PRINT" + Bar + "REQUEST" + Bar + "K1").mid(6);
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "K1"),
              "STAT" + Bar + "Net_Print - Too many print files waiting for a job from this terminal");
    writeFile(print(QString::fromLatin1(names[0])), "kitchen");
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + names[0]), "OK");
    EXPECT_TRUE(one("PRINT" + Bar + "REQUEST" + Bar + "K1").startsWith("PRINT" + Bar + "K1.L"));

    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "PRINTING" + Bar + "PRN" + Bar + "PRN.001"), "OK");
    // An unknown printer is answered OK, but PRN must keep the state and job it has just reported.
    // A reload that reset the printers would show up here as Init.
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "IDLE" + Bar + "NOSUCH"), "OK");
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "NOSUCH"), "PRINT" + Bar);
    EXPECT_EQ(spooler.Printers()[0].state, TSrvPrinter::State::Print);
    EXPECT_EQ(spooler.Printers()[0].job, QByteArray("PRN.001"));

    const QByteArray big = "PRN.L50";
    writeFile(print(QString::fromLatin1(big)), "x");
    QFile sparse(print(QString::fromLatin1(big)));
    // Growing the file by resize gives it a size one byte over the limit without writing that much
    // data.
    ASSERT_TRUE(sparse.resize(TSrvPrinter::MaxJobBytes + 1));
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + big),
              "STAT" + Bar + "Net_Print - Print file too large - " + big + " (the most is 4 MiB)");
    // The refused job stays on disk, is not queued and adds nothing to the day's log, which holds
    // only "kitchen".
    EXPECT_TRUE(sparse.exists());
    EXPECT_EQ(spooler.Jobs(), QList<QByteArray>{"K1.001"});
    EXPECT_EQ(readFile(print(start.toString(QStringLiteral("yyyyMMdd")) + ".plg")), QByteArray("kitchen"));
}

TEST_F(Spooler, JobOfAnUnknownPrinterIsLoggedAndDeleted)
{
    goOnline();
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "ZZ"), "STAT" + Bar + "Net_Print - No printer ZZ");
    // REQUEST gives no name for an unknown printer, so the test puts the file there itself. PRINT
    // logs it, pushes the printer's name and deletes it, while the reply is an error.
    writeFile(print("ZZ.L00"), "nobody's");
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + "ZZ.L00"),
              "STAT" + Bar + "Net_Print - Could not print file - ZZ.L00");
    const QByteArray push = "PRINT" + Bar + "ZZ\r\n";
    EXPECT_EQ(pushA.receive(5000, push.size()), push);
    EXPECT_EQ(QDir(data.path() + "/Print").entryList(QDir::Files),
              QStringList{start.toString(QStringLiteral("yyyyMMdd")) + ".plg"});
    EXPECT_TRUE(spooler.Jobs().isEmpty());
}

// Bad requests: one status line, no file touched, no push.
struct BadRequest {
    // Becomes the last part of the test's name, so it must be unique and made of characters that
    // googletest accepts there.
    const char *name;
    QByteArray request;
    QByteArray reply;
};

class SpoolerBadInput : public Spooler, public testing::WithParamInterface<BadRequest> {};

TEST_P(SpoolerBadInput, OneStatusLineNothingChanged)
{
    goOnline();
    // A real waiting job gives a wrongly accepted request something to act on. If "../PRN.L05"
    // were cut down to its last part instead of refused, this file would be queued and the listing
    // would change.
    writeFile(print("PRN.L05"), "waiting");
    // Taken after goOnline(), so that changes made by the start-up scan do not count.
    const QStringList before = QDir(data.path() + "/Print").entryList(QDir::Files);
    const QList<QByteArray> reply = ask(GetParam().request);
    ASSERT_EQ(reply.size(), 1);
    EXPECT_EQ(reply[0], GetParam().reply);
    EXPECT_EQ(QDir(data.path() + "/Print").entryList(QDir::Files), before);
    // A push follows its reply, so silence can be judged only after waiting a little.
    EXPECT_EQ(pushA.receive(200), QByteArray());
    EXPECT_TRUE(spooler.Jobs().isEmpty());
}

// Two wordings are in use: PRINT without a proper file name answers with PrintSyntax, the other
// malformed requests with Syntax. Both repeat the request as it was sent.
const QByteArray Syntax = "STAT" + Bar + "Syntax Error : ";
const QByteArray PrintSyntax = "STAT" + Bar + "Syntax Error - Net_Print : ";

INSTANTIATE_TEST_SUITE_P(
    Refused, SpoolerBadInput,
    testing::Values(
        BadRequest{"Bare", "PRINT", Syntax + "PRINT"},
        BadRequest{"RequestWithoutPrinter", "PRINT" + Bar + "REQUEST", Syntax + "PRINT" + Bar + "REQUEST"},
        BadRequest{"RequestOutOfFolder", "PRINT" + Bar + "REQUEST" + Bar + "../X",
                   Syntax + "PRINT" + Bar + "REQUEST" + Bar + "../X"},
        BadRequest{"RequestNameTooLong", "PRINT" + Bar + "REQUEST" + Bar + "PRINTER12",
                   Syntax + "PRINT" + Bar + "REQUEST" + Bar + "PRINTER12"},
        BadRequest{"PrintWithoutFile", "PRINT" + Bar + "PRINT", PrintSyntax + "PRINT" + Bar + "PRINT"},
        BadRequest{"PrintOutOfFolder", "PRINT" + Bar + "PRINT" + Bar + "../PRN.L05",
                   PrintSyntax + "PRINT" + Bar + "PRINT" + Bar + "../PRN.L05"},
        BadRequest{"PrintQueuedName", "PRINT" + Bar + "PRINT" + Bar + "PRN.005",
                   PrintSyntax + "PRINT" + Bar + "PRINT" + Bar + "PRN.005"},
        BadRequest{"PrintLog", "PRINT" + Bar + "PRINT" + Bar + "20240101.plg",
                   PrintSyntax + "PRINT" + Bar + "PRINT" + Bar + "20240101.plg"},
        BadRequest{"NextWithoutPrinter", "PRINT" + Bar + "NEXT", Syntax + "PRINT" + Bar + "NEXT"},
        BadRequest{"UnknownWord", "PRINT" + Bar + "SHRED" + Bar + "PRN",
                   "STAT" + Bar + "Unknown Command - \"SHRED\""}),
    [](const testing::TestParamInfo<BadRequest> &row) { return std::string(row.param.name); });

// The push does not depend on the job being found: the terminals are told to look at PRN even
// though the reply is an error.
TEST_F(Spooler, MissingFileIsReportedAndStillPushed)
{
    goOnline();
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + "PRN.L42"),
              "STAT" + Bar + "Net_Print - File does not exist - PRN.L42");
    const QByteArray push = "PRINT" + Bar + "PRN\r\n";
    EXPECT_EQ(pushB.receive(5000, push.size()), push);
}

// A job found only in another spelling is queued under that spelling; a folder is no job.
TEST_F(Spooler, JobInAnotherSpellingIsQueuedAndAFolderIsNot)
{
    goOnline();
    writeFile(print("prn.l07"), "lower case");
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + "PRN.L07"), "OK");
    // The new name keeps the spelling found on disk, not the one in the request, so prn.l07
    // becomes prn.001.
    EXPECT_EQ(spooler.Jobs(), QList<QByteArray>{"prn.001"});
    EXPECT_EQ(readFile(print("prn.001")), QByteArray("lower case"));
    EXPECT_EQ(readFile(print(start.toString(QStringLiteral("yyyyMMdd")) + ".plg")), QByteArray("lower case"));

    ASSERT_TRUE(QDir(data.path() + "/Print").mkdir(QStringLiteral("PRN.L08")));
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + "PRN.L08"),
              "STAT" + Bar + "Net_Print - Not a print file - PRN.L08");
    EXPECT_EQ(spooler.Jobs(), QList<QByteArray>{"prn.001"});
}

TEST_F(Spooler, StatusReportsAndTheStatusTable)
{
    goOnline();
    // An unknown word changes nothing and is still answered OK.
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "BUSY" + Bar + "PRN"), "OK");
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "PRINTING" + Bar + "PRN" + Bar + "PRN.001"), "OK");
    queue("PRN", "x");

    const QList<QByteArray> reply = ask("PRINT" + Bar + "STATUS" + Bar + "GET");
    // Eight lines are the opening DATA, one row for each of the five printers, the closing line of
    // bar and DATA, and the status.
    ASSERT_EQ(reply.size(), 8);
    EXPECT_EQ(reply[0], QByteArray("DATA"));
    // The clock has not moved, so the rows carry exactly the start time, even for K1, which has
    // not reported.
    const QByteArray time = start.toString(QStringLiteral("hh:mm:ss")).toLatin1();
    EXPECT_EQ(reply[1], "PRN" + Bar + "Front counter" + Bar + "001001" + Bar + Bar + "PRINT" + Bar
                            + "PRN.001" + Bar + time + Bar + "0");
    EXPECT_EQ(reply[2], "K1" + Bar + "Kitchen one" + Bar + "001002" + Bar + "PRN" + Bar + "INIT" + Bar + Bar
                            + time + Bar + "0");
    EXPECT_EQ(reply[6], Bar + "DATA");
    EXPECT_TRUE(reply[7].startsWith(OkPrefix));

    // A report for a printer added to the table reloads it; REDIRECT reloads it too.
    std::vector<PortRow> more = SitePrinters;
    more.push_back({"BAR", "Bar printer", "001005", ""});
    writePrinters(data.path(), more);
    // BAR is not among the loaded printers, so the spooler reads the table again and then applies
    // the report. BAR is the sixth row and so has index 5.
    EXPECT_EQ(one("PRINT" + Bar + "STATUS" + Bar + "OFFLINE" + Bar + "BAR" + Bar), "OK");
    ASSERT_EQ(spooler.Printers().size(), 6u);
    EXPECT_EQ(spooler.Printers()[5].state, TSrvPrinter::State::Off);
    // The reload reset the others, but the job list stays.
    EXPECT_EQ(spooler.Printers()[0].state, TSrvPrinter::State::Init);
    EXPECT_EQ(spooler.Jobs().size(), 1);
    EXPECT_EQ(one("PRINT" + Bar + "REDIRECT"), "OK");
    // Off turning back into Init is the visible sign that REDIRECT loaded the table anew.
    EXPECT_EQ(spooler.Printers()[5].state, TSrvPrinter::State::Init);
}

TEST_F(Spooler, StartUpListsQueuedFilesInTheOrderWritten)
{
    const QString folder = data.path() + "/Print";
    writeFile(print("PRN.005"), "older");
    setFileTime(print("PRN.005"), QDateTime::currentDateTime().addSecs(-120));
    writeFile(print("prn.003"), "newer");
    setFileTime(print("prn.003"), QDateTime::currentDateTime().addSecs(-60));
    writeFile(print("K1.007"), "same age");
    setFileTime(print("K1.007"), QDateTime::currentDateTime().addSecs(-60));
    writeFile(print("ZZ.001"), "gone printer");
    writeFile(print("SLIP.001"), "slip");
    writeFile(print("PRN.L03"), "request");
    goOnline();
    // The oldest comes first. K1.007 and prn.003 are given the same age and come out by name, not
    // in the order the test wrote them.
    EXPECT_EQ(spooler.Jobs(), (QList<QByteArray>{"PRN.005", "K1.007", "prn.003"}));
    // The start deletes a queued file whose printer is not in the table. SLIP.001 is treated
    // differently: its printer is in the table, so the file stays on disk but is not listed.
    EXPECT_FALSE(QFileInfo::exists(print("ZZ.001")));
    EXPECT_TRUE(QFileInfo::exists(print("SLIP.001")));
    EXPECT_TRUE(QFileInfo::exists(print("PRN.L03")));
    // PRN.005 and prn.003 both count for the first printer, as case is ignored when a file is
    // matched to its printer.
    EXPECT_EQ(spooler.Printers()[0].jobCount, 2);
    EXPECT_EQ(spooler.Printers()[1].jobCount, 1);
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "PRN.005");
    // A listed file that vanished is dropped when met.
    ASSERT_TRUE(QFile::remove(print("PRN.005")));
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "prn.003");
    EXPECT_EQ(spooler.Jobs(), (QList<QByteArray>{"K1.007", "prn.003"}));
}

// A link, a FIFO or a folder put at the day's print log: the job still goes to its printer, the
// status log names the log file, and what was put there is left as it was.
class SpoolerPlantedLog : public Spooler, public testing::WithParamInterface<test::Planted> {};

TEST_P(SpoolerPlantedLog, JobIsQueuedAndThePlantedLogUntouched)
{
    const QString day = start.toString(QStringLiteral("yyyyMMdd")) + ".plg";
    const QString outside = data.path() + "/outside.txt";
    ASSERT_TRUE(test::plant(GetParam(), print(day), outside));
    goOnline();
    // queue() itself expects the PRINT request to be answered OK, so a log that cannot be written
    // does not fail the job.
    queue("PRN", "receipt");
    EXPECT_EQ(spooler.Jobs().size(), 1);
    EXPECT_TRUE(test::awaitFileText(data.path() + "/Debug/STATUS.TXT",
                                    QFile::encodeName(day) + " is not a regular file"));
    EXPECT_TRUE(test::plantedIntact(GetParam(), print(day), outside));
}

INSTANTIATE_TEST_SUITE_P(Shared, SpoolerPlantedLog,
                         testing::Values(test::Planted::Link, test::Planted::Fifo, test::Planted::Folder),
                         [](const auto &p) { return std::string(test::plantedName(p.param)); });

// A link put in place of the print folder: the start lists nothing from its target and removes
// nothing there, and a job named in it is not read.
TEST_F(Spooler, LinkedPrintFolderIsNeitherListedNorEmptied)
{
    const QString elsewhere = data.path() + "/elsewhere";
    // rmdir removes only an empty folder, so this must happen before anything is written to Print.
    ASSERT_TRUE(QDir(data.path()).rmdir(QStringLiteral("Print")));
    // Each file would show a different mistake if the link were followed: the placeholder and the
    // file of the unknown printer would be deleted, PRN.005 would be listed, and PRN.L04 is the
    // job named in the PRINT request below.
    const std::map<QString, QByteArray> files = {
        {"PRN.L03", Bar + "H"}, {"ZZ.001", "gone printer"}, {"PRN.005", "queued"}, {"PRN.L04", "job"}};
    for (const auto &[name, bytes] : files)
        writeFile(elsewhere + "/" + name, bytes);
    ASSERT_TRUE(QFile::link(elsewhere, data.path() + "/Print"));
    goOnline();
    EXPECT_TRUE(spooler.Jobs().isEmpty());
    EXPECT_TRUE(test::awaitFileText(data.path() + "/Debug/STATUS.TXT", "is not a folder of its own"));
    EXPECT_EQ(one("PRINT" + Bar + "PRINT" + Bar + "PRN.L04"),
              "STAT" + Bar + "Net_Print - Not a print file - PRN.L04");
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar);
    EXPECT_EQ(one("PRINT" + Bar + "REQUEST" + Bar + "PRN"),
              "STAT" + Bar + "Net_Print - Could not assign print file : Print is not a folder of its own");
    for (const auto &[name, bytes] : files)
        EXPECT_EQ(readFile(elsewhere + "/" + name), bytes) << name.toStdString();
    // The loop above proves that the four files are unchanged; the count proves that REQUEST
    // created no new one beside them.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files).size(), qsizetype(files.size()));
}

} // namespace

namespace {

// The spooler plugged into the real server program.
TEST(SpoolerServer, PrintFamilyAndPushInTheProgram)
{
    test::ServerProcess server;
    // The program scans its data folder when it starts, so the table, the folder and the queued
    // file must be in place before start().
    writePrinters(server.dataDir(), SitePrinters);
    QDir(server.dataDir()).mkdir(QStringLiteral("Print"));
    writeFile(server.dataDir() + "/Print/K1.004", "queued before the start");
    ASSERT_TRUE(server.start());
    Client push(server.base());
    ASSERT_TRUE(push.isOpen());
    const int port = server.base() + 1;
    // Unlike the fixture's helper, this returns just the first line of the reply, which for a bare
    // success is the whole status line.
    auto one = [port](const QByteArray &line) { return Client::request(port, {line}).value(0); };

    // The start-up scan listed the queued file.
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "K1"), "PRINT" + Bar + "K1.004");
    const QByteArray name = one("PRINT" + Bar + "REQUEST" + Bar + "PRN");
    ASSERT_EQ(name, "PRINT" + Bar + "PRN.L00");
    writeFile(server.dataDir() + "/Print/PRN.L00", "receipt");
    // The push goes to connections of the first port only once they are accepted: one answered
    // request shows this one is.
    ASSERT_TRUE(push.sendRequest({"NOW"}));
    ASSERT_FALSE(push.readReply().isEmpty());
    EXPECT_TRUE(one("PRINT" + Bar + "PRINT" + Bar + "PRN.L00").startsWith(OkPrefix));
    EXPECT_TRUE(push.awaitLine("PRINT" + Bar + "PRN", int(test::HangGuard.count())));
    EXPECT_EQ(one("PRINT" + Bar + "NEXT" + Bar + "PRN"), "PRINT" + Bar + "PRN.001");
    const QList<QByteArray> status = Client::request(port, {"PRINT" + Bar + "STATUS" + Bar + "GET"});
    ASSERT_EQ(status.size(), 8);
    // K1 has polled but sent no report, and it is still shown as INIT. Only the start of the row
    // is compared because the real clock supplies the time after it.
    EXPECT_TRUE(
        status[2].startsWith("K1" + Bar + "Kitchen one" + Bar + "001002" + Bar + "PRN" + Bar + "INIT"));
    EXPECT_EQ(server.stop(), 0);
}

// A link, a second name or a FIFO in the print folder is never read into the print log, and the
// log is not readable by every user.
TEST(SpoolerServer, OnlyRegularJobFilesAreCopied)
{
    test::ServerProcess server;
    writePrinters(server.dataDir(), SitePrinters);
    const QString folder = server.dataDir() + "/Print";
    QDir(server.dataDir()).mkdir(QStringLiteral("Print"));
    const QString secret = server.configDir() + "/VardoBI.key";
    writeFile(secret, "SECRET-KEY");
    ASSERT_TRUE(QFile::link(secret, folder + "/PRN.L77"));
    // The path is resolved by the process that opens it, so following this link would copy the
    // server's own environment into the log.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/environ"), folder + "/PRN.L76"));
    // Opening a FIFO for reading normally blocks until a writer appears, so trying to read this
    // one could also hang the request.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/PRN.L79").constData(), 0666), 0);
    // The system may refuse a hard link, for example across file systems. The case is then skipped
    // instead of failing the test.
    const bool hardLinked = ::link(QFile::encodeName(secret).constData(),
                                   QFile::encodeName(folder + "/PRN.L78").constData()) == 0;
    ASSERT_TRUE(server.start());
    const int port = server.base() + 1;
    for (const char *name : {"PRN.L77", "PRN.L76", "PRN.L79", "PRN.L78"}) {
        if (QByteArray(name) == "PRN.L78" && !hardLinked)
            continue;
        EXPECT_EQ(Client::request(port, {"PRINT" + Bar + "PRINT" + Bar + name}).value(0),
                  "STAT" + Bar + "Net_Print - Not a print file - " + name);
    }
    // Refused files must not even cause the day's log to be created.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.plg")}, QDir::Files).isEmpty());

    writeFile(folder + "/PRN.L00", "receipt");
    EXPECT_TRUE(Client::request(port, {"PRINT" + Bar + "PRINT" + Bar + "PRN.L00"}).value(0).startsWith(OkPrefix));
    const QStringList logs = QDir(folder).entryList({QStringLiteral("*.plg")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/" + logs[0]).constData(), &st), 0);
    // The mask 0007 picks the read, write and execute bits for users who are neither the owner nor
    // in the group. None of the three may be set.
    EXPECT_EQ(st.st_mode & 0007, 0u);
    EXPECT_EQ(readFile(folder + "/" + logs[0]), QByteArray("receipt"));
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
