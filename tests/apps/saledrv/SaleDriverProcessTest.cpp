// saledrv as a program against the real server on a copy of the till's fixture data (store 100).

#include "core/FileResolver.h"
#include "core/IniFile.h"
#include "core/SettingsTable.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestPorts.h"
#include "support/TestWait.h"
#include "support/till/CheckoutScenarios.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <tuple>

using namespace norvik;
using namespace norvik::test;

namespace {

// The program under test, from the build's binary folder. Cases that need their own arguments or
// environment start it by this path.
const QString Driver = norvik::test::binaryDir() + QStringLiteral("/bin/saledrv");

// Gives each case its own data folder, state folder and server process. SetUp copies the till's
// data, writes the configuration of both programs, lets a subclass add rows through prepareData
// and only then starts the server. GoogleTest makes a new fixture object for each case, so rows
// booked by one case are never seen by another.
class SaleDriverProcessTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        // Clerk 7 in the store's summary table.
        addClerkRow(data, "7", "ANN");
        QDir().mkpath(state);
        // The driver finds the data folder through the file in its state folder, the server
        // through the one in its own configuration folder. Both must name the same folder: the
        // cases read in the tables what was booked through the two programs.
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        prepareData();
        ASSERT_TRUE(server.start());
    }

    // Rows a case needs in the data folder before the server starts (its spooler reads its printers
    // then).
    virtual void prepareData() {}

    // A case may have stopped the server itself. KeptLinkSeesTheServerGoBetweenCommands does and
    // leaves it stopped, so a second stop has to give 0 as well. A case that makes the server die
    // must start it again before it ends.
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    void startDriver(QProcess &process, const QStringList &options = {})
    {
        // Returns without waiting for the till to be up. A case that depends on a running till
        // waits for the line "= ready" first; one that closes the input at once just waits for the
        // process to end.
        startSaleDriver(process, state, server.base(), options);
    }

    // Reads the driver's output into out until it holds text; false when the driver ended first.
    static bool awaitOutput(QProcess &process, const QByteArray &text, QByteArray &out)
    {
        // Blocks until output arrives or the driver ends; the bound only guards against a hang.
        while (!out.contains(text) && process.waitForReadyRead(60000))
            out += process.readAllStandardOutput();
        // The wait also fails once the process has ended, while its last output may still be
        // unread. This read fetches it before the final check, so a text printed just before the
        // exit counts as found.
        out += process.readAllStandardOutput();
        return out.contains(text);
    }

    // Runs the commands on a started driver to the end of its input; what it printed after its start-up.
    QStringList runCommands(const QStringList &commands, const QStringList &options = {})
    {
        const SaleDriverRun driven = runSaleDriver(state, server.base(), commands, options);
        // An EXPECT, since ASSERT needs a function that returns nothing. The lines are handed back
        // even after a bad exit, so the caller's comparison shows how far the driver came.
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        return driven.lines;
    }

    // A command and all the driver prints for it (its events, then its result line).
    using Step = std::pair<const char *, QStringList>;
    // Runs the commands of the steps on one started driver; its output after start-up is theirs.
    // tidy, when given, evens out what differs from run to run before the output is compared.
    void expectSteps(std::span<const Step> steps, const std::function<void(QStringList &)> &tidy = {})
    {
        // The commands go into one session and their outputs into one expected transcript. A step
        // therefore sees the state the earlier steps left, and one line too many or too few
        // anywhere fails the case.
        QStringList commands, expected;
        for (const auto &[command, output] : steps) {
            commands << command;
            expected += output;
        }
        QStringList said = runCommands(commands);
        if (tidy)
            tidy(said);
        // Compared as one std::string, which GoogleTest prints as readable text with a line by
        // line difference.
        EXPECT_EQ(said.join('\n').toStdString(), expected.join('\n').toStdString());
    }

    // The order of these members matters. data and state are built from dir.path(), so dir has to
    // come first; members are destroyed in reverse, so the server object is gone before the folder
    // is removed.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
};

// Speaks to the driver over its standard input without expectSteps, because the output of help has
// to be separated from the results. It also shows the form of the dialogue: a command ends with "=
// value" or with "! error", and an error does not end the session.
TEST_F(SaleDriverProcessTest, RunsCommandsOnTheStartedTill)
{
    const Step steps[] = {
        {"TPosClerk.SetClerk|99", {"! EClerk: Clerk 99 does not exist !"}},
        {"TPosClerk.AllowPrintJournal", {"= false"}},
        {"TPosClerk.SetClerk|7", {"="}},
        {"TPosClerk.GetClerkNumber", {"=     7"}},
        {"TPosClerk.Name", {"= ANN"}},
        {"TSell.LineCount", {"= 0"}},
        {"line|1|CODE=1001|QTY=2", {"="}},
        {"line?|1|CODE", {"= 1001"}},
        {"line?|1|QTY", {"= 2.0000"}},
        {"TSell.LineCount", {"= 1"}},
        {"line?|2|CODE", {"! saledrv: line \"2\" does not exist (1 to 1)"}},
        {"hub?|TermID", {"= 000"}},
        // The payment's rules over the tender totals, tenders named by their catalogue key.
        {"TPosMoney.SetSaleTotal|10", {"="}},
        {"TPosMoney.SetAmount|card2|4", {"="}},
        {"PaymentSession.DueFor|CASH", {"= 6.0000"}},
        {"PaymentSession.Balance|false", {"= true|6.0000|false|0|false"}},
        {"PaymentSession.DueFor|EFTPOS", {"! saledrv: no tender \"EFTPOS\" (PaymentSession.Tenders lists them)"}},
        {"Bogus|1", {"! saledrv: Unknown command \"Bogus\"; help lists the commands"}},
    };
    QByteArray input;
    QStringList expected;
    for (const auto &[command, output] : steps) {
        input += QByteArray(command) + '\n';
        expected += output;
    }
    input += "help\n";
    // help closes with a bare "=" like any other command. Just that line is expected here, as its
    // "help|" lines are taken out and checked on their own further down.
    expected << "=";

    QProcess driver;
    startDriver(driver);
    ASSERT_TRUE(driver.waitForStarted());
    driver.write(input);
    // The end of the input is what ends the driver. Without it the process would wait for more
    // commands and waitForFinished would run into its limit.
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().constData();

    QStringList lines = afterReady(driver.readAllStandardOutput());
    QStringList help;
    for (const QString &line : lines)
        if (line.startsWith("help|"))
            help << line;
    // Taken out after they were copied to help, so that the transcript holds the results alone and
    // help's long list does not have to be written out here.
    lines.removeIf([](const QString &line) { return line.startsWith("help|"); });
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
    for (const char *line : {"help|TPosClerk.SetClerk|Code", "help|TSell.LineCount[=value]",
                             "help|line|n|CODE[=value]", "help|pp|n|Amount[=value]",
                             "help|hub|Covers[=value]", "help|PaymentSession.DueFor|Tender",
                             "help|answer|value"})
        EXPECT_TRUE(help.contains(line)) << line;
}

// A peer the default gate admits (no AllowedPeers key) makes no clerk and renames none over TRSUM: the
// code it booked is no manager at the till, and the clerk it named keeps the setup page's name.
TEST_F(SaleDriverProcessTest, ClerkBookedOverTheWireIsNoManager)
{
    // Lines are written with "|" to be readable and sent with the byte 0xA6, which separates
    // fields on the wire; the reply is turned back the same way. Each call opens a new connection
    // and returns the last line of the reply, or an empty text when none came, which then fails
    // the comparison instead of reading past an empty list.
    auto booked = [&](const char *line) {
        Client peer;
        EXPECT_TRUE(peer.connectTo(server.base() + 1, "127.0.0.2"));
        EXPECT_TRUE(peer.sendRequest({QByteArray(line).replace('|', "\xA6")}));
        const QList<QByteArray> reply = peer.readReply();
        return reply.isEmpty() ? QByteArray() : QByteArray(reply.back()).replace("\xA6", "|");
    };
    // Clerk 79 has no row in the summary table, so the booking is refused outright. Clerk 7 has
    // one from SetUp, so the next booking is accepted, but the name it carries must not replace
    // ANN.
    EXPECT_EQ(booked("TRSUM|100|ONE|5|79|Intruder79|0|0|0|0|0"),
              "STAT|TRSUM_Section - Clerk 79 is not set up; clerks are made on the clerk setup page");
    EXPECT_TRUE(booked("TRSUM|100|ONE|5|7|Intruder7|0|0|0|0|0").startsWith("STAT|OK|"));
    // Asks the till itself, after both bookings: a reply of the server alone would not prove that
    // the table stayed as it was.
    const Step steps[] = {
        {"TPosClerk.SetClerk|79", {"! EClerk: Clerk 79 does not exist !"}},
        {"TPosClerk.IsManager", {"= false"}},
        {"TPosClerk.IsManagerCode|79", {"= false"}},
        {"TPosClerk.SetClerk|7", {"="}},
        {"TPosClerk.Name", {"= ANN"}},
    };
    expectSteps(steps);
}

// A clerk without rights: a refund, the reports, opening the drawer and the clerk page are refused as
// on the window, and a manager's prompt nothing answers says no.
TEST_F(SaleDriverProcessTest, RefundAndReportsNeedTheClerksRights)
{
    const QString managerOnly = "box|Contact Store Manager|The clerk that is logged on does not have the right "
                                "\"Manager\": Setup / Options needs a manager's ID.";
    // Clerk 7 creates clerk 21 with every option and report digit at 0, and 21 then signs on and
    // meets each gate in turn. No answers are queued, so the ask lines show what the till goes by:
    // false for clerk 21, and the command is refused; true for clerk 7 at the end, and the refund
    // begins. A refused command must also leave the state alone, hence the checks that the mode is
    // still Sale and that the parked line is still counted.
    const Step steps[] = {
        // No clerk signed on: no manager.
        {"TClerkSetup.New", {managerOnly, "= Refused"}},
        {"TPosClerk.SetClerk|7", {"="}},
        {"TClerkSetup.New", {"="}},
        {"TClerkSetup.Code=21", {"="}},
        {"TClerkSetup.Name=Bea", {"="}},
        {"TClerkSetup.Options=00000000000000000000", {"="}},
        {"TClerkSetup.Reports=00000000000000", {"="}},
        {"TClerkSetup.Save", {"= true"}},
        {"TPosClerk.SetClerk|21", {"="}},
        {"TClerkSetup.New", {managerOnly, "= Refused"}},
        {"TClerkSetup.Save", {managerOnly, "= Refused"}},
        {"TClerkSetup.Delete|21", {managerOnly, "= Refused"}},
        {"TCalc.OpenDrawer",
         {"ask|OnClerkPassword|false",
          "box|Contact Store Manager|The clerk that is logged on is not allowed to open the drawer using this method.",
          "= Refused"}},
        {"TCheckout.Begin|Refund",
         {"ask|OnClerkPassword|false", "! saledrv: a refund needs the right \"Allow Refund Mode\"; the gate refused"}},
        {"TCheckout.Mode", {"= Sale"}},
        {"TfPrinter.RunReport|1", {"! saledrv: the clerk has no right to report 1"}},
        // A parked line goes only with a manager's ID: none given, none taken.
        {"line|1|CODE=1001|QTY=1", {"="}},
        {"line|1|Suspended=true", {"="}},
        {"TPosMain.DeleteItem|1|false",
         {"ask|OnManagerPassword|false", "event|OnSetStatusMsgEvent|Function not Permitted for Clerk", "event|BadBeep",
          "="}},
        {"TSell.LineCount", {"= 1"}},
        // A clerk with the right confirms at the gate.
        {"TPosClerk.SetClerk|7", {"="}},
        {"TCheckout.Begin|Refund", {"ask|OnClerkPassword|true", "="}},
        {"TCheckout.Mode", {"= Refund"}},
    };
    expectSteps(steps);
}

TEST_F(SaleDriverProcessTest, SecondDriverOnTheStateFolderIsRefused)
{
    QProcess first;
    startDriver(first);
    QByteArray out;
    // The first driver has to be up before the second one starts; otherwise it would be open which
    // of the two gets the state folder.
    ASSERT_TRUE(awaitOutput(first, "= ready\n", out)) << out.constData();

    QProcess second;
    startDriver(second);
    second.closeWriteChannel();
    ASSERT_TRUE(second.waitForFinished(120000));
    // Status 1 stands for a driver that refuses to begin, as with a bad --now; a start-up that
    // fails on the data folder or the server ends with 2.
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError(),
              "saledrv is already running for " + QFile::encodeName(state) + "\n");
    // The refusal goes to standard error alone, so a script that reads results from standard
    // output finds none.
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    // Closed only now, because the first driver has to hold the state folder for as long as the
    // second one runs.
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(SaleDriverProcessTest, KeptLinkSeesTheServerGoBetweenCommands)
{
    QProcess driver;
    startDriver(driver);
    QByteArray out;
    // The driver gets no command in this case. It sits idle after its start-up when the server
    // stops, so the Disconnect event below has to come without a command that would have used the
    // link.
    ASSERT_TRUE(awaitOutput(driver, "= ready\n", out)) << out.constData();
    EXPECT_EQ(server.stop(), 0);
    ASSERT_TRUE(awaitOutput(driver, "event|Disconnect|Server\n", out)) << out.constData();
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0);
}

TEST_F(SaleDriverProcessTest, HelpFromTheCommandLineNeedsNoStartUp)
{
    QProcess driver;
    // The command stands on the command line and nothing is written to the input, so the process
    // has to end by itself.
    driver.start(Driver, {"--state-dir", state, "help"});
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0);
    const QByteArray out = driver.readAllStandardOutput();
    for (const char *line : {"help|TPosClerk.SetClerk|Code\n", "help|TPosMoney.SetCash|Value\n",
                             "help|TPosMain.ResetForNewSale\n"})
        EXPECT_TRUE(out.contains(line)) << line << " in " << out.constData();
    // The list closes with the same bare "=" that a started driver prints after help, so one
    // parser can read both.
    EXPECT_TRUE(out.endsWith("\n=\n")) << out.constData();
    // No lock file is left in the state folder, a sign that help did not go through the till's
    // start-up.
    EXPECT_FALSE(QFileInfo::exists(state + "/KAV_Tillex.lock"));
}

TEST_F(SaleDriverProcessTest, NoDataFolderEndsTheStartUp)
{
    // Replaces the file written by SetUp with one that names a folder that does not exist. The
    // server keeps its own, valid setting, so the failure is the driver's alone.
    writeFile(state + "/Halcyon.cfg",
              "[Alias]\r\nPOSPATH=" + QFile::encodeName(dir.path()) + "/missing/\r\n");
    QProcess driver;
    startDriver(driver);
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 2);
    const QString out = QString::fromUtf8(driver.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("! saledrv: " + state + " has no usable data folder")) << out.toStdString();
    // The driver must not create the folder on the way: an empty folder would hide a wrong path
    // from the next start.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));
}

