// Line pricing, the sale's totals and tax, the sale grid and the happy hour, over the data-module
// fixture's settings, its scripted link and a sales form of plain texts.
#include "support/till/ControllerParts.h"
#include "support/till/DataTestSupport.h"

#include "support/till/SaleEventScript.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/values/TextSalesView.h"

#include <QDate>
#include <QMap>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace norvik;
using namespace data_test;
using norvik::test::SaleEventScript;

namespace {

// Takes the literals of the case tables as they stand, so expected amounts are exact decimals and
// not rounded doubles.
Currency c(const char *text)
{
    return Currency::parse(text);
}

// The tests run at a fixed noon instead of the real time. Windows built from it with addDays end
// at noon as well, so an end of Today is exactly the current moment and tests the inclusive edge.
const QDateTime Today(QDate(2026, 5, 20), QTime(12, 0));

// Counts the cell writes per grid row.
class CountingView : public SaleEventScript {
public:
    void SetCell(int C, int R, const QString &Text) override
    {
        // The count goes up even if the text is the same as before, so a needless rewrite of a
        // cell is noticed. The base class still stores the text for RowText.
        ++writes[R];
        SaleEventScript::SetCell(C, R, Text);
    }
    // A row that was not written has no entry at all. Comparing the whole map therefore also
    // proves that no other row was touched.
    QMap<int, int> writes;
};

// Members public: the case tables arrange the sale through them.
class PricingTest : public DataTest {
public:
    using DataTest::state;
    using DataTest::till;
    using DataTest::store;

    void SetUp() override
    {
        // The base set-up comes first, since the store and the settings used below belong to it.
        DataTest::SetUp();
        till.Clock.SetClock([] { return Today; });
        sale.Services = &services;
        sale.Store = store.get();
        // The three hooks read the fixture's fields at each call. A test can change shopperLevel,
        // customer or priceBreaks after set-up, and the next pricing run sees the new value.
        sale.Pricing.ShopperLevel = [this] { return shopperLevel; };
        sale.Pricing.CustomerPrice = [this] { return customer; };
        sale.Pricing.PriceBreaksEnabled = [this] { return priceBreaks; };
        // Order matters: the kit is built on the tender totals, and the controller on the kit's
        // parts. TearDown releases them the other way round.
        money = std::make_unique<TPosMoney>(*ini);
        kit = std::make_unique<norvik::test::ControllerKit>(services, sale, *money, *ini, *store);
        main = std::make_unique<TPosMain>(nullptr, kit->Parts(), view, kit->Collaborators);
        view.AnswerGate(*main);
    }
    void TearDown() override
    {
        // The controller goes before the kit, and the kit before the tender totals it was given.
        // The base class comes last, because the settings and the store they were built on are its
        // own.
        main.reset();
        kit.reset();
        money.reset();
        DataTest::TearDown();
    }

    // A line of an item at 10.00 on every level, quantity 1, sold at level 1.
    TISell &item(const char *code = "ITEM", const char *price = "10.00", const char *qty = "1")
    {
        // The line is filled as a local and then added to the sale. The reference returned is to
        // the sale's own line, so what a case changes afterwards is what gets priced.
        TISell line(&sale);
        line.CODE = code;
        line.SetAllPrices(c(price));
        // Base prices are taken from the prices just set, so this must follow SetAllPrices. Cases
        // then change single prices or base prices on top.
        line.SaveBasePrices();
        line.QTY = c(qty);
        line.LEVEL = 1;
        // Sold from an item without special dates.
        line.STARTDATE = line.ENDDATE = Today.addDays(-2);
        return sale.GetItem(sale.AddItem(line));
    }
    // A value-entered line: Value entered, the item's unit price on its base prices.
    TISell &fuel(const char *value, const char *unitPrice)
    {
        // The quantity starts at 0 because pricing works it out: 20.00 at a unit price of 2.00
        // gives 10, and at a special of 1.60 it gives 12.5.
        TISell &line = item("FUEL", value, "0");
        line.SetCalcQty(true);
        // item() has saved the entered value as the base prices, so the unit price has to
        // overwrite them afterwards, in slot 0 and in the six levels.
        for (int slot = 0; slot <= 6; ++slot)
            line.SetBasePrice(slot, c(unitPrice));
        return line;
    }
    void special(TISell &line, const char *price)
    {
        // The window runs from yesterday noon to the fixed current time. A special price alone is
        // not enough: with the expired dates that item() sets, it is ignored.
        line.SPECIAL1 = c(price);
        line.STARTDATE = Today.addDays(-1);
        line.ENDDATE = Today;
    }

