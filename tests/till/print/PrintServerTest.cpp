/*
 * Runs the printer threads of TPrinterPorts first against a scripted server, where exact request
 * orders can be checked, and then against a real one. A test writes the printer table, queues job
 * files, starts the printers and waits until an expected request or log line turns up. A job
 * normally reports PRINTING, COMPLETE and IDLE; one that cannot be sent reports ERROR and keeps
 * its file. The recorded lists are shared with other threads, so they are read and written under
 * the fixture's mutex, and a notice wakes the waiting test. Printers must be stopped before the
 * chat they send through is taken down.
 */
#include "core/IniFile.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "support/DbfRows.h"
#include "support/FakeServer.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/TestText.h"
#include "support/TestWait.h"
#include "support/till/SaleHubFixture.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrinterPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Pty = PtyPair;
using Row = PrinterRow;

// The print server against a scripted spooler: NEXT hands out the jobs queued per printer, STATUS
// GET answers the status list, every request is recorded ("|" for the broken bar).
class PrintServer : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // The folder and the log hook are static settings of their classes, not of this fixture,
        // so TearDown has to reset both.
        TPortMap::SetFolder(dir.path());
        TKAVPrintDriver::SetLog([this](const QString &line) { addLog(line); });
        server.setScript([this](FakeServer::Conn &conn, const FakeServer::Request &request) {
            const QByteArray line = request.lines.value(0);
            // value() gives an empty field when a request is short, so the comparisons below need
            // no length check.
            const QList<QByteArray> f = line.split('\xA6');
            QByteArray reply = bar("STAT|OK|0");
            {
                std::lock_guard lock(mutex);
                requests << piped(line);
                // Taking the name off the list means each queued job is handed out once. With
                // nothing queued the reply has an empty name, which tells the printer that no job
                // waits.
                if (f.value(1) == "NEXT") {
                    QByteArrayList &queue = jobs[f.value(2)];
                    const QByteArray job = queue.isEmpty() ? QByteArray() : queue.takeFirst();
                    conn.reply({"PRINT\xA6" + job, reply});
                } else if (f.value(1) == "REQUEST") {
                    // A made-up name in the server's form, such as FOUT.L07 for FOUT, unless the
                    // test has set a reply of its own.
                    const QByteArray name = requestReply.isEmpty() ? f.value(2) + ".L07" : requestReply;
                    conn.reply({"PRINT\xA6" + name, reply});
                } else if (f.value(1) == "STATUS" && f.value(2) == "GET") {
                    // The status rows travel between an opening DATA line and a closing one,
                    // followed by the usual OK.
                    conn.reply(QByteArrayList{"DATA"} + statusLines + QByteArrayList{bar("|DATA"), reply});
                } else {
                    conn.sendLine(reply);
                }
            }
            // Called after the lock is given back, so a woken wait can read the lists at once.
            changed.notify();
        });
        chat = std::make_unique<TPosChat>(nullptr, foundation->Services());
        chat->ServerName = QStringLiteral("127.0.0.1");
        chat->SetClientPort(server.port());
        chat->OnDisconnect = [] {};
        chat->OnEndProgress = [] {};
        chat->OnRxProgress = [](const QString &) {};
        // The base fixture's handler is kept and runs first. On YieldFor the chat's socket gets
        // time to settle, or ConnectToServer below would wait for a connection that nobody moves
        // forward.
        ui.OnFired = [this, fired = ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name != u"YieldFor")
                return;
            const int ms = args.value(0).toInt();
            test::yieldUntilSettled(
                chat->Socket(), [this] { return chat->Connected() || chat->SocketError(); },
                std::chrono::milliseconds(ms));
        };
        ASSERT_TRUE(chat->ConnectToServer());

        TPrintServerSettings &s = ports.Settings();
        s.DataFolder = data;
        s.PrintFolder = foundation->Paths().GetPrintPath();
        // Only table rows with this PORTID get a thread here; tests use 100002 for printers of
        // another till.
        s.PortId = QStringLiteral("100001");
        s.RequestPath = chat->RequestPath();
        s.PollInterval = 2;
        // With no gap the threads may ask for a job on every pass. Tests about pushes raise this
        // so that a second request must have another cause.
        s.PollGap = 0;
        s.Log = [this](const QString &line) { addLog(line); };
        // A pseudo-terminal has no modem lines of its own, so the driver is given them from here.
        // Clearing dsr makes the printer look switched off.
        s.PrepareSerial = [this](TKAVCommDriver &driver) {
            driver.SetModemLines([this](int, int &lines) {
                lines = dsr ? TIOCM_DSR : 0;
                return true;
            });
        };
    }
    void TearDown() override
    {
        // A test's stop hooks may hold its own locals, gone by now.
        ports.OnShowStopping = nullptr;
        ports.OnHideStopping = nullptr;
        // The threads send their last OFFLINE through the chat, so they are stopped before it is
        // released.
        ports.StopAll();
        chat.reset();
        // The hook captures this fixture and must not outlive it.
        TKAVPrintDriver::SetLog({});
        TPortMap::SetFolder({});
        SaleHubTest::TearDown();
    }
    void addLog(const QString &line)
    {
        {
            std::lock_guard lock(mutex);
            logLines << line;
        }
        changed.notify();
    }
    // Puts a job file into the print folder and then offers its name to the printer.
    void queue(const QByteArray &printer, const QByteArray &job, const QByteArray &bytes)
    {
        // The file is written before the name is listed; the other way round a running thread
        // could be given a job that is not there yet.
        writeFile(foundation->Paths().GetPrintPath() + QString::fromLatin1(job), bytes);
        std::lock_guard lock(mutex);
        jobs[printer] << job;
    }
    // Waits for one whole request line, with "|" for the broken bar. The line may already be in
    // the list, so a request sent before the call counts too.
    bool awaitRequest(const QString &line)
    {
        return changed.waitUntil([&] {
            std::lock_guard lock(mutex);
            return requests.contains(line);
        });
    }
    // Unlike awaitRequest this looks for part of a line, as log lines carry more than the text a
    // test cares about.
    bool awaitLog(const QString &text)
    {
        return changed.waitUntil([&] {
            std::lock_guard lock(mutex);
            return !logLines.filter(text).isEmpty();
        });
    }
    // The requests with text in them, in order.
    QStringList seen(const QString &text)
    {
        std::lock_guard lock(mutex);
        return requests.filter(text);
    }
    QStringList logs()
    {
        std::lock_guard lock(mutex);
        return logLines;
    }
    QString outFile() const { return dir.filePath("out.txt"); }
    void ports_ini(const QByteArray &text) { writeFile(dir.filePath("Ports.ini"), text); }

    FakeServer server;
    std::unique_ptr<TPosChat> chat;
    TPrinterPorts ports;
    Notice changed;
    std::mutex mutex;
    // Job names still to be handed out, by printer name and in the order they were queued.
    std::map<QByteArray, QByteArrayList> jobs;
    QByteArrayList statusLines;
    // When set, the name every REQUEST is answered with, whichever printer asked.
    QByteArray requestReply;
    QStringList requests;
    QStringList logLines;
    // Atomic because the driver's modem line hook reads it while the test changes it.
    std::atomic<bool> dsr{true};
};

