// Item and stock statistics of sold lines: the item and stock rows, components, week and month
// fields, countdown items, the line's sales-summary rows and warranty rows, read back with
// python3-dbf.
#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"

#include "support/TestMoney.h"
#include "support/TestPrint.h"
#include "support/TestRetry.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"

#include <QProcess>

using namespace norvik;
using namespace data_test;
using norvik::test::money;

namespace {

using Fields = std::vector<std::pair<QString, QString>>;

// Lines made with line() are booked in one pass by finalise(); items(), stocks() and trSum() then
// read the DBF files themselves, so the checks see what was written to disk.
class ItemStatistics : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks();
        calc->OfferName = [](const QString &id) { return "Offer " + id; };
        state.StampDocket("       55");
        state.StampTime(QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)));
    }

    void item(const Fields &f) { addRow(dm->tPLU_, f); }
    void stockRow(const Fields &f) { addRow(dm->tStock, f); }
    TISell &line(const char *code, const char *qty, const char *linetot)
    {
        TISell &l = sale.GetItem(sale.AddLine());
        l.CODE = code;
        l.QTY = money(qty);
        l.LINETOT = money(linetot);
        l.GrossTotal = l.LINETOT;
        // The unit price follows from the total, 5.00 for 2 giving 2.50; a zero quantity gets
        // price zero because it cannot be divided by.
        l.SetAllPrices(l.QTY.isZero() ? Currency() : Currency::div(l.LINETOT, l.QTY));
        l.DEPT = 7;
        l.GROUP = 3;
        return l;
    }
    void finalise()
    {
        calc->WithTrSum("TCalc.UpdatePurchaseItemHistory", [&] { calc->UpdatePurchaseItemHistory(); });
    }
    QList<QHash<QString, QString>> items() { return test::readDbfRows(data + "/PLU__100.DBF"); }
    QList<QHash<QString, QString>> stocks() { return test::readDbfRows(data + "/STOCK10_.DBF"); }
    // Numbers are stored right-justified to five characters, so 07 is looked up with three leading
    // blanks. A missing row gives an empty hash, whose values are empty strings.
    QHash<QString, QString> trSum(const QString &categ, const QString &numbr)
    {
        for (const auto &row : test::readDbfRows(data + "/TRSUM100.DBF"))
            if (row.value("CATEG") == categ && row.value("NUMBR") == numbr.rightJustified(5, u' '))
                return row;
        return {};
    }

};

// Two sales of 6 units make 12, which is 1 carton at UNITSRATIO 12. TOTALSTOCK goes down in units,
// from 100 to 88, while QSALES_YES counts cartons and the cost is 1 times 24.00. The on-hand
// figure of the item drops by the 2 sold, from 10 to 8.
TEST_F(ItemStatistics, StockUnitsFollowQuantityPerSaleAndUnitsRatio)
{
    item({{"PLU_NUM", "CAN"}, {"STOKCODE", "CARTON"}, {"QTYPERSALE", "6"}, {"PQTYONHAND", "10"}});
    stockRow({{"STOKCODE", "CARTON"}, {"UNITSRATIO", "12"}, {"AVGCOST", "24"}, {"TOTALSTOCK", "100"}});
    // The lower-case code still finds the row CAN.
    line("can", "2", "5.00");
    finalise();
    const auto plu = items().value(0);
    EXPECT_EQ(plu.value("DCOSTP_YES"), "24.00");
    EXPECT_EQ(plu.value("DSALEP_YTD"), "5.00");
    EXPECT_EQ(plu.value("QSALEP_MTD"), "2.000");
    EXPECT_EQ(plu.value("PQTYONHAND"), "8.000");
    EXPECT_EQ(plu.value("DSALEP_WK1"), "5.00"); // Tuesday 4 March 2025
    const auto st = stocks().value(0);
    EXPECT_EQ(st.value("TOTALSTOCK"), "88.000");
    EXPECT_EQ(st.value("QSALES_YES"), "1.000");
    EXPECT_EQ(st.value("NSOLDMART"), "1.000");
    EXPECT_EQ(st.value("DCOSTS_YES"), "24.00");
    EXPECT_EQ(st.value("DSALES_YES"), "5.00");
    EXPECT_EQ(st.value("LASTSOLD"), "2025-03-04");
    EXPECT_EQ(trSum("1", "07").value("DESCRIP"), "Department 07");
    EXPECT_EQ(trSum("8", "03").value("DYES"), "5.00");
    EXPECT_EQ(test::readDbfRows(data + "/POSLINE.DBF").size(), 1);
}