// The server goes away while the driver starts (it dies at the version check of the store's
// open): the driver ends with its no-server error and status 2 instead of waiting for commands.
TEST_F(SaleDriverProcessTest, ServerGoneDuringTheStartUpEndsTheDriver)
{
    // SetUp has already started the server without a kill point. It is stopped, given one through
    // its environment, which a process takes over only when it starts, and started again.
    EXPECT_EQ(server.stop(), 0);
    server.setEnvironment(QStringLiteral("NORVIK_KILL_AT"), QStringLiteral("vers:received"));
    ASSERT_TRUE(server.restart());
    QProcess driver;
    startDriver(driver);
    // Input stays open: a driver that waited for commands would not end.
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 2);
    const QString out = QString::fromUtf8(driver.readAllStandardOutput());
    // The leading line break asks for the error on a line of its own after earlier output, and not
    // as the first thing the driver says.
    EXPECT_TRUE(out.contains("\n! saledrv: no server at 127.0.0.1\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("= ready")) << out.toStdString();
    // Waits until the killed server is gone, clears the kill point and starts a healthy server,
    // because TearDown expects an orderly stop with status 0.
    server.process().waitForFinished(120000);
    server.setEnvironment(QStringLiteral("NORVIK_KILL_AT"), QString());
    ASSERT_TRUE(server.restart());
}

// The first start imports TillexL.INI into the terminal's TillexL.DBF. Killed inside the import
// (before its second key, or with every key written but the table not yet in place), it leaves
// no table, and the next start imports again: the till is the INI's terminal.
TEST_F(SaleDriverProcessTest, FirstStartKilledInTheSettingsImportImportsAgain)
{
    writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=004\r\n");
    // Each pass is a whole cycle: no table, a start killed at the point, still no table, then a
    // normal start that answers with terminal 004. The table is removed at the top because the
    // normal start of the pass before has made one, and the import is for a first start without a
    // table.
    for (const char *point : {"settings:import-row#2", "settings:import-written"}) {
        SCOPED_TRACE(point);
        QFile::remove(state + "/TillexL.DBF");
        QProcess killed;
        startDriver(killed, {"--kill-at", point});
        killed.closeWriteChannel();
        ASSERT_TRUE(killed.waitForFinished(120000));
        // A process that dies by a signal is reported as CrashExit. A normal exit would mean that
        // the kill point was never reached and that the pass had tested nothing.
        EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardOutput().constData();
        EXPECT_FALSE(QFileInfo::exists(state + "/TillexL.DBF"));
        // The value 004 stands only in the INI file, so reading it back proves that the import ran
        // again in full.
        EXPECT_EQ(runCommands({"hub?|TermID"}), QStringList{"= 004"});
        // After the good start no *.imp file may remain, not even one the killed run left behind.
        EXPECT_EQ(QDir(state).entryList({"*.imp"}, QDir::Files), QStringList());
    }
}

// A terminal table left by an import cut short before imports were put in place whole has no
// terminal number while TillexL.INI names one: the start-up says so and the till does not sell as
// terminal 000.
TEST_F(SaleDriverProcessTest, TerminalTableWithoutTheIniTerminalEndsTheStartUp)
{
    // Writes a table that holds the store number and no terminal number. As the table exists, the
    // start-up has to notice by itself that the INI file, written next, names a terminal the table
    // lacks.
    SettingsTable::Write(state + "/TillexL.DBF", QString(), "Store:Number", "100", LockRetry::Till);
    writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=004\r\n");
    QProcess driver;
    startDriver(driver);
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 2);
    const QString out = QString::fromUtf8(driver.readAllStandardOutput());
    EXPECT_TRUE(out.contains("box|Terminal Unknown|TillexL.DBF holds no terminal number, though TillexL.INI "
                             "names terminal 004")) << out.toStdString();
    EXPECT_FALSE(out.contains("= ready")) << out.toStdString();
}

TEST_F(SaleDriverProcessTest, TenderTotalsAndTheSaleControllerOnTheStartedTill)
{
    // A sale of 12.42 paid with 20.00 gives 7.60 change: the cash total is rounded to 12.40, which
    // GetRounding reports as -0.0200. The refused inputs must not touch what was entered before,
    // so Cash is still 20.0000 after the amount that is too large, and CashOut is still 0.0000
    // after the refused 12.42. ResetForNewSale then clears the tenders and announces it through
    // three events, in this order.
    const Step steps[] = {
        {"TPosMoney.SetSaleTotal|12.42", {"="}},
        {"TPosMoney.SetCash|20.00", {"="}},
        {"TPosMoney.GetChange", {"= 7.6000"}},
        {"TPosMoney.GetRounding", {"= -0.0200"}},
        {"TPosMoney.SetTender|7|5.00", {"! out_of_range: Card number 7 is not 1 to 6"}},
        {"TPosMoney.SetCash|99999999999999999", {"! saledrv: \"99999999999999999\" is not an amount"}},
        {"TPosMoney.Cash", {"= 20.0000"}},
        {"TPosMoney.SetCashOut|12.42", {"! EKavGeneralError: Cash Out Amount is not a legal value"}},
        {"TPosMoney.CashOut", {"= 0.0000"}},
        {"TPosMain.ResetForNewSale",
         {"event|OnPartPaidChanged|0.0000", "event|OnSetStatusMsgEvent| ", "event|OnResetForNewSale", "="}},
        {"TPosMoney.Cash", {"= 0.0000"}},
        {"TPosMain.RowCount", {"= 2"}},
        {"TPosMain.GridRow|1", {"= 1|||||||"}},
    };
    expectSteps(steps);
}

TEST_F(SaleDriverProcessTest, PricesAndTotalsOnTheDayGivenByNow)
{
    // A special from 2026-05-19 to 2026-05-20: in force on the 20th only.
    const QStringList commands = {
        "line|1|CODE=1001|QTY=2|LEVEL=1|STARTDATE=2026-05-19 00:00:00|ENDDATE=2026-05-19 00:00:00",
        "line|1|Prices[0]=10.00|Prices[1]=10.00|SPECIAL1=8.00|TAX=1|TaxRate=15",
        "line|1|ENDDATE=2026-05-20 00:00:00",
        "TPosMain.CalcTotals",
        "line?|1|LINETOT",
        "hub?|TaxTotal",
        "hub?|TotalQty",
        "TPosMain.TotalText",
        "TPosMain.GridRow|1",
    };
    // Runs the same sale on a given day. Events are filtered out, and then the results of the
    // first four commands, three line commands and CalcTotals, are cut off, which leaves the five
    // values that were asked for.
    const auto run = [&](const char *now) {
        return runCommands(commands, {"--now", now}).filter(QRegularExpression("^[=!]")).mid(4).join('\n');
    };
    // On the 20th two items at the special price of 8.00 make 16.00. The tax of 15 percent is
    // contained in the price: 16.00 x 15 / 115 = 2.0870. A day later the normal price applies: 2 x
    // 10.00 = 20.00 with 2.6087 tax.
    EXPECT_EQ(run("2026-05-20 09:30:00").toStdString(),
              "= 16.0000\n= 2.0870\n= 2.0000\n= $16.00\n= 1||1001||2.0000|8.0000|0.0000|16.0000");
    EXPECT_EQ(run("2026-05-21 09:30:00").toStdString(),
              "= 20.0000\n= 2.6087\n= 2.0000\n= $20.00\n= 1||1001||2.0000|10.0000|0.0000|20.0000");
}

TEST_F(SaleDriverProcessTest, NowMustBeATime)
{
    QProcess driver;
    // The input stays open, so a driver that took this text for a time would go on to wait for
    // commands and the case would fail at the wait below.
    startDriver(driver, {"--now", "20.05.2026"});
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 1);
    EXPECT_TRUE(driver.readAllStandardError().startsWith(
        "saledrv: --now \"20.05.2026\" is no time of the form yyyy-mm-dd hh:nn:ss\n"));
}

TEST_F(SaleDriverProcessTest, BookkeepingOnTheStartedTill)
{
    // Books one amount of each kind, with inputs that should leave no trace mixed in: a cash sale
    // of 0 and an operation that TCalc does not have. The masked card number keeps the last four
    // of its sixteen digits.
    const Step steps[] = {
        {"TCalc.AddCashSale|12.50", {"="}},
        {"TCalc.AddCashSale|0", {"="}},
        {"TCalc.AddGST|1.50|15.00|-2.00", {"="}},
        {"TCalc.AddTimeOfDay|23|4.00|2", {"="}},
        {"TCalc.FindOrAddTrSum|5|7|", {"= true"}},
        {"TCalc.AddCard|1|5.00", {"! saledrv: TCalc has no operation or field \"AddCard\""}},
        {"TCalc.DiscountNumber|11", {"= 689"}},
        {"TCalc.OfferNumber|BA", {"= 16961"}},
        {"TCalc.MaskedCardNumber|4111111111111111", {"= ************1111"}},
        {"TCalc.Overflows", {"= 0"}},
    };
    expectSteps(steps);
    // Rows are compared in the order they stand in the file. Clerk 7 comes first with empty
    // totals, from SetUp; FindOrAddTrSum found that row and added none. The cash row counts 1.00,
    // so the sale of 0 was not counted. The three tax amounts have a row each, and hour 23 is kept
    // under number 24.
    QStringList rows;
    for (const auto &row : norvik::test::readDbfRows(data + "/TRSUM100.DBF")) {
        QStringList picked;
        for (const char *field : {"CATEG", "NUMBR", "DESCRIP", "DYES", "QYES"})
            picked << row.value(field);
        rows << picked.join('|');
    }
    EXPECT_EQ(rows.join('\n').toStdString(), QStringList({"5|    7|ANN||", "3|   80|Cash Sale|12.50|1.00",
                                                          "2|   11|GST Collected|1.50|1.00",
                                                          "2|   10|GST Applied (Ex)|15.00|1.00",
                                                          "2|   15|GST Exempt|-2.00|-1.00",
                                                          "4|   24|23pm to 0am|4.00|2.00"})
                                                 .join('\n')
                                                 .toStdString());
}

} // namespace

TEST_F(SaleDriverProcessTest, OffersRepriceTheSaleOnTheStartedTill)
{
    // Buy one, get one free, saved without an id.
    {
        // The inner block ends the life of this table object before the driver opens the same
        // file.
        dbf::DbfTable offers;
        offers.open(QString(data + "/OFFERS.DBF").toStdString());
        offers.append();
        // The offer applies to mix group M1 in store 100. All seven weekdays are set, so the day
        // given with --now does not decide the outcome.
        for (const auto &[field, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"OFFERNAME", "Two for one"}, {"TYPE", "1"}, {"STORE", "100"}, {"MIX1", "M1"},
                 {"AFTER", "1"}, {"MAXQTY", "5"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"}, {"WED", "T"},
                 {"THU", "T"}, {"FRI", "T"}, {"SAT", "T"}})
            offers.setText(field, value);
        offers.post();
    }
    const QStringList commands = {
        "line|1|CODE=1001|QTY=1|LEVEL=1|MIX=M1|Prices[0]=2.00|Prices[1]=2.00",
        "line|2|CODE=1001|QTY=1|LEVEL=1|MIX=M1|Prices[0]=2.00|Prices[1]=2.00",
        // The controller reprices through the offers engine.
        "TPosMain.FrequentShopper",
        "line?|1|Flags",
        "line?|2|OfferID",
        "line?|2|LINETOT",
        "TPosMain.TotalText",
        "TPosOffer.GetOfferName|A",
        "TPosOffer.MixCounts",
    };
    const QStringList results =
        runCommands(commands, {"--now", "2026-05-20 09:30:00"}).filter(QRegularExpression("^[=!]"));
    // The results of the two line commands are cut off. Of two items at 2.00 the second is free:
    // its total is 0.0000, it carries offer A, and the sale comes to $2.00.
    EXPECT_EQ(results.mid(2).join('\n').toStdString(),
              "=\n= 4\n= A\n= 0.0000\n= $2.00\n= Two for one\n= M1=0");
    const auto rows = readDbfRows(data + "/OFFERS.DBF");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("OFFERID"), "A");
}

TEST_F(SaleDriverProcessTest, ChargeCustomerAndLaybyOnTheStartedTill)
{
    {
        dbf::DbfTable debtors;
        debtors.open(QString(data + "/DEBTORS.DBF").toStdString());
        const auto index = dbf::NtxIndex::open(debtors, QString(data + "/ACCTNUM.NTX").toStdString());
        // The index follows the table only while it is hooked. Without this the new row would have
        // no key in ACCTNUM.NTX, and a search through that index would not find account ABC.
        debtors.addIndexHook(index.get());
        debtors.append();
        debtors.setText("ACCOUNTNUM", "             ABC");
        debtors.setText("PRICELVL", "3");
        debtors.post();
        // index was declared after debtors and is destroyed before it, so it has to be unhooked
        // first; the table would otherwise keep a pointer to an object that is gone.
        debtors.removeIndexHook(index.get());
    }
    // The account is given with one leading space although it is stored with many, so the driver
    // has to bring it to the stored form. Account NOPE is unknown and accepted without an error,
    // but the price level falls back from 3 to 1. Asking to delete layby 555, which was never
    // made, is an error.
    const Step steps[] = {
        {"TPosDebtors.SetAccount| ABC", {"="}},
        {"TPosDebtors.PRICELVL", {"= 3"}},
        {"TCalc.PrepareChargeSale", {"= true"}},
        {"TCalc.EndChargeSale", {"="}},
        {"TPosDebtors.SetAccount|NOPE", {"="}},
        {"TPosDebtors.PRICELVL", {"= 1"}},
        {"TShopperCard.TrimmedAccount=SHOP1", {"="}},
        {"hub|DocketNo=900", {"="}},
        {"TPosMoney.SetSaleTotal|100", {"="}},
        {"TPosMoney.SetPaymentAmount|20", {"="}},
        {"TCalc.ProcessLaybySale", {"="}},
        {"TCalc.DeleteLayby|555", {"! saledrv: there is no layby 555"}},
    };
    expectSteps(steps);
    // The layby is booked for the shopper's trimmed account. With a sale of 100 and a payment of
    // 20 it owes 80.00.
    const auto laybys = norvik::test::readDbfRows(data + "/LAYBYHED.DBF");
    ASSERT_EQ(laybys.size(), 1);
    EXPECT_EQ(laybys[0].value("CUSTOMER"), "SHOP1");
    EXPECT_EQ(laybys[0].value("INVTOTAL"), "100.00");
    EXPECT_EQ(laybys[0].value("OWING"), "80.00");
}