TEST_F(PrintServer, QueuedJobPrintsAndReportsInOrder)
{
    // The second row has another till's PORTID. It gets a slot but no thread, and no request may
    // mention it.
    writePrinterTable(data, {{"FOUT", "F", "", outFile()},
                             {"FOTHER", "F", "", dir.filePath("other.txt"), "100002"}});
    // The literal is split because B and 1 are hex digits and would otherwise be read as part of
    // the \xA6 escape.
    queue("FOUT", "FOUT.001", "Hello\r\n\xA6" "B1World\r\n");
    ports.StartPrinters();
    ASSERT_EQ(ports.SlotCount(), 2);
    EXPECT_NE(ports.SlotThread(1), nullptr);
    EXPECT_EQ(ports.SlotThread(2), nullptr);
    EXPECT_TRUE(ports.SlotRecord(1).Active);
    EXPECT_FALSE(ports.SlotRecord(2).Active);

    // IDLE is the last report of a job, so once it has come the whole order can be compared.
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    EXPECT_EQ(seen("PRINT|STATUS|"), QStringList({"PRINT|STATUS|PRINTING|FOUT|FOUT.001",
                                                  "PRINT|STATUS|COMPLETE|FOUT|FOUT.001",
                                                  "PRINT|STATUS|IDLE|FOUT"}));
    // The B1 mark leaves no bytes in the output file, just the text around it.
    EXPECT_EQ(readFile(outFile()), "Hello\r\nWorld\r\n");
    EXPECT_FALSE(QFile::exists(foundation->Paths().GetPrintPath() + "FOUT.001"));
    EXPECT_TRUE(seen("FOTHER").isEmpty());
    // A copy goes to Debug when a job holds bytes that had to be replaced; this one has none.
    EXPECT_FALSE(QDir(data + "/Debug").exists());

    ports.StopAll();
    // OFFLINE is the last word of a stopped printer, and StopAll returns after it has been sent.
    EXPECT_EQ(seen("PRINT|STATUS|").constLast(), "PRINT|STATUS|OFFLINE|FOUT");
}

// Without a push the thread asks at most every poll gap; a push makes the next pass ask.
TEST_F(PrintServer, PushMakesTheNextPassPoll)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    // Large enough that the gap cannot pass during the test. The first NEXT comes from the start,
    // the second can come only from the push.
    ports.Settings().PollGap = 1000000;
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|NEXT|FOUT"));
    queue("FOUT", "FOUT.002", "Pushed\r\n");
    // The name is matched without regard to case or surrounding blanks.
    ports.NotifyPrintJob(" fout ");
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    EXPECT_EQ(readFile(outFile()), "Pushed\r\n");
    EXPECT_EQ(seen("PRINT|NEXT|").size(), 2);
}

