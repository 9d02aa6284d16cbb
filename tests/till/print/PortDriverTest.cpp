/*
 * Runs the serial, parallel and file drivers against pty pairs, a FIFO and plain files in a
 * temporary folder. A Ports.ini in that folder maps the till's port names to those devices, so it
 * must be written before a driver connects. A driver claims its port name in the shared registry
 * when it is made, opens the device in Connect() and gives the name back when it is destroyed. Two
 * guards are tested apart: the registry allows one owner per name, and the device itself may be
 * open once at a time. What the drivers log is gathered and checked, since a failed Connect() does
 * not throw.
 */
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/TestWait.h"
#include "till/print/devices/KavCommBaud.h"
#include "till/print/devices/KavCommDrv.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <latch>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Pty = PtyPair;

// The log hook, the port folder and the registry belong to the whole program and not to one test,
// so TearDown puts all three back.
class Drivers : public ::testing::Test {
protected:
    void SetUp() override
    {
        TKAVPrintDriver::SetLog([this](const QString &line) {
            // The hook may be called from a thread other than the test's, so the list is locked
            // here and in logLines().
            std::lock_guard lock(mutex);
            logged << line;
        });
        TPortMap::SetFolder(dir.path());
    }
    void TearDown() override
    {
        // The hook refers to this fixture and must be gone before the fixture is.
        TKAVPrintDriver::SetLog({});
        TPortMap::SetFolder({});
        for (const QString &entry : PortUsage().Entries()) {
            // An entry is the port, a blank and the owner. The split is at the first blank because
            // owners such as Rear Display contain blanks themselves.
            const qsizetype blank = entry.indexOf(u' ');
            PortUsage().Release(entry.left(blank), entry.mid(blank + 1), false);
        }
    }
    void ports(const QByteArray &text) { writeFile(dir.filePath("Ports.ini"), text); }
    QStringList logLines()
    {
        std::lock_guard lock(mutex);
        return logged;
    }

    QTemporaryDir dir;
    std::mutex mutex;
    QStringList logged;
};

TEST_F(Drivers, RegistryHoldsOneOwnerPerPort)
{
    TPortUsage &usage = PortUsage();
    usage.Claim("COM1", "Scales");
    // A second claim by the same owner is accepted and adds no second entry.
    usage.Claim("COM1", "Scales");
    EXPECT_EQ(usage.Entries(), QStringList{"COM1 Scales"});
    try {
        // The claim is made in the constructor, so a taken port throws here and no driver comes
        // into being.
        TKAVCommDriver driver("COM1", "Rear Display", false);
        FAIL() << "a second owner got the port";
    } catch (const EKavCommDriver &e) {
        EXPECT_STREQ(e.what(), "COM1 already owned by Scales when Rear Display tried to connect.");
    }
    // Port names match whatever their case.
    EXPECT_FALSE(usage.CheckPort("com1", "Rear Display", false));
    EXPECT_TRUE(usage.CheckPort("COM1", "Scales", false));
    try {
        usage.Release("COM1", "Rear Display", true);
        FAIL() << "a foreign release went through";
    } catch (const EKavCommDriver &e) {
        EXPECT_STREQ(e.what(), "Rear Display tried to free COM1 which is owned by Scales");
    }
    // An owner whose name starts like another's. The lookups below must match the whole name, so
    // Scales gives COM1 and Scale gives nothing.
    usage.Claim("COM3", "Scales2");
    usage.Claim("COM4", "EFTPOS Connection");
    EXPECT_EQ(usage.PortOfOwner("EFTPOS Connection"), "COM4");
    EXPECT_EQ(usage.PortOfOwner("Scales"), "COM1");
    EXPECT_EQ(usage.PortOfOwner("Scale"), "");
    usage.Release("COM1", "Scales", true);
    // The last argument says whether it is an error to release a port one does not hold: true
    // throws, false lets it pass.
    EXPECT_THROW(usage.Release("COM1", "Scales", true), EKavCommDriver);
    EXPECT_NO_THROW(usage.Release("COM1", "Scales", false));
}

