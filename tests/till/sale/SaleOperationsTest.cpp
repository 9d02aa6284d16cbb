// The sale's shared operations: its table and label, its order number, a new sale or new payments
// and the terminal's main menu.

#include "CliConfig.h"
#include "Exceptions.h"
#include "HubSettings.h"
#include "KavGlobals.h"
#include "SaleOperations.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

class SaleOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/prog");
        QDir().mkpath(dir.path() + "/prog");
        FreeConfig();
        HubSettings::install(&settings);
    }
    void TearDown() override
    {
        HubSettings::install(nullptr);
        FreeConfig();
        SetProgramFolder(QString());
    }
    void setTable(const QString &name, QObject *labelOwner = nullptr)
    {
        SaleOperations::SetTableName(hub, nullptr, nullptr, labelOwner, name);
    }

    QTemporaryDir dir;
    HubSettings settings;
    TPosGlobals hub;
};

TEST_F(SaleOperationsTest, TableNameIsTrimmedAndCut)
{
    setTable("  12345678901234567890 ");
    EXPECT_EQ(hub.TableName, "1234567890123456");
}

TEST_F(SaleOperationsTest, TableLabelFollowsTheTable)
{
    QObject posMain, label;
    posMain.setProperty("TableNameLabel", QVariant::fromValue<QObject *>(&label));
    setTable("12", &posMain);
    EXPECT_EQ(label.property("text").toString(), "#12");
    setTable("  ", &posMain);
    EXPECT_EQ(label.property("text").toString(), "");
}

TEST_F(SaleOperationsTest, OrderNoWithTakeAwayIsAskedOnceAndKept)
{
    settings.writeString(HubSettings::Shared, "Options", "TakeAway", "1");
    int asked = 0;
    hub.OnGetPizzaNo = [&] { ++asked; return QString("0427"); };
    EXPECT_EQ(SaleOperations::GetOrderNo(hub, hub), "042");
    EXPECT_EQ(SaleOperations::GetOrderNo(hub, hub), "042");
    EXPECT_EQ(asked, 1);
    SaleOperations::ResetSale(hub, nullptr, nullptr);
    EXPECT_EQ(SaleOperations::GetOrderNo(hub, hub), "042");
    EXPECT_EQ(asked, 2);
    setTable("");
    EXPECT_EQ(SaleOperations::GetOrderNo(hub, hub), "042");
    EXPECT_EQ(asked, 3);
}

TEST_F(SaleOperationsTest, OrderNoAskedThroughAnUnassignedEventIsABrokenRule)
{
    settings.writeString(HubSettings::Shared, "Options", "TakeAway", "1");
    EXPECT_THROW(SaleOperations::GetOrderNo(hub, hub), AssertionFailure);
    settings.writeString(HubSettings::Shared, "Options", "TakeAway", "0");
    settings.writeString(HubSettings::Terminal, "Terminal", "UseTableFlags", "1");
    EXPECT_THROW(SaleOperations::GetOrderNo(hub, hub), AssertionFailure);
}

struct OrderCase {
    const char *name;
    const char *sharedTableFlags; // shared Options:Table Flags, "" = unset
    const char *terminalUse;      // terminal Terminal:UseTableFlags, "" = unset
    const char *table;
    bool asks;
};

class OrderNoTableFlags : public SaleOperationsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderNoTableFlags, AsksOnlyForCounterOrBlankTables)
{
    const OrderCase &c = GetParam();
    if (*c.sharedTableFlags)
        settings.writeString(HubSettings::Shared, "Options", "Table Flags", c.sharedTableFlags);
    if (*c.terminalUse)
        settings.writeString(HubSettings::Terminal, "Terminal", "UseTableFlags", c.terminalUse);
    int asked = 0;
    hub.OnGetTableFlag = [&] { ++asked; return QString("A12X"); };
    setTable(c.table);
    const QString order = SaleOperations::GetOrderNo(hub, hub);
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    EXPECT_EQ(order, c.asks ? "A12" : "");
    EXPECT_EQ(hub.OrderNo, c.asks ? "A12" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Sale, OrderNoTableFlags,
    ::testing::Values(OrderCase{"FlagsOffByDefault", "", "", "OTC", false},
                      OrderCase{"TerminalOnCounter", "", "1", "OTC", true},
                      OrderCase{"TerminalOnBlank", "", "1", "", true},
                      OrderCase{"TerminalOnTable12", "", "1", "12", false},
                      OrderCase{"SharedDefaultOn", "1", "", "OTC", true},
                      OrderCase{"TerminalOffOverShared", "1", "0", "OTC", false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SaleOperationsTest, ResetSaleClearsThePerSaleValues)
{
    hub.Covers = 4;
    hub.VIPSale = true;
    hub.SaleDiscount = 2;
    hub.SaleType = "LBY";
    hub.OrderNo = "007";
    hub.OrderRef = "REF";
    hub.GrossTotal = Currency::parse("12.50");
    hub.DiscountTotal = Currency::parse("1");
    hub.TareWeight = Currency::parse("0.25");
    SaleOperations::ResetSale(hub, nullptr, nullptr);
    EXPECT_EQ(hub.Covers, 0);
    EXPECT_FALSE(hub.VIPSale);
    EXPECT_EQ(hub.SaleDiscount, 0);
    EXPECT_EQ(hub.SaleType, "PUR");
    EXPECT_TRUE(hub.OrderNo.isEmpty());
    EXPECT_TRUE(hub.OrderRef.isEmpty());
    EXPECT_TRUE(hub.GrossTotal.isZero());
    EXPECT_TRUE(hub.DiscountTotal.isZero());
    EXPECT_TRUE(hub.TareWeight.isZero());
}

TEST_F(SaleOperationsTest, MainMenuIsATerminalSetting)
{
    EXPECT_EQ(SaleOperations::GetMainMenu(), "");
    SaleOperations::SetMainMenu("12");
    EXPECT_EQ(SaleOperations::GetMainMenu(), "12");
    EXPECT_EQ(settings.readString(HubSettings::Terminal, "store", "MAINMENU", ""), "12");
}

} // namespace
