/*
 * Checks the printer component end to end against a real server process on the fixture's data
 * folder. Jobs are made through the component, whose queries travel over one chat connection, and
 * are then asked back with a NEXT query and compared byte for byte with the files in the print
 * folder. Set-up order matters: the printer table and the server's configuration are written
 * first, then the server starts, then the chat connects, and the printer is built last.
 */
#include "core/IniFile.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "support/SchemaTables.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "support/TestWait.h"
#include "support/till/SaleHubFixture.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"

#include <QTcpSocket>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// The component against the real server on the hub's data folder.
class LifeCycle : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        ASSERT_TRUE(ServerProcess::makeDataFolder(data));
        writePrinters();
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
        // The handler set before is captured and called first, so the base fixture's own handling
        // stays in place. A YieldFor then waits until the chat's socket has connected or failed,
        // with the given milliseconds as the limit.
        ui.OnFired = [this, fired = ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name != u"YieldFor")
                return;
            const int ms = args.value(0).toInt();
            test::yieldUntilSettled(chat.Socket(), [this] { return chat.Connected() || chat.SocketError(); },
                                    std::chrono::milliseconds(ms));
        };
        // Site server queries are passed on to the chat, so they reach the real server on the same
        // connection as the test's own queries.
        siteServer.OnSendQuery = [this](TRxTx &rx, int timeOut) { return chat.SendQuery(rx, timeOut); };
        siteServer.OnTx = [this](const QString &query, int timeOut, bool bugTrack) {
            return chat.Tx(query, timeOut, bugTrack);
        };
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        ASSERT_TRUE(chat.ConnectToServer());
        printer = std::make_unique<TPosPrinter>(*foundation, *sale);
        preview.Attach(*printer);
        // PRN must match a FILENAME written by writePrinters, as the tests ask the server for jobs
        // under that name.
        foundation->Store().SetPrintPort(1, QStringLiteral("PRN"));
        foundation->Store().SetPrintOutput(1, QStringLiteral("Printer"));
    }
    void TearDown() override
    {
        // The printer goes first, while the sale and the chat are still there. The chat then
        // disconnects before the server is asked to stop.
        printer.reset();
        chat.Disconnect();
        EXPECT_EQ(server.stop(), 0);
        SaleHubTest::TearDown();
    }
    // The site's printers: the receipt printer and a drawer printer.
    void writePrinters()
    {
        const std::string path = test::createSiteTable(data, QStringLiteral("PRNTPORT.DBF"));
        dbf::DbfTable t;
        t.open(path);
        for (const char *name : {"PRN", "DRW"}) {
            t.append();
            t.setText("FILENAME", name);
            t.setText("PORTDESC", std::string("Printer ") + name);
            t.setText("PORTID", "100001");
            t.post();
        }
    }
    // The job the server hands the printer's print server next; empty when none waits.
    QByteArray nextJob(const QByteArray &printerName)
    {
        TRxTx rx;
        rx.AddLine("PRINT\xA6NEXT\xA6" + printerName);
        // EXPECT rather than ASSERT, because the method returns a value and ASSERT needs a void
        // function.
        EXPECT_TRUE(chat.SendQuery(rx, 3)) << piped(rx.GetStat()).toStdString();
        return rx.GetValue("PRINT");
    }

    ServerProcess server;
    TPosChat chat{nullptr, linkServices()};
    std::unique_ptr<TPosPrinter> printer;
    TPreviewRecorder preview;
};

TEST_F(LifeCycle, ReceiptWithCopyReachesThePrinterQueue)
{
    printer->InvoiceBuilder = [](TPosPrinter &p, const QString &trNo, bool, bool, int) {
        p.WriteLn("\xA6LReceipt " + trNo.toLatin1());
        p.CutPaper();
        return 0;
    };
    // The 2 leads to two queued jobs, which the file count below confirms.
    printer->PrintInvoice("7", false, false, 2, false);
    EXPECT_TRUE(printer->JobName.isEmpty());

    const QByteArray copy = nextJob("PRN");
    ASSERT_FALSE(copy.isEmpty());
    const QByteArray body = readFile(prog + "/INVOICE.TXI");
    // A queued file is the invoice text with the H mark in front; the text itself stays behind in
    // INVOICE.TXI.
    EXPECT_EQ(readFile(foundation->Paths().GetPrintPath() + QString::fromLatin1(copy)), "\xA6H" + body);
    // Both jobs are queued under the spooler's names; the copy waits ahead of the original.
    const QStringList files = QDir(foundation->Paths().GetPrintPath()).entryList({"PRN.0*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    for (const QString &f : files)
        EXPECT_EQ(readFile(foundation->Paths().GetPrintPath() + f), "\xA6H" + body) << f.toStdString();
    // The list is sorted by name, so this shows that NEXT hands out the lower number first.
    EXPECT_EQ(QString::fromLatin1(copy), files[0]);
}

TEST_F(LifeCycle, EmptyJobNeverReachesTheServerQueue)
{
    printer->OpenReceiptJob();
    // The name is copied here because the checks after the close still need it.
    const QByteArray job = printer->JobName;
    ASSERT_FALSE(job.isEmpty());
    // A job with nothing written holds just the two bytes of the H mark. Closing it must delete
    // the file instead of queueing it.
    EXPECT_EQ(readFile(foundation->Paths().GetPrintPath() + QString::fromLatin1(job)), QByteArray("\xA6H"));
    printer->CloseReceiptJob(1);
    EXPECT_FALSE(QFile::exists(foundation->Paths().GetPrintPath() + QString::fromLatin1(job)));
    EXPECT_TRUE(nextJob("PRN").isEmpty());
}

TEST_F(LifeCycle, DrawerKickIsAJobOfItsOwn)
{
    foundation->Store().SetDrawerPort("DRW");
    printer->OpenDrawer();
    const QByteArray job = nextJob("DRW");
    ASSERT_FALSE(job.isEmpty());
    // The kick is the head mark and the O code in a job for DRW, apart from the receipt port PRN.
    EXPECT_EQ(readFile(foundation->Paths().GetPrintPath() + QString::fromLatin1(job)), bar("|H|O"));
    // The old entry must be gone afterwards: two entries mean one per printer row, in table order.
    QList<QByteArray> status{"stale"};
    printer->GetPrinterStatus(status);
    ASSERT_EQ(status.size(), 2);
    EXPECT_TRUE(status[0].startsWith("PRN\xA6Printer PRN\xA6")) << piped(status[0]).toStdString();
    EXPECT_TRUE(status[1].startsWith("DRW\xA6Printer DRW\xA6")) << piped(status[1]).toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's sockets and events need an application object, so it exists before the tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