TEST_F(SaleDriverProcessTest, PrinterStatusGridAndReportInvoiceOnTheStartedTill)
{
    {
        dbf::DbfTable debtors;
        debtors.open(QString(data + "/DEBTORS.DBF").toStdString());
        const auto index = dbf::NtxIndex::open(debtors, QString(data + "/ACCTNUM.NTX").toStdString());
        // Hooked for the append so that the new account gets its key in the index, and unhooked
        // below before the index object is destroyed.
        debtors.addIndexHook(index.get());
        debtors.append();
        debtors.setText("ACCOUNTNUM", "             ABC");
        debtors.setText("SHRTNAME", "ACME");
        debtors.setText("TNAME", "Acme Trading");
        debtors.setText("TERMS", "30");
        debtors.setText("INVNAME", "ACMEINV");
        debtors.post();
        debtors.removeIndexHook(index.get());
    }
    // Carries the name in the debtor's INVNAME field, which ties this account to its own invoice
    // design.
    writeFile(state + "/ACMEINV.rpt", "report design");
    // The same invoice is run twice on purpose. WriteData has to come before the runs, since it
    // fills the two report tables read at the end.
    const QStringList out = runCommands({"TPosPrinter.FillStatusGrid|4", "TPosDebtors.SetAccount| ABC",
                                         "line|1|CODE=1001|DESCR=Tea|QTY=2|LINETOT=6", "TCrystalInvoice.WriteData|57",
                                         "TCrystalInvoice.Run|57|2|false", "TCrystalInvoice.Run|57|1|true"});
    // value() gives an empty text when there is no such line, so a driver that printed nothing
    // fails the comparison instead of stopping the test program.
    EXPECT_EQ(out.value(0), "row|Name|Description|Redirect|Location");
    const QString first = state + "/Invoices/57.pdf";
    // The second run must not overwrite the first file, so its name gets the suffix -2.
    const QString second = state + "/Invoices/57-2.pdf";
    EXPECT_TRUE(out.join('\n').contains("No A4 printer: the invoice was saved as " + first)) << out.join('\n').toStdString();
    EXPECT_TRUE(out.join('\n').contains("No A4 printer: the invoice was saved as " + second));
    // Both runs answer false although a file was saved, because nothing was printed. The two
    // anchors in the pattern keep other lines that mention false from being counted.
    EXPECT_EQ(out.filter(QRegularExpression("^= false$")).size(), 2) << out.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(first) && QFile::exists(second));
    const auto head = norvik::test::readDbfRows(state + "/REPORT1.DBF");
    ASSERT_EQ(head.size(), 1);
    // The customer code on the invoice comes from the debtor's SHRTNAME, and the terms of "30" are
    // written out as "30 Days".
    EXPECT_EQ(head[0].value("CUSTCODE"), "ACME");
    EXPECT_EQ(head[0].value("TERMS"), "30 Days");
    const auto lines = norvik::test::readDbfRows(state + "/REPORT.DBF");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value("LINETOTAL"), "6.00");
}

TEST_F(SaleDriverProcessTest, TableCursorOnTheStartedTill)
{
    // The new department is record 2, as the clerk row from SetUp is record 1 of the same file.
    // Setting a field after the post switches the cursor to Edit by itself, and a value that
    // cannot be converted leaves that edit open. Search matches parts of a field: "eg" is found in
    // Veg and "1" in 12. A refused post keeps the Insert state, so the mask can be corrected from
    // 1 to 10? and posted again.
    const Step steps[] = {
        {"TTableCursor.Open|tDepartment|", {"= 0"}},
        {"TTableCursor.Insert", {"="}},
        {"TTableCursor.State", {"= Insert"}},
        {"TTableCursor.Set|NUMBR|12", {"="}},
        {"TTableCursor.Set|DESCRIP|Fruit", {"="}},
        {"TTableCursor.Post", {"= true"}},
        {"TTableCursor.RecNo", {"= 2"}},
        {"TTableCursor.Set|DESCRIP|Veg", {"="}},
        {"TTableCursor.State", {"= Edit"}},
        {"TTableCursor.Set|DYES|abc", {"! ConversionError: \"abc\" is not a number for field DYES"}},
        {"TTableCursor.Post", {"= true"}},
        {"TTableCursor.Field|DESCRIP", {"= Veg"}},
        {"TTableCursor.Filter|DESCRIP=zz", {"= 0"}},
        {"TTableCursor.Unfilter", {"="}},
        {"TTableCursor.Search|DESCRIP=eg|NUMBR=1", {"= 2"}},
        {"TTableCursor.Search|DESCRIP=zz", {"= 0"}},
        {"TTableCursor.Close", {"="}},
        {"TTableCursor.Open|tSurcharge|", {"= 0"}},
        {"TTableCursor.Insert", {"="}},
        {"TTableCursor.Set|STORE|1", {"="}},
        {"TTableCursor.Post", {"box|Please enter store mask|Store must be 3 chracters long, eg\\n     100 - for store 100 \\n     10? - for store 100 to 109 \\n     ??? - for any store.", "= false"}},
        {"TTableCursor.State", {"= Insert"}},
        {"TTableCursor.Set|STORE|10?", {"="}},
        {"TTableCursor.Post", {"= true"}},
        {"TTableCursor.Close", {"="}},
        {"TTableCursor.First", {"! saledrv: no table is open (TTableCursor.Open)"}},
        {"StoredText.Allowed|Caf\u00e9 \u20ac5", {"= true"}},
        {"StoredText.Allowed|A\u00a6B", {"= false"}},
    };
    // The last two steps are about text that may be stored. The character in the refused one has
    // the code A6, the byte that separates fields on the server's wire, so inside a name it would
    // split the field.
    expectSteps(steps);
    // The steps never set CATEG. The value 1 was filled in by the cursor that was opened for
    // departments.
    const auto departments = norvik::test::readDbfRows(data + "/TRSUM100.DBF");
    ASSERT_EQ(departments.size(), 2);
    EXPECT_EQ(departments[1].value("DESCRIP"), "Veg");
    EXPECT_EQ(departments[1].value("CATEG"), "1");
    const auto surcharges = norvik::test::readDbfRows(data + "/SURCHRG.DBF");
    ASSERT_EQ(surcharges.size(), 1);
    // The first post was refused, so one row with the corrected mask is there and none with the
    // mask 1.
    EXPECT_EQ(surcharges[0].value("STORE"), "10?");
}

TEST_F(SaleDriverProcessTest, FrequentShopperInLocalModeOnTheStartedTill)
{
    norvik::test::makeShopperTables(data, {{"1001", "Smith", "John", "GOLD", "20.00", "45.5", 7, 3}},
                                    {{"GOLD", "Gold club", "10", 2, 10, 50, "5.00", ""}});
    // The account is set a second time after AdjustOfferCounts, so that OFFRITEM is read for the
    // shopper anew and not taken from the fields already loaded. A factor that is no number is
    // refused before anything is counted.
    const Step steps[] = {
        {"TPosShopper.SetAccount|1001", {"="}},
        {"TPosShopper.Name", {"= Smith, John"}},
        {"TPosShopper.PRICELEVEL", {"= 2"}},
        {"TPosShopper.NextPurchaseNo", {"= 8"}},
        {"TPosShopper.AdjustOfferCounts|1.5", {"="}},
        {"TPosShopper.SetAccount|1001", {"="}},
        {"TPosShopper.OFFRITEM", {"= 4"}},
        {"TPosShopper.AdjustOfferCounts|x", {"! saledrv: \"x\" is not a factor"}},
    };
    expectSteps(steps);
    // The purchase number announced as next, 8, has become the last one in the table.
    const auto rows = norvik::test::readDbfRows(data + "/TRACKER.DBF");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("LST_PU_NUM"), "8");
}

namespace {

TEST_F(SaleDriverProcessTest, TouchMenusAndPopupsOnTheStartedTill)
{
    // Menus are found by their full number: 0001 opens nothing, 00001 does. The saved menu lists
    // its name at position 000 and the buttons from 001, and AddButton answers with the position
    // it gave. Setting PopButWid to 90 is accepted, yet it reads back as 80, the value ButWid has.
    // Closing the one open popup leaves the stack empty, which the last sale attempt relies on.
    const Step steps[] = {
        {"TPosMenu.GetMenuList|false|false", {"="}},
        {"TPosMenu.NewMenu|Sauces", {"= 00001"}},
        {"TPosMenu.SetButton|1|Mayo|true|1001", {"="}},
        {"TPosMenu.AddButton|Ketchup|true|1002", {"= 2"}},
        {"TPosMenu.SaveMenu", {"= 000=Sauces;001=Mayo;002=Ketchup"}},
        {"TPosMenu.GetMenuList|true|false", {"= 00001=Sauces\t0\t1\t"}},
        {"TPosMain.OpenPopupMenu|0001", {"= false"}},
        {"TPosMain.OpenPopupMenu|00001", {"= true"}},
        {"TPosMain.ShowNextPopup", {"event|OnShowPopupMenu|00001", "="}},
        {"TPosMain.PopupStack", {"= 00001/1/1"}},
        {"TPosMain.CloseCurrentPopup", {"event|OnHidePopupMenu", "="}},
        {"TPosMain.PopupStack", {"="}},
        {"TPosMenu.ButWid", {"= 80"}},
        {"TPosMenu.PopButWid=90", {"="}},
        {"TPosMenu.PopButWid", {"= 80"}},
        {"TPosMain.ResetForNewSale",
         {"event|OnPartPaidChanged|0.0000", "event|OnSetStatusMsgEvent| ", "event|OnResetForNewSale", "="}},
        // An item button through item entry; the empty popup stack then hides the popup area.
        {"TPosMain.SellCode|NOSUCH",
         {"event|BadBeep", "event|OnSetStatusMsgEvent|Item not found in PLU database", "event|OnHidePopupMenu",
          "="}},
        {"TSell.LineCount", {"= 0"}},
    };
    expectSteps(steps);
    // Three rows for one menu: its name and its two buttons. The last one is Ketchup with item
    // 1002.
    const auto rows = readDbfRows(data + "/TLEXMENU.DBF");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]["PLU_NUM"].trimmed(), "1002");
}

} // namespace

namespace {

TEST_F(SaleDriverProcessTest, ParksAndResumesATableOnTheServer)
{
    QDir().mkpath(data + "/Table");
    {
        // The table has to be in the plan before the driver is asked to resume it.
        dbf::DbfTable tables;
        tables.open(QString(data + "/TABLE100.DBF").toStdString());
        tables.append();
        tables.setText("ID", "101");
        tables.setText("NAME", "T1");
        tables.post();
    }
    // Opens the table, enters a line, parks it and takes it up again. LineCount is set by hand
    // because writing the fields of a line is a step of its own, and SuspendTable is to park
    // exactly one line.
    const QStringList commands = {
        "hub|TableName=T1",
        "TPosMain.ResumeTable|false|false",
        "line|1|CODE=1001|DESCR=Soup|QTY=2|LEVEL=1|DATE=20260520|TIME=0930",
        "line|1|Prices[0]=4.50|Prices[1]=4.50|LINETOT=9.00",
        "TSell.LineCount=1",
        "TPosMain.SuspendTable",
        "hub?|TableName",
        "hub|TableName=T1",
        "TPosMain.ResumeTable|false|false",
        "TSell.LineCount",
        "line?|1|CODE",
    };
    const QStringList results = runCommands(commands).filter(QRegularExpression("^[=!]"));
    // One result for each of the eleven commands. The seventh is a bare "=": parking has cleared
    // the table's name, which is why the name is set again before the second resume.
    EXPECT_EQ(results.join('\n').toStdString(), "=\n= true\n=\n=\n=\n= true\n=\n=\n= true\n= 1\n= 1001");
    // Resuming does not remove the parked line. It is still in the table of suspended lines after
    // the driver has ended.
    QStringList parked;
    for (const auto &row : readDbfRows(data + "/SUSP_100.DBF"))
        parked << row.value("NAME").trimmed() + "|" + row.value("CODE").trimmed();
    EXPECT_EQ(parked, QStringList{"T1|1001"});
}

} // namespace

namespace {

// Prints a spooled job file as text; jobs() starts it once for each file.
const QString JobDump = norvik::test::binaryDir() + QStringLiteral("/bin/printjob-dump");

// A site that sells: items of store 100 in its item table (every index kept) loaded into the
// server's item database, and two printers of another terminal, so that their spooled jobs stay
// in the print folder to be read back.
class SaleDriverSalesTest : public SaleDriverProcessTest {
protected:
    void prepareData() override
    {
        dbf::DbfTable ports;
        // Neither printer is served by the till under test, so a job once spooled is not taken
        // away before the case has counted and read it.
        ports.open(QString(data + "/PRNTPORT.DBF").toStdString());
        for (const char *name : {"RECEIPT", "KITCHEN"}) {
            ports.append();
            ports.setText("FILENAME", name);
            ports.setText("PORTDESC", name);
            ports.setText("PORTID", "100999");
            ports.post();
        }
        // Table 12 of the plan, for the sales paid at a table.
        dbf::DbfTable tables;
        tables.open(QString(data + "/TABLE100.DBF").toStdString());
        tables.append();
        tables.setText("ID", "112");
        tables.setText("NAME", "12");
        tables.post();
    }

    void SetUp() override
    {
        // The base class copies the data and starts the server; it also calls prepareData, so the
        // printers and the table are in place before that start.
        SaleDriverProcessTest::SetUp();
        // COLA is marked for kitchen 1 and CHIPS is not. A docket that shows COLA without CHIPS
        // therefore proves that the items were selected and not just copied from the sale.
        item("1001", "COLA", "2.50", {{"KP1", "T"}});
        item("1002", "CHIPS", "1.25");
        // The items were written to the table while the server was already running, so it is told
        // to load the items of store 100. The last line of the reply carries the status; without
        // an OK the cases could not sell these codes.
        const auto reply = Client::request(server.base() + 1, {"STORE\xA6" "100\xA6PLU\xA6" "ALL"});
        ASSERT_FALSE(reply.isEmpty());
        ASSERT_TRUE(reply.last().startsWith("STAT\xA6OK")) << reply.last().constData();
    }

    void item(const char *code, const char *caption, const char *price,
              std::initializer_list<std::pair<const char *, const char *>> extra = {})
    {
        dbf::NtxTable items;
        items.open(QString(data + "/PLU__100.DBF").toStdString());
        // Index files the data does not have are passed over. The ones that exist must all be
        // attached before the append, since an index left out would have no key for the new item
        // and a search through it would miss it.
        std::vector<std::string> indexes;
        for (const char *name : {"PLNUM100", "PLNML100", "PLNUL100", "PLCHG100", "PSTCD100", "CAPTN100",
                                 "RNDID100", "UPDFL100"})
            if (QFileInfo::exists(data + "/" + name + ".NTX"))
                indexes.push_back(QString(data + "/" + name + ".NTX").toStdString());
        items.attach(indexes);
        dbf::DbfTable &t = items.table();
        t.append();
        t.setText("PLU_NUM", code);
        t.setText("CAPTION", caption);
        t.setText("PRICE1", price);
        for (const auto &[field, value] : extra)
            t.setText(field, value);
        t.post();
    }

