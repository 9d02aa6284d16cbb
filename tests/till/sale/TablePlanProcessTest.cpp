// The table plan as saledrv runs it against the real server on loopback, beside another terminal
// (127.0.0.2) that holds tables between the plan's poll and its actions.

#include "dbf/DbfTable.h"
#include "schema/Indexes.h"
#include "support/SaleDriverRun.h"
#include "support/till/TableProcessFixture.h"

#include <QRegularExpression>

using namespace norvik;
using namespace norvik::test;

namespace {

using TablePlanProcess = TableProcess;

TEST_F(TablePlanProcess, ATableOpenedElsewhereAfterThePollIsNotBilled)
{
    parkedTable("T1", "1");
    ASSERT_TRUE(startDriver("2024-12-14 15:20:00"));
    EXPECT_EQ(result("TTablePlan.SelectTable|false"), "=");
    EXPECT_EQ(result("TTablePlan.Slot|1"), "= T1|U|");

    // The other terminal opens the table after the poll.
    const QString held = valueOf(other("TABLE|100|RESUME|T1"), "RESUME");
    ASSERT_FALSE(held.isEmpty());
    EXPECT_EQ(result("TTablePlan.Tap|246|440"), "=");
    const QStringList bill = run("TTablePlan.Tap|162|30");
    EXPECT_EQ(bill.last(), "=");
    EXPECT_TRUE(bill.filter("PrintBill").isEmpty()) << bill.join('\n').toStdString();
    EXPECT_EQ(result("TTablePlan.Closed"), "= false");
    EXPECT_EQ(result("TTablePlan.Slot|1"), "= T1|B|") << "the plan refreshed";
    EXPECT_EQ(result("hub?|TableName"), "=");
    // Its park is not refused.
    EXPECT_TRUE(other("TABLE|100|SUSPEND|T1|" + held.toLatin1()).last().startsWith("STAT|OK"));
    const QStringList get = other("TABLE|100|GET|T1");
    EXPECT_EQ(get.value(0).section('|', 5, 5), "U") << get.join('\n').toStdString();
}

TEST_F(TablePlanProcess, WaitingTimesReadTheServersPreview)
{
    parkedTable("T1", "1");
    ASSERT_TRUE(startDriver("2024-12-14 15:20:00"));
    EXPECT_EQ(result("TTablePlan.SelectTable|false"), "=");
    // Times, then the table.
    EXPECT_EQ(result("TTablePlan.Tap|540|440"), "=");
    EXPECT_EQ(result("TTablePlan.Tap|162|30"), "=");
    EXPECT_EQ(result("TTablePlan.TimeOfSale"), "= Soup of the Day\t01:15\t");
    EXPECT_TRUE(QDir(data + "/Table").entryList({"SUS_*"}).size() <= 1) << "the preview file is gone";

    // A drag of the table onto the Bill cell prints its bill.
    const QStringList bill = run("TTablePlan.Drag|162|30|246|440");
    EXPECT_EQ(bill.last(), "= drag");
    EXPECT_FALSE(bill.filter("event|PrintBill|T1|1").isEmpty()) << bill.join('\n').toStdString();
    EXPECT_EQ(result("TTablePlan.Closed"), "= true");
    const QStringList get = other("TABLE|100|GET|T1");
    EXPECT_EQ(get.value(0).section('|', 5, 5), "P") << get.join('\n').toStdString();
}

TEST_F(TablePlanProcess, ABusyTableThisTillHoldsSaysHowToFreeIt)
{
    parkedTable("T1", "1");
    parkedTable("T2", "2");
    // T1 opened from this till's address by a run that stopped before it parked it again; T2 open
    // on the other terminal.
    Client own;
    ASSERT_TRUE(own.connectTo(server.base() + 1, "127.0.0.1"));
    own.sendRequest({bar("TABLE|100|RESUME|T1")});
    ASSERT_FALSE(valueOf([&] {
        QStringList out;
        for (const QByteArray &l : own.readReply())
            out << piped(l);
        return out;
    }(), "RESUME").isEmpty());
    ASSERT_FALSE(valueOf(other("TABLE|100|RESUME|T2"), "RESUME").isEmpty());
    ASSERT_TRUE(startDriver("2024-12-14 15:20:00"));
    EXPECT_EQ(result("TTablePlan.SelectTable|false"), "=");
    const QStringList mine = run("TTablePlan.Tap|162|30");
    EXPECT_EQ(mine.filter("box|").join('\n'),
              "box|Table Busy|Table T1 is busy: this till (127.0.0.1) still holds it from before it stopped. "
              "Utilities \u2192 Unlock Tables on the start screen frees it.")
        << mine.join('\n').toStdString();
    const QStringList theirs = run("TTablePlan.Tap|274|30");
    EXPECT_EQ(theirs.filter("box|").join('\n'), "box|Table Busy|Table T2 is busy: the till at 127.0.0.2 holds it.")
        << theirs.join('\n').toStdString();
    EXPECT_EQ(result("TTablePlan.Closed"), "= false");
}

// A table-service till whose plan closes without a table (its OK, and the time to choose one is up):
// the sale is sold over the counter, its kitchen docket is headed with the counter's table and the X
// counts it in "OTC Sales".
TEST_F(TablePlanProcess, ASaleBegunWithoutATableIsACounterSale)
{
    writeFile(data + "/Tillex.INI", "[Reg]\r\nIndustry=1\r\n");
    writeFile(state + "/ClientConfig.ini", "[HospitalityDone]\r\nTimeOut=0\r\n");
    {
        dbf::DbfTable reports;
        reports.open((data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
        reports.zap();
    }
    addDbfRows(data, "REPORTS.DBF", {},
               {{{"RNAME", "Day X"}, {"RTYPE", "D"}, {"XORZ", "X"}, {"SALES_SUM", "T"}, {"TRANS_SUM", "T"}}});
    addClerkRow(data, "7", "ANN");
    addDbfRows(data, "PLU__100.DBF", IndexFileNames(PluIndexes(), "100", false),
               {{{"PLU_NUM", "2002"}, {"CAPTION", "MUFFIN"}, {"PRICE1", "4.95"}, {"QTYPERSALE", "1"},
                 {"DEPT", "1"}, {"GROUP", "1"}, {"KP1", "T"}}});
    ASSERT_TRUE(other("STORE|100|PLU|ALL").last().startsWith("STAT|OK"));
    ASSERT_TRUE(startTill(driver, state, "2024-12-14 19:30:00", {}, {"--wait-answers"}));
    QStringList said;
    const auto say = [&](const QString &command) {
        const QStringList lines = driverRun(driver, command, [](const QString &prompt, const QString &given) {
            // The plan closed by its OK: no table.
            if (prompt.startsWith("OnTableArrayResume") || prompt == "OnGetFrequentShopper" || prompt == "OnGetSeat")
                return QString();
            if (prompt.startsWith("Please Check"))
                return QStringLiteral("yes");
            return given;
        });
        said << lines;
        EXPECT_FALSE(lines.last().startsWith('!')) << command.toStdString() << "\n" << lines.join('\n').toStdString();
        return lines;
    };
    for (const char *c : {"TPosClerk.SetClerk|7", "TStore.SetPrintOutput|1|Screen", "TStore.SetKitchenOutput|1|Screen",
                             "TPosMain.HospitalityDone|TTablePlan"})
        say(c);
    EXPECT_EQ(say("hub?|TableName").last(), "= OTC");
    say("cell|1|CODE=2002");
    say("TPosMain.EnterCode");
    say("TPosMain.AdvanceRow");
    // Kitchen 1 shows on screen only: its lines in the preview, no job submitted.
    say("TPosPrinter.PrintKitchenDockets|false");
    say("TCheckout.StartSale");
    EXPECT_EQ(say("TCheckout.Pay|1").last(), "= Booked") << said.join('\n').toStdString();
    const QStringList docket = said.filter(QRegularExpression("^event\\|AddToMemo\\|1: "));
    EXPECT_FALSE(docket.filter("MUFFIN").isEmpty()) << said.join('\n').toStdString();
    EXPECT_EQ(docket.filter(QRegularExpression("Table ")).size(), 1) << docket.join('\n').toStdString();
    EXPECT_EQ(docket.filter(QRegularExpression("Table OTC")).size(), 1) << docket.join('\n').toStdString();

    said.clear();
    say("TfPrinter.RunReport|1");
    const QStringList otc = said.filter(QRegularExpression("^event\\|AddToMemo\\|OTC Sales\\s"));
    ASSERT_EQ(otc.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(otc.first().trimmed().endsWith("4.95")) << otc.first().toStdString();
}

} // namespace
