#pragma once

// The print-job component over a hub with the sale globals, its requests going to a fake spooler:
// REQUEST answers the next "<PRINTER>.Lnn" and creates that file holding the server's head, as
// the server does; every other request is answered OK.

#include "SaleHubFixture.h"
#include "support/FakeServer.h"
#include "support/TestPorts.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/printer/EftPos_NZ.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"

#include <QByteArrayList>
#include <QSet>
#include <memory>
#include <mutex>

namespace norvik::test {

class PrintJobTest : public SaleHubTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The request lines that reached the spooler, "|" for the broken bar, once count requests
    // are complete.
    QStringList requestLines(int count);
    QString printPath() const { return foundation->Paths().GetPrintPath(); }
    // Names of the files in the print folder.
    QStringList printFiles() const;
    QByteArray jobBytes(const QString &name) const;

    FakeServer server;
    std::unique_ptr<TPosChat> chat;
    std::unique_ptr<TPosPrinter> printer;
    TPreviewRecorder preview;

    // Spooler script state.
    std::mutex mutex;
    int nextJob = 0;
    int requestCount = 0;
    QSet<int> refusedRequests; // by REQUEST order, from 0
    QByteArray replyName;      // when set, REQUEST answers this name and makes no file
    // PRINT¦PRINT of a job of these printers (upper case) is answered "STAT¦Printer offline".
    QSet<QByteArray> refusedPrinters;
    // PRINT¦STATUS¦GET: "DATA", these lines, "¦DATA" when statusEnd, then OK; refused when
    // statusRefused.
    QByteArrayList statusLines;
    bool statusEnd = true;
    bool statusRefused = false;
};

// The component with two serial devices on pty pairs: the program folder's Ports.ini maps COM5 to
// eft and COM6 to slip, and drivers made meanwhile read it.
class SerialDeviceTest : public PrintJobTest {
protected:
    void SetUp() override;
    void TearDown() override;

    PtyPair eft;
    PtyPair slip;
};

// Runs an EFTPOS link on the terminal's time: each of the link's waits lets peer (stepped) take what
// the link sent and pass that many ms before it answers; waits counts them when given.
void runOnTerminalTime(TCadmusLink &link, FramedPeer &peer, int *waits = nullptr);

} // namespace norvik::test
