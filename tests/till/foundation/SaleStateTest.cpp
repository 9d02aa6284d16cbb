/*
 * Checks which parts of a SaleState survive each way of clearing or changing it. Most tests start
 * from busySale, which gives the values something other than their defaults, so a value that was
 * wrongly cleared or wrongly kept shows up. Reset, ResetTotals, RecordTotals and ToggleRefund are
 * then applied to it and compared through the getters; the last test covers the range of card
 * numbers.
 */
#include "till/foundation/base/SaleState.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvik;

namespace {

Currency money(const char *text) { return Currency::parse(text); }

SaleState::Totals someTotals()
{
    SaleState::Totals t;
    t.Qty = money("3");
    t.Gross = money("12.50");
    t.Tax = money("1.63");
    t.TaxedNoTax = money("10.87");
    t.TaxFree = money("0.00");
    t.NoSurcharge = money("2.00");
    t.Surcharge = money("0.25");
    return t;
}

// A sale in full swing: every value set, refund mode on.
SaleState busySale()
{
    SaleState s;
    s.SetTableName("T12");
    s.SetOrderNo("007");
    s.SetSaleType("LBY");
    s.SetCovers(4);
    s.ApplySaleDiscount(2);
    s.MarkVIP(true);
    s.EnterRefundMode();
    s.ApplySurchargeOn(true);
    s.SetSurchargePercent(money("2.5"));
    s.SetOrderRef("INV9");
    s.SetCustomerOrderNo("PO-1");
    s.RecordCheque({"000123", "J Smith", "BNZ", "Queen St"});
    s.RecordCardNumber(6, "4111111111111111");
    s.RecordRoomGuest("101", "Ann Lee");
    s.StampDocket("      55");
    s.StampTime(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    s.SetTareWeight(money("0.25"));
    s.SetHeaderUserText("Job 12");
    // Refund mode is already on here, yet the totals are stored as given; only a toggle changes
    // their sign.
    s.RecordTotals(someTotals());
    // The discount total is held apart from Totals, so RecordTotals does not touch it.
    s.AddToDiscountTotal(money("1.00"));
    return s;
}

// Covers the discount total and the tare weight too, which are not part of Totals but are cleared
// with them.
void expectZeroTotals(const SaleState &s)
{
    const SaleState::Totals t = s.GetTotals();
    for (Currency v : {t.Qty, t.Gross, t.Tax, t.TaxedNoTax, t.TaxFree, t.NoSurcharge, t.Surcharge,
                       s.GetDiscountTotal(), s.GetTareWeight()})
        EXPECT_TRUE(v.isZero());
}

TEST(SaleState, NextSaleKeepsTheTableRefundModeAndTenderDetails)
{
    SaleState s = busySale();
    // The argument becomes the new surcharge percent, in place of the 2.5 set by the last sale.
    s.Reset(money("1.5"));

    EXPECT_EQ(s.GetCovers(), 0);
    EXPECT_FALSE(s.IsVIPSale());
    EXPECT_EQ(s.GetSaleDiscount(), 0);
    // The sale type goes back to "PUR" and not to an empty text.
    EXPECT_EQ(s.GetSaleType(), "PUR");
    EXPECT_TRUE(s.GetOrderNo().isEmpty());
    EXPECT_TRUE(s.GetOrderRef().isEmpty());
    EXPECT_EQ(s.GetSurchargePercent(), money("1.5")) << "the day's percent, not the last sale's";
    expectZeroTotals(s);

    // From here on, what Reset must leave alone.
    EXPECT_EQ(s.GetTableName(), "T12");
    EXPECT_TRUE(s.InRefundMode());
    EXPECT_EQ(s.GetCheque().No, "000123");
    EXPECT_EQ(s.GetCheque().Branch, "Queen St");
    EXPECT_EQ(s.GetCardNumber(6), "4111111111111111");
    EXPECT_EQ(s.GetRoomNo(), "101");
    EXPECT_EQ(s.GetGuestName(), "Ann Lee");
    EXPECT_TRUE(s.AppliesSurcharge());
    EXPECT_EQ(s.GetCustomerOrderNo(), "PO-1");
    EXPECT_EQ(s.GetHeaderUserText(), "Job 12");
    EXPECT_EQ(s.GetDocketNo(), "      55");
}

TEST(SaleState, ResetTotalsLeavesTheRestOfTheSale)
{
    SaleState s = busySale();
    s.ResetTotals();
    expectZeroTotals(s);
    EXPECT_EQ(s.GetSaleType(), "LBY");
    EXPECT_EQ(s.GetCovers(), 4);
    EXPECT_EQ(s.GetSaleDiscount(), 2);
    EXPECT_EQ(s.GetSurchargePercent(), money("2.5"));
}

TEST(SaleState, RecordedTotalsKeepTheDiscountTotal)
{
    SaleState s = busySale();
    // An empty Totals replaces all the recorded figures with zero.
    s.RecordTotals({});
    EXPECT_EQ(s.GetDiscountTotal(), money("1.00"));
    EXPECT_TRUE(s.GetTotals().Gross.isZero());
}

TEST(SaleState, RefundToggleNegatesTheTaxedTotalsAndTwiceRestoresThem)
{
    SaleState s = busySale();
    // busySale is in refund mode, so the first toggle leaves it.
    s.ToggleRefund();
    EXPECT_FALSE(s.InRefundMode());
    const SaleState::Totals was = someTotals(), t = s.GetTotals();
    EXPECT_EQ(t.Gross, -was.Gross);
    EXPECT_EQ(t.Tax, -was.Tax);
    EXPECT_EQ(t.TaxedNoTax, -was.TaxedNoTax);
    EXPECT_EQ(t.TaxFree, -was.TaxFree);
    EXPECT_EQ(t.Qty, was.Qty);
    EXPECT_EQ(t.Surcharge, was.Surcharge);
    EXPECT_EQ(t.NoSurcharge, was.NoSurcharge);
    EXPECT_EQ(s.GetDiscountTotal(), money("1.00"));

    s.ToggleRefund();
    EXPECT_TRUE(s.InRefundMode());
    EXPECT_EQ(s.GetTotals().Gross, was.Gross);
    EXPECT_EQ(s.GetTotals().Tax, was.Tax);
}

TEST(SaleState, RefundToggleOfATotalWithNoNegativeChangesNothing)
{
    SaleState s = busySale();
    SaleState::Totals t = someTotals();
    // The lowest value has no positive counterpart, so negating it overflows.
    t.TaxFree = Currency::min();
    s.RecordTotals(t);
    EXPECT_THROW(s.ToggleRefund(), std::overflow_error);
    EXPECT_TRUE(s.InRefundMode());
    // All or nothing: had the toggle changed fields one by one before failing, Gross could now
    // read -12.50.
    EXPECT_EQ(s.GetTotals().Gross, t.Gross);
}

TEST(SaleState, CardsAreNumberedOneToSix)
{
    SaleState s;
    // The numbers just outside both ends; storing and reading must refuse them alike.
    for (int n : {0, SaleState::CardCount + 1}) {
        EXPECT_THROW(s.RecordCardNumber(n, "1"), std::out_of_range) << n;
        EXPECT_THROW(s.GetCardNumber(n), std::out_of_range) << n;
    }
    s.RecordCardNumber(1, "first");
    EXPECT_EQ(s.GetCardNumber(1), "first");
    // A valid number with no card recorded reads as empty and does not throw.
    EXPECT_TRUE(s.GetCardNumber(2).isEmpty());
}

} // namespace
