// The hardware rules and the fuel-pump page as saledrv runs them against the real server on a copy of
// the till's fixture data (store 100): a printer made, edited and deleted shows in the server's
// printer list after each PRINT¦REDIRECT; Ports.ini maps COM3 to a pty.
#include "core/IniFile.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPorts.h"
#include "support/TestText.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// Each test gets its own data copy, a driver settings folder and a running server, with driver and
// server both pointed at that copy. A test runs saledrv with a list of commands, checks the lines
// it printed, and then asks the server what it now knows.
class HardwareDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and keeps the test body from running, but TearDown still
        // runs.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        QDir().mkpath(state);
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
        writeFile(state + "/Ports.ini", "[Ports]\nCOM3=" + QFile::encodeName(com3.path) + "\n[DSR]\nCOM3=on\n");
        // The server has its own settings folder, so it must be pointed at the copied data before
        // it starts.
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
    }

    // The exit code is checked too, so a server that ends badly fails a test whose own checks
    // passed.
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // The server's printer list, "|" for the broken bar.
    QStringList serverPrinters()
    {
        QStringList out;
        for (const QByteArray &line : Client::request(server.base() + 1, {bar("PRINT|STATUS|GET")}))
            out << piped(line);
        return out;
    }

    // The two paths below are built from dir, so it must be declared first. Members are destroyed
    // in reverse order, so the folder is removed only after the server object is gone.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    PtyPair com3;
    ServerProcess server;
};

TEST_F(HardwareDriver, PrinterMadeEditedAndDeletedShowsOnTheServer)
{
    // The answer is queued ahead of the command that asks for it, so it stands before Create. The
    // printer's name becomes the type letter C plus the typed name in capitals.
    const SaleDriverRun made = runSaleDriver(state, server.base(),
        {"THardware.Show", "THardware.TickPort|COM3|true", "THardware.AddNewPrinter",
         "THardware.DriverType|Serial Port", "THardware.DriverPort|COM3", "THardware.DriverName|kitchen",
         "answer|Kitchen", "THardware.Create", "THardware.Close"});
    ASSERT_EQ(made.exitCode, 0) << made.errors.constData();
    EXPECT_TRUE(made.lines.contains("= CKITCHEN")) << made.lines.join('\n').toStdString();
    // The id 100001 is store 100 followed by terminal 001, both from TillexL.INI above.
    EXPECT_TRUE(serverPrinters().join('\n').contains("CKITCHEN|Kitchen|100001"))
        << serverPrinters().join('\n').toStdString();

    // This is a new run of the program, so the printer has to come from the stored data and not
    // from memory left by the first run.
    const SaleDriverRun edited = runSaleDriver(state, server.base(),
        {"THardware.Show", "THardware.ShowPrinter|CKITCHEN", "THardware.Edit|Description|Hot Kitchen",
         "THardware.Close"});
    ASSERT_EQ(edited.exitCode, 0) << edited.errors.constData();
    EXPECT_TRUE(edited.lines.contains("= true")) << edited.lines.join('\n').toStdString();
    EXPECT_TRUE(serverPrinters().join('\n').contains("CKITCHEN|Hot Kitchen|100001"))
        << serverPrinters().join('\n').toStdString();

    // The queued true answers the question that DeletePrinter asks.
    const SaleDriverRun deleted = runSaleDriver(state, server.base(),
        {"THardware.Show", "THardware.SelectPrinter|CKITCHEN", "answer|true", "THardware.DeletePrinter",
         "THardware.Close"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.errors.constData();
    EXPECT_TRUE(deleted.lines.contains("= true")) << deleted.lines.join('\n').toStdString();
    EXPECT_FALSE(serverPrinters().join('\n').contains("CKITCHEN")) << serverPrinters().join('\n').toStdString();
}

TEST_F(HardwareDriver, HelpListsTheBindingsAndFuelPumpsAreStored)
{
    // Fields with arguments fills the boxes for Add, and without arguments it is called just to
    // look. Closing and showing again makes the page load what it stored.
    const SaleDriverRun run = runSaleDriver(state, server.base(),
        {"help", "TFuelPumps.Show", "TFuelPumps.Fields|01|P100", "TFuelPumps.Add", "TFuelPumps.Fields",
         "TFuelPumps.Close", "TFuelPumps.Show", "THardware.PortUsage"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    const QString out = run.lines.join('\n');
    for (const char *op : {"help|THardware.Choose|Device|Port", "help|THardware.Edit|Description|Baud|Flow|Type|Redirect|Value",
                           "help|THardware.TestScale", "help|TFuelPumps.Fields|PumpId|Plu", "help|TFuelPumps.Delete"})
        EXPECT_TRUE(out.contains(QLatin1String(op))) << op;
    // Either form of line break is accepted, escaped or real. The added 01 comes ahead of the
    // samples 02 and 03.
    EXPECT_TRUE(out.contains("= 01=P100\\n02=P12345\\n03=P54321") || out.contains("= 01=P100\n02=P12345"))
        << out.toStdString();
}

} // namespace