TEST_F(Drivers, TwoThreadsClaimingOnePortOneWins)
{
    std::atomic<int> won{0};
    std::latch start(2);
    auto claim = [&](const char *owner) {
        // Holds each thread until both have arrived, so that the two claims fall as close together
        // as possible.
        start.arrive_and_wait();
        try {
            PortUsage().Claim("COM1", owner);
            // Reached by the thread whose claim went through. The loser's exception is caught
            // inside its thread, as one that escaped would end the whole program.
            ++won;
        } catch (const EKavCommDriver &) {
        }
    };
    std::thread a(claim, "Printer A");
    std::thread b(claim, "Printer B");
    a.join();
    b.join();
    EXPECT_EQ(won, 1);
    EXPECT_EQ(PortUsage().Entries().size(), 1);
}

// The data bits, parity and stop bits are the driver's codes, not plain counts. By the table
// below, data bits 3 means eight, 2 seven and 0 five; parity runs none, odd, even, mark and space
// from 0 to 4; stop bits 0 means one and 2 means two. The masks name the flags that must be on and
// off.
struct LineCase {
    const char *name;
    int baud;
    int dataBits;
    int parity;
    int stopBits;
    tcflag_t set;
    tcflag_t clear;
};

class LineSettings : public Drivers, public ::testing::WithParamInterface<LineCase> {};

