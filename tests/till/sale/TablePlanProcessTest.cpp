// The table plan as saledrv runs it against the real server on loopback, beside another terminal
// (127.0.0.2) that holds tables between the plan's poll and its actions.

#include "support/till/TableProcessFixture.h"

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

} // namespace