TEST_F(PrintServer, RedirectedJobPrintsTheBanner)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    // The fourth field says where a printer is redirected: FBAR points to FOUT. The job name
    // FBAR.003 tells the FOUT thread whose job it got, and the banner shows that printer's
    // description, "Bar printer".
    statusLines << bar("FOUT|Front counter|100001||IDLE||10:00:00|0")
                << bar("FBAR|Bar printer|100002|FOUT|ERROR||10:00:00|1");
    queue("FOUT", "FBAR.003", "Two beers\r\n");
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    EXPECT_EQ(readFile(outFile()), "* * * * * * * * * * * * * * * * * *\r\n"
                                   "This print job has been redirected\r\n"
                                   "from : Bar printer\r\n"
                                   "* * * * * * * * * * * * * * * * * *\r\n"
                                   "Two beers\r\n");
}

TEST_F(PrintServer, BytesOutsideThePrintableRangeAreReplacedAndTheJobKeptForInspection)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    // Holds 0xD1 and 0x80, which print as "?", and a tab, which prints as a space. The B1 here has
    // no escape before it and is plain text.
    const QByteArray job = "JALAPE\xD1O\r\n\tB1\r\nEUR \x80\r\n";
    queue("FOUT", "FOUT.004", job);
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    EXPECT_EQ(readFile(outFile()), "JALAPE?O\r\n B1\r\nEUR ?\r\n");
    // The copy in Debug has the bytes as they were queued, not as they were printed.
    EXPECT_EQ(readFile(data + "/Debug/FOUT.004"), job);
}

