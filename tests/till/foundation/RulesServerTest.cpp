// Table status and data-block tables against the real Norvik_Server on loopback.
#include "support/till/RealServerFixture.h"

using namespace norvik;
using namespace data_test;

namespace {

QString req(const char *text)
{
    return QString::fromLatin1(bar(text));
}

class RulesServer : public RealServer {
protected:
    void SetUp() override
    {
        RealServer::SetUp();
        if (HasFatalFailure())
            return;
        makeDM();
    }
};

TEST_F(RulesServer, TableRowRoundTrip)
{
    // Clerk Interrupt: an unknown table is made on the first read.
    ini->Industry.SetValue(2);
    EXPECT_EQ(dm->GetTableStatus("12"), u' ');
    EXPECT_EQ(sent, (QStringList{"TABLE|100|GET|12", "TABLE|100|NEW|12|9999| | ||0|"}));
    EXPECT_EQ(dm->GetTableStatus("12"), u' ');

    EXPECT_TRUE(dm->SetTableStatus("X", "12", " ", "P", "R"));
    EXPECT_EQ(dm->GetTableStatus("12"), u'P');
    EXPECT_TRUE(dm->SetTableStatus("Y", "12", "U", "B", " "));
    EXPECT_TRUE(logText().contains("SetTableStatus - TableID=12  Expected=U  Got=P  Caller=Y"))
        << logText().toStdString();
    EXPECT_EQ(dm->GetTableStatus("12"), u'B');
    EXPECT_EQ(dumpTable(data + "/TABLE100.DBF").value(1), "9999\t12\tB\t\t\t0.00\t");

    // Outside Clerk Interrupt an unknown table reads "!" and is not made.
    ini->Industry.SetValue(0);
    EXPECT_EQ(dm->GetTableStatus("13"), u'!');
    EXPECT_EQ(bugs.value(0), "TABLE_GetOne - \"13\" not found.");
    EXPECT_EQ(dumpTable(data + "/TABLE100.DBF").size(), 2);
}

TEST_F(RulesServer, DataSetLoadsTheRowsTheServerReads)
{
    TDbfDataSet &copy = dm->tGeneric;
    copy.DatabaseName = data;
    copy.TableName = "STORCOPY.DBF";
    ASSERT_TRUE(chat.DataSet(*dm, req("DBF|READ|STORLIST"), copy, 3));
    const QStringList original = dumpTable(data + "/STORLIST.DBF");
    ASSERT_GE(original.size(), 2);
    EXPECT_EQ(dumpTable(data + "/STORCOPY.DBF"), original);

    // Only some fields, and a filter line as a second request line.
    EXPECT_FALSE(chat.DataSet(*dm, req("DBF|READ|POSSETUP\r\nFIELDS=NOSUCH\r\n"), copy, 3));
    ASSERT_TRUE(chat.DataSet(*dm, req("DBF|READ|STORLIST\r\nFILTER=STORENUM=\"999\""), copy, 3));
    EXPECT_EQ(dumpTable(data + "/STORCOPY.DBF"), QStringList{original.value(0)});

    // A failing request leaves the copy alone.
    EXPECT_FALSE(chat.DataSet(*dm, req("DBF|READ|NOSUCHTABLE"), copy, 3));
    EXPECT_EQ(dumpTable(data + "/STORCOPY.DBF"), QStringList{original.value(0)});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