    // One command on a running driver: what it printed up to its result line.
    static QStringList command(QProcess &driver, QByteArray &pending, const QString &line)
    {
        // The buffer keeps output that was read but not yet handed out, so each driver needs its
        // own, passed on from call to call.
        return saleDriverCommand(driver, pending, line);
    }
    // Reads pending output until a line equal to text came; false when the driver ended first.
    static bool awaitLine(QProcess &driver, QByteArray &pending, const QByteArray &text)
    {
        return awaitSaleDriverLine(driver, pending, text);
    }

    // The spooled jobs of a printer as the printer gets them (without printer codes); with seen, only
    // those not in it, each then added to it.
    QStringList jobs(const QString &printer, QSet<QString> *seen = nullptr)
    {
        QStringList out;
        const QDir folder(data + "/Print");
        // Oldest first, as the spooler hands them out: two jobs often share a millisecond, so the
        // file times are compared to the nanosecond, then the names (the job counter).
        QStringList names = folder.entryList({printer + ".0*"}, QDir::Files, QDir::Name);
        const auto written = [&folder](const QString &name) {
            return std::filesystem::last_write_time(QFile::encodeName(folder.filePath(name)).toStdString());
        };
        // Stable, because the names arrive sorted: for two jobs with the same file time that order
        // has to survive, which a plain sort would not promise.
        std::stable_sort(names.begin(), names.end(),
                         [&](const QString &a, const QString &b) { return written(a) < written(b); });
        for (const QString &name : names) {
            if (seen) {
                if (seen->contains(name))
                    continue;
                // Marked before the job is dumped, so a file that cannot be dumped is reported
                // once and not again by each later call.
                seen->insert(name);
            }
            QProcess dump;
            dump.start(JobDump, {folder.filePath(name)});
            // A failed dump takes the job's place in the list as a text of its own. The count
            // stays right, and the comparison in the case shows which file it was.
            if (!dump.waitForFinished(60000) || dump.exitCode() != 0)
                out << "(printjob-dump failed on " + name + ")";
            else
                out << QString::fromLatin1(dump.readAllStandardOutput());
        }
        return out;
    }
};

TEST_F(SaleDriverSalesTest, TypedCodeSaleIsBookedAndItsReceiptKitchenDocketAndReprintPrinted)
{
    QProcess driver;
    startDriver(driver);
    QByteArray out;
    // The steps below are sent one at a time, so the start-up output has to be consumed first.
    ASSERT_TRUE(awaitLine(driver, out, "= ready")) << out.constData();
    // Typing 3*1002 enters three of item 1002: 3 x 1.25 = 3.75 on the customer display. Together
    // with one COLA at 2.50 that makes the 6.25 that is paid. AdvanceRow comes in between, because
    // EnterCode works on the current row. The kitchen docket is asked for before the sale is
    // booked, and the first booking gets docket number 1.
    const Step steps[] = {
        {"TPosClerk.SetClerk|7", {"="}},
        {"TStore.SetPrintPort|1|RECEIPT", {"="}},
        {"TStore.SetPrintOutput|1|Printer", {"="}},
        {"TStore.SetKitchenPort|1|KITCHEN", {"="}},
        {"TStore.SetKitchenOutput|1|Printer", {"="}},
        {"cell|1|CODE=1001", {"="}},
        {"TPosMain.EnterCode", {"event|GoodBeep", "event|OnRearDisplay|COLA|$2.50", "= true"}},
        {"TPosMain.AdvanceRow", {"="}},
        {"TPosMain.CurrentRow", {"= 2"}},
        {"cell|2|CODE=3*1002", {"="}},
        {"cell?|2|QTY", {"= 3"}},
        {"TPosMain.EnterCode", {"event|GoodBeep", "event|OnRearDisplay|CHIPS|$3.75", "= true"}},
        {"line?|2|QTY", {"= 3.0000"}},
        {"TPosPrinter.PrintKitchenDockets|false", {"= true"}},
        {"TPosMoney.SetSaleTotal|6.25", {"="}},
        {"TPosMoney.SetCash|10.00", {"="}},
        {"TCalc.FinaliseSale|1", {"= Booked"}},
        {"hub?|DocketNo", {"=         1"}},
    };
    // Command by command, so that a failure names the line it belongs to and pushed events can be
    // taken out of each answer.
    for (const auto &[line, expected] : steps) {
        QStringList said = command(driver, out, line);
        // The server's pushed job notices come when they come; the receipt's preview is read below.
        said.removeIf([](const QString &l) {
            return l.startsWith("event|PrintJob|") || l.startsWith("event|AddToMemo|") ||
                   l.endsWith("Preview");
        });
        EXPECT_EQ(said.join('\n').toStdString(), expected.join('\n').toStdString()) << line;
    }
    // By the order of arguments that help lists: transaction 1, not the docket alone, print
    // forced, one copy, as a reprint. The preview's lines are kept here, unlike in the steps
    // above, because the total is looked for in them.
    const QStringList reprint = command(driver, out, "TPosPrinter.PrintInvoice|1|false|true|1|true");
    EXPECT_EQ(reprint.value(0), "event|ShowPreview");
    EXPECT_TRUE(reprint.contains("event|AddToMemo|               T O T A L   $      6.25"))
        << reprint.join('\n').toStdString();
    EXPECT_EQ(reprint.last(), "=");
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0);

    // Read after the driver has ended, when no further job can come from it. The jobs come oldest
    // first, so the sale's own receipt is the first and the reprint the second; only the second
    // may carry the reprint line.
    const QStringList receipts = jobs("RECEIPT");
    ASSERT_EQ(receipts.size(), 2) << receipts.join("\n----\n").toStdString();
    for (const QString &receipt : receipts) {
        for (const char *text : {"COLA", "CHIPS", "6.25"})
            EXPECT_TRUE(receipt.contains(text)) << text << " in\n" << receipt.toStdString();
    }
    EXPECT_FALSE(receipts[0].contains("REPRINT"));
    EXPECT_TRUE(receipts[1].contains("- - - REPRINT on ")) << receipts[1].toStdString();
    const QStringList dockets = jobs("KITCHEN");
    ASSERT_EQ(dockets.size(), 1);
    EXPECT_TRUE(dockets[0].contains("COLA")) << dockets[0].toStdString();
    EXPECT_FALSE(dockets[0].contains("CHIPS")) << dockets[0].toStdString();
    // The reprint must not book the sale again.
    EXPECT_EQ(readDbfRows(data + "/POSHEAD.DBF").size(), 1);
}

TEST_F(SaleDriverSalesTest, RestartedServerBooksThePendingSaleAndTheNextOnceEach)
{
    QProcess driver;
    startDriver(driver, {"--retry-base", "10"});
    QByteArray out;
    ASSERT_TRUE(awaitLine(driver, out, "= ready")) << out.constData();
    EXPECT_EQ(command(driver, out, "TPosClerk.SetClerk|7").join('\n').toStdString(), "=");
    ASSERT_EQ(server.stop(), 0);
    // Waits until the driver has noticed the loss. A sale sent before that could still try the old
    // link.
    ASSERT_TRUE(awaitLine(driver, out, "event|Disconnect|Server")) << out.constData();

    // Rings and pays one item from a cleared sale. said is overwritten by each command, so what is
    // returned is the result line of FinaliseSale, the last one.
    const auto sale = [&](const char *code, const char *amount) {
        QStringList said;
        for (const QString &line :
             {QStringLiteral("TSell.Clear"), QStringLiteral("TPosMoney.Reset"),
              QStringLiteral("line|1|CODE=%1|QTY=1|Prices[0]=%2|LINETOT=%2|GrossTotal=%2").arg(code, amount),
              QStringLiteral("hub|GrossTotal=%1").arg(amount), QStringLiteral("TPosMoney.SetSaleTotal|%1").arg(amount),
              QStringLiteral("TPosMoney.SetCash|%1").arg(amount), QStringLiteral("TCalc.FinaliseSale|1")})
            said = command(driver, out, line);
        return said.last();
    };
    // No server: no docket, the sale stays pending in its journal.
    EXPECT_TRUE(sale("1001", "2.50").startsWith("= Pending")) << out.constData();
    ASSERT_TRUE(server.restart());
    // The next sale has to wait for the link; made earlier, it would be left pending like the
    // first.
    ASSERT_TRUE(awaitLine(driver, out, "event|Connect|Server")) << out.constData();
    EXPECT_EQ(sale("1002", "1.25").toStdString(), "= Booked");
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0);

    // The pending sale is booked first and gets number 1, the next one number 2. A sale sent twice
    // would show as a third head row or a repeated line, a lost one as a gap.
    QStringList heads, lines;
    for (const auto &row : readDbfRows(data + "/POSHEAD.DBF"))
        heads << row.value("NUMBER").trimmed();
    for (const auto &row : readDbfRows(data + "/POSLINE.DBF"))
        lines << row.value("CODE").trimmed() + "@" + row.value("TRSNUM").trimmed();
    EXPECT_EQ(heads, (QStringList{"1", "2"}));
    EXPECT_EQ(lines, (QStringList{"1001@1", "1002@2"}));
}

