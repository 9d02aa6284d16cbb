// A refresh of the table plan: the area's GROUP request through the till's server link to the real
// Norvik_Server, the reply read into the 49 slots and the plan painted offscreen, against raw
// blocking GROUP exchanges on loopback with the same server in the same run. Median of N (200)
// each; ratio limit 3.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "core/FileResolver.h"
#include "core/Halcyon.h"
#include "core/base/RxTx.h"
#include "support/server/StoreTestUtil.h"
#include "support/TestClient.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/modules/SaleController.h"
#include "support/till/FakeCollaborators.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/Suspend.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace norvik;
using namespace norvik::bench;

namespace {

// The plain way: connect, send, read up to the STAT line (or a whole block), close.
bool rawRequest(int port, const QByteArray &line)
{
    // A failed socket() leaves fd at -1, so connect fails as well and the request counts as an
    // error.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    const QByteArray request = line + "\r\n";
    // A short send fails the request too. MSG_NOSIGNAL turns a connection closed by the server
    // into an error return, where SIGPIPE would end the bench.
    ok = ok && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    QByteArray reply;
    char buffer[8192];
    const auto complete = [&reply] {
        const qsizetype eol = reply.indexOf("\r\n");
        if (eol < 0)
            return false;
        // A block's head line holds the body length between its first two bar bytes. For "B", bar,
        // "120", bar and the line end, bar is 5 and eol is 6, so the reply is whole at 6 + 2 + 120
        // = 128 bytes.
        if (reply.startsWith("B\xA6")) {
            const qsizetype bar = reply.indexOf('\xA6', 2);
            return reply.size() >= eol + 2 + reply.mid(2, bar - 2).toLongLong();
        }
        // STAT has to begin a line; the same letters inside a field do not end the reading.
        return reply.startsWith("STAT") || reply.contains("\r\nSTAT");
    };
    while (ok && !complete()) {
        // Zero means the server closed before the reply was whole, which fails the request just as
        // a receive error does.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            ok = false;
        else
            reply.append(buffer, n);
    }
    ::close(fd);
    return ok;
}

class YieldingUi : public UnattendedUi {
public:
    void YieldFor(int ms) override
    {
        // A wait of 500 ms sleeps 20 ms here, then lets the queued events run.
        QThread::msleep(ulong(std::min(ms, 20)));
        QCoreApplication::processEvents();
    }
};

} // namespace

