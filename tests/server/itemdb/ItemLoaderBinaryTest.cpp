// The item loader in the real Norvik_Server: items queued through the window-message channel are
// reloaded by the worker and announced on the push port.
#include "core/base/Cp1252.h"
#include "support/server/ItemFixtures.h"
#include "support/server/StoreTestUtil.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestWait.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// A hang guard only: the worker announces a reload whenever it gets to it.
constexpr int NoticeBound = int(HangGuard.count());

class LoaderServer : public testing::Test {
protected:
    void SetUp() override
    {
        writeItemTable(server.dataDir(), "101",
                       {itemRow("10", "Ten"), itemRow("1A", "One A"), itemRow("7", "Seven")});
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(push.connectTo(server.base()));
        ASSERT_TRUE(push.awaitPushSeated());
    }
    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // What another program on this computer sends to refresh one item.
    void queue(const QByteArray &store, const QByteArray &item)
    {
        const QByteArray text =
            "STORE" + FieldBar + store + FieldBar + "PLU" + FieldBar + "ONE" + FieldBar + item;
        const QByteArray path
            = QFile::encodeName(server.configDir() + QStringLiteral("/pos-server-messages.sock"));
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const ssize_t sent = ::sendto(fd, text.constData(), size_t(text.size()), 0,
                                      reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::close(fd);
        ASSERT_EQ(sent, text.size());
    }
    // Items queued by separate messages may be reloaded in separate passes, each announced: waits
    // through the notices until the query gives what is expected.
    bool awaitQuery(const QByteArray &text, const QList<QByteArray> &expected)
    {
        while (query(text) != expected) {
            if (!push.awaitLine(notice, NoticeBound))
                return false;
        }
        return true;
    }
    QList<QByteArray> query(const QByteArray &text)
    {
        QList<QByteArray> reply =
            Client::request(server.base() + 1, {"SQL" + FieldBar + "QUERY" + FieldBar + text});
        if (reply.size() < 4 || !reply.back().startsWith("STAT" + FieldBar + "OK"))
            return {"failed: " + reply.join(" / ")};
        return reply.mid(2, reply.size() - 5);
    }

    ServerProcess server;
    Client push;
    const QByteArray notice = "STORE" + FieldBar + "101" + FieldBar + "PLU_MANY";
};

TEST_F(LoaderServer, QueuedItemsAreReloadedAndAnnounced)
{
    queue("101", "10");
    queue("101", "1a");
    EXPECT_TRUE(awaitQuery("select Caption from PLU_Item where Store='101' order by Caption",
                           {"One A", "Ten"}));

    // "_" is no wildcard: 10 and 1A stay and nothing is listed as deleted. A number too long to be
    // an item is refused and does not hold up the next one. Messages are taken in order, so once 7
    // is in, the two before it have been dealt with.
    queue("101", "1_");
    queue("101", "12345678901234567890");
    queue("101", "7");
    EXPECT_TRUE(awaitQuery("select count(*) from PLU_Item where PLU_NUM='               7'", {"1"}));
    EXPECT_EQ(query("select count(*) from PLU_Item"), QList<QByteArray>{"3"});
    EXPECT_EQ(query("select count(*) from PLU_Item_Delete"), QList<QByteArray>{"0"});
    EXPECT_EQ(query("select count(*) from PLU_Item_Modify"), QList<QByteArray>{"0"});
}

TEST_F(LoaderServer, FailedPassChangesNothingAndSucceedsOnceTheTableIsFree)
{
    queue("101", "10");
    ASSERT_TRUE(push.awaitLine(notice, NoticeBound));
    writeItemTable(server.dataDir(), "101", {itemRow("10", "Ten new")});
    const QList<QByteArray> events = query("select * from Events order by Event");
    {
        dbf::DbfTable holder;
        holder.open(nativeName(server.dataDir() + QStringLiteral("/PLU__101.DBF")),
                    dbf::DbfTable::OpenMode::Exclusive);
        queue("101", "10");
        queue("101", "1A");
        EXPECT_FALSE(push.awaitLine(notice, 1500));
        EXPECT_EQ(query("select * from Events order by Event"), events);
        EXPECT_EQ(query("select Caption from PLU_Item"), QList<QByteArray>{"Ten"});
        EXPECT_EQ(query("select count(*) from PLU_Item_Delete"), QList<QByteArray>{"0"});
        // The failed pass marked none of what it took as done; a message that came after the pass
        // began still waits in memory for the retry.
        EXPECT_EQ(query("select count(*) from PLU_Item_Modify where Processed<>0"), QList<QByteArray>{"0"});
        EXPECT_EQ(query("select count(*) > 0 from PLU_Item_Modify"), QList<QByteArray>{"1"});
    }
    ASSERT_TRUE(push.awaitLine(notice, NoticeBound));
    EXPECT_EQ(query("select Caption from PLU_Item"), QList<QByteArray>{"Ten new"});
    EXPECT_EQ(query("select count(*) from PLU_Item_Modify"), QList<QByteArray>{"0"});
    EXPECT_NE(query("select * from Events order by Event"), events);
}

// A site whose PreLoad.Txt names store 101, which has the given items.
void makeItemSite(const QString &dir, const std::vector<ItemRow> &items)
{
    makeSite(dir, {QStringLiteral("101")});
    writeItemTable(dir, QStringLiteral("101"), items);
    writeFile(dir + QStringLiteral("/PreLoad.Txt"), "101\r\n");
}

QList<QByteArray> askSql(int port, const QByteArray &line)
{
    return Client::request(port, {"SQL" + FieldBar + line});
}

TEST(LoaderStartup, PreloadedStoreIsLoadedAtStartAndKeptOnRestart)
{
    ServerProcess server;
    std::vector<ItemRow> items;
    for (int i = 1; i <= 700; ++i)
        items.push_back(itemRow(std::to_string(i), "Item " + std::to_string(i)));
    makeItemSite(server.dataDir(), items);
    ASSERT_TRUE(server.start());
    const QList<QByteArray> loaded
        = askSql(server.base() + 1, "COUNT" + FieldBar + "select * from PLU_Item where Store='101'");
    EXPECT_EQ(loaded.value(0), "Count" + FieldBar + "700");
    const QByteArray resetEvent = "EVENT" + FieldBar + "GET" + FieldBar + "101 Reset";
    const QList<QByteArray> reset = askSql(server.base() + 1, resetEvent);
    ASSERT_FALSE(reset.isEmpty());
    EXPECT_NE(reset[0], "LastUpdate" + FieldBar + "1899-12-30 00:00:00");
    EXPECT_EQ(server.stop(), 0);
    {
        TSQLiteDB seed(server.dataDir() + QStringLiteral("/CLNT_101.SQD"), TSQLiteDB::OpenMode::Existing);
        EXPECT_EQ(count(seed, "SELECT count(*) FROM PLU_Item"), 700);
    }

    // Built for this folder already: the restart keeps the database as it is.
    ASSERT_TRUE(server.start());
    EXPECT_EQ(askSql(server.base() + 1, resetEvent).value(0), reset[0]);
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