// Settings reach the line, and bytes pass both ways.
TEST_P(LineSettings, ReachTheLineAndBytesPassBothWays)
{
    const LineCase &c = GetParam();
    Pty pty;
    ports("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    TKAVCommDriver driver("COM1", "Scales", false);
    driver.SetBaudRate(c.baud);
    driver.SetDataBits(c.dataBits);
    driver.SetParity(c.parity);
    driver.SetStopBits(c.stopBits);
    driver.Connect();
    ASSERT_TRUE(driver.Connected()) << logLines().join('\n').toStdString();

    // A pty keeps the other bits of the line but always drops PARENB.
    const termios tio = pty.settings();
    // PARENB is taken out of both sides, so the parity rows are judged by PARODD and CMSPAR.
    EXPECT_EQ(tio.c_cflag & c.set & ~tcflag_t(PARENB), c.set & ~tcflag_t(PARENB));
    EXPECT_EQ(tio.c_cflag & c.clear, 0u);
    // The rate is read back as a number because 14400 and 256000 have no constant of their own in
    // termios.
    EXPECT_EQ(CommBaud::outputSpeed(pty.slave), c.baud);

    EXPECT_EQ(driver.SendString("WEIGH\r\n"), 7);
    EXPECT_EQ(pty.take(7), "WEIGH\r\n");
    ASSERT_EQ(::write(pty.master, "0.250kg", 7), 7);
    QByteArray got;
    char buffer[32];
    // One read may bring just a part of the seven bytes, so it goes on until all are there or
    // nothing more arrives.
    while (got.size() < 7 && Pty::readable(pty.slave))
        got.append(buffer, driver.ReadData(buffer, sizeof buffer));
    EXPECT_EQ(got, "0.250kg");
}

// Mark and space parity both use CMSPAR with PARENB; PARODD tells them apart, on for mark and off
// for space.
INSTANTIATE_TEST_SUITE_P(
    Serial, LineSettings,
    ::testing::Values(LineCase{"b9600_8N1", 9600, 3, 0, 0, CS8 | CLOCAL, PARENB | CSTOPB | CRTSCTS},
                      LineCase{"b9600_7E1", 9600, 2, 2, 0, CS7 | PARENB, PARODD | CSTOPB | CMSPAR},
                      LineCase{"b2400_7O2", 2400, 2, 1, 2, CS7 | PARENB | PARODD | CSTOPB, CMSPAR},
                      LineCase{"b19200_8M1", 19200, 3, 3, 0, CS8 | PARENB | CMSPAR | PARODD, CSTOPB},
                      LineCase{"b14400_8S1", 14400, 3, 4, 0, CS8 | PARENB | CMSPAR, PARODD},
                      LineCase{"b256000_5N1", 256000, 0, 0, 0, CS5, PARENB}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(Drivers, RateOutsideTheTableKeepsTheOldOne)
{
    Pty pty;
    ports("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    TKAVCommDriver driver("COM1", "Scales", false);
    driver.Connect();
    ASSERT_TRUE(driver.Connected());
    // The port is open at this point. The refused rate must change neither the driver's own value
    // nor the speed already set on the line.
    driver.SetBaudRate(12345);
    EXPECT_EQ(driver.BaudRate(), 9600);
    const termios tio = pty.settings();
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
}

// COM12 opens its own device, not COM1's; names outside COM1-99 and LPT1-9 and bad map entries
// do not connect and say why.
TEST_F(Drivers, PortMapPicksTheWholeName)
{
    Pty one;
    Pty twelve;
    // Section and port names are written in mixed case on purpose. COM5 has a path that does not
    // start at the root, COM6 has none, and COM7 names a device that does not exist.
    ports("[ports]\ncom1=" + one.path.toLocal8Bit() + "\nCOM12=" + twelve.path.toLocal8Bit()
          + "\nCOM5=dev/ttyS4\nCOM6=\nCOM7=/no/such/device\n");
    TKAVCommDriver driver("COM12", "Printer", false);
    driver.Connect();
    ASSERT_TRUE(driver.Connected());
    EXPECT_EQ(driver.SendString("12"), 2);
    EXPECT_EQ(twelve.take(2), "12");
    // A lookup that stopped at COM1 would have sent the bytes here.
    EXPECT_EQ(one.received(), "");

    struct Bad {
        const char *port;
        // Text that the log has to contain, so that the reason for the failure can be found.
        const char *logs;
    };
    for (const Bad &bad : {Bad{"COMX", "COMX"}, Bad{"COM5", "dev/ttyS4"}, Bad{"COM6", "COM6"},
                           Bad{"COM7", "/no/such/device"}, Bad{"LPT0", "LPT0"}}) {
        TKAVCommDriver d(bad.port, "Probe", false);
        d.Connect();
        EXPECT_FALSE(d.Connected()) << bad.port;
        EXPECT_EQ(d.SendString("x"), 0);
        EXPECT_TRUE(logLines().filter(bad.logs).size() >= 1) << bad.port << ": "
                                                              << logLines().join('\n').toStdString();
    }
    // A port without a map entry gets the Linux device numbered one lower: COM3 is ttyS2 and LPT2
    // is lp1.
    EXPECT_EQ(TPortMap(dir.path()).DevicePath("COM3", nullptr), "/dev/ttyS2");
    EXPECT_EQ(TPortMap(dir.path()).DevicePath("lpt2", nullptr), "/dev/usb/lp1");
}

struct DsrCase {
    const char *name;
    const char *mapLine; // [DSR] entry
    int lines;           // what the injected modem lines answer; -1 unreadable
    // Whether data may go out; DeviceReady() must say the same.
    bool sends;
};

class Dsr : public Drivers, public ::testing::WithParamInterface<DsrCase> {};

TEST_P(Dsr, GatesWritesUnderHardwareFlow)
{
    const DsrCase &c = GetParam();
    Pty pty;
    ports("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n[DSR]\n" + c.mapLine + "\n");
    TKAVCommDriver driver("COM1", "Printer", false);
    driver.SetHardwareFlow(true);
    // Stands in for the modem lines, which a pty does not have. The unreadable case fails with an
    // errno, as the system call would.
    driver.SetModemLines([&c](int, int &lines) {
        if (c.lines < 0) {
            errno = ENOTTY;
            return false;
        }
        lines = c.lines;
        return true;
    });
    driver.Connect();
    ASSERT_TRUE(driver.Connected());
    EXPECT_EQ(driver.DeviceReady(), c.sends);
    EXPECT_EQ(driver.SendString("DATA"), c.sends ? 4 : 0);
    // Asked a second time after the write. The unreadable line has been met repeatedly by now, and
    // the log may still hold just one entry about it.
    EXPECT_EQ(driver.DeviceReady(), c.sends);
    EXPECT_EQ(pty.take(c.sends ? 4 : 0), c.sends ? "DATA" : "");
    // Only an unreadable line is logged, once.
    EXPECT_EQ(logLines().filter("DSR").size(), c.lines < 0 ? 1 : 0);
}

// Without a map entry the DSR line decides, and one that cannot be read holds the data back. An
// entry overrules the line both ways: on sends although DSR is low, and OFF blocks although it is
// high.
INSTANTIATE_TEST_SUITE_P(Serial, Dsr,
                         ::testing::Values(DsrCase{"dsr_on", "", TIOCM_DSR, true},
                                           DsrCase{"dsr_off", "", 0, false},
                                           DsrCase{"unreadable", "", -1, false},
                                           DsrCase{"forced_on", "COM1=on", 0, true},
                                           DsrCase{"forced_off", "com1=OFF", TIOCM_DSR, false}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(Drivers, ReceivedBytesReachTheMainThreadInOrderAndNoneWhilePaused)
{
    Pty pty;
    ports("[Ports]\nCOM2=" + pty.path.toLocal8Bit() + "\n");
    Notice arrived;
    QByteArray got;
    // Held by pointer so that the test can destroy the driver while a call may still be queued.
    auto driver = std::make_unique<TKAVCommDriver>("COM2", "Scales", true);
    driver->SetPollInterval(5);
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    bool inMain = true;
    // The handler runs on the main thread, from its event loop, so these locals need no lock. They
    // are declared before the driver and outlive it.
    driver->OnReceive = [&](TKAVCommDriver &, const char *buffer, int count) {
        inMain = inMain && QThread::currentThreadId() == mainThread;
        got.append(buffer, count);
        arrived.notify();
    };
    driver->Connect();
    ASSERT_TRUE(driver->Connected());
    QByteArray sent;
    for (int i = 0; i < 20; ++i) {
        const QByteArray reading = "reading " + QByteArray::number(i) + ";";
        ASSERT_EQ(::write(pty.master, reading.constData(), size_t(reading.size())), reading.size());
        sent += reading;
    }
    // Events must be processed while waiting, or the handler would not be called. The readings may
    // arrive joined or split, so the total is compared and not the number of calls.
    EXPECT_TRUE(arrived.waitUntilEvents([&] { return got.size() >= sent.size(); }));
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(inMain);

    driver->Pause();
    ASSERT_EQ(::write(pty.master, "late", 4), 4);
    ASSERT_TRUE(Pty::readable(pty.slave));
    QCoreApplication::processEvents();
    // While paused the driver does not read, so the four bytes stay in the line and are handed
    // over after Resume().
    EXPECT_EQ(pty.pendingForDevice(), 4);
    EXPECT_EQ(got, sent);
    driver->Resume();
    EXPECT_TRUE(arrived.waitUntilEvents([&] { return got.size() >= sent.size() + 4; }));
    EXPECT_EQ(got, sent + "late");

    // A call queued for a driver that is gone is dropped.
    driver->Pause();
    ASSERT_EQ(::write(pty.master, "gone", 4), 4);
    driver->Resume();
    driver.reset();
    // Runs whatever the driver left in the event queue. Whether the last bytes were handed over
    // before it went depends on timing, so both results pass.
    QCoreApplication::processEvents();
    EXPECT_TRUE(got == sent + "late" || got == sent + "lategone");
}

// A peer that stops reading: the write comes back with what the line took, then with 0.
TEST_F(Drivers, WriteToAPeerThatStopsReadingReturns)
{
    Pty pty;
    ports("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\n");
    TKAVCommDriver driver("COM1", "Printer", false);
    driver.Connect();
    ASSERT_TRUE(driver.Connected());
    const QByteArray block(4096, 'x');
    qsizetype total = 0;
    qsizetype n;
    // Nobody reads the other end, so the line fills up. The loop ends when a write takes nothing;
    // a write that blocked would hang the test here.
    while ((n = driver.SendData(block.constData(), block.size())) > 0)
        total += n;
    EXPECT_EQ(n, 0);
    EXPECT_GT(total, 0);
    // The counts returned must add up to what really went into the line, the last partial write
    // included.
    EXPECT_EQ(pty.received().size(), total);
}

TEST_F(Drivers, DeviceOpenedOnceAtATime)
{
    Pty pty;
    // Two names for one device. The registry sees two different ports and grants both, so the
    // refusal has to come from opening the device.
    ports("[Ports]\nCOM1=" + pty.path.toLocal8Bit() + "\nCOM2=" + pty.path.toLocal8Bit() + "\n");
    TKAVCommDriver first("COM1", "Scales", false);
    first.Connect();
    ASSERT_TRUE(first.Connected());
    TKAVCommDriver second("COM2", "Rear Display", false);
    second.Connect();
    EXPECT_FALSE(second.Connected());
    EXPECT_FALSE(TKAVCommDriver::PortExists("COM2"));
    first.Disconnect();
    EXPECT_TRUE(TKAVCommDriver::PortExists("COM2"));
    // The same driver object can try again once the device is free.
    second.Connect();
    EXPECT_TRUE(second.Connected());
}

TEST_F(Drivers, ParallelPortOnAFifo)
{
    const QByteArray fifo = QFile::encodeName(dir.filePath("lp0"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ports("[Ports]\nLPT1=" + fifo + "\nLPT2=" + QFile::encodeName(dir.filePath("missing")) + "\n");
    {
        // No one has the FIFO open for reading. Connect() must come back unconnected instead of
        // waiting for a reader to turn up.
        TKAVLptDriver noReader("LPT1", "PKITCHEN");
        noReader.Connect();
        EXPECT_FALSE(noReader.Connected());
    }
    // Opened without blocking, as the open would otherwise wait for a writer that connects later
    // in this same thread.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TKAVLptDriver driver("lpt1", "PKITCHEN");
    // The name was given in lower case, but the registry keeps it in capitals.
    EXPECT_EQ(PortUsage().Entries(), QStringList{"LPT1 PKITCHEN"});
    driver.Connect();
    ASSERT_TRUE(driver.Connected());
    EXPECT_EQ(driver.SendString("Docket\r\n"), 8);
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "Docket\r\n");
    ::close(reader);

    TKAVLptDriver missing("LPT2", "PBAR");
    missing.Connect();
    EXPECT_FALSE(missing.Connected());
    // A mistyped path must not turn into a new file that quietly swallows the dockets.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

// A parallel port mapped to a plain file: each job goes after the last (a drawer kick and the receipt
// after it both stay whole); a target that cannot be opened leaves the port unconnected, nothing made.
struct LptFileCase {
    const char *name;
    const char *target; // below the test folder; "" for a folder, which cannot be written
    bool exists;
    bool connects;
};

class LptFile : public Drivers, public ::testing::WithParamInterface<LptFileCase> {};

TEST_P(LptFile, JobsAppendOrThePortStaysShut)
{
    const LptFileCase &c = GetParam();
    const QString path = dir.filePath(QString::fromLatin1(c.target));
    if (c.exists)
        writeFile(path, "earlier\r\n");
    ports("[Ports]\nLPT1=" + QFile::encodeName(c.target[0] ? path : dir.path()) + "\n");
    QByteArray expected = c.exists ? "earlier\r\n" : "";
    for (const char *job : {"\x1bp0\x19", "Receipt 1\r\n", "\x1bp0\x19", "Receipt 2\r\n"}) {
        // A new driver for each job, so the file is opened anew four times. Opening it must not
        // empty it, or just the last receipt would remain.
        TKAVLptDriver driver("LPT1", "PRECEIPT");
        driver.Connect();
        ASSERT_EQ(driver.Connected(), c.connects);
        if (c.connects) {
            // The drawer kick holds the character 0 and no zero byte, so strlen counts all four of
            // its bytes.
            EXPECT_EQ(driver.SendString(job), qsizetype(std::strlen(job)));
        }
        expected += job;
    }
    // The folder row has no file whose content could be compared.
    if (!c.target[0])
        return;
    if (c.connects)
        EXPECT_EQ(readFile(path), expected);
    else
        EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Lpt, LptFile,
                         ::testing::Values(LptFileCase{"PlainFile", "receipts.prn", true, true},
                                           LptFileCase{"MissingFile", "gone.prn", false, false},
                                           LptFileCase{"Folder", "", false, false}),
                         [](const ::testing::TestParamInfo<LptFileCase> &row) { return row.param.name; });

TEST_F(Drivers, FileDriverAppendsAndMakesTheFile)
{
    const QString path = dir.filePath("out.txt");
    for (const char *text : {"one\r\n", "two\r\n"}) {
        TKAVFileDriver driver(path, "FFILE");
        // Before Connect() nothing is written and the result is 0, so the text must turn up once
        // in the file and not twice.
        EXPECT_EQ(driver.SendString(text), 0);
        driver.Connect();
        ASSERT_TRUE(driver.Connected());
        EXPECT_EQ(driver.SendString(text), 5);
    }
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\n");
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

TEST_F(Drivers, LostClaimIsLoggedWhenTheDriverGoes)
{
    {
        TKAVFileDriver driver(dir.filePath("x.txt"), "FFILE");
        // Takes the claim away behind the driver's back and gives it to another owner. The driver
        // then fails to release it when it is destroyed and logs that, as an exception from a
        // destructor would end the program.
        PortUsage().Release(dir.filePath("x.txt"), "FFILE", true);
        PortUsage().Claim(dir.filePath("x.txt"), "Other");
    }
    EXPECT_EQ(logLines().filter("FFILE tried to free").size(), 1) << logLines().join('\n').toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    // The receive test needs it, because the drivers' calls reach the main thread through its
    // event queue.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
