// The data module against the real Norvik_Server on loopback: transaction and order numbers, and a
// store open over the server's version and clock.
#include "RealServerFixture.h"

using namespace norvik;
using namespace data_test;

namespace {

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