    TSell sale;
    // Empty means that no shopper level applies, and likewise no customer price for the field
    // below.
    std::optional<int> shopperLevel;
    std::optional<TCustomerPrice> customer;
    bool priceBreaks = true;
    std::unique_ptr<TPosMoney> money;
    CountingView view;
    // The same object as view, seen as its base class. The happy hour tests read the fired events
    // through it.
    SaleEventScript *script = &view;
    std::unique_ptr<norvik::test::ControllerKit> kit;
    std::unique_ptr<TPosMain> main;
};

// ---- line pricing ----

struct LineCase {
    const char *name;
    std::function<void(PricingTest &f)> arrange;
    const char *price;
    int level; // -1: not checked
    const char *discount;
    const char *qty;
    const char *total;
    // Defaulted, so that only rows which expect a surcharge need to state it; the others still
    // check that none was charged.
    const char *surcharge = "0";
};

class LinePricing : public PricingTest, public ::testing::WithParamInterface<LineCase> {};

// A quantity of 10 or more takes the base price in slot 2, and 20 or more the one in slot 3. So 12
// cost 12 x 9.00 = 108.00 and 25 cost 25 x 8.00 = 200.00, while 5 and a refund of -25 stay at
// 10.00.
void withBreaks(TISell &line)
{
    line.SetQtyBreak(1, c("10"));
    line.SetQtyBreak(2, c("20"));
    line.SetBasePrice(2, c("9.00"));
    line.SetBasePrice(3, c("8.00"));
}

void levelFour(TISell &line)
{
    // Levels 4 and 3 are empty, so pricing steps down to level 2 and its 8.00, and the line's
    // level changes with it.
    line.LEVEL = 4;
    line.SetPrice(2, c("8.00"));
    line.SetPrice(3, Currency());
    line.SetPrice(4, Currency());
}

void surcharge(PricingTest &f, const char *percent)
{
    // The percentage takes effect only while the switch is on; one case switches it off again and
    // expects no charge.
    f.state.ApplySurchargeOn(true);
    f.state.SetSurchargePercent(c(percent));
}

TEST_P(LinePricing, PricesTheLine)
{
    const LineCase &k = GetParam();
    k.arrange(*this);
    TISell &line = sale.GetItem(1);
    // Prices this one line without the controller, so neither the grid nor the sale's totals take
    // part.
    line.CalcLineTotal();
    // Slot 0 holds the price the line is sold at, whichever level, break, offer or special it came
    // from. Discount and surcharge are not in it.
    EXPECT_EQ(line.GetPrice(0), c(k.price));
    if (k.level >= 0) {
        EXPECT_EQ(line.LEVEL, k.level);
    }
    EXPECT_EQ(line.DISCOUNT, c(k.discount));
    EXPECT_EQ(line.QTY, c(k.qty));
    // Price, quantity and discount are multiplied first and rounded once: 1.2345 x 0.3333 x 0.85 =
    // 0.34974, so 0.3497. Rounding the product to 0.4115 before the discount would give 0.3498.
    EXPECT_EQ(line.LINETOT, c(k.total));
    EXPECT_EQ(line.SurchargeAmount, c(k.surcharge));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinePricing,
    ::testing::Values(
        LineCase{"EmptyLevelsStepDown", [](PricingTest &f) { levelFour(f.item()); }, "8.00", 2, "0", "1",
                 "8.00"},
        LineCase{"ZeroPriceKeepsTheLevel",
                 [](PricingTest &f) {
                     // The flag lets an empty price stand. Without it the same line would step
                     // down to 8.00 at level 2.
                     TISell &l = f.item();
                     levelFour(l);
                     l.ZeroPrice = true;
                 },
                 "0", 4, "0", "1", "0"},
        LineCase{"OverTheCounterLevel",
                 [](PricingTest &f) {
                     // The store's over-the-counter level applies because the table name is OTC:
                     // level 3 and its 7.00 replace level 1 and 10.00.
                     f.store->SetOTCPrice(3);
                     f.state.SetTableName("OTC");
                     f.item().SetPrice(3, c("7.00"));
                 },
                 "7.00", 3, "0", "1", "7.00"},
        LineCase{"ShopperClubLevel",
                 [](PricingTest &f) {
                     f.shopperLevel = 2;
                     f.item().SetPrice(2, c("9.00"));
                 },
                 "9.00", 2, "0", "1", "9.00"},
        LineCase{"CustomerLevelAndDiscountWhenBetter",
                 [](PricingTest &f) {
                     // The customer's offer is 9.50 less 10% = 8.55, which beats the line's 10.00,
                     // so both its level and its discount are taken.
                     f.customer = TCustomerPrice{2, c("10")};
                     f.item().SetPrice(2, c("9.50"));
                 },
                 "9.50", 2, "10", "1", "8.55"},
        LineCase{"CustomerNotBetterKeepsTheLine",
                 [](PricingTest &f) {
                     // The line at 10.00 less its own 20% costs 8.00, and the customer's 9.50 less
                     // 5% would cost about 9.03. The cheaper line keeps its level and discount.
                     f.customer = TCustomerPrice{2, c("5")};
                     TISell &l = f.item();
                     l.SetPrice(2, c("9.50"));
                     l.SetDiscount(c("20"));
                 },
                 "10.00", 1, "20", "1", "8.00"},
        LineCase{"CustomerOnANonDiscountableLine",
                 [](PricingTest &f) {
                     // A line that may not be discounted still moves to the customer's level, but
                     // the 10% is dropped: 9.50, not 8.55.
                     f.customer = TCustomerPrice{2, c("10")};
                     TISell &l = f.item();
                     l.SetPrice(2, c("9.50"));
                     l.LDISC = false;
                 },
                 "9.50", 2, "0", "1", "9.50"},
        LineCase{"CustomerLoadingOnANonDiscountableLine",
                 [](PricingTest &f) {
                     // A negative discount is a loading, and LDISC does not stop it: 10.00 plus 5%
                     // is 10.50.
                     f.customer = TCustomerPrice{1, c("-5")};
                     f.item().LDISC = false;
                 },
                 "10.00", 1, "-5", "1", "10.50"},
        LineCase{"TipTakesNoCustomerPrice",
                 [](PricingTest &f) {
                     // The item code decides here. The better price of 9.50 is present on level 2
                     // and must still be ignored.
                     f.customer = TCustomerPrice{2, c("10")};
                     f.item("TIP").SetPrice(2, c("9.50"));
                 },
                 "10.00", 1, "0", "1", "10.00"},
        LineCase{"DeliveryTakesNoCustomerPrice",
                 [](PricingTest &f) {
                     f.customer = TCustomerPrice{1, c("-5")};
                     f.item("DELIVERY");
                 },
                 "10.00", 1, "0", "1", "10.00"},
        LineCase{"SecondBreak", [](PricingTest &f) { withBreaks(f.item("ITEM", "10.00", "25")); }, "8.00",
                 -1, "0", "25", "200.00"},
        LineCase{"FirstBreak", [](PricingTest &f) { withBreaks(f.item("ITEM", "10.00", "12")); }, "9.00",
                 -1, "0", "12", "108.00"},
        LineCase{"BelowTheBreaks", [](PricingTest &f) { withBreaks(f.item("ITEM", "10.00", "5")); },
                 "10.00", -1, "0", "5", "50.00"},
        LineCase{"RefundGetsNoBreak", [](PricingTest &f) { withBreaks(f.item("ITEM", "10.00", "-25")); },
                 "10.00", -1, "0", "-25", "-250.00"},
        LineCase{"BreaksSwitchedOff",
                 [](PricingTest &f) {
                     f.priceBreaks = false;
                     withBreaks(f.item("ITEM", "10.00", "25"));
                 },
                 "10.00", -1, "0", "25", "250.00"},
        LineCase{"SpecialInTheWindowClearsTheDiscount",
                 [](PricingTest &f) {
                     // The discounted price would be 9.00, dearer than the special of 8.00. The
                     // special wins and the discount is cleared, so the two do not add up to 7.20.
                     TISell &l = f.item();
                     l.SetDiscount(c("10"));
                     f.special(l, "8.00");
                 },
                 "8.00", 1, "0", "1", "8.00"},
        LineCase{"CheaperAfterItsDiscountKeepsIt",
                 [](PricingTest &f) {
                     // With 25% off the line costs 7.50, less than the special of 8.00, so it
                     // keeps its own price and its discount.
                     TISell &l = f.item();
                     l.SetDiscount(c("25"));
                     f.special(l, "8.00");
                 },
                 "10.00", 1, "25", "1", "7.50"},
        LineCase{"RefundKeepsItsPriceInTheWindow",
                 [](PricingTest &f) { f.special(f.item("ITEM", "10.00", "-1"), "8.00"); }, "10.00", 1,
                 "0", "-1", "-10.00"},
        LineCase{"SpecialOutsideTheWindow", [](PricingTest &f) { f.item().SPECIAL1 = c("8.00"); }, "10.00",
                 1, "0", "1", "10.00"},
        LineCase{"SpecialOfZeroSellsAtZero", [](PricingTest &f) { f.special(f.item(), "0"); }, "0", 1,
                 "0", "1", "0"},
        LineCase{"ValueEnteredQuantity", [](PricingTest &f) { f.fuel("20.00", "2.00"); }, "20.00", 1, "0",
                 "10", "20.00"},
        LineCase{"ValueEnteredSpecialGivesMore",
                 [](PricingTest &f) { f.special(f.fuel("20.00", "2.00"), "1.60"); }, "20.00", 1, "0",
                 "12.5", "20.00"},
        LineCase{"ValueEnteredAtUnitPriceZeroKeepsItsQuantity",
                 [](PricingTest &f) {
                     // No quantity can be worked out by dividing by a unit price of zero, so the
                     // entered 3 must survive. It is set after fuel(), which starts from 0.
                     TISell &l = f.fuel("20.00", "0");
                     l.QTY = c("3");
                     f.special(l, "0");
                 },
                 "20.00", 1, "0", "3", "20.00"},
        LineCase{"ValueEnteredDiscount",
                 [](PricingTest &f) { f.fuel("20.00", "2.00").SetDiscount(c("10")); }, "20.00", 1, "10",
                 "10", "18.00"},
        LineCase{"OneRoundingOfPriceQuantityAndDiscount",
                 [](PricingTest &f) { f.item("ITEM", "1.2345", "0.3333").SetDiscount(c("15")); }, "1.2345",
                 1, "15", "0.3333", "0.3497"},
        LineCase{"SurchargeOfTheDay",
                 [](PricingTest &f) {
                     // 5% of 20.00 is 1.00. It goes into the line total and the surcharge amount,
                     // while the price stays 20.00.
                     surcharge(f, "5");
                     f.item("ITEM", "20.00");
                 },
                 "20.00", 1, "0", "1", "21.00", "1.00"},
        LineCase{"SurchargeNotApplied",
                 [](PricingTest &f) {
                     surcharge(f, "5");
                     f.state.ApplySurchargeOn(false);
                     f.item("ITEM", "20.00");
                 },
                 "20.00", 1, "0", "1", "20.00"},
        LineCase{"NoSurchargeStatus",
                 [](PricingTest &f) {
                     // A line with status N is exempt even though the surcharge is switched on
                     // with a percentage.
                     surcharge(f, "5");
                     f.item("ITEM", "20.00").PSTATUS = "N";
                 },
                 "20.00", 1, "0", "1", "20.00"},
        LineCase{"TipTakesNoSurcharge",
                 [](PricingTest &f) {
                     surcharge(f, "5");
                     f.item("TIP", "20.00");
                 },
                 "20.00", 1, "0", "1", "20.00"},
        LineCase{"DeliveryTakesTheSurcharge",
                 [](PricingTest &f) {
                     // Delivery differs from a tip here: both take no customer price, but only the
                     // tip escapes the surcharge as well.
                     surcharge(f, "5");
                     f.item("DELIVERY", "20.00");
                 },
                 "20.00", 1, "0", "1", "21.00", "1.00"},
        LineCase{"SetPartCostsNothing", [](PricingTest &f) { f.item().PSTATUS = "S"; }, "0", 1, "0", "1",
                 "0"},
        LineCase{"OfferPricedLine",
                 [](PricingTest &f) {
                     // The offer's price replaces the level price of 10.00 for a line that carries
                     // an offer id.
                     TISell &l = f.item();
                     l.OfferID = "007";
                     l.OfferPrice = c("6.50");
                 },
                 "6.50", 1, "0", "1", "6.50"}),
    [](const ::testing::TestParamInfo<LineCase> &row) { return std::string(row.param.name); });

TEST_F(PricingTest, AProductBeyondTheRangeNamesTheLineAndChangesNothing)
{
    item();
    TISell &line = item("BIG", "900000000000", "1000000");
    // A recognisable old total. After the error it must still be 5, which shows that the total is
    // stored only once the calculation has succeeded.
    line.SetLineTotal(c("5"));
    // The inner handler checks the text and throws again, so the outer macro can check the type.
    // It also fails the test if nothing is thrown.
    EXPECT_THROW(
        {
            try {
                line.CalcLineTotal();
            } catch (const std::overflow_error &e) {
                EXPECT_STREQ(e.what(), "Line 2 (BIG): the amount is beyond the currency range");
                throw;
            }
        },
        std::overflow_error);
    EXPECT_EQ(line.LINETOT, c("5"));
    EXPECT_EQ(line.QTY, c("1000000"));
}

TEST_F(PricingTest, ASaleTotalBeyondTheRangeNamesTheLine)
{
    item("HALF", "500000000000000");
    item("MORE", "500000000000000");
    try {
        main->CalcTotals();
        ADD_FAILURE() << "no overflow";
    } catch (const std::overflow_error &e) {
        EXPECT_STREQ(e.what(), "Line 2 (MORE): the sale total is beyond the currency range");
    }
}

// ---- sale totals ----

struct TotalsCase {
    const char *name;
    std::function<void(PricingTest &f)> arrange;
    const char *gross, *tax, *taxedNoTax, *taxFree, *noSurcharge, *surcharge, *totalQty;
    // The shown count is not the quantity total. Sub-lines are left out, a value-entered line
    // counts as one, and a fraction is rounded: 1234.5678 shows as 1235.
    const char *itemCount;
    const char *totalText;
};

class SaleTotals : public PricingTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(SaleTotals, TotalsTheSale)
{
    const TotalsCase &k = GetParam();
    k.arrange(*this);
    main->CalcTotals();
    EXPECT_EQ(state.GetTotals().Gross, c(k.gross));
    EXPECT_EQ(state.GetTotals().Tax, c(k.tax));
    EXPECT_EQ(state.GetTotals().TaxedNoTax, c(k.taxedNoTax));
    EXPECT_EQ(state.GetTotals().TaxFree, c(k.taxFree));
    EXPECT_EQ(state.GetTotals().NoSurcharge, c(k.noSurcharge));
    EXPECT_EQ(state.GetTotals().Surcharge, c(k.surcharge));
    EXPECT_EQ(state.GetTotals().Qty, c(k.totalQty));
    EXPECT_EQ(view.ItemCountText, k.itemCount);
    EXPECT_EQ(view.TotalText, k.totalText);
    Currency lines;
    // Line totals include the surcharge and Gross does not. The tender totals must receive the sum
    // of the lines: in the refund case -13.50 with a surcharge of -1.15 makes -14.65.
    for (int i = 1; i <= sale.LineCount(); ++i)
        lines += sale.GetItem(i).LINETOT;
    EXPECT_EQ(money->GetItemsTotal(), lines);
}

// Prices contain the tax: 11.50 at 15% holds 11.50 x 15 / 115 = 1.50. A code of 0 or a rate of 0
// makes the line tax free, whatever the other one says.
void taxed(TISell &line, int code, const char *rate)
{
    line.TAX = code;
    line.TaxRate = c(rate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaleTotals,
    ::testing::Values(
        TotalsCase{"TaxContainedInTheTotal", [](PricingTest &f) { taxed(f.item("ITEM", "11.50"), 1, "15"); },
                   "11.50", "1.50", "10.00", "0", "0", "0", "1", "1", "$11.50"},
        TotalsCase{"TaxCodeZeroIsTaxFree", [](PricingTest &f) { taxed(f.item("ITEM", "11.50"), 0, "15"); },
                   "11.50", "0", "0", "11.50", "0", "0", "1", "1", "$11.50"},
        TotalsCase{"RateZeroIsTaxFree", [](PricingTest &f) { taxed(f.item("ITEM", "11.50"), 2, "0"); },
                   "11.50", "0", "0", "11.50", "0", "0", "1", "1", "$11.50"},
        TotalsCase{"SubLinesAndValueLinesInTheItemCount",
                   [](PricingTest &f) {
                       // Two burgers with two sauces each are a quantity of 6, and 30 of fuel make
                       // 36. The item count is 3: the two burgers and the fuel line once.
                       for (const char *burger : {"BURGER1", "BURGER2"}) {
                           f.item(burger, "5.00");
                           for (int i = 0; i < 2; ++i)
                               f.item("SAUCE", "0").LCOND = true;
                       }
                       f.fuel("60.00", "2.00").QTY = c("30");
                   },
                   "70.00", "0", "0", "70.00", "0", "0", "36", "3", "$70.00"},
        TotalsCase{"RefundIsNegativeEverywhere",
                   [](PricingTest &f) {
                       // Tax is worked out after the surcharge: -11.50 with 10% is -12.65, which
                       // holds -1.65 of tax and leaves -11.00. The line with status N adds -2.00
                       // to the tax-free sum and to the one without surcharge.
                       surcharge(f, "10");
                       taxed(f.item("ITEM", "11.50", "-1"), 1, "15");
                       f.item("NOSUR", "2.00", "-1").PSTATUS = "N";
                   },
                   "-13.50", "-1.65", "-11.00", "-2.00", "-2.00", "-1.15", "-2", "-2", "-$14.65"},
        TotalsCase{"TotalQuantityExactInTheHub",
                   [](PricingTest &f) { f.item("A", "1.00", "1234.5678"); }, "1234.5678", "0", "0",
                   "1234.5678", "0", "0", "1234.5678", "1235", "$1234.57"},
        TotalsCase{"EmptySale", [](PricingTest &) {}, "0", "0", "0", "0", "0", "0", "0", "0", "$0.00"}),
    [](const ::testing::TestParamInfo<TotalsCase> &row) { return std::string(row.param.name); });

TEST_F(PricingTest, TotalsGoToTheTenderTotalsAndHideTheChange)
{
    item("ITEM", "12.42");
    // The change of the last sale is still on show. Recomputing must take it away, since it no
    // longer belongs to the new total.
    view.ChangeVisible = true;
    main->CalcTotals();
    EXPECT_FALSE(view.ChangeVisible);
    money->SetCash(c("20.00"));
    // The 12.42 reached the tender totals through CalcTotals alone. In cash it is due at 12.40,
    // which leaves 7.60 from 20.00.
    EXPECT_EQ(money->GetChange(), c("7.60"));
    SaleOperations::ResetPayments(state, money.get());
    EXPECT_EQ(state.GetTotals().Qty, Currency());
    EXPECT_EQ(state.GetTotals().Gross, Currency());
}

TEST_F(PricingTest, RecomputingRedrawsOnlyTheChangedRow)
{
    item("A");
    item("B");
    item("C");
    main->AppendBlankRow();
    // The header, three lines and the blank entry row.
    EXPECT_EQ(view.RowCount(), 5);
    EXPECT_EQ(view.RowText(2), "2||B||1.0000|10.0000|0.0000|10.0000");
    view.writes.clear();

    sale.GetItem(2).SetQty(c("3"));
    main->CalcTotals();
    // The counts must match exactly: one write for each column of row 2, and no entry for the
    // unchanged rows, the header or the blank row.
    EXPECT_EQ((QMap<int, int>{{2, TTextSalesView::Columns}}), view.writes);
    EXPECT_EQ(view.RowText(2), "2||B||3.0000|10.0000|0.0000|30.0000");

    view.writes.clear();
    // With nothing changed since the last run, not one cell may be written.
    main->CalcTotals();
    EXPECT_TRUE(view.writes.isEmpty());
}

TEST_F(PricingTest, GridRowsAndFocus)
{
    // An empty sale: the header and the blank entry row 1.
    main->AppendBlankRow();
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.RowText(1), "1|||||||");

    item("A");
    sale.GetItem(2).CODE = "STALE";
    view.SetRowCount(3);
    main->ClearLastRow();
    EXPECT_EQ(sale.GetItem(2).CODE, "");
    EXPECT_EQ(view.RowText(2), "2|||||||");

    view.FormEnabled = false;
    // With a grid that cannot take the focus, the call must still enable the form and leave the
    // current row where it was.
    view.GridFocusable = false;
    view.SetCurrentRow(1);
    main->FocusSellGrid(false);
    EXPECT_TRUE(view.FormEnabled);
    EXPECT_FALSE(view.GridFocused);
    EXPECT_EQ(view.CurrentRow(), 1);
    view.GridFocusable = true;
    // Passing true also moves the cursor to the last row, in the code column, ready for the next
    // item.
    main->FocusSellGrid(true);
    EXPECT_TRUE(view.GridFocused);
    EXPECT_EQ(view.CurrentRow(), 2);
    EXPECT_EQ(view.CurrentCol(), view.Layout.Code);
}

TEST_F(PricingTest, RecomputingWhileBusyOrWithoutAGridIsAnAssertion)
{
    main->Busy = true;
    EXPECT_THROW(main->CalcTotals(), AssertionFailure);
    // Cleared again, so that the second assertion can come only from the missing grid.
    main->Busy = false;
    view.Missing.insert(TSalesViewPart::SellGrid);
    EXPECT_THROW(main->CalcTotals(), AssertionFailure);
}

TEST_F(PricingTest, TheDaySurchargeFollowsTheEngineClock)
{
    makeDM();
    dm->tSurcharge.Open();
    dm->tSurcharge.Append();
    dm->tSurcharge.SetAsString("STORE", "???");
    // The percentage is valid for this one date. When the till's clock moves on a day there is no
    // row to find, and the answer is zero.
    dm->tSurcharge.SetAsDate("DATE", Today.date());
    dm->tSurcharge.SetAsCurrency("PERC", c("7.5"));
    dm->tSurcharge.Post();
    dm->tSurcharge.Close();
    EXPECT_EQ(dm->GetSurchargePercent(), c("7.5"));
    till.Clock.SetClock([] { return Today.addDays(1); });
    EXPECT_EQ(dm->GetSurchargePercent(), Currency());
    // The machine's clock is never set by it.
    EXPECT_TRUE(clock.set.isEmpty());
}

// ---- totals run after run ----

// The same steps on two sales: the first totalled run after run as the till does, the second priced
// and added up over every line at each run (a new identity before each makes it start afresh). Both
// must end each step with the same lines, grid, sale values and total.
class TotalsRunTest : public PricingTest {
public:
    void SetUp() override
    {
        // The base set-up has to run first, because the second sale takes over the pricing hooks
        // prepared there.
        PricingTest::SetUp();
        full.Services = &services;
        full.Store = store.get();
        // The copied hooks read the same fixture fields, so a new customer or shopper level
        // reaches both sales at once.
        full.Pricing = sale.Pricing;
        fullMoney = std::make_unique<TPosMoney>(*ini);
        fullKit = std::make_unique<norvik::test::ControllerKit>(services, full, *fullMoney, *ini, *store);
        fullMain = std::make_unique<TPosMain>(nullptr, fullKit->Parts(), fullView, fullKit->Collaborators);
    }
    void TearDown() override
    {
        // The second controller and its parts go before the base tears down the store and settings
        // that both sides share.
        fullMain.reset();
        fullKit.reset();
        fullMoney.reset();
        PricingTest::TearDown();
    }

