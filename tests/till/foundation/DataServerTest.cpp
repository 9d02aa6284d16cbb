// The data module against the real Norvik_Server on loopback: transaction and order numbers, and a
// store open over the server's version and clock.
#include "../../server/TestClient.h"
#include "DataTestSupport.h"
#include "IniFile.h"
#include "PosChat.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using namespace norvik;
using namespace data_test;

namespace {

class RealServer : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());

        hub.OnYieldFor = [this](int ms) {
            QDeadlineTimer deadline(ms);
            do {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (chat.Connected() || chat.SocketError())
                    break;
                QThread::msleep(1);
            } while (!deadline.hasExpired());
        };
        hub.OnSendQuery = [this](TRxTx &rx, int timeOut) {
            for (const QByteArray &line : rx.RequestLines)
                sent << bar(line);
            return chat.SendQuery(rx, timeOut);
        };
        hub.OnTx = [this](const QString &query, int timeOut, bool bugTrack) {
            sent << bar(Cp1252::fromUnicode(query));
            return chat.Tx(query, timeOut, bugTrack);
        };
        chat.OnRxProgress = [](const QString &) {};
        chat.OnEndProgress = [] {};
        chat.OnDisconnect = [] {};
        chat.ServerName = QStringLiteral("127.0.0.1");
        chat.SetClientPort(server.base());
        ASSERT_TRUE(chat.ConnectToServer());
    }

    void TearDown() override
    {
        chat.Disconnect();
        EXPECT_EQ(server.stop(), 0);
        DataTest::TearDown();
    }

    norvik::test::ServerProcess server;
    TPosChat chat{nullptr, &hub};
};

TEST_F(RealServer, TransactionAndOrderNumbers)
{
    TDM &m = makeDM();
    EXPECT_EQ(m.GetTransactionNumber(), "        1");
    EXPECT_EQ(m.GetTransactionNumber(), "        2");
    EXPECT_EQ(m.GetPizzaNumber(), "1");
    EXPECT_EQ(dumpTable(data + "/NEXTRANS.DBF").value(1), "2\t1");

    // Without the table the server answers a failure: the caller's action ends silently.
    ASSERT_TRUE(QFile::remove(data + "/NEXTRANS.DBF"));
    EXPECT_THROW(m.GetTransactionNumber(), SilentAbort);
}

TEST_F(RealServer, OpensStore100AndTakesTheServersTime)
{
    TDM &m = makeDM();
    sent.clear();
    clock.now = QDateTime::currentDateTime().addSecs(-3600);
    ASSERT_TRUE(m.OpenStore("100"));
    EXPECT_EQ(sent, (QStringList{"VERS|07.19.09", "NOW", "STORE|100|HELP", "STOCK|10_|HELP"}));
    ASSERT_EQ(clock.set.size(), 1);
    EXPECT_LE(std::abs(clock.set[0].secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(logText().contains("Clock set from server (")) << logText().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(hub.StoreID, "Main Street");

    // A reindex request reaches the server when no other till runs.
    sent.clear();
    EXPECT_TRUE(m.ReIndex());
    EXPECT_EQ(sent, QStringList{"REINDEX"});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
