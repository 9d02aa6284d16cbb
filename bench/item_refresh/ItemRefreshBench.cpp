// Refresh of an empty item cache from the real Norvik_Server holding 100,000 items and 100,000 stock
// rows of store 100 (TSQL_PLU::UpdateAllFromServer over the till's link), against the same pages
// fetched over the same link without storing them (the baseline), in the same run.
#include "support/TestClient.h"

#include "BenchServices.h"
#include "BenchTiming.h"
#include "core/base/Cp1252.h"
#include "support/TestWait.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

using namespace norvik;
using norvik::test::Client;
using norvik::test::ServerProcess;
using namespace norvik::bench;

namespace {

const QByteArray Bar("\xA6");
const int Items = sized(100000, 2000);

QByteArray rows(const QByteArray &table, const QByteArray &columns, const QByteArray &values)
{
    return "SQL" + Bar + "EXEC" + Bar + "INSERT INTO " + table + "(" + columns +
           ") WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
           QByteArray::number(Items) + ") SELECT " + values + " FROM n";
}

bool exec(int port, const QByteArray &line)
{
    const QList<QByteArray> reply = Client::request(port, {line}, 120000);
    const bool ok = !reply.isEmpty() && reply.last().startsWith("STAT" + Bar + "OK");
    if (!ok)
        std::fprintf(stderr, "request failed: %s\n",
                     reply.isEmpty() ? "(no reply)" : reply.last().constData());
    return ok;
}

} // namespace

namespace {

// A yield lets the link settle; a box is printed.
class RefreshUi : public norvik::UnattendedUi {
public:
    // The link whose connection a yield waits for; set once the link exists.
    norvik::TPosChat *Chat = nullptr;
    bool MessageOk(const QString &text, const QString &) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return true;
    }
    void YieldFor(int ms) override
    {
        const auto settled = [this] { return Chat->Connected() || Chat->SocketError(); };
        norvik::test::yieldUntilSettled(Chat->Socket(), settled, std::chrono::milliseconds(ms));
    }
};

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const int port = server.base() + 1;
    // Stamps spread over a few minutes so that pages cross second boundaries.
    const QByteArray stamp = "printf('2025-03-01 10:%02d:%02d', (i / 1000) / 60, (i / 1000) % 60)";
    const QByteArray number = "printf('%16s', 'It' || i)";
    if (!exec(port,
              rows("PLU_Item",
                   "Store, LastUpdate, PLU_NUM, StockCode, Caption, GroupID, DeptID, Price1, Price2, "
                   "StartDate, Notes, KPCaption, Menu1",
                   "'100', " + stamp + ", " + number +
                       ", 'S' || i, 'Item number ' || i, i % 20, i % 9, "
                       "(i % 1000) || '.95', (i % 500) || '.5', '2025-01-01', 'Notes of ' || i, 'KP' || i, "
                       "'Menu'")) ||
        !exec(port, rows("PLU_Stock", "Store, LastUpdate, PLU_NUM, StockCode, QtyOnHand, DolSaleYTD",
                         "'100', " + stamp + ", " + number + ", 'S' || i, i % 50, (i % 300) || '.25'")))
        return 1;

    QTemporaryDir prog;
    BenchServices pieces;
    TPosChat *link = nullptr;
    TillLinkServer links([&link] { return TillLinks{link, nullptr}; });
    RefreshUi ui;
    TPosChat chat(nullptr, pieces.With(links, ui));
    link = &chat;
    ui.Chat = &chat;
    chat.OnRxProgress = [](const QString &) {};
    chat.OnEndProgress = [] {};
    chat.OnDisconnect = [] {};
    chat.ServerName = QStringLiteral("127.0.0.1");
    chat.SetClientPort(server.base());
    if (!chat.ConnectToServer()) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    // The terminal's store, whose number the item cache asks for.
    TLIni lini(pieces.With(links, ui), prog.path());
    lini.SetFileName(prog.path() + "/TillexL.INI");
    TIni ini(pieces.With(links, ui), prog.path());
    ini.SetFileName(prog.path() + "/Tillex.INI");
    TStore store(ini, lini, pieces.With(links, ui));
    const TSendQueryEvent request = [&chat](TRxTx &rx, int timeOut) { return chat.SendQuery(rx, timeOut); };

    // Baseline: every page of both tables over the link, nothing stored.
    auto t0 = Clock::now();
    int baselineRows = 0;
    for (const char *table : {"PLU_Item", "PLU_Stock"}) {
        TItemPager pager(request, "100");
        QString error;
        if (!pager.Fetch(
                table, {}, [&](const TItemPage &page, int) { baselineRows += int(page.rows.size()); },
                &error)) {
            std::fprintf(stderr, "baseline failed: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    const double baseline = seconds(Clock::now() - t0);

    TDMS dms(pieces.With(links, ui), &store, prog.path());
    // An empty cache: local tables from the server's definitions, then the refresh of everything.
    const auto t1 = Clock::now();
    dms.Init(false);
    const double refresh = seconds(Clock::now() - t1);
    const qint64 items = dms.Count("PLU_Item");
    const qint64 stock = dms.Count("PLU_Stock");
    chat.Disconnect();

    std::printf("rows: baseline %d, cache %lld items + %lld stock\n", baselineRows, (long long)items,
                (long long)stock);
    std::printf("baseline, pages fetched without storing: %.2f s (limit 1.3 s on a quiet machine)\n", baseline);
    std::printf("refresh of an empty cache:               %.2f s (limit 2.0 s on a quiet machine)\n", refresh);
    std::printf("ratio refresh / baseline: %.2f\n", refresh / baseline);
    return items == Items && stock == Items ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