int main(int argc, char *argv[])
try {
    // QApplication picks its platform while it is built, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument that is no number reads as 0 and is raised to 1, so the medians have at least
    // one sample.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : sized(200, 10);

    test::ServerProcess server;
    test::makeSite(server.dataDir(), {"100"});
    // A full area: 49 tables in every state, some with customer names.
    QList<test::Row> tables;
    // Slot 7, for example, becomes T8 with STAT U (7 % 5 = 2), STATX C (7 % 3 = 1) and a customer
    // name because 7 is odd. As 5 and 3 share no factor, all 15 pairs of states occur within the
    // 49 slots.
    for (int slot = 0; slot < 49; ++slot)
        tables << test::Row{{"ID", QByteArray::number(slot)},
                            {"NAME", "T" + QByteArray::number(slot + 1)},
                            {"STAT", QByteArray(1, " BUPK"[slot % 5])},
                            {"STATX", QByteArray(1, " CR"[slot % 3])},
                            {"DISPTEXT", slot % 2 ? "CUSTOMER " + QByteArray::number(slot) : QByteArray()}};
    test::addRows(FileResolver::resolve(server.dataDir(), "TABLE100.DBF"), tables);
    if (!server.start()) {
        std::fprintf(stderr, "table_plan: the server did not start\n");
        return 1;
    }

    QTemporaryDir programFolder;
    SetProgramFolder(programFolder.path());
    QFile ini(programFolder.path() + "/TillexL.INI");
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Store]\r\nNumber=100\r\nTermID=001\r\n");
    ini.close();

    BenchServices pieces;
    // The chat wants its services before there is a chat to hand out, so it is built on a server
    // object without links. The one that returns the chat follows once the link is up.
    TillLinkServer noLinks([] { return TillLinks{}; });
    YieldingUi ui;
    TPosChat chat(nullptr, pieces.With(noLinks, ui));
    chat.OnRxProgress = [](const QString &) {};
    chat.OnEndProgress = [] {};
    chat.OnDisconnect = [] {};
    chat.ServerName = QStringLiteral("127.0.0.1");
    chat.SetClientPort(server.base());
    if (!chat.ConnectToServer()) {
        std::fprintf(stderr, "table_plan: the link did not connect\n");
        return 1;
    }
    // The lambda holds chat by reference, so chat has to be declared before site and outlive it.
    TillLinkServer site([&chat] { return TillLinks{&chat, nullptr}; });
    // Kept outside the block so that the form, the controller and the modules are destroyed while
    // the link and the server are still up.
    int rc = 0;
    {
        FoundationModules foundation(server.dataDir() + QStringLiteral("/"), site, ui);
        // The plan's form reads the tables through the data module, opened as the start-up opens it
        // (Halcyon.cfg names the data folder).
        Halcyon::writePosPath(programFolder.path(), server.dataDir() + u'/');
        foundation.Data().OpenDataModules();
        SaleModules sale(foundation, false);
        test::FakeOutlets outlets;
        test::QuietSalesView view;
        TSaleController controller(sale, view, outlets);
        TfSuspend form(sale, controller.Tables, controller.Menus);
        TTablePlan &plan = form.Plan();
        plan.Open(false);
        QImage picture(TTableBox::PlanWidth, TTableBox::PlanHeight, QImage::Format_ARGB32_Premultiplied);
        // Counts the named slots once, after Open and before the timed rounds; the exit status
        // needs all 49.
        int drawn = 0;
        for (int slot = 0; slot < 49; ++slot)
            drawn += plan.Slot(slot).Name.isEmpty() ? 0 : 1;

        std::vector<double> engine, raw, paint;
        int errors = 0;
        // The literal is split after a bar byte where a digit follows, because a hex escape would
        // take that digit in as part of itself.
        const QByteArray group = QByteArray("TABLE\xA6" "100\xA6GROUP\xA6" "0");
        // The engine time runs from t0 to t2 and so includes the painting; paint is a share of it,
        // not an addition. The check of the last slot stays outside both times.
        auto refresh = [&] {
            const auto t0 = Clock::now();
            plan.RefreshArea();
            const auto t1 = Clock::now();
            form.Box->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
            const auto t2 = Clock::now();
            engine.push_back(micros(t2 - t0));
            paint.push_back(micros(t2 - t1));
            if (plan.Slot(48).Name.isEmpty())
                ++errors;
        };
        auto viaRaw = [&] {
            const auto t0 = Clock::now();
            if (!rawRequest(server.base() + 1, group))
                ++errors;
            raw.push_back(micros(Clock::now() - t0));
        };
        // The last lambda drops the samples taken so far but leaves errors alone, so a failure
        // before the reset still fails the run.
        alternate(sized(20, 2), n, refresh, viaRaw, [&] {
            engine.clear();
            raw.clear();
            paint.clear();
        });
        plan.Finish();
        const double engineMedian = median(engine);
        const double rawMedian = median(raw);
        // 900 us against 400 us gives 2.25 and keeps the limit; 1300 us gives 3.25 and misses it.
        // A raw median of zero gives 0 instead of a division by zero.
        const double ratio = rawMedian > 0 ? engineMedian / rawMedian : 0.0;
        std::printf("table_plan: %d refreshes of a %d-table area each way, %d errors\n", n, drawn, errors);
        std::printf("  refresh (GROUP through the link, parse, paint) median %.1f us\n", engineMedian);
        std::printf("  of which painting median %.1f us\n", median(paint));
        std::printf("  raw GROUP connect/send/receive/close median %.1f us\n", rawMedian);
        std::printf("  ratio %.2f (limit 3.0)\n", ratio);
        // The condition covers the whole chain of ors: an error or a missing table gives 1 before
        // goalMet is even asked.
        rc = errors || drawn != 49 || !goalMet(ratio <= 3.0) ? 1 : 0;
    }
    chat.Disconnect();
    server.stop();
    // The temporary folder is deleted when main ends, so the global path to it is cleared first.
    SetProgramFolder(QString());
    return rc;
} catch (...) {
    // The locals of the try block, the server and the chat among them, are already destroyed when
    // this handler runs.
    return norvik::bench::endedBy();
}