TEST_F(PrintServer, SerialPrinterWaitsForDsr)
{
    Pty pty;
    ports_ini("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    writePrinterTable(data, {{"CREC", "C", "COM1", "", "100001", "19200", "T"}});
    // Set before the start, so the first pass already finds the printer not ready.
    dsr = false;
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|ERROR|CREC"));
    // A printer that is not ready does not ask for jobs, so none is taken off the server's queue
    // while it cannot print.
    EXPECT_TRUE(seen("PRINT|NEXT|").isEmpty());
    // The job is queued while the line is still down; raising it is what lets the thread ask and
    // print.
    queue("CREC", "CREC.005", "Receipt\r\n");
    dsr = true;
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|CREC"));
    EXPECT_EQ(pty.readUntil("Receipt\r\n"), "Receipt\r\n");
    // One ERROR, however many passes went by while the line was down: a status goes out on a
    // change, not on each pass.
    EXPECT_EQ(seen("PRINT|STATUS|"), QStringList({"PRINT|STATUS|ERROR|CREC",
                                                  "PRINT|STATUS|PRINTING|CREC|CREC.005",
                                                  "PRINT|STATUS|COMPLETE|CREC|CREC.005",
                                                  "PRINT|STATUS|IDLE|CREC"}));
}

TEST_F(PrintServer, ParallelPrinterOnAFifo)
{
    const QByteArray fifo = QFile::encodeName(dir.filePath("lp0"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The reading end has to be open first, as a FIFO cannot be opened for writing without waiting
    // or failing while nobody reads. The non-blocking flag lets this open return at once.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ports_ini("[Ports]\nLPT1=" + fifo + "\n");
    writePrinterTable(data, {{"PKIT", "P", "LPT1", ""}});
    queue("PKIT", "PKIT.006", "Docket\r\n");
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|PKIT"));
    char buffer[32] = {};
    // "Docket" and its line end are 8 bytes. They wait in the FIFO until this read, and the zeroed
    // buffer ends the string for the next check.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "Docket\r\n");
    ::close(reader);
}

// A parallel port mapped to a file that cannot be opened (here a folder): the printer reports ERROR,
// the port's open failure is logged and the job is kept for another try.
TEST_F(PrintServer, ParallelPortFileThatCannotBeOpened)
{
    // A folder exists but cannot be opened for writing, so the failure comes from the open and not
    // from a missing path.
    ports_ini("[Ports]\nLPT1=" + QFile::encodeName(dir.path()) + "\n");
    writePrinterTable(data, {{"PKIT", "P", "LPT1", ""}});
    queue("PKIT", "PKIT.007", "Docket\r\n");
    ports.StartPrinters();
    ASSERT_TRUE(awaitLog("LPT1 (PKIT): cannot open " + dir.path())) << logs().join('\n').toStdString();
    // This ERROR names the job, because the port failed after the job had been taken. In the DSR
    // case it has no job name.
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|ERROR|PKIT|PKIT.007")) << seen("").join('\n').toStdString();
    EXPECT_TRUE(seen("|COMPLETE|").isEmpty());
    EXPECT_TRUE(QFile::exists(foundation->Paths().GetPrintPath() + "PKIT.007"));
}

// A printer that stops taking bytes: ERROR, the job stays; another printer prints meanwhile.
TEST_F(PrintServer, StalledPrinterReportsErrorAndOthersGoOn)
{
    Pty pty;
    ports_ini("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    writePrinterTable(data, {{"CREC", "C", "COM1", ""}, {"FOUT", "F", "", outFile()}});
    // About 180 KB, far more than a terminal nobody reads will hold, so the write is bound to
    // stall.
    QByteArray big;
    for (int i = 0; i < 4000; ++i)
        big += "Line " + QByteArray::number(i) + " of a long report that nobody reads\r\n";
    queue("CREC", "CREC.007", big);
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|PRINTING|CREC|CREC.007"));
    // Queued once CREC is known to be busy, so FOUT has to print beside the stuck printer and not
    // before it.
    queue("FOUT", "FOUT.008", "Meanwhile\r\n");
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|ERROR|CREC|CREC.007"));
    // The file stays and no COMPLETE goes out, so the job is not lost.
    EXPECT_TRUE(QFile::exists(foundation->Paths().GetPrintPath() + "CREC.007"));
    EXPECT_TRUE(seen("COMPLETE|CREC").isEmpty());
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    EXPECT_EQ(readFile(outFile()), "Meanwhile\r\n");
}

// abort chooses between pressing the abort in the stopping window and letting the job run out.
struct StopCase {
    const char *name;
    bool abort;
};

class StopDuringJob : public PrintServer, public ::testing::WithParamInterface<StopCase> {};

// A stop lets the job finish; "Abort Print Job" ends it at the next line and keeps the file.
TEST_P(StopDuringJob, FinishesOrAbandonsTheJob)
{
    Pty pty;
    ports_ini("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    writePrinterTable(data, {{"CREC", "C", "COM1", ""}});
    QByteArray big;
    for (int i = 0; i < 4000; ++i)
        big += "Line " + QByteArray::number(i) + " of a long report\r\n";
    big += "END\r\n";
    queue("CREC", "CREC.009", big);
    ports.StartPrinters();
    // The stop must come in the middle of the job; stopping earlier would find nothing to
    // complete.
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|PRINTING|CREC|CREC.009"));

    std::thread peer;
    QStringList shownCaptions;
    // StopAll calls this from inside itself when a job is still running, so it is the one place
    // where the test can act while StopAll waits.
    ports.OnShowStopping = [&](const QString &caption, bool abortEnabled) {
        shownCaptions << caption + (abortEnabled ? " (abort)" : "");
        if (GetParam().abort)
            ports.Abort();
        // StopAll holds up the test's thread, so another one has to empty the terminal. Without a
        // reader the job could not finish. In the abort case the thread does nothing, which leaves
        // the printer stalled until the abort takes hold.
        peer = std::thread([&] {
            if (!GetParam().abort)
                pty.readUntil("END\r\n");
        });
    };
    ports.OnHideStopping = [&] { shownCaptions << "hidden"; };
    ports.StopAll();
    peer.join();

    // The window is shown once, with the abort button enabled, and hidden again when the thread
    // has ended.
    EXPECT_EQ(shownCaptions, QStringList({"Completing Active Print Job (abort)", "hidden"}));
    EXPECT_EQ(seen("PRINT|STATUS|").constLast(), "PRINT|STATUS|OFFLINE|CREC");
    if (GetParam().abort) {
        // An abandoned job keeps its file and is not reported complete.
        EXPECT_TRUE(QFile::exists(foundation->Paths().GetPrintPath() + "CREC.009"));
        EXPECT_TRUE(seen("COMPLETE").isEmpty());
    } else {
        EXPECT_FALSE(QFile::exists(foundation->Paths().GetPrintPath() + "CREC.009"));
        EXPECT_EQ(seen("COMPLETE"), QStringList{"PRINT|STATUS|COMPLETE|CREC|CREC.009"});
        EXPECT_TRUE(pty.got.endsWith("END\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Print, StopDuringJob,
                         ::testing::Values(StopCase{"stop", false}, StopCase{"abort", true}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(PrintServer, SavingKeepsOrRestartsTheThread)
{
    Pty pty;
    ports_ini("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    writePrinterTable(data, {{"CREC", "C", "COM1", ""}});
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|NEXT|CREC"));
    // Kept to see whether saving leaves the same thread in the slot.
    TPrinterThread *first = ports.SlotThread(1);

    TPortRecord r = ports.FindPort("crec");
    // A description has no effect on the driver, so the thread runs on and no OFFLINE is sent.
    r.PORTDESC = QStringLiteral("Front receipt");
    EXPECT_TRUE(ports.SavePort("CREC", r));
    EXPECT_EQ(ports.SlotThread(1), first);
    EXPECT_TRUE(seen("OFFLINE").isEmpty());

    QStringList captions;
    ports.OnShowStopping = [&](const QString &caption, bool) { captions << caption; };
    // The speed does affect the driver: the old thread is stopped with an OFFLINE and a new one
    // takes the slot.
    r.PORTPAR1 = QStringLiteral("19200");
    EXPECT_TRUE(ports.SavePort("CREC", r));
    EXPECT_EQ(captions, QStringList{"Updating Printer Driver"});
    EXPECT_EQ(seen("OFFLINE"), QStringList{"PRINT|STATUS|OFFLINE|CREC"});
    // The new thread is known by its settings. Its address proves nothing, as it may reuse the
    // memory of the old one.
    EXPECT_EQ(ports.SlotThread(1)->Port().PORTPAR1, "19200");

    const auto rows = readDbfRows(data + "/PRNTPORT.DBF");
    ASSERT_EQ(rows.size(), 1);
    // Character fields in a DBF are padded with blanks, hence the trimming.
    EXPECT_EQ(rows[0].value("PORTDESC").trimmed(), "Front receipt");
    EXPECT_EQ(rows[0].value("PORTPAR1").trimmed(), "19200");
    EXPECT_EQ(rows[0].value("PORTID").trimmed(), "100001");

    // An unknown name gives an empty record rather than an error, while DeletePort answers false
    // for one.
    EXPECT_EQ(ports.FindPort("NONE").FILENAME, "");
    EXPECT_TRUE(ports.DeletePort("CREC"));
    EXPECT_EQ(ports.SlotThread(1), nullptr);
    EXPECT_TRUE(readDbfRows(data + "/PRNTPORT.DBF").isEmpty());
    EXPECT_FALSE(ports.DeletePort("CREC2"));
}

// Another till holds the table: the row is deleted, the pack waits. Slots are not limited to ten.
TEST_F(PrintServer, DeleteWhileAnotherTillHoldsTheTableAndNewPrintersTakeNewSlots)
{
    QList<Row> rows;
    static const char *names[] = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
    // These rows belong to another till, so they fill ten slots without starting a thread.
    for (const char *name : names)
        rows << Row{name, "F", "", dir.filePath(name), "100002"};
    writePrinterTable(data, rows);
    ports.StartPrinters();
    ASSERT_EQ(ports.SlotCount(), 10);

    // PORTID is left unset, and the slot still gets a running thread.
    TPortRecord r;
    r.FILENAME = QStringLiteral("FNEW");
    r.PORTTYPE = QStringLiteral("F");
    r.PORTPATH = outFile();
    ASSERT_TRUE(ports.SavePort("FNEW", r));
    EXPECT_EQ(ports.SlotCount(), 11);
    EXPECT_EQ(ports.FindSlot("fnew"), 11);
    ASSERT_NE(ports.SlotThread(11), nullptr);
    ASSERT_TRUE(awaitRequest("PRINT|NEXT|FNEW"));

    dbf::DbfTable other;
    // A second open handle, standing for the other till, keeps DeletePort from packing the table.
    other.open(QFile::encodeName(data + "/PRNTPORT.DBF").toStdString());
    EXPECT_TRUE(ports.DeletePort("F3"));
    // recordCount includes deleted rows, so it stays at 11 while reading the live rows gives 10.
    EXPECT_EQ(other.recordCount(), 11u);
    other.close();
    const auto live = readDbfRows(data + "/PRNTPORT.DBF");
    ASSERT_EQ(live.size(), 10);
    for (const auto &row : live)
        EXPECT_NE(row.value("FILENAME").trimmed(), "F3");
    EXPECT_TRUE(ports.DeletePort("FNEW"));
    // F3 had no thread, so its removal sent nothing; FNEW was running and signs off.
    EXPECT_EQ(seen("OFFLINE"), QStringList{"PRINT|STATUS|OFFLINE|FNEW"});
    dbf::DbfTable packed;
    packed.open(QFile::encodeName(data + "/PRNTPORT.DBF").toStdString());
    // With the other handle closed, this delete packs both rows away: 11 less F3 and FNEW is 9.
    EXPECT_EQ(packed.recordCount(), 9u);
}

// Names from NEXT that are no job file names touch nothing and polling goes on.
TEST_F(PrintServer, UnsafeJobNamesAreRefused)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    // A request file, with an L number, is not a job ready to print. It and the file outside must
    // be unchanged at the end.
    writeFile(foundation->Paths().GetPrintPath() + "FOUT.L05", "request file");
    writeFile(data + "/x", "outside");
    {
        std::lock_guard lock(mutex);
        // "../x" comes twice to show that the same refusal is logged once. FOUT.099 has a proper
        // name but no file; it is last, so its log line shows that the thread got through all the
        // others.
        jobs["FOUT"] = {"../x", "FOUT.L05", "A B.001", "../x", "FOUT.099"};
    }
    ports.StartPrinters();
    ASSERT_TRUE(awaitLog("\"A B.001\""));
    ASSERT_TRUE(awaitLog("FOUT.099"));
    EXPECT_EQ(logs().filter("\"../x\"").size(), 1);
    EXPECT_EQ(logs().filter("\"FOUT.L05\"").size(), 1);
    EXPECT_EQ(readFile(foundation->Paths().GetPrintPath() + "FOUT.L05"), "request file");
    EXPECT_EQ(readFile(data + "/x"), "outside");
    EXPECT_TRUE(seen("PRINTING").isEmpty());
    // Nothing printable was among the names, so the output is empty.
    EXPECT_EQ(readFile(outFile()), "");
}

// One faulty table row with the log text it must cause. An empty status means that no report is
// expected for it.
struct BadRowCase {
    const char *name;
    Row row;
    const char *logs;
    const char *status;
};

class BadRows : public PrintServer, public ::testing::WithParamInterface<BadRowCase> {};

// Bad rows are logged and end as ERROR or OFFLINE; the good printer beside them prints.
TEST_P(BadRows, AreLoggedAndLeaveOthersAlone)
{
    const BadRowCase &c = GetParam();
    // COM2 and COM9 point to devices that do not exist, and COM8 has a relative path, which the
    // map refuses.
    ports_ini("[Ports]\nCOM2=/nonexistent/ttyS1\nCOM8=dev/ttyS7\nCOM9=/nonexistent/ttyS8\n");
    // The claim is made before the printers start, so the PKIT row finds LPT3 taken. The register
    // is reached through a free function and outlives the test, so the claim is released at the
    // end.
    PortUsage().Claim("LPT3", "Scales");
    writePrinterTable(data, {c.row, {"FOUT", "F", "", outFile()}});
    queue("FOUT", "FOUT.010", "Fine\r\n");
    ports.StartPrinters();
    ASSERT_TRUE(awaitLog(c.logs));
    // The baud_typo row has an empty status, and the log line alone is checked for it.
    if (*c.status) {
        ASSERT_TRUE(awaitRequest(QString::fromLatin1(c.status)));
    }
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    EXPECT_EQ(readFile(outFile()), "Fine\r\n");
    PortUsage().Release("LPT3", "Scales", false);
}

// "96OO" is spelt with two letters O. The row with no port name is logged under COM2, which is
// what a blank serial port falls back to.
INSTANTIATE_TEST_SUITE_P(
    Print, BadRows,
    ::testing::Values(
        BadRowCase{"port_conflict", {"PKIT", "P", "LPT3", ""},
                   "LPT3 already owned by Scales when PKIT tried to connect.", "PRINT|STATUS|OFFLINE|PKIT"},
        BadRowCase{"unknown_kind", {"XODD", "X", "COM4", ""}, "\"X\" is not C, P or F",
                   "PRINT|STATUS|OFFLINE|XODD"},
        BadRowCase{"baud_typo", {"CREC", "C", "COM9", "", "100001", "96OO"}, "\"96OO\" is no number", ""},
        BadRowCase{"no_port_name", {"CREC", "C", "", ""}, "COM2", "PRINT|STATUS|ERROR|CREC"},
        BadRowCase{"relative_map", {"CREC", "C", "COM8", ""}, "no absolute path", "PRINT|STATUS|ERROR|CREC"}),
    [](const auto &p) { return std::string(p.param.name); });

// The form's own job: requested, written, submitted, and the local printer asks at once.
TEST_F(PrintServer, OwnJobIsSubmittedAndKicksTheLocalPrinter)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    // Rules out a second NEXT from ordinary polling, so the one at the end must come from the
    // submit.
    ports.Settings().PollGap = 1000000;
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|NEXT|FOUT"));

    const QByteArray job = ports.RequestJob("FOUT");
    ASSERT_EQ(job, "FOUT.L07");
    // The scripted server gives a name but makes no file. Submitting a job without a file must
    // neither create one nor send a PRINT request.
    ports.SubmitJob(job);
    EXPECT_FALSE(QFile::exists(foundation->Paths().GetPrintPath() + "FOUT.L07"));
    EXPECT_TRUE(seen("PRINT|PRINT|").isEmpty());

    ASSERT_EQ(ports.RequestJob("fout"), "fout.L07");
    // The job is appended to as the server made it, never made here.
    EXPECT_FALSE(ports.AppendJobText(job, "\xA6O"));
    EXPECT_FALSE(QFile::exists(foundation->Paths().GetPrintPath() + "FOUT.L07"));
    // Does the real server's part: it creates the empty file that AppendJobText insists on.
    writeFile(foundation->Paths().GetPrintPath() + "FOUT.L07", "");
    EXPECT_TRUE(ports.AppendJobText(job, "\xA6O"));
    // A name with a path in it is refused, even though it ends like the valid job.
    EXPECT_FALSE(ports.AppendJobText("../FOUT.L07", "x"));
    ports.SubmitJob(job);
    EXPECT_EQ(readFile(foundation->Paths().GetPrintPath() + "FOUT.L07"), "\xA6O");
    EXPECT_EQ(seen("PRINT|PRINT|"), QStringList{"PRINT|PRINT|FOUT.L07"});
    // The kick: a second NEXT in spite of the long gap.
    EXPECT_TRUE(changed.waitUntil([&] { return seen("PRINT|NEXT|FOUT").size() == 2; }));

    // A reply with another printer's name is not accepted for FOUT: the result is empty and the
    // name is logged.
    requestReply = "PBAR.L01";
    EXPECT_EQ(ports.RequestJob("FOUT"), "");
    EXPECT_EQ(logs().filter("PBAR.L01").size(), 1);
}

// During a job the status goes out again whenever the repeat time has passed since the last one.
TEST_F(PrintServer, LongJobRepeatsItsStatus)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    // The clock outlives the test body: the printer thread reads it until TearDown stops it.
    const auto ticks = std::make_shared<std::atomic<qint64>>(0);
    // Every look at the clock moves it on by 1000, so the repeat time passes within a few lines
    // without any real waiting.
    ports.Settings().Ticks = [ticks] { return *ticks += 1000; };
    queue("FOUT", "FOUT.013", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|FOUT"));
    const QStringList status = seen("PRINT|STATUS|");
    // Four lines are at least two PRINTING, one COMPLETE and one IDLE, so the status was repeated
    // at least once.
    ASSERT_GE(status.size(), 4);
    EXPECT_EQ(status.filter("COMPLETE"), QStringList{"PRINT|STATUS|COMPLETE|FOUT|FOUT.013"});
    // All but the COMPLETE and the IDLE must be PRINTING, and the next check makes sure each of
    // them names the job.
    EXPECT_EQ(status.filter("PRINTING").size(), status.size() - 2);
    EXPECT_EQ(status.filter("PRINT|STATUS|PRINTING|FOUT|FOUT.013").size(), status.size() - 2);
}

// A job file deleted while it prints: the job completes, the failed delete is logged.
TEST_F(PrintServer, JobFileDeletedWhilePrinting)
{
    Pty pty;
    ports_ini("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    writePrinterTable(data, {{"CREC", "C", "COM1", ""}});
    // Too long for the terminal to take in one go, so the job is still under way when its file is
    // removed.
    QByteArray big;
    for (int i = 0; i < 4000; ++i)
        big += "Line " + QByteArray::number(i) + " of a long report\r\n";
    big += "END\r\n";
    queue("CREC", "CREC.014", big);
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|PRINTING|CREC|CREC.014"));
    ASSERT_TRUE(QFile::remove(foundation->Paths().GetPrintPath() + "CREC.014"));
    // Reading lets the job go on. The end of the text must arrive although the file is gone.
    EXPECT_TRUE(pty.readUntil("END\r\n").endsWith("END\r\n"));
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|IDLE|CREC"));
    EXPECT_EQ(logs().filter("CREC.014 could not be deleted").size(), 1);
}

TEST_F(PrintServer, JobFileGoneBeforePrinting)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    {
        std::lock_guard lock(mutex);
        // A name without a file; queue() below adds FOUT.012 behind it, so the thread meets the
        // missing one first.
        jobs["FOUT"] = {"FOUT.011"};
    }
    queue("FOUT", "FOUT.012", "Next one\r\n");
    ports.StartPrinters();
    // Reaching the second job's COMPLETE proves that the missing file did not stop the printer.
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|COMPLETE|FOUT|FOUT.012"));
    EXPECT_EQ(logs().filter("FOUT.011").size(), 1);
    EXPECT_EQ(readFile(outFile()), "Next one\r\n");
}

// A job the till cannot read (a FIFO) does not hang the thread: it is logged, set aside in Debug/
// and reported done, and the next job prints.
TEST_F(PrintServer, UnreadableJobIsSetAsideAndTheNextPrints)
{
    writePrinterTable(data, {{"FOUT", "F", "", outFile()}});
    const QString fifo = foundation->Paths().GetPrintPath() + "FOUT.011";
    // Opening a FIFO to read can block for as long as nobody writes to it, which would hold up the
    // printer's thread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    {
        std::lock_guard lock(mutex);
        jobs["FOUT"] = {"FOUT.011"};
    }
    queue("FOUT", "FOUT.012", "Next one\r\n");
    ports.StartPrinters();
    ASSERT_TRUE(awaitRequest("PRINT|STATUS|COMPLETE|FOUT|FOUT.012"));
    // COMPLETE is reported for the unreadable job as well, ahead of the one that printed.
    EXPECT_EQ(seen("COMPLETE"), (QStringList{"PRINT|STATUS|COMPLETE|FOUT|FOUT.011", "PRINT|STATUS|COMPLETE|FOUT|FOUT.012"}));
    EXPECT_EQ(logs().filter("cannot read the job").size(), 1);
    // Moved out of the print folder, under its own name with .unread added, so it cannot be picked
    // up again.
    EXPECT_FALSE(QFileInfo::exists(fifo));
    EXPECT_TRUE(QFileInfo::exists(data + "/Debug/FOUT.011.unread"));
    EXPECT_EQ(readFile(outFile()), "Next one\r\n");
    ports.StopAll();
}

// The real server: a job made through REQUEST and PRINT is pushed, printed, and the server's
// status list shows the printer idle with no job left.
class RealServer : public SaleHubTest {
protected:
    // Files put into the print folder before the server starts.
    virtual void beforeStart() {}
    void SetUp() override
    {
        SaleHubTest::SetUp();
        ASSERT_TRUE(ServerProcess::makeDataFolder(data));
        writePrinterTable(data, {{"FOUT", "F", "", dir.filePath("out.txt")}});
        // The table is written and the derived fixture may add its files before the server starts
        // and looks at the folder.
        beforeStart();
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
        ui.OnFired = [this, fired = ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name != u"YieldFor")
                return;
            const int ms = args.value(0).toInt();
            test::yieldUntilSettled(chat.Socket(), [this] { return chat.Connected() || chat.SocketError(); },
                                    std::chrono::milliseconds(ms));
        };
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        ASSERT_TRUE(chat.ConnectToServer());
        ASSERT_TRUE(test::awaitPushSeated(chat.Socket()));
    }
    void TearDown() override
    {
        chat.Disconnect();
        EXPECT_EQ(server.stop(), 0);
        SaleHubTest::TearDown();
    }
    // Sends one line and returns the PRINT value of the reply. ok, when given, receives whether
    // the query succeeded, for requests whose reply has no name to check.
    QByteArray request(const QByteArray &line, bool *ok = nullptr)
    {
        TRxTx rx;
        rx.AddLine(line);
        const bool done = chat.SendQuery(rx, 3);
        if (ok)
            *ok = done;
        return rx.GetValue("PRINT");
    }

    // The printers of ports talk to the server through the chat; every request line is kept in sent.
    void configure(TPrinterPorts &ports, int pollGap)
    {
        TPrintServerSettings &s = ports.Settings();
        s.DataFolder = data;
        s.PrintFolder = foundation->Paths().GetPrintPath();
        s.PortId = QStringLiteral("100001");
        // Wraps the chat's own request path, of which a copy is kept. Lines are recorded after the
        // call has returned, so a line found in sent has already been through the server or has
        // failed.
        s.RequestPath = [this, path = chat.RequestPath()](TRxTx &rx, int timeOut) {
            const bool ok = path(rx, timeOut);
            {
                std::lock_guard lock(mutex);
                sent << rx.RequestLines;
            }
            changed.notify();
            return ok;
        };
        s.PollInterval = 2;
        // The push test passes a gap too long to run out, the FIFO test 0, so that it needs no
        // push.
        s.PollGap = pollGap;
    }
    bool awaitSent(const QByteArray &line)
    {
        // Runs the event loop while it waits, since a push reaches the printers through the main
        // thread's events. Lines are compared with the real broken bar, so callers use bar().
        return changed.waitUntilEvents([&] {
            std::lock_guard lock(mutex);
            return sent.contains(line);
        });
    }

    ServerProcess server;
    TPosChat chat{nullptr, linkServices()};
    Notice changed;
    std::mutex mutex;
    QByteArrayList sent;
};

TEST_F(RealServer, PushedJobPrintsAndTheServerSeesItDone)
{
    TPrinterPorts ports;
    configure(ports, 1000000);
    // Passes the server's push on to the printers, as the program would. The first argument is
    // handed over as the printer's name.
    ui.OnFired = [&, fired = ui.OnFired](const QString &name, const QStringList &args) {
        if (fired)
            fired(name, args);
        if (name != u"PrintJob")
            return;
        ports.NotifyPrintJob(args.value(0));
        changed.notify();
    };
    ports.StartPrinters();

    const QByteArray job = request(bar("PRINT|REQUEST|FOUT"));
    ASSERT_FALSE(job.isEmpty());
    // The order is fixed: REQUEST gives the name, the text is written under it, and PRINT queues
    // it. After PRINT the printer may take the file at once.
    writeFile(foundation->Paths().GetPrintPath() + QString::fromLatin1(job), "Table 4\r\n\xA6" "B1Total\r\n");
    bool ok = false;
    request(bar("PRINT|PRINT|") + job, &ok);
    ASSERT_TRUE(ok);

    // The push arrives through the main thread's events.
    ASSERT_TRUE(awaitSent(bar("PRINT|STATUS|IDLE|FOUT")));
    EXPECT_EQ(readFile(dir.filePath("out.txt")), "Table 4\r\nTotal\r\n");
    // A printed job leaves no file with a queue number behind.
    EXPECT_TRUE(QDir(foundation->Paths().GetPrintPath()).entryList({"FOUT.0*"}, QDir::Files).isEmpty());
    QList<QByteArray> status;
    TPosPrinter::GetPrinterStatus(status, chat.RequestPath());
    ASSERT_EQ(status.size(), 1);
    // The field after IDLE is the job's name; two bars together mean that it is empty.
    EXPECT_TRUE(status[0].contains("\xA6IDLE\xA6\xA6")) << piped(status[0]).toStdString();
    ports.StopAll();
    // The same list is filled again, so one entry means that the first answer was replaced. A
    // stopped printer shows as OFF.
    TPosPrinter::GetPrinterStatus(status, chat.RequestPath());
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].contains("\xA6OFF\xA6")) << piped(status[0]).toStdString();
}

// A FIFO named as a queued job before the server starts is never handed out: the printer prints
// the next job and stops when asked.
class RealServerWithFifo : public RealServer {
protected:
    void beforeStart() override
    {
        // The server has not run yet, so the print folder may not exist.
        QDir().mkpath(foundation->Paths().GetPrintPath());
        // Number 007 comes before 008, so the FIFO would be first in line if the server counted it
        // as a job.
        ASSERT_EQ(::mkfifo(QFile::encodeName(foundation->Paths().GetPrintPath() + "FOUT.007").constData(), 0666), 0);
        writeFile(foundation->Paths().GetPrintPath() + "FOUT.008", "After the FIFO\r\n");
    }
};

TEST_F(RealServerWithFifo, FifoJobIsPassedOver)
{
    TPrinterPorts ports;
    configure(ports, 0);
    ports.StartPrinters();
    ASSERT_TRUE(awaitSent(bar("PRINT|STATUS|COMPLETE|FOUT|FOUT.008")));
    EXPECT_EQ(readFile(dir.filePath("out.txt")), "After the FIFO\r\n");
    // The printers are stopped before the record is searched, so no request can still be added.
    ports.StopAll();
    std::lock_guard lock(mutex);
    for (const QByteArray &line : sent)
        EXPECT_FALSE(line.contains("FOUT.007")) << piped(line).toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    // The chat's sockets and the pushes run on Qt's event loop, which needs this object before the
    // tests start.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