TEST_F(SaleDriverProcessTest, HelpListsWhatAStartedDriverRuns)
{
    QProcess bare;
    bare.start(Driver, {"--state-dir", state, "help"});
    ASSERT_TRUE(bare.waitForFinished(120000));
    QStringList listed = QString::fromUtf8(bare.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QStringList started = runCommands({"help"});
    // The two lists are compared whole, including the closing "=", so a command known to just one
    // of the two ways fails here.
    EXPECT_EQ(listed.join('\n').toStdString(), started.join('\n').toStdString());
    // Every class command listed is one the started driver knows. Each is sent with arguments it
    // does not take (nothing runs); a name that is no operation then is a field and is read.
    QStringList probes;
    // Builds a call that names the command but does not fit it. "help|TPosClerk.SetClerk|Code"
    // lists an argument, so the probe is sent without one; "help|TSell.LineCount[=value]" lists
    // none, so it becomes "TSell.LineCount|extra|extra". Commands without a class name, such as
    // line or hub, are left out.
    for (const QString &line : listed) {
        const QStringList f = line.split('|');
        if (f.size() >= 2 && f[1].contains('.'))
            probes << (f.size() > 2 ? f[1] : f[1].section('[', 0, 0) + "|extra|extra");
    }
    // Guards against a change in the help format that would leave the loops below with nothing to
    // check.
    ASSERT_GT(probes.size(), 100);
    const QStringList first = runCommands(probes).filter(QRegularExpression("^[=!]"));
    // With one result for each probe, the answer at index n belongs to the probe at index n; the
    // loop below depends on that.
    ASSERT_EQ(first.size(), probes.size());
    QStringList fields;
    for (qsizetype n = 0; n < probes.size(); ++n) {
        EXPECT_FALSE(first[n].contains("Unknown class")) << first[n].toStdString();
        // An unknown operation is no failure yet: a field sent with two extra arguments is
        // answered in the same way. Such names are collected and asked again without arguments.
        if (first[n].contains("has no operation or field"))
            fields << probes[n].section('|', 0, 0);
    }
    // Sent by name alone, a field is read. Whatever is still unknown here is listed by help but
    // does not exist.
    for (const QString &answer : runCommands(fields).filter(QRegularExpression("^[=!]")))
        EXPECT_FALSE(answer.contains("has no operation or field")) << answer.toStdString();
    // Help and the driver could agree and both lack a command, so a few that must exist are looked
    // for by their exact line.
    for (const char *line : {"help|cell|ROW|NAME=text", "help|cell?|ROW|NAME", "help|TSell.Select|Sale",
                             "help|TPosMenu.LoadMenu|MenuNo", "help|TPosMain.SuspendTable",
                             "help|TPosPrinter.PrintInvoice|TrNo|DocketOnly|ForcePrint|Copies|Reprint",
                             "help|TPosPrinter.PrintKitchenDockets|Reprint", "help|TStore.SetPrintPort|N|Text",
                             "help|TPosMain.EditLine|Row|Field|Value", "help|TSell.AddLine", "help|TSell.WithdrawLine",
                             "help|TCheckout.StartSale", "help|TCheckout.SetAmount|Tender|Value", "help|TCheckout.Pay|Copies",
                             "help|TCheckout.StartAmount|Mode|Amount", "help|TCheckout.QuickPay|Dollars",
                             "help|TCheckout.CancelSale"})
        EXPECT_TRUE(listed.contains(line)) << line;
}

// Covers inputs that have to be refused with a reason while the sale stays usable, and the two
// sales the till keeps side by side. Each refusal is followed by steps that still work, so an
// error that left something half changed would show further down.
TEST_F(SaleDriverProcessTest, BadCellsKitchenCancelSaleAndMissingPrinters)
{
    const Step steps[] = {
        {"cell|2|CODE=1001", {"! saledrv: the grid has no row \"2\" (1 to 1)"}},
        {"cell|0|CODE=1001", {"! saledrv: the grid has no row \"0\" (1 to 1)"}},
        {"cell|1|PLU=1001",
         {"! saledrv: the grid has no column \"PLU\" (LINE, SEAT, CODE, DESCR, QTY, PRICE, DISC, TOTAL)"}},
        {"cell|1|TOTAL=5", {"! saledrv: the TOTAL column is not typed into"}},
        {"TPosMain.Busy=true", {"="}},
        {"cell|1|CODE=1001", {"! saledrv: the sale is busy (TPosMain.Busy): row 1 is not typed into"}},
        {"TPosMain.Busy=false", {"="}},
        {"cell?|1|CODE", {"="}},
        {"cell?|0|DESCR", {"= Description"}},
        {"cell|1|DESCR=Soup", {"="}},
        {"TPosMain.CurrentCol", {"= 3"}},
        // The kitchen-cancellation sale, line by line.
        {"TSell.Select|PosKitchenCancel", {"="}},
        {"line|1|CODE=1001|QTY=-1", {"="}},
        {"TSell.LineCount", {"= 1"}},
        {"line?|1|QTY", {"= -1.0000"}},
        {"TSell.Select|PosSell", {"="}},
        {"TSell.LineCount", {"= 0"}},
        // Line edits: no line, no such column, a column not typed into; lines counted in and out.
        {"TPosMain.EditLine|1|QTY|2", {"= false"}},
        {"line|1|CODE=1001|DESCR=Soup|QTY=1", {"="}},
        {"TSell.LineCount=1", {"="}},
        {"TPosMain.EditLine|1|PLU|2",
         {"! saledrv: the grid has no column \"PLU\" (LINE, SEAT, CODE, DESCR, QTY, PRICE, DISC, TOTAL)"}},
        {"TPosMain.EditLine|1|TOTAL|2",
         {"event|OnSetStatusMsgEvent|Function not Permitted for Clerk", "event|BadBeep", "= false"}},
        {"TPosMain.LineCellAllowed|TOTAL|false", {"= false"}},
        {"TPosMain.LineCellEditable|QTY|true", {"= true"}},
        {"TSell.WithdrawLine", {"="}},
        {"TSell.WithdrawLine", {"! AssertionFailure: no line to withdraw (Client\\PosBPL\\KavSellItem)"}},
        {"TSell.AddLine", {"= 1"}},
        {"line?|1|CODE", {"= 1001"}},
        {"TSell.LineCount=0", {"="}},
        {"TSell.Select|Other", {"! saledrv: \"Other\" is no sale (PosSell, PosKitchenCancel)"}},
        {"TPosPrinter.RequestJob|../x",
         {"event|BugTrack|No print job requested for the printer name \"../x\"",
          "! saledrv: No print job for this printer name"}},
        {"TStore.SetKitchenOutput|6|Printer", {"! saledrv: 6 is no printer number (1 to 5)"}},
    };
    expectSteps(steps);
}

TEST_F(SaleDriverProcessTest, ReceiptWithoutAPrinterIsPreviewedOrRefusedByTheComponent)
{
    QStringList out = runCommands({
        "TStore.SetPrintOutput|1|Both",
        "TPosPrinter.PrintInvoice|7|false|true|1|false",
        "TStore.SetPrintPort|1|NOSUCH",
        "TPosPrinter.PrintInvoice|7|false|true|1|false",
    });
    // The server's pushed job notices come when they come.
    out.removeIf([](const QString &l) { return l.startsWith("event|PrintJob|"); });
    // No receipt printer: the document still reaches the preview.
    const qsizetype first = out.indexOf("=", 1);
    ASSERT_GT(first, 0) << out.join('\n').toStdString();
    EXPECT_EQ(out.value(1), "event|ShowPreview");
    EXPECT_EQ(out.value(first - 1), "event|HidePreview");
    // A printer the server does not know: the component's own error, and the command ends.
    const QStringList second = out.mid(first + 2);
    EXPECT_TRUE(second.filter(QRegularExpression("^event\\|BugTrack\\|.*NOSUCH")).size() > 0)
        << second.join('\n').toStdString();
    // The unknown printer is reported as an event, and the command still ends with a plain result.
    EXPECT_EQ(out.last(), "=");
}

// The scale, the customer display and the Scale dialog's operations on the started till, the devices
// played on ptys that Ports.ini of the state folder maps.
TEST_F(SaleDriverProcessTest, ScaleDisplayAndTareOnTheStartedTill)
{
    PtyPair scale;
    PtyPair display;
    // Maps the till's COM names to the two ptys. A pty has no modem lines, so the state of COM2's
    // DSR line is given in the file.
    writeFile(state + "/Ports.ini", "[Ports]\nCOM2=" + scale.path.toLocal8Bit() + "\nCOM4="
                                        + display.path.toLocal8Bit() + "\n[DSR]\nCOM2=on\n");
    // A 'W' scale answering 1.250 kg.
    ScriptedPeer device(scale, {{"W", "\x02" "1.250\r", true}});
    // A closed scale weighs 0, both before OpenScales and after CloseScales. The display is first
    // sent to COM2 to show that a port has one owner at a time, and then moved to COM4. An answer
    // has to be queued before the command that asks: 1.25 is taken as a weight, while -3 brings up
    // the box and makes Weigh answer false. The tare of 0.25 ends up in the hub.
    const Step steps[] = {
        {"ScaleReader.PosMainGetWeight", {"= 0.0000"}},
        {"TStore.ScalePort=COM2", {"="}},
        {"ScaleReader.OpenScales|0", {"="}},
        {"ScaleReader.PosMainGetWeight", {"= 1.2500"}},
        {"ScaleReader.ReadWeight|3", {"= -1.0000"}},
        {"ScaleReader.ErrorText|-10", {"= Scale in motion"}},
        {"TStore.RearPort=COM2", {"="}},
        {"TfRearDisplay.OpenDisplay", {"! EKavCommDriver: COM2 already owned by Scales when Rear Display tried to connect."}},
        {"TStore.RearPort=COM4", {"="}},
        {"TStore.RearType=1", {"="}},
        {"TfRearDisplay.OpenDisplay", {"="}},
        {"TfRearDisplay.ShowLines|Coffee|3.50", {"="}},
        {"TfRearDisplay.CloseDisplay", {"="}},
        {"ScaleReader.CloseScales", {"="}},
        {"ScaleReader.PosMainGetWeight", {"= 0.0000"}},
        // The dialog's weight is the controller's weight request, answered here.
        {"answer|1.25", {"="}},
        {"TfTareWeight.Weigh", {"ask|OnGetWeight|0.0000", "= true"}},
        {"answer|-3", {"="}},
        {"TfTareWeight.Weigh",
         {"ask|OnGetWeight|0.0000", "box|Try Again|Item did not weigh correctly", "= false"}},
        {"answer|0.25", {"="}},
        {"TfTareWeight.Tare", {"ask|Enter Tare|0.0000", "="}},
        {"hub?|TareWeight", {"= 0.2500"}},
    };
    expectSteps(steps);
    // The scale was asked exactly once. The readings while it was closed, and ReadWeight with the
    // type 3, sent it nothing.
    EXPECT_EQ(device.sent(), "W");
    // Each of the two texts is filled up with spaces to 20 characters: Coffee has 6 and gets 14,
    // 3.50 has 4 and gets 16. Both sides are turned to hex so that a difference in the control
    // bytes can be read in the failure message.
    EXPECT_EQ(display.received().toHex(' '),
              QByteArray("\x1B" "I\x0B" "Coffee" + QByteArray(14, ' ') + "3.50" + QByteArray(16, ' ')).toHex(' '));
}

} // namespace

// Bytes of a job or table dump as text: printable ASCII kept, everything else as \xNN, lines kept.
QString escapedBytes(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        // char may be signed, and then bytes from 0x80 up would be negative and fall on the wrong
        // side of the comparisons below.
        const auto u = static_cast<unsigned char>(c);
        // Line breaks stay, so a difference shows up line by line. The backslash is escaped as
        // well and becomes \x5c; otherwise text in the data that looks like an escape could not be
        // told from one made here.
        if (u == '\n')
            out += u'\n';
        else if (u >= 0x20 && u < 0x7F && u != '\\')
            out += QChar(u);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QChar(u'0'));
    }
    return out;
}

// A cash sale, a sale split over cash and a card, and a refund, booked through the started till:
// what the driver said, the rows of the sale, line and summary tables and the receipts' bytes are
// the recorded ones (tests/apps/saledrv/golden/three_sales.txt; NORVIK_RECORD_GOLDEN=1 rewrites it).
// The values that follow the machine's clock are masked.
TEST_F(SaleDriverSalesTest, CashSplitAndRefundSalesMatchTheRecordedRowsAndReceipts)
{
    // Three sales in one session, with the lines and tenders cleared in between so that none
    // inherits from the one before. The amounts follow from the prices: 2.50 + 3 x 1.25 = 6.25 in
    // cash, 2 x 2.50 = 5.00 as 2.00 cash and 3.00 on card 2, and -1.25 for one item handed back.
    // ToggleRefund is sent twice, as the second call returns the till to selling.
    const QStringList commands = {
        "TPosClerk.SetClerk|7",
        "TStore.SetPrintPort|1|RECEIPT",
        "TStore.SetPrintOutput|1|Printer",
        // Cash.
        "cell|1|CODE=1001",
        "TPosMain.EnterCode",
        "TPosMain.AdvanceRow",
        "cell|2|CODE=3*1002",
        "TPosMain.EnterCode",
        "TPosMoney.SetSaleTotal|6.25",
        "TPosMoney.SetCash|10.00",
        "TCalc.FinaliseSale|1",
        // Cash and card 2.
        "TSell.Clear",
        "TPosMoney.Reset",
        "cell|1|CODE=2*1001",
        "TPosMain.EnterCode",
        "TPosMoney.SetSaleTotal|5.00",
        "TPosMoney.SetCash|2.00",
        "TPosMoney.SetTender|2|3.00",
        "TCalc.FinaliseSale|1",
        // Refund.
        "TSell.Clear",
        "TPosMoney.Reset",
        "TCalc.ToggleRefund",
        "cell|1|CODE=1002",
        "cell|1|QTY=1",
        "TPosMain.EnterCode",
        "TPosMoney.SetSaleTotal|-1.25",
        "TPosMoney.SetCash|-1.25",
        "TCalc.FinaliseSale|1",
        "TCalc.ToggleRefund",
    };
    QStringList said = runCommands(commands, {"--now", "2026-05-20 09:30:00"});
    // The server's job notices and memo lines come when they come.
    said.removeIf([](const QString &l) {
        return l.startsWith("event|PrintJob|") || l.startsWith("event|AddToMemo|") || l.endsWith("Preview");
    });
    // Everything is gathered into one text, with a heading before each part, so a single
    // comparison covers what the driver said, the tables and the receipts.
    QString text = "== driver\n" + said.join('\n') + '\n';
    const QStringList tables = {data + "/POSHEAD.DBF", data + "/POSLINE.DBF", data + "/TRSUM100.DBF"};
    for (const QString &table : tables) {
        QString error;
        // One table at a time, so that each gets a heading of its own in the text.
        const std::optional<QByteArray> dump = dumpDbfTables({table}, &error);
        ASSERT_TRUE(dump) << error.toStdString();
        text += "== " + QFileInfo(table).fileName() + '\n' + escapedBytes(*dump);
    }
    const QDir print(data + "/Print");
    // In the order of the names, which end in the spooler's job counter, so the receipts stand in
    // the text in a fixed order.
    for (const QString &name : print.entryList({"RECEIPT.0*"}, QDir::Files, QDir::Name))
        text += "== receipt\n" + escapedBytes(readFile(print.filePath(name))) + '\n';
    // The machine's day and time.
    const QDateTime now = QDateTime::currentDateTime();
    // The day is written in different forms in the tables and on the receipts. Each form is
    // replaced by the same mark, so the recorded text does not depend on the day of the run.
    const QStringList formats = {"yyyyMMdd", "dd/MM/yy", "dd/MM/yyyy", "dd.MM.yyyy", "yyyy-MM-dd"};
    for (const QString &format : formats)
        text.replace(now.toString(format), "<date>");
    // Covers times with and without seconds, such as 09:30 and 09:30:15. The word boundaries keep
    // it from cutting into longer runs of digits.
    text.replace(QRegularExpression("\\b\\d\\d:\\d\\d(:\\d\\d)?\\b"), "<time>");

    const QString golden = QStringLiteral(NORVIK_SOURCE_DIR "/tests/apps/saledrv/golden/three_sales.txt");
    // In a recording run the file is written first and then read back for the comparison, so that
    // run passes; the new text has to be looked at before it is kept.
    if (qEnvironmentVariableIsSet("NORVIK_RECORD_GOLDEN"))
        writeFile(golden, text.toUtf8());
    EXPECT_EQ(text.toStdString(), QString::fromUtf8(readFile(golden)).toStdString());
}

// The forms' number conversions, with the site's quantity decimals set to 3.
class SaleDriverConversionsTest : public SaleDriverProcessTest {
protected:
    void prepareData() override
    {
        // Has to be in the settings before the programs start. These three decimals are why
        // QtyToStr turns 2 into 2.000 in the case below.
        norvik::SettingsTable::Write(norvik::FileResolver::resolve(data, "Tillex.DBF"), QString(),
                                     norvik::SettingsTable::MakeKey("Decimals", "Quantity"), "3",
                                     norvik::LockRetry::Server);
    }
};

TEST_F(SaleDriverConversionsTest, EntryConversionsOnTheStartedTill)
{
    // A percent sign ends the number, so 12%abc reads as 12, but a sign alone has no number and a
    // comma is no decimal point. 1.005 is shown as 1.01: half a cent is rounded up from the exact
    // decimal amount. A binary double holds 1.005 slightly too small and would give 1.00.
    const Step steps[] = {
        {"EntryConversions.PercentStrToCurr|12.5%", {"= 12.5000"}},
        {"EntryConversions.PercentStrToCurr|7", {"= 7.0000"}},
        {"EntryConversions.PercentStrToCurr|12%abc", {"= 12.0000"}},
        {"EntryConversions.PercentStrToCurr|1,5", {"! ConversionError: \"1,5\" is not a valid percentage"}},
        {"EntryConversions.PercentStrToCurr|%", {"! ConversionError: \"%\" is not a valid percentage"}},
        {"EntryConversions.PercentStrToCurr|x", {"! ConversionError: \"x\" is not a valid percentage"}},
        {"EntryConversions.QtyToStr|2", {"= 2.000"}},
        {"EntryConversions.QtyToStr|two", {"! saledrv: \"two\" is not an amount"}},
        {"EntryConversions.DollarsToStr|1.005", {"= 1.01"}},
    };
    expectSteps(steps);
}