// The quantity keeps three decimals in the item and stock rows and is rounded to two in the
// summary, 1234.567 to 1234.57.
TEST_F(ItemStatistics, LargeQuantityIsExactInItemAndStockAndRoundedInTheSummary)
{
    item({{"PLU_NUM", "DIESEL"}, {"STOKCODE", "DIESEL"}, {"QTYPERSALE", "1"}});
    stockRow({{"STOKCODE", "DIESEL"}, {"UNITSRATIO", "1"}, {"AVGCOST", "1"}});
    line("DIESEL", "1234.567", "2000.00");
    finalise();
    EXPECT_EQ(items().value(0).value("QSALEP_YES"), "1234.567");
    EXPECT_EQ(stocks().value(0).value("QSALES_YES"), "1234.567");
    EXPECT_EQ(trSum("1", "07").value("QYES"), "1234.57");
}

struct ComponentCase {
    const char *name;
    const char *ratioA, *costA; // the second component: UNITSRATIO 1, AVGCOST 3.00
    const char *shareA, *shareB;
};

class Components : public ItemStatistics, public ::testing::WithParamInterface<ComponentCase> {};

// A component's cost here is AVGCOST divided by UNITSRATIO. With 1 for PARTA and 3 for PARTB the
// pack costs 4.00, so the 8.00 line is split 1 to 3 into 2.00 and 6.00.
TEST_P(Components, ShareTheLineByTheirCost)
{
    const ComponentCase &c = GetParam();
    // The ! row is the item itself; the # rows with the same PLU_NUM are its components.
    item({{"PLU_NUM", "PACK"}, {"PSTATUS", "!"}});
    item({{"PLU_NUM", "PACK"}, {"PSTATUS", "#"}, {"STOKCODE", "PARTA"}, {"QTYPERSALE", "1"}});
    item({{"PLU_NUM", "PACK"}, {"PSTATUS", "#"}, {"STOKCODE", "PARTB"}, {"QTYPERSALE", "1"}});
    item({{"PLU_NUM", "OTHER"}, {"PSTATUS", "#"}, {"STOKCODE", "PARTB"}, {"QTYPERSALE", "1"}});
    stockRow({{"STOKCODE", "PARTA"}, {"UNITSRATIO", c.ratioA}, {"AVGCOST", c.costA}});
    stockRow({{"STOKCODE", "PARTB"}, {"UNITSRATIO", "1"}, {"AVGCOST", "3"}});
    line("PACK", "1", "8.00");
    finalise();
    const auto rows = items();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].value("DSALEP_YES"), "8.00");
    EXPECT_EQ(rows[1].value("DSALEP_YES"), c.shareA);
    EXPECT_EQ(rows[2].value("DSALEP_YES"), c.shareB);
    EXPECT_EQ(rows[3].value("DSALEP_YES"), ""); // another item's component
    EXPECT_EQ(rows[0].value("DCOSTP_YES"), "4.00");
}

// PARTA costs 1 in all three cases: 1 / 1, 1 left undivided because the ratio is 0, and 2 / 2. The
// shares therefore stay the same.
const ComponentCase componentCases[] = {
    {"RatioOne", "1", "1", "2.00", "6.00"},
    {"RatioZeroCountsUndivided", "0", "1", "2.00", "6.00"},
    {"RatioTwo", "2", "2", "2.00", "6.00"},
};

INSTANTIATE_TEST_SUITE_P(Costs, Components, ::testing::ValuesIn(componentCases),
                         [](const auto &row) { return std::string(row.param.name); });

struct WeekCase {
    QDate day;
    const char *field; // "" for none
};

class WeekField : public ItemStatistics, public ::testing::WithParamInterface<WeekCase> {};

