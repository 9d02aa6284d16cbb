// The sale's shared operations: its table and label, its order number, a new sale or new payments
// and the terminal's main menu.

#include "core/base/Exceptions.h"
#include "support/ScriptedTillUi.h"
#include "support/till/DataTestSupport.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/base/SaleState.h"
#include "till/sale/values/SaleOperations.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

using namespace norvik;

namespace {

// Over a copy of the till data, whose data module a new sale takes its surcharge from.
class SaleOperationsTest : public data_test::DataTest {
protected:
    // Only the label test passes labelOwner; the others need just the table name kept in the
    // state.
    void setTable(const QString &name, QObject *labelOwner = nullptr)
    {
        SaleOperations::SetTableName(state, nullptr, nullptr, labelOwner, name);
    }

    HubSettings settings;
    test::ScriptedTillUi ui;
    // The user side answers Name with Answer, counting the questions in asked.
    void answer(const QString &Name, const QString &Answer)
    {
        // Name and Answer are captured by value because the callback outlives this call. Another
        // question gets nullopt and is not counted, so asked covers only the question named here.
        ui.OnAsked = [this, Name, Answer](const QString &Asked, const QStringList &) -> std::optional<QString> {
            if (Asked != Name)
                return std::nullopt;
            ++asked;
            return Answer;
        };
    }
    int asked = 0;
};

TEST_F(SaleOperationsTest, TableNameIsTrimmedAndCut)
{
    // The outer blanks go first, then the 20 digits are cut to 16, so the leading blanks use up
    // none of the length.
    setTable("  12345678901234567890 ");
    EXPECT_EQ(state.GetTableName(), "1234567890123456");
}

TEST_F(SaleOperationsTest, TableLabelFollowsTheTable)
{
    QObject posMain, label;
    // The label is found through this dynamic property, which holds a plain QObject pointer; both
    // objects live on the stack until the test ends.
    posMain.setProperty("TableNameLabel", QVariant::fromValue<QObject *>(&label));
    setTable("12", &posMain);
    EXPECT_EQ(label.property("text").toString(), "#12");
    // A name of blanks trims to nothing, and the label must then be empty rather than show a lone
    // "#".
    setTable("  ", &posMain);
    EXPECT_EQ(label.property("text").toString(), "");
}

TEST_F(SaleOperationsTest, OrderNoWithTakeAwayIsAskedOnceAndKept)
{
    settings.writeString(HubSettings::Shared, "Options", "TakeAway", "1");
    answer("GetPizzaNo", "0427");
    // The answer "0427" is cut to its first three characters, "042".
    EXPECT_EQ(SaleOperations::GetOrderNo(state, ui, settings), "042");
    // Served from the number kept in the state, so the count stays at 1.
    EXPECT_EQ(SaleOperations::GetOrderNo(state, ui, settings), "042");
    EXPECT_EQ(asked, 1);
    // A new sale drops the kept number, so the next call asks a second time.
    SaleOperations::ResetSale(state, nullptr, makeDM());
    EXPECT_EQ(SaleOperations::GetOrderNo(state, ui, settings), "042");
    EXPECT_EQ(asked, 2);
    // Setting the table drops the kept number too, even when the name is empty, hence the third
    // question.
    setTable("");
    EXPECT_EQ(SaleOperations::GetOrderNo(state, ui, settings), "042");
    EXPECT_EQ(asked, 3);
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
    // An empty field writes nothing, which leaves the setting absent. That differs from "0", which
    // is a value of its own and can override the other scope.
    if (*c.sharedTableFlags)
        settings.writeString(HubSettings::Shared, "Options", "Table Flags", c.sharedTableFlags);
    if (*c.terminalUse)
        settings.writeString(HubSettings::Terminal, "Terminal", "UseTableFlags", c.terminalUse);
    answer("GetTableFlag", "A12X");
    setTable(c.table);
    const QString order = SaleOperations::GetOrderNo(state, ui, settings);
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    // When asked, "A12X" is cut to "A12", and the same value must be kept in the state. When not
    // asked, both stay empty.
    EXPECT_EQ(order, c.asks ? "A12" : "");
    EXPECT_EQ(state.GetOrderNo(), c.asks ? "A12" : "");
}

// The terminal's value wins over the shared one: "0" over a shared "1" asks nothing, while an
// unset terminal falls back to the shared "1" and asks. With flags on, "OTC" and a blank table
// ask, but table "12" does not.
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
    // Each value set here differs from what a new sale starts with, so a field the reset skips
    // fails its check below.
    state.SetCovers(4);
    state.MarkVIP(true);
    state.ApplySaleDiscount(2);
    state.SetSaleType("LBY");
    state.SetOrderNo("007");
    state.SetOrderRef("REF");
    SaleState::Totals totals;
    totals.Gross = Currency::parse("12.50");
    state.RecordTotals(totals);
    state.AddToDiscountTotal(Currency::parse("1"));
    state.SetTareWeight(Currency::parse("0.25"));
    SaleOperations::ResetSale(state, nullptr, makeDM());
    EXPECT_EQ(state.GetCovers(), 0);
    EXPECT_FALSE(state.IsVIPSale());
    EXPECT_EQ(state.GetSaleDiscount(), 0);
    // The sale type goes back to "PUR", not to an empty string.
    EXPECT_EQ(state.GetSaleType(), "PUR");
    EXPECT_TRUE(state.GetOrderNo().isEmpty());
    EXPECT_TRUE(state.GetOrderRef().isEmpty());
    EXPECT_TRUE(state.GetTotals().Gross.isZero());
    EXPECT_TRUE(state.GetDiscountTotal().isZero());
    EXPECT_TRUE(state.GetTareWeight().isZero());
}

TEST_F(SaleOperationsTest, ANewSaleTakesTheDaysSurchargeFromTheDataModule)
{
    const QDateTime now(QDate(2025, 3, 4), QTime(9, 30));
    // The clock is fixed so that the surcharge row's date and the sale's day cannot drift apart.
    till.Clock.SetClock([now] { return now; });
    TDM &dataModule = makeDM();
    dataModule.tSurcharge.Open();
    dataModule.tSurcharge.Append();
    dataModule.tSurcharge.SetAsString("STORE", "???");
    dataModule.tSurcharge.SetAsDate("DATE", now.date());
    dataModule.tSurcharge.SetAsCurrency("PERC", Currency::parse("7.5"));
    dataModule.tSurcharge.Post();
    dataModule.tSurcharge.Close();
    SaleOperations::ResetSale(state, nullptr, dataModule);
    EXPECT_EQ(state.GetSurchargePercent(), Currency::parse("7.5"));
    // The next day has none.
    till.Clock.SetClock([now] { return now.addDays(1); });
    // The state still holds 7.5 from the previous reset, so this also shows that a day without a
    // row sets zero instead of keeping the old rate.
    SaleOperations::ResetSale(state, nullptr, dataModule);
    EXPECT_TRUE(state.GetSurchargePercent().isZero());
}

TEST_F(SaleOperationsTest, MainMenuIsATerminalSetting)
{
    EXPECT_EQ(SaleOperations::GetMainMenu(settings), "");
    SaleOperations::SetMainMenu(settings, "12");
    EXPECT_EQ(SaleOperations::GetMainMenu(settings), "12");
    // Read past the helper to pin where the menu is stored: the terminal's scope, under this
    // section and key.
    EXPECT_EQ(settings.readString(HubSettings::Terminal, "store", "MAINMENU", ""), "12");
}

} // namespace