// A card payment on a Cadmus terminal and a validation slip, through the started till: the serial
// devices are scripted peers on pty pairs that the state folder's Ports.ini maps.
TEST_F(SaleDriverProcessTest, EftPosPaymentAndValidationSlipOnTheStartedTill)
{
    PtyPair eft;
    PtyPair slip;
    // Both devices are looked up by COM name in this file, so it has to be written before the
    // driver starts.
    writeFile(state + "/Ports.ini",
              "[Ports]\nCOM5=" + eft.path.toLocal8Bit() + "\nCOM6=" + slip.path.toLocal8Bit() + "\n");
    // A frame is the byte 0x02, the text, the byte 0x03 and a check byte, which is the exclusive
    // or of everything after the 0x02. The letters of ACCEPTED give 0x01, and with 0x03 that makes
    // 0x02.
    const QByteArray approved = "\x02" "ACCEPTED\x03\x02";
    const QByteArray declined = "\x02" "DECLINED\x03\x0B";
    // The peer answers its first request with the approval and its second with the refusal, so the
    // purchase has to be sent before the refund.
    FramedPeer peer(eft, {{FramedPeer::Step{0, approved}}, {FramedPeer::Step{0, declined}}});
    const QString wait = "event|MessageWait|Cadmus EFTPOS|Waiting for the Cadmus EFTPOS terminal . . .";
    const Step steps[] = {
        {"EftPos_NZ.Port=COM5", {"="}},
        {"EftPos_NZ.Timeout=2", {"="}},
        {"answer|yes", {"="}},
        {"EftPos_NZ.EftPosPurchase|12.34|0",
         {wait, "event|MessageHide", "event|ShowPreview", "event|AddToMemo|<stx>ACCEPTED<etx>",
          "event|HidePreview", "ask|All OK?: Was the transaction approved?|no", "= true"}},
        {"EftPos_NZ.EftPosRefund|-5",
         {wait, "event|MessageHide", "event|ShowPreview", "event|AddToMemo|<stx>DECLINED<etx>",
          "event|HidePreview", "= false"}},
        {"TPosClerk.SetClerk|7", {"="}},
        {"line|1|CODE=1001|DESCR=Widget|QTY=1|LVALD=true", {"="}},
        {"line|2|CODE=1002|DESCR=Coffee|QTY=1", {"="}},
        {"TStore.SetPrintPort|2|COM6", {"="}},
        {"TfPrinter.PrintValidationSlip",
         {"box|Validation|Please insert a validation slip into the validation printer.", "="}},
    };
    expectSteps(steps);
    // Amounts are sent with six digits before the point and two after it, filled with zeros: 12.34
    // becomes 000012.34. The refund of -5 goes out as 000005.00, without its sign, since REF
    // already says which way the money goes.
    EXPECT_EQ(peer.Frames(),
              QList<QByteArray>({"\x02PUR,1,000012.34,000000.00\x03\x4D", "\x02REF,1,000005.00\x03\x48"}));
    // Reads up to the bytes that end the slip. Without waiting for them, Coffee could seem to be
    // absent just because its line had not arrived yet.
    const QByteArray got = slip.readUntil("\x1Bq\r");
    EXPECT_TRUE(got.startsWith("\x1B" "c40Store: 100 Till 000\r\n")) << got.constData();
    EXPECT_TRUE(got.contains("Clerk: ANN\r\n")) << got.constData();
    EXPECT_TRUE(got.contains("1 x Widget")) << got.constData();
    EXPECT_FALSE(got.contains("Coffee")) << got.constData();
}

TEST_F(SaleDriverProcessTest, StoreOptionsOnTheStartedTill)
{
    // A refused save keeps what was entered, so the next Set corrects the one bad field and saving
    // can be tried again. The name Staff is set while discount 3 is shown and belongs to that
    // number: showing 7 does not lose it. The second Load is what proves the storing, as it
    // replaces the page's values with the saved ones. Terminal 7 comes back as 007.
    const Step steps[] = {
        {"TStoreOptions.Get|ID_OTC", {"! saledrv: the store options are not loaded (TStoreOptions.Load)"}},
        {"TStoreOptions.Load", {"="}},
        {"TStoreOptions.Get|ID_OTC", {"= OTC"}},
        {"TStoreOptions.Set|ID_ColsSecond|", {"="}},
        {"TStoreOptions.Save", {"box|Invalid Number|Secondary Menu needs a number.", "= false"}},
        {"TStoreOptions.Set|ID_PSID|a/", {"="}},
        {"TStoreOptions.Set|ID_ColsSecond|2", {"="}},
        {"TStoreOptions.Save", {"box|Invalid Entry|Terminal ID takes 1 to 3 letters or digits.", "= false"}},
        {"TStoreOptions.Set|ID_PSID|1234", {"! saledrv: ID_PSID holds at most 3 characters"}},
        {"TStoreOptions.Set|ID_PSID|7", {"="}},
        {"TStoreOptions.Set|ID_InvMsg1|Welcome", {"="}},
        {"TStoreOptions.Center|1", {"="}},
        {"TStoreOptions.Get|ID_InvMsg1", {"=                  Welcome"}},
        {"TStoreOptions.ShowDiscount|3", {"= true"}},
        {"TStoreOptions.Set|ID_DiscName|Staff", {"="}},
        {"TStoreOptions.ShowDiscount|7", {"= true"}},
        {"TStoreOptions.ChangeOffer|=No Offer", {"= false"}},
        {"TStoreOptions.TestConnection", {"= Unknown"}},
        {"TStoreOptions.Save",
         {"ask|Printer Configuration: Do you want to transfer the printers associated with this terminal?|no",
          "= true"}},
        {"TStoreOptions.Load", {"="}},
        {"TStoreOptions.Get|ID_PSID", {"= 007"}},
        {"TStoreOptions.Get|ID_ColsSecond", {"= 2"}},
        {"TStoreOptions.ShowDiscount|3", {"= true"}},
        {"TStoreOptions.Get|ID_DiscName", {"= Staff"}},
        {"TStoreOptions.Set|ID_Nothing|1", {"! saledrv: The store options have no control ID_Nothing"}},
    };
    expectSteps(steps);
}

namespace {

// Charge Acc. and a HIRUM room charge end to end: the checks as the payment form runs them, then
// the sale booked by the real finalisation against the real server.
class SaleDriverPayChecksTest : public SaleDriverProcessTest {
protected:
    void prepareData() override
    {
        ASSERT_TRUE(hotelDir.isValid());
        // The first guest's line has two fields and the second has three. The case below expects
        // an empty name for room 101 and Jones for room 102.
        writeFile(hotelDir.path() + "/Guest.dat", "101,Smith\r\n102,Jones,x\r\n");
        dbf::DbfTable setup;
        setup.open(QString(data + "/POSSETUP.DBF").toStdString());
        // The setup table already has its record, so that one is edited; an appended second record
        // would leave the first one's room settings as they were.
        setup.goTop();
        setup.edit();
        setup.setText("ROOMCHTYPE", "HIRUM");
        setup.setText("ROOMCHGPTH", QFile::encodeName(hotelDir.path()).toStdString());
        setup.post();
        setup.close();
        dbf::DbfTable debtors;
        debtors.open(QString(data + "/DEBTORS.DBF").toStdString());
        const auto index = dbf::NtxIndex::open(debtors, QString(data + "/ACCTNUM.NTX").toStdString());
        // With the hook in place the append also writes the account's key to the index through
        // which the debtor is looked up.
        debtors.addIndexHook(index.get());
        debtors.append();
        debtors.setText("ACCOUNTNUM", "             ABC");
        debtors.setText("SHRTNAME", "ABC");
        debtors.setText("TNAME", "Abc Ltd");
        // Well above the 5.00 that is charged, so the credit limit does not get in the way of the
        // booking.
        debtors.setText("LIMIT", "500");
        debtors.post();
        debtors.removeIndexHook(index.get());
    }
    // Created together with the fixture object, so the folder is there when prepareData writes the
    // guest list into it.
    QTemporaryDir hotelDir{"/tmp/rcXXXXXX"};
};

TEST_F(SaleDriverPayChecksTest, ChargeAccountAndRoomChargeAreBooked)
{
    // Two colas at $2.50, priced by the engine.
    const QStringList sale = {"TPosClerk.SetClerk|7",
                              "line|1|CODE=1001|DESCR=COLA|QTY=2|Prices[0]=2.50|LINETOT=5|GrossTotal=5|GROUP=3",
                              "TPosMain.CalcTotals", "TPosMoney.SetSaleTotal|5"};
    // The four answers are queued in the order of the prompts: clerk, debtor, confirmation, order
    // number. One answer more or less would shift those after it to the wrong question.
    const QStringList charged =
        runCommands(sale + QStringList{"answer|7", "answer|ABC", "answer|yes", "answer|PO-77",
                                       "TPaymentChecks.ChargeAccount", "TPosMoney.Amount|CHARGE",
                                       "hub?|CustomerOrderNo", "TCalc.FinaliseSale|1"},
                    {"--now", "2026-05-20 09:30:00"});
    // The receipt's preview comes as events; the answers and results are what matter here.
    const auto noEvents = [](QStringList lines) {
        lines.removeIf([](const QString &l) { return l.startsWith("event|"); });
        return lines.join('\n');
    };
    const QString said = noEvents(charged);
    EXPECT_TRUE(said.contains("ask|Enter Clerk ID|\n"
                              "ask|Select Debtor|\n"
                              "ask|Correct Debtor?: Selected Debtor:\\nABC  Abc Ltd\\nIs this correct?|no\n"
                              "ask|Please enter customer Purchase Order number|\n"
                              "= true\n= 5.0000\n= PO-77\n= Booked"))
        << said.toStdString();
    // The whole 5.00 is put on ROOM before the charge is posted to room 101. Posting also sets the
    // sale type to RCH, which is read back before the sale is booked.
    const QStringList rooms = runCommands(sale + QStringList{"TPosMoney.SetAmount|ROOM|5", "TRoomCharges.Guests",
                                                             "TRoomCharges.Post|101|-1", "hub?|SaleType",
                                                             "TCalc.FinaliseSale|1"},
                                          {"--now", "2026-05-20 09:31:00"});
    EXPECT_TRUE(noEvents(rooms).contains("guest||101|1\nguest|Jones|102|2\n= true\n= true\n= RCH\n= Booked"))
        << rooms.join('\n').toStdString();
    QFile charges(hotelDir.path() + "/Charges.dat");
    ASSERT_TRUE(charges.open(QIODevice::ReadOnly));
    const QByteArray written = charges.readAll();
    // One line for one charge: the booking that follows the posting must not write it a second
    // time. The room, the amount and the time given with --now stand in it.
    EXPECT_TRUE(written.startsWith("101, ") && written.endsWith(", 1, 5.00, 000, 20/05/2026 09:31:00\r\n") &&
                written.count('\n') == 1)
        << written.constData();

    // Both sales share one table of heads. The charge sale carries the debtor's account there and
    // the room charge carries the room number.
    const auto heads = readDbfRows(data + "/POSHEAD.DBF");
    QStringList types;
    for (const auto &h : heads)
        types << h.value("TR_TYPE") + "|" + h.value("DEBTOR_ACC").trimmed();
    EXPECT_EQ(types, (QStringList{"CHG|ABC", "RCH|101"}));
    // Of the two sales only the one charged to ABC made an invoice.
    const auto invoices = readDbfRows(data + "/INVHEAD.DBF");
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(invoices[0].value("CUSTOMER").trimmed(), "ABC");
    EXPECT_EQ(invoices[0].value("INVTOTAL"), "5.00");
    EXPECT_EQ(readDbfRows(data + "/INVLINE.DBF").size(), 1);
}

} // namespace

TEST_F(SaleDriverProcessTest, SetupPagesOnTheStartedTill)
{
    // Goes through four setup pages in one session. Payment settings are loaded again after
    // saving, so the values read back are the stored ones, 2.5 as 2.50. Clerk 7 has to sign on
    // before the clerk page, which needs the right of a manager. The reason list shows the row
    // (New) while it is empty, and editing it makes the first reason. The club code " gold " is
    // stored trimmed and in capitals, and price level 9 is brought down to 6.
    const Step steps[] = {
        {"TPaymentSettings.Get|ID_PM1", {"! saledrv: the payment settings are not loaded (TPaymentSettings.Load)"}},
        {"TPaymentSettings.Load", {"="}},
        {"TPaymentSettings.Set|ID_PM1|", {"="}},
        {"TPaymentSettings.Save", {"box|Invalid Number|Cash needs a number.", "= false"}},
        {"TPaymentSettings.Set|ID_PM1|2", {"="}},
        {"TPaymentSettings.Set|idSurchType2|1", {"="}},
        {"TPaymentSettings.Set|idCardSurch2|2.5", {"="}},
        {"TPaymentSettings.Save", {"= true"}},
        {"TPaymentSettings.Load", {"="}},
        {"TPaymentSettings.Get|ID_PM1", {"= 2"}},
        {"TPaymentSettings.Get|idCardSurch2", {"= 2.50"}},
        {"TPosClerk.SetClerk|7", {"="}},
        {"TClerkSetup.New", {"="}},
        {"TClerkSetup.Code=abc", {"="}},
        {"TClerkSetup.Name=Ann", {"="}},
        {"TClerkSetup.Save", {"box|Please Try Again|The clerk needs a Code and a Name to be valid.", "= false"}},
        {"TClerkSetup.Code=20", {"="}},
        {"TClerkSetup.Save", {"= true"}},
        {"TClerkSetup.Edit|20", {"= true"}},
        {"TClerkSetup.Options", {"= 00000010011111010010"}},
        {"TClerkSetup.Delete|20", {"= true"}},
        {"TReasonList.Show|3", {"="}},
        {"TReasonList.Rows", {"= (New)"}},
        {"TReasonList.Edit|1|Refund", {"= true"}},
        {"TReasonList.Show|3", {"="}},
        {"TReasonList.Rows", {"= Refund"}},
        {"answer| gold ", {"="}},
        {"TClubSetup.Insert", {"ask|Enter Unique Club Code|", "= &Edit"}},
        {"TClubSetup.SetPriceLevel|9", {"= 6"}},
        {"TClubSetup.Post", {"= true"}},
        {"TClubSetup.Club", {"= GOLD"}},
    };
    expectSteps(steps);
}