    // What a run leaves to be seen: the sale values, the total, the grid and every line's figures.
    std::vector<std::string> seen(TPosMain &m, TPosMoney &totals, TTextSalesView &v, TSell &s)
    {
        // Runs the totals itself before collecting anything. Both controllers write to the one
        // shared state, so its sums must be read before the other sale is totalled.
        m.CalcTotals();
        QStringList out;
        const auto figure = [](Currency x) { return QString::fromStdString(x.toFixed(4)); };
        const SaleState::Totals sums = state.GetTotals();
        out << "sums " + QStringList{figure(sums.Qty), figure(sums.Gross), figure(sums.Tax),
                                     figure(sums.TaxedNoTax), figure(sums.TaxFree),
                                     figure(sums.NoSurcharge), figure(sums.Surcharge),
                                     figure(totals.GetItemsTotal())}
                                .join(u' ');
        out << "shown " + v.TotalText + " " + v.ItemCountText;
        for (int r = 0; r < v.RowCount(); ++r)
            out << "row " + v.RowText(r);
        for (int i = 1; i <= s.LineCount(); ++i) {
            // Read through a const sale, so that collecting the figures can use nothing but const
            // access to the lines.
            const TISell &l = std::as_const(s).GetItem(i);
            out << QStringLiteral("line %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                       .arg(i)
                       .arg(l.CODE, figure(l.Prices[0]))
                       .arg(l.LEVEL)
                       .arg(figure(l.DISCOUNT), figure(l.QTY), figure(l.LINETOT), figure(l.GrossTotal),
                            figure(l.SurchargeAmount), figure(l.ValueUnitPrice))
                   + (l.Dirty ? " dirty" : "");
        }
        // Plain std::string is used because GoogleTest prints it readably, so a difference names
        // the row or line concerned.
        std::vector<std::string> text;
        for (const QString &line : out)
            text.push_back(line.toStdString());
        return text;
    }

    // Given the same steps as sale, but renewed before each run so that nothing from the run
    // before is reused. It supplies the expected result.
    TSell full;
    std::unique_ptr<TPosMoney> fullMoney;
    SaleEventScript fullView;
    std::unique_ptr<norvik::test::ControllerKit> fullKit;
    std::unique_ptr<TPosMain> fullMain;
};

// A line of Code at Price on every level, Qty of it, as item entry leaves it.
TISell &sell(TSell &s, const char *code, const char *price = "10.00", const char *qty = "1")
{
    // The line is filled in place in the sale, unlike item(), which adds a finished copy. Clear
    // comes first, so that nothing left in the slot from an earlier line survives.
    TISell &line = s.GetItem(s.AddLine());
    line.Clear();
    line.CODE = code;
    line.SetAllPrices(c(price));
    line.SaveBasePrices();
    line.QTY = c(qty);
    line.LEVEL = 1;
    line.STARTDATE = line.ENDDATE = Today.addDays(-2);
    return line;
}

// A value-entered line of Value at a unit price of 2.00, 10% off, on special at 1.80 today: the
// first run keeps the discount in its total and drops it, so the next run prices it anew.
TISell &fuelOnSpecial(TSell &s)
{
    TISell &line = sell(s, "FUEL", "60.00", "0");
    line.SetCalcQty(true);
    // Must follow sell(), which saves the entered 60.00 as the base prices. The quantity is then
    // found from the unit price, not from the value.
    for (int slot = 0; slot <= 6; ++slot)
        line.SetBasePrice(slot, c("2.00"));
    line.SetDiscount(c("10"));
    line.SPECIAL1 = c("1.80");
    line.STARTDATE = Today.addDays(-1);
    line.ENDDATE = Today;
    return line;
}

using TotalsStep = std::function<void(TotalsRunTest &f, TSell &s)>;

struct TotalsRunCase {
    const char *name;
    // Steps build on one another within a case, and the text names the step in a failure. Each
    // function runs twice, once for each sale, so a step that changes the fixture must set a value
    // and not add to one.
    std::vector<std::pair<const char *, TotalsStep>> steps;
};

class TotalsRuns : public TotalsRunTest, public ::testing::WithParamInterface<TotalsRunCase> {};

TEST_P(TotalsRuns, RunAfterRunEqualsEveryLineAnew)
{
    const TotalsRunCase &k = GetParam();
    for (const auto &[what, step] : k.steps) {
        // Several steps share the one comparison below; the trace tells which of them broke it.
        SCOPED_TRACE(what);
        step(*this, sale);
        step(*this, full);
        // Twice: the second run with nothing changed in between.
        for (int run = 1; run <= 2; ++run) {
            // Collected before the other sale runs, and kept as text, because the next call
            // overwrites the shared sums.
            const std::vector<std::string> after = seen(*main, *money, view, sale);
            // The new identity forces a full pricing of the second sale. Without it both sides
            // could carry the same stale figure and still agree.
            full.Renew();
            EXPECT_EQ(after, seen(*fullMain, *fullMoney, fullView, full)) << "run " << run;
        }
    }
}

void mixOfLines(TotalsRunTest &, TSell &s)
{
    taxed(sell(s, "TAXED", "11.50"), 1, "15");
    sell(s, "OFF", "8.00", "2").SetDiscount(c("12.5"));
    sell(s, "REFUND", "4.00", "-1");
    sell(s, "BURGER", "5.00", "2");
    sell(s, "SAUCE", "0.50", "2").LCOND = true;
    sell(s, "NOSUR", "3.00").PSTATUS = "N";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TotalsRuns,
    ::testing::Values(
        TotalsRunCase{"LinesEnteredOneByOne",
                      {{"first", [](TotalsRunTest &, TSell &s) { sell(s, "A", "1.25"); }},
                       {"taxed", [](TotalsRunTest &, TSell &s) { taxed(sell(s, "B", "11.50"), 1, "15"); }},
                       {"discounted",
                        [](TotalsRunTest &, TSell &s) { sell(s, "C", "8.00", "3").SetDiscount(c("10")); }},
                       {"refund", [](TotalsRunTest &, TSell &s) { sell(s, "D", "4.00", "-2"); }},
                       {"main line", [](TotalsRunTest &, TSell &s) { sell(s, "E", "5.00", "2"); }},
                       {"condiment",
                        [](TotalsRunTest &, TSell &s) { sell(s, "F", "0.50", "2").LCOND = true; }},
                       {"set part", [](TotalsRunTest &, TSell &s) { sell(s, "G", "2.00").PSTATUS = "S"; }},
                       {"offer priced",
                        [](TotalsRunTest &, TSell &s) {
                            TISell &l = sell(s, "H", "9.00");
                            l.OfferID = "A";
                            l.OfferPrice = c("6.50");
                            // The offer's id, price and flag are written directly into the line,
                            // so the next run has to notice a change that went through no setter.
                            l.Flags = TPosOffer::FlagPriced;
                        }},
                       {"quantity breaks",
                        [](TotalsRunTest &, TSell &s) { withBreaks(sell(s, "I", "10.00", "12")); }},
                       {"value entered on special", [](TotalsRunTest &, TSell &s) { fuelOnSpecial(s); }},
                       {"after it", [](TotalsRunTest &, TSell &s) { sell(s, "J", "1.00"); }}}},
        TotalsRunCase{"LinesChangedAmongOthers",
                      {{"lines", mixOfLines},
                       {"quantity of a middle line",
                        [](TotalsRunTest &, TSell &s) { s.GetItem(2).SetQty(c("5")); }},
                       {"main line and its sub-line",
                        [](TotalsRunTest &, TSell &s) { s.GetItem(4).SetQty(c("3")); }},
                       {"discount written straight in",
                        [](TotalsRunTest &, TSell &s) { s.GetItem(1).DISCOUNT = c("50"); }},
                       {"offer price on a middle line",
                        [](TotalsRunTest &, TSell &s) {
                            TISell &l = s.GetItem(3);
                            l.OfferID = "B";
                            l.OfferPrice = c("1.00");
                            l.Flags = TPosOffer::FlagPriced;
                        }},
                       {"first line deleted", [](TotalsRunTest &, TSell &s) { s.DeleteItem(1); }},
                       {"last line withdrawn", [](TotalsRunTest &, TSell &s) { s.WithdrawLine(); }},
                       {"sold again", [](TotalsRunTest &, TSell &s) { sell(s, "AGAIN", "7.00"); }},
                       {"sorted", [](TotalsRunTest &, TSell &s) { s.OrderBy(2); }},
                       {"cleared", [](TotalsRunTest &, TSell &s) { s.ClearItems(); }},
                       {"new sale", [](TotalsRunTest &, TSell &s) {
                            s.Clear();
                            sell(s, "NEW", "3.00");
                        }}}},
        TotalsRunCase{"WhatLiesBeyondTheLines",
                      {{"lines",
                        [](TotalsRunTest &f, TSell &s) {
                            // After this step no line is touched again. The later ones change the
                            // hooks, the state, the store or the clock, so a run that looked only
                            // for changed lines would keep old prices.
                            mixOfLines(f, s);
                            levelFour(sell(s, "LEVELS", "10.00"));
                            withBreaks(sell(s, "BREAKS", "10.00", "12"));
                            TISell &special = sell(s, "SPECIAL", "10.00");
                            special.SPECIAL1 = c("7.00");
                            // The window is a single moment, noon tomorrow. The special of 7.00
                            // stays out at first, applies when the clock is moved one day on, and
                            // ends again with the day after.
                            special.STARTDATE = special.ENDDATE = Today.addDays(1);
                        }},
                       {"shopper", [](TotalsRunTest &f, TSell &) { f.shopperLevel = 2; }},
                       {"customer",
                        [](TotalsRunTest &f, TSell &) { f.customer = TCustomerPrice{2, c("10")}; }},
                       {"no customer", [](TotalsRunTest &f, TSell &) { f.customer.reset(); }},
                       {"surcharge", [](TotalsRunTest &f, TSell &) { surcharge(f, "5"); }},
                       {"surcharge off", [](TotalsRunTest &f, TSell &) { f.state.ApplySurchargeOn(false); }},
                       {"over the counter",
                        [](TotalsRunTest &f, TSell &) {
                            // Both settings are needed: the level comes from the store, and the
                            // table name makes it apply. On the line with empty levels 3 and 4 it
                            // has to step down once more.
                            f.store->SetOTCPrice(3);
                            f.state.SetTableName("OTC");
                        }},
                       {"no price breaks", [](TotalsRunTest &f, TSell &) { f.priceBreaks = false; }},
                       {"the special's day",
                        [](TotalsRunTest &f, TSell &) {
                            f.till.Clock.SetClock([] { return Today.addDays(1); });
                        }},
                       {"the day after", [](TotalsRunTest &f, TSell &) {
                            f.till.Clock.SetClock([] { return Today.addDays(2); });
                        }}}}),
    [](const ::testing::TestParamInfo<TotalsRunCase> &row) { return std::string(row.param.name); });

// ---- happy hour ----

struct HappyCase {
    const char *name;
    QByteArrayList reply;
    // The state expected after the reply. When the happy hour is off, the level is 1, the name is
    // empty and the menu is the main menu.
    bool on;
    int level;
    const char *hourName;
    const char *menu;
    // A failed request redraws the menu although it only switches off; an empty or malformed reply
    // switches off without a redraw.
    bool redrawn;
    const char *logged; // empty: nothing
};

class HappyHour : public PricingTest, public ::testing::WithParamInterface<HappyCase> {};

TEST_P(HappyHour, ReadFromTheServer)
{
    const HappyCase &k = GetParam();
    // The main menu is set first because it is the fallback: a reply with a blank menu, like one
    // that switches off, must end with 00001.
    SaleOperations::SetMainMenu(till.Settings, "00001");
    replies.insert("STORE", k.reply);
    // Starts switched on, so the cases that expect it off prove that the reply changed it and not
    // that it was off from the beginning.
    main->HappyHourOn = true;
    main->GetHappyHour();
    // value(0) gives an empty text if nothing was sent, so a missing request fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(sent.value(0), "STORE|" + store->GetStoreNumber() + "|HAPPYHOUR");
    EXPECT_EQ(timeOuts.value(0), 3);
    EXPECT_EQ(main->HappyHourOn, k.on);
    EXPECT_EQ(main->HappyHourLevel, k.level);
    EXPECT_EQ(main->HappyHourName, k.hourName);
    EXPECT_EQ(main->HappyHourMenu, k.menu);
    EXPECT_EQ(script->Fired.contains("OnRedrawMenu"), k.redrawn);
    // An empty text in the row means that the log must be empty; otherwise it must hold exactly
    // this one entry. A level of "x" or 7 and a reply without level and menu are logged with the
    // fields received.
    EXPECT_EQ(bugs, *k.logged ? QStringList{k.logged} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HappyHour,
    ::testing::Values(
        HappyCase{"On", {bar("HAPPY|Early Bird|3|00010"), bar("STAT|OK|0")}, true, 3, "Early Bird", "00010",
                  true, ""},
        HappyCase{"BlankMenuKeepsTheMainMenu", {bar("HAPPY|Late|2| "), bar("STAT|OK|0")}, true, 2, "Late",
                  "00001", true, ""},
        HappyCase{"EmptyValueIsOffWithoutRedraw", {bar("HAPPY|"), bar("STAT|OK|0")}, false, 1, "", "00001",
                  false, ""},
        HappyCase{"FailedRequestLogged", {bar("STAT|Store 100 not found")}, false, 1, "", "00001", true,
                  "Store 100 not found"},
        HappyCase{"LevelNotANumber", {bar("HAPPY|Early Bird|x|00010"), bar("STAT|OK|0")}, false, 1, "",
                  "00001", false, "TPosMain.GetHappyHour - bad happy hour reply : Early Bird¦x¦00010"},
        HappyCase{"LevelOutOfRange", {bar("HAPPY|Early Bird|7|00010"), bar("STAT|OK|0")}, false, 1, "",
                  "00001", false, "TPosMain.GetHappyHour - bad happy hour reply : Early Bird¦7¦00010"},
        HappyCase{"MissingFields", {bar("HAPPY|Early Bird"), bar("STAT|OK|0")}, false, 1, "", "00001", false,
                  "TPosMain.GetHappyHour - bad happy hour reply : Early Bird"}),
    [](const ::testing::TestParamInfo<HappyCase> &row) { return std::string(row.param.name); });

} // namespace
