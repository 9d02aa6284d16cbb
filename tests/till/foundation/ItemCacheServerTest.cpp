// The item cache against the real Norvik_Server on loopback: the start and refresh over the link,
// a value with line breaks, a deleted item and the item update thread on the link's request path.
#include "support/TestClient.h"
#include "support/TestWait.h"
#include "support/till/DataTestSupport.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/PLUUpdateThread.h"
#include "till/foundation/PosChat.h"

#include <QCoreApplication>
#include <QTcpSocket>

using namespace norvik;
using namespace data_test;

namespace {

// Runs a TDMS against a server process, with a TPosChat link set into the till's services by hand.
// The link has to be connected before a test calls Init, because a till that is not connected
// fetches nothing.
class ItemCacheServer : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        ASSERT_TRUE(server.start());
        till.Paths.DataPath = data + "/";
        // Yields at most ms, but wakes once the kept connection has settled.
        till.Ui.OnFired = [this, fired = till.Ui.OnFired](const QString &name, const QStringList &args) {
            // The handler set by the base fixture still runs first. The capture copies it, since
            // this assignment replaces the original.
            if (fired)
                fired(name, args);
            if (name != u"YieldFor")
                return;
            const int ms = args.value(0).toInt();
            // A socket error counts as settled too, so a failed connection ends the wait early
            // instead of using up the whole time.
            const auto settled = [this] { return chat.Connected() || chat.SocketError(); };
            test::yieldUntilSettled(chat.Socket(), settled, std::chrono::milliseconds(ms));
        };
        till.Server.OnSendQuery = [this](TRxTx &rx, int timeOut) { return chat.SendQuery(rx, timeOut); };
        till.Server.Main = &chat;
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        ASSERT_TRUE(chat.ConnectToServer());
    }

    void TearDown() override
    {
        // The cache goes first, as it and its update thread use the link; only then may the link
        // close and the server stop.
        dms.reset();
        chat.Disconnect();
        EXPECT_EQ(server.stop(), 0);
        DataTest::TearDown();
    }

    // Changes the server's tables past the cache, over a request of its own to the port after the
    // link's. The last element of the reply carries the status.
    void exec(const QByteArray &sql)
    {
        const QList<QByteArray> reply =
            norvik::test::Client::request(server.base() + 1, {bar("SQL|EXEC|") + sql}, 30000);
        ASSERT_FALSE(reply.isEmpty());
        ASSERT_TRUE(reply.last().startsWith(bar("STAT|OK|"))) << reply.last().toStdString();
    }

    // Empty means the item was not found. Find also loads the row, so Price1 and Notes read after
    // this call belong to the same item.
    QByteArray caption(const QString &item)
    {
        return dms->SQL_PLU()->Find(item) ? Cp1252::fromUnicode(dms->SQL_PLU()->Caption()) : QByteArray();
    }

    norvik::test::ServerProcess server;
    TPosChat chat{nullptr, till.Services()};
    std::unique_ptr<TDMS> dms;
};

TEST_F(ItemCacheServer, RefreshesAndUpdatesSingleItems)
{
    // Items It0 to It149 are more than the 100 rows of one page, so the start needs a second page.
    // Numbers are right-aligned to 16 characters, and the line break in Notes has to survive the
    // reply.
    exec("INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption, Price1, Notes) WITH RECURSIVE n(i) AS "
         "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149) SELECT '100', '2025-03-01 10:00:00', "
         "printf('%16s', 'It' || i), 'Item ' || i, '1.25', 'first' || char(13, 10) || 'second' FROM n");
    // The same number in another store: if it came through, the count below would be 151.
    exec("INSERT INTO PLU_Item(Store, LastUpdate, PLU_NUM, Caption) VALUES('101', '2025-03-01 10:00:00', "
         "'             It1', 'Other store')");
    exec("INSERT INTO PLU_Stock(Store, LastUpdate, PLU_NUM, StockCode, QtyOnHand) "
         "VALUES('100', '2025-03-01 10:00:00', '             It1', 'S1', 4)");

    dms = std::make_unique<TDMS>(till.Services(), store.get(), prog);
    dms->Init(false);
    EXPECT_EQ(dms->Count("PLU_Item"), 150);
    EXPECT_EQ(dms->Count("PLU_Stock"), 1);
    EXPECT_EQ(caption("it1"), "Item 1");
    EXPECT_EQ(dms->SQL_PLU()->Price1().raw(), 12500);
    EXPECT_EQ(dms->SQL_PLU()->Notes(), "first\r\nsecond");

    // A deleted item goes at the next refresh (the server lists it through its trigger).
    exec("DELETE FROM PLU_Item WHERE Store='100' AND PLU_NUM='             It2'");
    EXPECT_TRUE(dms->SQL_PLU()->UpdateAllFromServer(false));
    EXPECT_EQ(caption("It2"), "");
    EXPECT_EQ(dms->Count("PLU_Item"), 149);

    // A pushed single item goes through the update thread and the link's own request path.
    exec("UPDATE PLU_Item SET Caption='Renamed', LastUpdate='2025-03-01 11:00:00' WHERE PLU_NUM='           "
         " It10'");
    test::Notice refreshed;
    dms->SQL_PLU()->UpdateThread().SetOnRefreshDone([&] { refreshed.notify(); });
    dms->SQL_PLU()->UpdatePLUFromServer("IT10");
    refreshed.waitUntil([&] { return caption("It10") == "Renamed"; });
    // The callback refers to a local of this test, while the update thread lives on until
    // TearDown, so it is taken off first.
    dms->SQL_PLU()->UpdateThread().SetOnRefreshDone({});
    EXPECT_EQ(caption("It10"), "Renamed");
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's sockets need an application object, so it is made before the tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