namespace {

// The item editor on one till, then the sale engine of another till started afterwards: the
// server's item database took every change from the editor's notices.
class SaleDriverItemEditTest : public SaleDriverProcessTest {
protected:
    void prepareData() override
    {
        dbf::NtxTable items;
        const auto local = [&](const QString &name) { return QFile::encodeName(FileResolver::resolve(data, name)).toStdString(); };
        items.open(local("PLU__100.DBF"));
        std::vector<std::string> files;
        // An optional index is attached if its file exists. A required one goes into the list in
        // any case, so its absence is not passed over in silence.
        for (const auto &ix : PluIndexes())
            if (!ix.optional || QFile::exists(local(QString::fromLatin1(ix.stem) + "100.NTX").c_str()))
                files.push_back(local(QString::fromLatin1(ix.stem) + "100.NTX"));
        items.attach(files);
        // The number is filled with spaces on the left to 16 characters, the form in which the
        // editor hands it back further down. These items are in the table before the server
        // starts, so no request to load them is sent.
        for (const auto &[number, caption, price] :
             {std::tuple{"1001", "Flat White", "3.50"}, std::tuple{"1002", "Tea", "2.00"}}) {
            items.table().append();
            items.table().setText("PLU_NUM", QString(number).rightJustified(16).toStdString());
            items.table().setText("CAPTION", caption);
            items.table().setText("PRICE1", price);
            items.table().setText("QTYPERSALE", "1");
            items.table().setText("DEPT", "1");
            items.table().post();
        }
    }
};

TEST_F(SaleDriverItemEditTest, PriceNumberAndDeleteReachAnotherTill)
{
    // Changes the price, then the number, then deletes the other item, all in one editor session.
    // Answers come before the command that asks: 1005 is the new number and the no after it leaves
    // the menus alone. The close and the empty list of pending notices come last, so the session
    // does not end with changes still to be reported.
    const Step steps[] = {
        {"TPLUEdit.Open|1001", {"="}},
        {"TPLUEdit.Set|PRICE1|4.25", {"="}},
        {"TPLUEdit.Post", {"= true"}},
        {"answer|1005", {"="}},
        {"answer|no", {"="}},
        {"TPLUEdit.ChangeNumber",
         {"ask|Enter / Scan PLU Number|1001", "ask|Update Menus: Update the menus with the new PLU Number ?|no",
          "= true"}},
        {"TPLUEdit.Get|PLU_NUM", {"=             1005"}},
        {"answer|1002", {"="}},
        {"TPLUEdit.Find", {"ask|Scan PLU number or ? for caption|", "= true"}},
        {"answer|yes", {"="}},
        {"TPLUEdit.Delete", {"ask|Are you Sure ?: Are you sure you want to delete the PLU item.|no", "= true"}},
        {"TPLUEdit.Close", {"="}},
        {"ItemNotices.Pending", {"="}},
    };
    // The server pushes the edits' notices to every running till, this one too: their item caches'
    // progress lines come whenever the push does, before a till's input ends or not.
    const auto withoutProgress = [](QStringList &said) {
        said.removeIf([](const QString &line) { return line.startsWith("event|SplashMessage|"); });
    };
    expectSteps(steps, withoutProgress);
    // Another till started now loads its items from the server's item database. The server takes
    // item notices on a queue of its own, so a till started at once may still find the old items:
    // it is started again, counted, until the server has taken the edit.
    QStringList sold;
    // Each attempt is a complete start of a driver, and the number of attempts is limited so that
    // a lost notice ends in a failure. value(0) is an empty text before the first pass, which lets
    // the loop begin.
    for (int attempt = 0; attempt < 40 && sold.value(0) != "event|GoodBeep"; ++attempt) {
        sold = runCommands({"TPosMain.SellPLU|1005", "TPosMain.SellPLU|1001", "TPosMain.SellPLU|1002",
                            "TPosMain.SellPLU|9999"});
        withoutProgress(sold);
    }
    ASSERT_GE(sold.size(), 6);
    // The item is found under its new number, at the edited price and with its caption unchanged.
    EXPECT_EQ(sold.mid(0, 3).join('\n').toStdString(), "event|GoodBeep\nevent|OnRearDisplay|Flat White|$4.25\n= true");
    // The old number and the deleted item are as unknown as a number never used.
    const QStringList rest = sold.mid(3);
    // What follows are the answers to 1001, 1002 and 9999. If they are alike, they have the same
    // number of lines, so the rest can be cut into three equal parts that are compared with each
    // other; the exact wording of the refusal does not matter here.
    ASSERT_EQ(rest.size() % 3, 0) << rest.join('\n').toStdString();
    EXPECT_EQ(rest.mid(0, rest.size() / 3), rest.mid(rest.size() / 3, rest.size() / 3));
    EXPECT_EQ(rest.mid(0, rest.size() / 3), rest.mid(2 * rest.size() / 3));
}

} // namespace

namespace {

// The item editor on till A while till B runs beside it, both started before the edit.
class SaleDriverRunningTillsTest : public SaleDriverSalesTest {
protected:
    void SetUp() override
    {
        SaleDriverSalesTest::SetUp();
        // Till B needs a state folder of its own, since a second driver on the same folder is
        // refused. It gets the same server and data through the copied files, and becomes terminal
        // 002 through an INI file that its first start imports.
        QDir().mkpath(other);
        for (const char *file : {"Halcyon.cfg", "Server.INI"})
            ASSERT_TRUE(QFile::copy(state + "/" + file, other + "/" + file));
        writeFile(other + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=002\r\n");
    }

    // B's price of an item on a new sale, which is then dropped; empty when B does not find it.
    QString priceOn(QProcess &b, QByteArray &out, const QString &number)
    {
        QString price;
        // The price is what follows the dollar sign on the customer display: "COLA|$2.50" gives
        // 2.50. An item that is not found shows no such line, and the price stays empty.
        for (const QString &line : command(b, out, "TPosMain.SellPLU|" + number))
            if (line.startsWith("event|OnRearDisplay|"))
                price = line.section('$', 1);
        // Drops the line just sold. awaitPrice may call this very often, and the lines would pile
        // up in one sale.
        command(b, out, "TPosMain.ResetForNewSale");
        return price;
    }
    // A command's output without the progress lines of the item cache's updates, which come when
    // the server's push does.
    static QStringList run(QProcess &driver, QByteArray &out, const QString &line)
    {
        QStringList lines = command(driver, out, line);
        lines.removeIf([](const QString &l) { return l.startsWith("event|SplashMessage|"); });
        return lines;
    }
    // Asks B again, counted, until the server's push of the item change has reached its item cache.
    QString awaitPrice(QProcess &b, QByteArray &out, const QString &number, const QString &price)
    {
        // Returns the price last seen and not a yes or no, so the caller's comparison prints what
        // B had when the attempts ran out. An empty price waits for an item to disappear.
        QString seen = priceOn(b, out, number);
        for (int attempt = 0; attempt < 5000 && seen != price; ++attempt)
            seen = priceOn(b, out, number);
        return seen;
    }
    // A waiting at each prompt (so a test can stop it at one) and B, both started and ready.
    void startRace(QProcess &a, QByteArray &outA, QProcess &b, QByteArray &outB)
    {
        // The ASSERTs below leave this function alone and not the test that called it. Callers
        // therefore wrap it in ASSERT_NO_FATAL_FAILURE, so that they do not go on with a driver
        // that is not ready.
        startDriver(a, {"--wait-answers"});
        startSaleDriver(b, other, server.base());
        ASSERT_TRUE(awaitLine(a, outA, "= ready")) << outA.constData();
        ASSERT_TRUE(awaitLine(b, outB, "= ready")) << outB.constData();
    }
    static void finish(QProcess &driver)
    {
        driver.closeWriteChannel();
        ASSERT_TRUE(driver.waitForFinished(120000));
        EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().constData();
    }

    // Lies in the base fixture's temporary folder, which is created first and takes this one along
    // when it is removed.
    QString other = dir.path() + "/other";
};

TEST_F(SaleDriverRunningTillsTest, ItemEditsReachTheRunningTillByThePush)
{
    QProcess a, b;
    startSaleDriver(b, other, server.base());
    startDriver(a);
    QByteArray outA, outB;
    ASSERT_TRUE(awaitLine(b, outB, "= ready")) << outB.constData();
    ASSERT_TRUE(awaitLine(a, outA, "= ready")) << outA.constData();
    // The server pushes A's item edits only once it has seated B's push link.
    ASSERT_EQ(run(b, outB, "TPosChat.AwaitPushSeated"), QStringList{"= true"});
    // Read before the edit, so B has the old price and the 4.25 further down can only have reached
    // it while it was running.
    EXPECT_EQ(priceOn(b, outB, "1001"), "2.50");

    EXPECT_EQ(run(a, outA, "TPLUEdit.Open|1001"), QStringList{"="});
    EXPECT_EQ(run(a, outA, "TPLUEdit.Set|PRICE1|4.25"), QStringList{"="});
    EXPECT_EQ(run(a, outA, "TPLUEdit.Post"), QStringList{"= true"});
    EXPECT_EQ(awaitPrice(b, outB, "1001", "4.25"), "4.25");
    // A new sale on B sells the item at its new price.
    EXPECT_EQ(run(b, outB, "TPosMain.SellPLU|1001").join('\n').toStdString(),
              "event|GoodBeep\nevent|OnRearDisplay|COLA|$4.25\n= true");
    command(b, outB, "TPosMain.ResetForNewSale");

    // Both answers wait in A until ChangeNumber asks: the new number first, then whether the menus
    // are to be updated.
    command(a, outA, "answer|1005");
    command(a, outA, "answer|no");
    EXPECT_EQ(run(a, outA, "TPLUEdit.ChangeNumber").last(), "= true");
    // The new number is waited for first. Once B knows it, the old one has to be gone already, so
    // that is asked once and without waiting.
    EXPECT_EQ(awaitPrice(b, outB, "1005", "4.25"), "4.25");
    EXPECT_EQ(priceOn(b, outB, "1001"), "");

    command(a, outA, "answer|1002");
    EXPECT_EQ(run(a, outA, "TPLUEdit.Find").last(), "= true");
    command(a, outA, "answer|yes");
    EXPECT_EQ(run(a, outA, "TPLUEdit.Delete").last(), "= true");
    // Waits for an empty price, which means that B no longer finds the deleted item.
    EXPECT_EQ(awaitPrice(b, outB, "1002", ""), "");
    EXPECT_EQ(run(a, outA, "TPLUEdit.Close"), QStringList{"="});
    EXPECT_EQ(run(a, outA, "ItemNotices.Pending"), QStringList{"="});
    finish(a);
    finish(b);
}

TEST_F(SaleDriverRunningTillsTest, TwoTillsCreatingOneNumberStoreOneItem)
{
    QProcess a, b;
    QByteArray outA, outB;
    ASSERT_NO_FATAL_FAILURE(startRace(a, outA, b, outB));
    // A has found "4004" free and waits at the caption prompt ...
    EXPECT_EQ(run(a, outA, "TPLUEdit.Open|"), QStringList{"="});
    // Written without waiting for a result: Insert gives none until its last prompt is answered,
    // and a call that reads up to a result line would not return.
    a.write("TPLUEdit.Insert\nanswer|4004\n");
    ASSERT_TRUE(awaitLine(a, outA, "ask|Enter product Caption|")) << outA.constData();
    // ... while B creates it.
    EXPECT_EQ(run(b, outB, "TPLUEdit.Open|"), QStringList{"="});
    // B does not wait at its prompts, so both answers are queued before the insert.
    command(b, outB, "answer|4004");
    command(b, outB, "answer|Tea");
    EXPECT_EQ(run(b, outB, "TPLUEdit.Insert").last(), "= true");
    EXPECT_EQ(run(b, outB, "TPLUEdit.Close"), QStringList{"="});
    // A's append checks the number again under the table's append hold.
    EXPECT_EQ(run(a, outA, "answer|Coffee").join('\n').toStdString(),
              "box|Error|PLU Number already in use.\n= false");
    EXPECT_EQ(run(a, outA, "TPLUEdit.Close"), QStringList{"="});
    finish(a);
    finish(b);
    // Looks in the table itself for doubles: A's refusal alone would not show whether its row had
    // been written before the check.
    QStringList created;
    for (const auto &row : readDbfRows(data + "/PLU__100.DBF"))
        if (row.value("PLU_NUM").trimmed() == "4004")
            created << row.value("CAPTION").trimmed();
    EXPECT_EQ(created, QStringList{"Tea"});
}

TEST_F(SaleDriverRunningTillsTest, TwoTillsAddingOneGroupStoreOneRow)
{
    QProcess a, b;
    QByteArray outA, outB;
    ASSERT_NO_FATAL_FAILURE(startRace(a, outA, b, outB));
    // A has found group 7 free and waits at the name prompt ...
    EXPECT_EQ(run(a, outA, "TDepartmentEdit.Show|G"), QStringList{"= Edit Group Names"});
    // Both lines are sent at once, because the insert stays unanswered until the name is given.
    // The first answer takes it to the second prompt, where A is held.
    a.write("TDepartmentEdit.Insert\nanswer|7\n");
    ASSERT_TRUE(awaitLine(a, outA, "ask|Enter Group Name|")) << outA.constData();
    // ... while B adds it.
    EXPECT_EQ(run(b, outB, "TDepartmentEdit.Show|G"), QStringList{"= Edit Group Names"});
    command(b, outB, "answer|7");
    command(b, outB, "answer|Bakery");
    EXPECT_EQ(run(b, outB, "TDepartmentEdit.Insert").last(), "= true");
    EXPECT_EQ(run(b, outB, "TDepartmentEdit.Close"), QStringList{"="});
    // Answering the name prompt ends A's insert, which now finds the number taken by B and gives
    // up.
    EXPECT_EQ(run(a, outA, "answer|Cakes").join('\n').toStdString(),
              "box|Error|The selected ID is already in use.\n= false");
    EXPECT_EQ(run(a, outA, "TDepartmentEdit.Close"), QStringList{"="});
    finish(a);
    finish(b);
    QStringList added;
    // Groups are kept in the summary table under category 8, with the number as two digits filled
    // with spaces on the left: 7 becomes "   07".
    for (const auto &row : readDbfRows(data + "/TRSUM100.DBF"))
        if (row.value("CATEG") == "8" && row.value("NUMBR") == "   07")
            added << row.value("DESCRIP").trimmed();
    EXPECT_EQ(added, QStringList{"Bakery"});
}

} // namespace

TEST_F(SaleDriverProcessTest, HappyHoursOnTheStartedTill)
{
    // Refused values leave the period as it was: after level 7 and the time 905, which has three
    // digits instead of four, Controls still shows level 2 and 0905. The second value shown is
    // Active, false after the step before. The new period keeps menu X, the entry for no change.
    const Step steps[] = {
        {"THappyHourEdit.Controls", {"! saledrv: the happy hour page is not shown (THappyHourEdit.Show)"}},
        {"THappyHourEdit.Show", {"= X=No Menu Change"}},
        {"answer|Brunch", {"="}},
        {"THappyHourEdit.Insert", {"ask|Enter Happy Hour Name|", "= true"}},
        {"THappyHourEdit.Times|0905|1330", {"= true"}},
        {"THappyHourEdit.Days|1000001", {"= true"}},
        {"THappyHourEdit.Level|7", {"! saledrv: the price level is 1 to 6"}},
        {"THappyHourEdit.Times|905|1330", {"! saledrv: a time is hhmm: 905"}},
        {"THappyHourEdit.Active|false", {"= true"}},
        {"THappyHourEdit.Controls", {"= true|false|1000001|0905|1330|2|X"}},
        {"THappyHourEdit.Close", {"="}},
    };
    expectSteps(steps);
    // No step saves the period explicitly; after the page is closed its row is in the table with
    // the values last shown.
    const auto periods = readDbfRows(data + "/HAP_HOUR.DBF");
    ASSERT_EQ(periods.size(), 1);
    EXPECT_EQ(periods[0].value("STORENUM"), "100");
    EXPECT_EQ(periods[0].value("CATEGORY").trimmed(), "Brunch");
    EXPECT_EQ(periods[0].value("START"), "0905");
}

TEST_F(SaleDriverProcessTest, SurchargeDaysOnTheStartedTill)
{
    // A new row's date is the data module's today: the date editor is offered "<today>" here.
    const Step steps[] = {
        {"TSurchargeEdit.Show", {"="}},
        {"TSurchargeEdit.Insert", {"= true"}},
        {"answer|1", {"="}},
        {"TSurchargeEdit.CellClick|Store", {"ask|Enter Store Number Filter|???", "= true"}},
        {"TSurchargeEdit.Post",
         {"box|Please enter store mask|Store must be 3 chracters long, eg\\n     100 - for store 100 \\n"
          "     10? - for store 100 to 109 \\n     ??? - for any store.",
          "= false"}},
        {"answer|100", {"="}},
        {"TSurchargeEdit.CellClick|Store", {"ask|Enter Store Number Filter|1", "= true"}},
        {"answer|20261225", {"="}},
        {"TSurchargeEdit.CellClick|Date", {"ask|Date Editor|<today>", "= true"}},
        {"answer|-10", {"="}},
        {"TSurchargeEdit.CellClick|%", {"ask|Discount/Surcharge|0.0000", "= true"}},
        {"TSurchargeEdit.Post", {"= true"}},
        {"TSurchargeEdit.CellClick|Price", {"! saledrv: the columns are Store, Date and %"}},
        {"TSurchargeEdit.Close", {"= true"}},
    };
    expectSteps(steps, [](QStringList &lines) {
        // Exactly eight digits up to the end of the line are replaced, so a prompt with an empty
        // or misshapen date would still fail the comparison.
        lines.replaceInStrings(QRegularExpression("^ask\\|Date Editor\\|\\d{8}$"), "ask|Date Editor|<today>");
    });
    // The date entered as 20261225 reads back as 2026-12-25, and the percentage has one decimal.
    QStringList days;
    for (const auto &row : readDbfRows(data + "/SURCHRG.DBF"))
        days << row.value("STORE").trimmed() + "|" + row.value("DATE") + "|" + row.value("PERC").trimmed();
    EXPECT_TRUE(days.contains("100|2026-12-25|-10.0")) << days.join('\n').toStdString();
}

// The till of the payment scenarios: a VIP offer of two for one on mix group V1, which the items
// of a VIP scenario are in (one item: the offer is seen, nothing is free), a cash drawer printer,
// and the shopper server on loopback, which keeps frequent shopper A1.
class SaleDriverScenarioTest : public SaleDriverSalesTest {
protected:
    void SetUp() override
    {
        // The shopper table has to exist before the shopper server starts on it. The shopper
        // server in turn is up before the till's own server and long before the driver connects.
        norvik::test::makeShopperTables(shopperServer.dataDir(), {{"A1", "Layby", "Ann", ""}}, {});
        ASSERT_TRUE(shopperServer.start());
        SaleDriverSalesTest::SetUp();
    }
    void TearDown() override
    {
        // Stops the servers in reverse order and checks both, so a shopper server that ended badly
        // fails the case too.
        SaleDriverSalesTest::TearDown();
        EXPECT_EQ(shopperServer.stop(), 0);
    }