// Weeks begin on Sundays, and in March 2025 these are the 2nd, 9th, 16th, 23rd and 30th. Saturday
// the 1st comes before the first of them and gets no week field, the 2nd gets DSALEP_WK1 and
// Monday the 31st DSALEP_WK5.
TEST_P(WeekField, FollowsTheSundaysOfTheMonth)
{
    state.StampTime(QDateTime(GetParam().day, QTime(12, 0)));
    item({{"PLU_NUM", "A"}});
    line("A", "1", "4.00");
    finalise();
    const auto row = items().value(0);
    for (int w = 1; w <= 5; ++w) {
        const QString field = QStringLiteral("DSALEP_WK%1").arg(w);
        EXPECT_EQ(row.value(field), field == GetParam().field ? "4.00" : "") << field.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(March, WeekField,
                         ::testing::Values(WeekCase{QDate(2025, 3, 1), ""},
                                           WeekCase{QDate(2025, 3, 2), "DSALEP_WK1"},
                                           WeekCase{QDate(2025, 3, 31), "DSALEP_WK5"}));

// CD stays at 5 because it is a countdown item. ZERO and NEG have no positive stock to take from,
// so they stay at 0 and -2.
TEST_F(ItemStatistics, OnHandChangesOnlyForPositiveStockOfPlainItems)
{
    item({{"PLU_NUM", "CD"}, {"COUNTDOWN", "T"}, {"PQTYONHAND", "5"}});
    item({{"PLU_NUM", "ZERO"}, {"PQTYONHAND", "0"}});
    item({{"PLU_NUM", "NEG"}, {"PQTYONHAND", "-2"}});
    for (const char *code : {"CD", "ZERO", "NEG"})
        line(code, "1", "1.00");
    finalise();
    const auto rows = items();
    EXPECT_EQ(rows[0].value("PQTYONHAND"), "5.000");
    EXPECT_EQ(rows[1].value("PQTYONHAND"), "0.000");
    EXPECT_EQ(rows[2].value("PQTYONHAND"), "-2.000");
}

// The lines come to -2 + 1 = -1, so stock rises from 10 to 11 and sales are -6.00 + 3.00 = -3.00.
// The line with status N counts in the item, the stock and SoldQty but not in the department,
// which shows -2.00 alone.
TEST_F(ItemStatistics, RefundGivesStockBackAndNonSaleLinesBookNoDepartment)
{
    item({{"PLU_NUM", "TIN"}, {"STOKCODE", "TIN"}, {"QTYPERSALE", "1"}});
    stockRow({{"STOKCODE", "TIN"}, {"UNITSRATIO", "1"}, {"AVGCOST", "2"}, {"TOTALSTOCK", "10"}});
    line("TIN", "-2", "-6.00");
    line("TIN", "1", "3.00").PSTATUS = "N";
    finalise();
    const auto st = stocks().value(0);
    EXPECT_EQ(st.value("TOTALSTOCK"), "11.000");
    EXPECT_EQ(st.value("DSALES_YES"), "-3.00");
    EXPECT_EQ(items().value(0).value("QSALEP_YES"), "-1.000");
    EXPECT_EQ(trSum("1", "07").value("QYES"), "-2.00");
    EXPECT_EQ(calc->RefundQty.toPlain(), "-2");
    EXPECT_EQ(calc->SoldQty.toPlain(), "1");
}

TEST_F(ItemStatistics, DiscountOfferAndWarrantyRows)
{
    ini->Discounts(6).SetName("Staff");
    item({{"PLU_NUM", "TV"}});
    TISell &l = line("TV", "1", "950.00");
    // line() set the gross total equal to the net; here 5 percent of 1000.00 makes the discount
    // 50.00 and leaves 950.00.
    l.GrossTotal = money("1000.00");
    l.SetAllPrices(money("1000.00"));
    l.DISCOUNT = money("5");
    l.DISCRATE = 6;
    l.OfferID = "BA";
    l.OfferDiscount = money("10.00");
    l.W_PERIOD = "12 months";
    l.DESCR = "Television";
    finalise();
    EXPECT_EQ(trSum("3", "789").value("DYES"), "50.00");
    EXPECT_EQ(trSum("3", "789").value("DESCRIP"), "Staff");
    EXPECT_EQ(trSum("7", "16961").value("DESCRIP"), "Offer BA");
    EXPECT_EQ(trSum("7", "16961").value("DYES"), "10.00");
    // The offer's 10.00 is not part of this total.
    EXPECT_EQ(state.GetDiscountTotal().toPlain(), "50");
    const auto serials = test::readDbfRows(data + "/SERIALS.DBF");
    ASSERT_EQ(serials.size(), 1);
    EXPECT_EQ(serials[0].value("INV_NUM"), "       55");
    EXPECT_EQ(serials[0].value("PERIOD"), "12 months");
    EXPECT_EQ(serials[0].value("AMOUNT"), "950.00");
    EXPECT_EQ(serials[0].value("PRODDESC"), "Television");
}

TEST_F(ItemStatistics, MissingItemIsLoggedAndBooksNothing)
{
    // An unknown item is logged, not thrown; the pass books no summary row for it and still closes
    // both tables.
    line("GHOST", "1", "2.00");
    finalise();
    EXPECT_TRUE(logText().contains("TCalc.UpdateItemStatistics - item GHOST not found"));
    EXPECT_TRUE(test::readDbfRows(data + "/TRSUM100.DBF").size() == 1); // the clerk row of the fixture only
    EXPECT_FALSE(dm->tPLU_.Active());
    EXPECT_FALSE(dm->tStock.Active());
}

TEST_F(ItemStatistics, ItemRowLockedElsewhereStopsThePassAndClosesTheTables)
{
    item({{"PLU_NUM", "A"}});
    line("A", "1", "1.00");
    Peer peer;
    // The peer must hold its lock before the booking starts.
    ASSERT_TRUE(peer.start({"lock", data + "/PLU__100.DBF", "1"}));
    test::RetryWaits waits;
    // Unlike a missing item, a locked row ends the pass with an exception, and the item's quantity
    // stays unwritten.
    EXPECT_THROW(finalise(), BookingError);
    EXPECT_FALSE(dm->tPLU_.Active());
    EXPECT_FALSE(dm->tStock.Active());
    EXPECT_EQ(items().value(0).value("QSALEP_YES"), "");
}

} // namespace
