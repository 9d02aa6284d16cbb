/*
 * Runs print jobs against a scripted server over a local socket, and serial devices through a port
 * map. PrintJobTest scripts the server, connects the chat, routes the site server's queries
 * through it and only then builds the printer. SerialDeviceTest adds the port map on top, and
 * runOnTerminalTime replaces a link's real waiting with time told to its peer.
 */
#include "PrintTestSupport.h"

#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/TestWait.h"
#include "till/foundation/KavStore.h"
#include "till/print/devices/KavCommDrv.h"

#include <QDir>
#include <QTcpSocket>

namespace norvik::test {

void PrintJobTest::SetUp()
{
    SaleHubTest::SetUp();
    const QString folder = printPath();
    // The script takes the mutex before it reads or changes the settings and counters it shares
    // with the test.
    server.setScript([this, folder](FakeServer::Conn &conn, const FakeServer::Request &request) {
        const QList<QByteArray> fields = request.lines.value(0).split('\xA6');
        if (fields.value(1) == "STATUS" && fields.value(2) == "GET") {
            std::lock_guard lock(mutex);
            if (statusRefused) {
                conn.sendLine(bar("STAT|Server busy"));
                return;
            }
            QByteArrayList reply = QByteArrayList{"DATA"} + statusLines;
            // With statusEnd off, the reply lacks the marker that closes its data block.
            if (statusEnd)
                reply << bar("|DATA");
            conn.reply(reply << bar("STAT|OK|0"));
            return;
        }
        if (fields.value(0) == "PRINT" && fields.value(1) == "PRINT") {
            std::lock_guard lock(mutex);
            // Compares the part before the first dot in upper case: "prn1.L07" is refused when the
            // set holds "PRN1". Names in the set must therefore be upper case.
            if (refusedPrinters.contains(fields.value(2).split('.').value(0).toUpper())) {
                conn.sendLine(bar("STAT|Printer offline"));
                return;
            }
        }
        if (fields.value(0) != "PRINT" || fields.value(1) != "REQUEST") {
            conn.sendLine(bar("STAT|OK|0"));
            return;
        }
        std::lock_guard lock(mutex);
        // Refused requests are counted too, so refusedRequests holds positions among all PRINT
        // REQUEST commands.
        const int order = requestCount++;
        if (refusedRequests.contains(order)) {
            conn.sendLine(bar("STAT|Could not assign print file : "));
            return;
        }
        QByteArray name = replyName;
        // With nextJob at 7, a request for "prn1" is answered "PRN1.L07", and the file exists
        // before the client learns its name. A preset replyName is sent as it stands and no file
        // is made.
        if (name.isEmpty()) {
            name = fields.value(2).toUpper() + ".L" + QByteArray::number(nextJob++).rightJustified(2, '0');
            writeFile(folder + QString::fromLatin1(name), "\xA6H");
        }
        conn.reply({"PRINT\xA6" + name, bar("STAT|OK|0")});
    });
    chat = std::make_unique<TPosChat>(nullptr, foundation->Services());
    chat->ServerName = QStringLiteral("127.0.0.1");
    chat->SetClientPort(server.port());
    chat->OnDisconnect = [] {};
    chat->OnEndProgress = [] {};
    chat->OnRxProgress = [](const QString &) {};
    // Keeps the earlier handler and adds real waiting to YieldFor: it ends once the chat is
    // connected or has a socket error, or after the given milliseconds. It is installed before
    // ConnectToServer so that it covers the connection.
    ui.OnFired = [this, fired = ui.OnFired](const QString &name, const QStringList &args) {
        if (fired)
            fired(name, args);
        if (name != u"YieldFor")
            return;
        const int ms = args.value(0).toInt();
        test::yieldUntilSettled(chat->Socket(), [this] { return chat->Connected() || chat->SocketError(); },
                                std::chrono::milliseconds(ms));
    };
    ASSERT_TRUE(chat->ConnectToServer());
    ASSERT_TRUE(server.waitForKept(1));
    siteServer.OnSendQuery = [this](TRxTx &rx, int timeOut) { return chat->SendQuery(rx, timeOut); };
    siteServer.OnTx = [this](const QString &query, int timeOut, bool bugTrack) {
        return chat->Tx(query, timeOut, bugTrack);
    };
    printer = std::make_unique<TPosPrinter>(*foundation, *sale);
    preview.Attach(*printer);
    foundation->Store().SetPrintPort(1, QStringLiteral("PRN"));
    foundation->Store().SetPrintOutput(1, QStringLiteral("Printer"));
}

void PrintJobTest::TearDown()
{
    // Printer and chat were built on the foundation, so both go before the base class tears down.
    printer.reset();
    chat.reset();
    SaleHubTest::TearDown();
}

// The count is of requests, not lines. The result holds the lines of all requests received so far,
// which may be more than were waited for.
QStringList PrintJobTest::requestLines(int count)
{
    server.waitForRequests(count);
    QStringList lines;
    for (const FakeServer::Request &r : server.requests())
        for (const QByteArray &l : r.lines)
            lines << piped(l);
    return lines;
}

QStringList PrintJobTest::printFiles() const
{
    return QDir(printPath()).entryList(QDir::Files, QDir::Name);
}

QByteArray PrintJobTest::jobBytes(const QString &name) const
{
    return readFile(printPath() + name);
}

void SerialDeviceTest::SetUp()
{
    PrintJobTest::SetUp();
    // An empty path stops the setup here, before a port is mapped to no device.
    ASSERT_FALSE(eft.path.isEmpty());
    ASSERT_FALSE(slip.path.isEmpty());
    writeFile(prog + "/Ports.ini",
              "[Ports]\nCOM5=" + eft.path.toLocal8Bit() + "\nCOM6=" + slip.path.toLocal8Bit() + "\n");
    TPortMap::SetFolder(prog);
}

void SerialDeviceTest::TearDown()
{
    // The folder is set through a static call and would otherwise outlast this test.
    TPortMap::SetFolder(QString());
    PrintJobTest::TearDown();
}

// The handler keeps references to link and peer and the waits pointer, so all must live as long as
// the link can sleep. waits may be null. If the peer already had 40 bytes and the link has sent 5,
// elapse gets 45.
void runOnTerminalTime(TCadmusLink &link, FramedPeer &peer, int *waits)
{
    // The bytes of earlier links came before this one's count starts.
    const qint64 before = peer.Got().size();
    link.Sleep = [&link, &peer, waits, before](int ms) {
        if (waits)
            ++*waits;
        peer.elapse(before + link.BytesSent(), ms);
    };
}

} // namespace norvik::test