    // The driver against the shopper server too.
    void startScenarioDriver(QProcess &process)
    {
        // The usual environment of a driver with one variable added, the port base of the shopper
        // server. It has to be set before the start, as the process takes its environment over
        // once.
        QProcessEnvironment env = saleDriverEnvironment(server.base());
        env.insert("NORVIK_SHOPPER_PORT_BASE", QString::number(shopperServer.base()));
        process.setProcessEnvironment(env);
        process.start(Driver, {"--state-dir", state});
    }

    void prepareData() override
    {
        SaleDriverSalesTest::prepareData();
        // Belongs to the same other terminal as the receipt and kitchen printers, so its jobs stay
        // in the print folder and each one can be counted as a kick of the drawer.
        addDbfRows(data, "PRNTPORT.DBF", {}, {{{"FILENAME", "DRAWER"}, {"PORTDESC", "DRAWER"}, {"PORTID", "100999"}}});
        addDbfRows(data, "OFFERS.DBF", {},
                   {{{"OFFERNAME", "VIP two for one"}, {"TYPE", "1"}, {"VIP", "T"}, {"STORE", "100"}, {"MIX1", "V1"},
                     {"AFTER", "1"}, {"MAXQTY", "5"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"}, {"WED", "T"},
                     {"THU", "T"}, {"FRI", "T"}, {"SAT", "T"}}});
    }

    // A second server process with data and ports of its own.
    ServerProcess shopperServer{ServerProcess::Program::Shopper};
};

// The payment scenarios of the checkout's table played through saledrv's TCheckout commands, one
// after another on one started till: each step answers as it does on the object, and the rows
// booked, the status the server holds for the sale's table and the kitchen dockets spooled for the
// kitchen printer are the table's.
TEST_F(SaleDriverScenarioTest, CheckoutScenariosBookTheTablesRows)
{
    QProcess driver;
    startScenarioDriver(driver);
    QByteArray out;
    ASSERT_TRUE(awaitLine(driver, out, "= ready")) << out.constData();
    // Events are dropped and the last result is returned. If the driver has ended there is no
    // result, and the text in brackets makes the comparison fail with a clear reason.
    const auto say = [&](const QString &line) {
        const QStringList said = command(driver, out, line).filter(QRegularExpression("^[=!]"));
        return said.isEmpty() ? QStringLiteral("(driver ended)") : said.last();
    };
    // The cards the table's till has, through the back office's payment page; kitchen 1 printing;
    // the cash drawer kicked through its own printer.
    for (const char *line : {"TPosClerk.SetClerk|7", "TPaymentSettings.Load",
                             "TPaymentSettings.Set|ID_Card1|VISA", "TPaymentSettings.Set|ID_Card2|AMEX",
                             "TStore.SetKitchenPort|1|KITCHEN", "TStore.SetKitchenOutput|1|Printer",
                             "TStore.SetPrintPort|20|DRAWER"})
        ASSERT_EQ(say(line).toStdString(), "=") << line;
    // Set changes just the page; the till works with the new cards after the save.
    ASSERT_EQ(say("TPaymentSettings.Save").toStdString(), "= true");
    // The shoppers on the shopper server, through the back office's store options.
    for (const char *line : {"TStoreOptions.Load", "TStoreOptions.Set|ID_ShopperLocal|0",
                             "TStoreOptions.Set|ID_ShopperAddress|127.0.0.1"})
        ASSERT_EQ(say(line).toStdString(), "=") << line;
    // Asked before the save, so a shopper server that cannot be reached is reported here and not
    // as a wrong booking later.
    ASSERT_EQ(say("TStoreOptions.TestConnection").toStdString(), "= Connected");
    ASSERT_EQ(say("TStoreOptions.Save").toStdString(), "= true");

    // The settings through the back office's pages (the others are the in-process players'), each
    // back to the till's own after its scenario.
    struct Control {
        // setting is the key in a scenario's text, page and name lead to the control, and normal
        // is the value the control goes back to.
        const char *setting, *page, *name, *normal;
    };
    static const Control controls[] = {
        {"cheques", "TPaymentSettings", "ID_AcceptChq", "1"},
        {"vouchers", "TPaymentSettings", "ID_Voucher", "1"},
        {"partpay", "TPaymentSettings", "ID_OptPartPay", "0"},
        {"vip", "TStoreOptions", "ID_OptVIP", "1"},
        {"split", "TStoreOptions", "ID_OptSplit", "1"},
        {"tableclean", "TStoreOptions", "ID_OptTableClean", "0"},
        {"kpdelay", "TStoreOptions", "ID_OptKPDelay", "0"},
    };
    // Puts a scenario's settings on their pages, or the normal values back when on is false. With
    // "partpay=1" the page TPaymentSettings gets ID_OptPartPay at 1 and later at 0. Keys without a
    // control in the table, such as table, are passed over.
    const auto setPages = [&](const QStringList &settings, bool on) {
        for (const char *page : {"TPaymentSettings", "TStoreOptions"}) {
            QStringList sets;
            for (const Control &c : controls)
                for (const QString &setting : settings)
                    if (QLatin1String(c.page) == page && setting.section('=', 0, 0) == c.setting)
                        sets << QStringLiteral("%1.Set|%2|%3")
                                    .arg(page, c.name, on ? setting.section('=', 1) : c.normal);
            // A page the scenario does not touch is neither loaded nor saved.
            if (sets.isEmpty())
                continue;
            // A page takes values only once it is loaded, and loading also makes sure that the
            // save writes back the current values of the other controls.
            EXPECT_EQ(say(page + QStringLiteral(".Load")).toStdString(), "=");
            for (const QString &set : sets)
                EXPECT_EQ(say(set).toStdString(), "=") << set.toStdString();
            EXPECT_EQ(say(page + QStringLiteral(".Save")).toStdString(), "= true");
        }
    };
    // The kitchen printer's jobs spooled since the last call, oldest first, as "CODE QTY" per item
    // of the codes.
    QSet<QString> docketsSeen;
    // Matches a line that begins with a quantity, whole or with decimals, followed by a code.
    const QRegularExpression item("^\\s*(\\d+(?:\\.\\d+)?) (\\S+)");
    const auto newDockets = [&](const QSet<QString> &codes) {
        QStringList items;
        for (const QString &job : jobs("KITCHEN", &docketsSeen))
            for (const QString &line : job.split('\n')) {
                // Other lines of a docket can begin with a number as well. They are passed over
                // because their second word is not among the codes sold in the scenario.
                const QRegularExpressionMatch m = item.match(line);
                if (m.hasMatch() && codes.contains(m.captured(2)))
                    items << m.captured(2) + ' ' + checkoutNumber(m.captured(1), 3);
            }
        return items;
    };

    // The drawer kicks since the last call: the drawer printer's jobs spooled meanwhile.
    QSet<QString> kicksSeen;
    // Counts files and does not read them: one job on this printer is one kick.
    const auto newKicks = [&] {
        int kicks = 0;
        for (const QString &name : QDir(data + "/Print").entryList({"DRAWER.0*"}, QDir::Files))
            if (!kicksSeen.contains(name)) {
                kicksSeen.insert(name);
                ++kicks;
            }
        return kicks;
    };
    // The rows expected from the scenarios add up here and are compared once at the end, since the
    // tables keep growing over the whole session.
    QStringList heads, lines;
    for (const CheckoutScenario &s : CheckoutScenarios()) {
        const QStringList settings = QString(s.Settings).split(';', Qt::SkipEmptyParts);
        SCOPED_TRACE(s.Name);
        // Each scenario a new log-on: the gate asks the clerk's own ID once per log-on.
        for (const char *line : {"TPosClerk.SetClerk|7", "TSell.Clear", "TPosMoney.Reset", "TPosMain.ResetForNewSale"})
            EXPECT_EQ(say(line).toStdString(), "=") << line;
        // Not every scenario is played at a table. Those that are name it in their settings as
        // "table=" and the name.
        const QStringList table = settings.filter(QRegularExpression("^table="));
        if (!table.isEmpty()) {
            const QString name = table.first().section('=', 1);
            EXPECT_EQ(say("hub|TableName=" + name).toStdString(), "=");
            // The table as the plan shows it free, no status set.
            const auto reply = Client::request(
                server.base() + 1, {"TABLE\xA6" "100\xA6SET\xA6" + name.toLatin1() + "\xA6\xA6 \xA6 \xA6\xA6"});
            EXPECT_TRUE(!reply.isEmpty() && reply.last().startsWith("STAT\xA6OK"));
        }
        // Cuts off the "= " before the name. Without a table the answer is a bare "=", which
        // leaves an empty name.
        const QString tableName = say("hub?|TableName").mid(2);
        QSet<QString> codes;
        int n = 0;
        const bool vip = settings.contains("vip=1");
        for (const CheckoutLine &l : s.Lines) {
            // Each item goes to kitchen 1; a VIP scenario's items are in the VIP offer's group.
            QString line =
                QStringLiteral("line|%1|CODE=%2|DESCR=%2|QTY=%3|KP1=true").arg(++n).arg(l.Code).arg(l.Qty);
            // The same price goes into all seven slots, so the result does not depend on the price
            // level that applies to the sale.
            for (int slot = 0; slot < 7; ++slot)
                line += QStringLiteral("|Prices[%1]=%2").arg(slot).arg(l.Price);
            if (vip)
                line += QStringLiteral("|MIX=V1");
            EXPECT_EQ(say(line).toStdString(), "=");
            codes << l.Code;
        }
        // The offers as the till applies them when the items are rung.
        if (vip) {
            EXPECT_EQ(say("TPosOffer.ApplyOffers").toStdString(), "=");
        }
        EXPECT_EQ(say("TPosMain.CalcTotals").toStdString(), "=");
        // After the items are entered and before the first step of the payment, so the settings
        // apply to the payment alone.
        setPages(settings, true);
        // A step that answers nothing is expected as "= " followed by an empty text, which
        // trimming turns into the bare "=" the driver prints.
        for (const CheckoutStep &step : s.Steps)
            EXPECT_EQ(say(step.Command).toStdString(), (QString("= ") + step.Answer).trimmed().toStdString())
                << step.Command;
        setPages(settings, false);
        heads += s.HeadRows;
        lines += s.LineRows;

        // Read from the table file after the last step. It stays empty when the scenario has no
        // table or the table has no status.
        QString status;
        for (const auto &row : readDbfRows(data + "/TABLE100.DBF"))
            if (row.value("NAME").trimmed() == tableName)
                status = row.value("STAT").trimmed();
        EXPECT_EQ(status.toStdString(), s.TableStatus.toStdString());
        // The kitchen printer prints a refunded item's quantity without its sign.
        QStringList kitchen = s.Kitchen;
        kitchen.replaceInStrings(" -", " ");
        // Called for each scenario, also for one that expects no docket: the call marks the jobs
        // as seen, and jobs left over would be counted in the next scenario.
        EXPECT_EQ(newDockets(codes).join('\n').toStdString(), kitchen.join('\n').toStdString());
        EXPECT_EQ(newKicks(), s.Drawer);
    }
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0);

    // Compared after the driver has ended, in the order of booking. A row too many in any scenario
    // shifts those after it and shows up here.
    QStringList booked, bookedLines;
    for (const auto &row : readDbfRows(data + "/POSHEAD.DBF"))
        booked << checkoutHeadRow(row);
    for (const auto &row : readDbfRows(data + "/POSLINE.DBF"))
        bookedLines << checkoutLineRow(row);
    EXPECT_EQ(booked.join('\n').toStdString(), heads.join('\n').toStdString());
    EXPECT_EQ(bookedLines.join('\n').toStdString(), lines.join('\n').toStdString());
    // The layby's purchase counted by the shopper server.
    const auto shoppers = readDbfRows(shopperServer.dataDir() + "/TRACKER.DBF");
    // Shopper A1 starts without a purchase. The number 1 shows that the count reached the shopper
    // server's own table.
    ASSERT_EQ(shoppers.size(), 1);
    EXPECT_EQ(shoppers[0].value("LST_PU_NUM").trimmed().toStdString(), "1");
}
