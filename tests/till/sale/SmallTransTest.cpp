// The till's small transactions booked into the sales summary (read back with python3-dbf), the
// open-drawer header, the table check, and the refund toggle on an in-memory sale.
#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"

#include "core/base/Exceptions.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"

using namespace norvik;
using namespace data_test;

namespace {

// Runs the till's small operations (paid out, no sale, open drawer, void, cancel) through TCalc
// and checks the summary and header rows they leave on disk. A table of cases drives the booking
// tests: each case gets the fixture's calculator, sale and tenders, acts once, and its rows are
// then read back from the files. A second test opens the summary table beforehand and expects each
// operation to refuse. The last one toggles an in-memory sale into refund mode and back, comparing
// text snapshots.
Currency money(const char *text) { return Currency::parse(text); }

class SmallTrans : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks(false);
        till.Paths.TermID = "002";
        state.StampDocket("     1234");
        // The server's answer to GLOBAL supplies number 77, chosen to differ from docket 1234 so
        // that a mix-up of the two shows.
        replies.insert("GLOBAL", {bar("NUMBER|77"), bar("STAT|OK|0")});
    }
};

struct BookingCase {
    const char *name;
    // Takes its objects as arguments because the cases are built before any fixture exists.
    std::function<void(TCalc &, TSell &, TPosMoney &)> op;
    // "categ/numbr" -> "DESCRIP|DYES|QYES"; no other row is booked.
    std::vector<std::pair<const char *, const char *>> rows;
    // Expected number of header rows; only OpenDrawer writes one.
    int heads;
};

class SmallTransBooking : public SmallTrans, public ::testing::WithParamInterface<BookingCase> {};

TEST_P(SmallTransBooking, BooksItsRowsAndClosesTheTable)
{
    const BookingCase &c = GetParam();
    c.op(*calc, sale, *tenders);
    // Each operation must close the summary table behind it, since the next one refuses to start
    // while it is open.
    EXPECT_FALSE(dm->tTrSum.Active());
    const auto rows = test::readDbfRows(data + "/TRSUM100.DBF");
    // With the count equal and each expected row found below, no extra row can slip through.
    EXPECT_EQ(rows.size(), qsizetype(c.rows.size()));
    for (const auto &[key, want] : c.rows) {
        const QString k = key;
        // The file holds the number right-aligned in five places, so the key 2/04 looks for three
        // blanks and then 04.
        const QString numbr = k.section(u'/', 1).rightJustified(5, u' ');
        // Stays empty when no row matches, so a missing row fails with the wanted text beside it.
        QString got;
        for (const auto &row : rows)
            if (row.value("CATEG") == k.section(u'/', 0, 0) && row.value("NUMBR") == numbr)
                got = row.value("DESCRIP") + "|" + row.value("DYES") + "|" + row.value("QYES");
        EXPECT_EQ(got.toStdString(), want) << key;
    }
    const auto heads = test::readDbfRows(data + "/POSHEAD.DBF");
    ASSERT_EQ(heads.size(), c.heads);
    if (c.heads) {
        EXPECT_EQ(heads[0].value("TR_TYPE"), "NS");
        EXPECT_EQ(heads[0].value("NUMBER"), "       77");
        // The header took number 77 from the server, and the docket in progress must not change
        // with it.
        EXPECT_EQ(state.GetDocketNo(), "     1234");
    }
}

// A paid out of 12.50 books two rows, -12.50 in the drawer and 12.50 paid out; at zero the drawer
// row is left out but the event still counts once. The void case has quantity 2 at 3.50 and books
// 3.50, not 7.00.
const BookingCase bookingCases[] = {
    {"PaidOut", [](TCalc &t, TSell &, TPosMoney &) { t.PaidOut(money("12.50")); },
     {{"2/04", "Cash in Drawer|-12.50|1.00"}, {"3/90", "Paid Out|12.50|1.00"}}, 0},
    {"PaidOutZero", [](TCalc &t, TSell &, TPosMoney &) { t.PaidOut(Currency()); },
     {{"3/90", "Paid Out|0.00|1.00"}}, 0},
    {"NoSale", [](TCalc &t, TSell &, TPosMoney &) { t.NoSale(); }, {{"3/79", "No Sale|0.00|1.00"}}, 0},
    {"OpenDrawer", [](TCalc &t, TSell &, TPosMoney &) { t.OpenDrawer(); }, {{"3/95", "No Sale|0.00|1.00"}}, 1},
    {"CancelNothing", [](TCalc &t, TSell &, TPosMoney &) { t.CancelSale(); },
     {{"2/20", "Cancelled Sales|0.00|1.00"}}, 0},
    {"CancelItems",
     [](TCalc &t, TSell &, TPosMoney &m) {
         // Cancelling books the items total held by the tenders, so this case needs no lines in
         // the sale.
         m.SetItemsTotal(money("7.25"));
         t.CancelSale();
     },
     {{"2/20", "Cancelled Sales|7.25|1.00"}}, 0},
    {"VoidTakesUnitPriceOnce",
     [](TCalc &t, TSell &s, TPosMoney &) {
         TISell &line = s.GetItem(s.AddItem(TISell(&s)));
         line.SetPrice(0, money("3.50"));
         line.QTY = money("2");
         t.VoidItem(line);
     },
     {{"3/97", "Void Item|3.50|1.00"}}, 0},
};

INSTANTIATE_TEST_SUITE_P(Operations, SmallTransBooking, ::testing::ValuesIn(bookingCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(SmallTrans, ATableLeftOpenStopsEachOperationByName)
{
    // Each name is also the end of the expected assertion text, so an operation reporting under
    // another name fails.
    const std::vector<std::pair<const char *, std::function<void()>>> ops = {
        {"PaidOut", [&] { calc->PaidOut(money("1")); }},
        {"NoSale", [&] { calc->NoSale(); }},
        {"OpenDrawer", [&] { calc->OpenDrawer(); }},
        {"VoidItem", [&] { calc->VoidItem(sale.GetItem(1)); }},
        {"CancelSale", [&] { calc->CancelSale(); }},
    };
    dm->tTrSum.Open();
    for (const auto &[name, op] : ops) {
        try {
            op();
            // Records the failure without leaving the loop, so the remaining operations are still
            // tried.
            ADD_FAILURE() << name << ": no assertion";
        } catch (const AssertionFailure &e) {
            EXPECT_EQ(e.text(), std::string("TRSUM unexpectedly active in ") + name);
        }
    }
    dm->tTrSum.Close();
    // Both files stay empty, so the check comes before anything is written, OpenDrawer's header
    // included.
    EXPECT_TRUE(test::readDbfRows(data + "/TRSUM100.DBF").isEmpty());
    EXPECT_TRUE(test::readDbfRows(data + "/POSHEAD.DBF").isEmpty());
}

// ---- refund toggle ----

QStringList snapshot(TSell &s, const SaleState &h, const TPosMoney &m)
{
    auto f = [](Currency c) { return QString::fromStdString(c.toFixed(2)); };
    QStringList out{h.InRefundMode() ? "refund" : "sale"};
    for (int i = 1; i <= s.LineCount(); ++i)
        out << f(s.GetItem(i).QTY) + "x" + f(s.GetItem(i).LINETOT);
    const SaleState::Totals t = h.GetTotals();
    out << f(t.Gross) << f(t.Tax) << f(t.TaxedNoTax) << f(t.TaxFree) << f(t.Surcharge) << f(t.NoSurcharge);
    out << f(m.GetItemsTotal()) << f(m.GetSaleTotal()) << f(m.CashAmount());
    for (int slot = 0; slot < TenderCatalogue::SlotCount; ++slot)
        out << f(m.Amount(*TenderCatalogue::BySlot(slot)));
    out << f(m.CashOutAmount()) << f(m.TipAmount()) << f(m.PartPaidAmount()) << f(m.GetPaymentAmount());
    return out;
}

TEST_F(SmallTrans, RefundToggleNegatesTheSaleAndTwiceRestoresIt)
{
    // One sold and one returned line, with totals of 6.00 and -3.00, show that the toggle flips
    // each sign and does not just force it negative.
    for (const char *qty : {"2", "-1"}) {
        TISell &line = sale.GetItem(sale.AddItem(TISell(&sale)));
        line.QTY = money(qty);
        line.LINETOT = money(qty) + money(qty) + money(qty);
    }
    SaleState::Totals totals;
    totals.Gross = money("3");
    totals.Tax = money("0.27");
    totals.TaxedNoTax = money("2.73");
    totals.TaxFree = money("1");
    totals.Surcharge = money("0.10");
    totals.NoSurcharge = money("0.20");
    state.RecordTotals(totals);
    tenders->SetItemsTotal(money("3"));
    tenders->SetSaleTotal(money("3.10"));
    tenders->SetCash(money("5"));
    // Every slot gets its own amount, from 1 upwards, so a skipped or swapped tender can be told
    // from the snapshot. Slots 9 and 10 hold 10.00 and 11.00, the two that stay positive.
    for (int slot = 0; slot < TenderCatalogue::SlotCount; ++slot)
        tenders->SetAmount(*TenderCatalogue::BySlot(slot), Currency::fromInt(slot + 1));
    tenders->SetCashOut(money("20"));
    tenders->SetTip(money("2"));
    tenders->SetPartPaid(money("4"));
    tenders->SetPaymentAmount(money("6"));
    // Taken before the first toggle, this is what the second one must give back in full, sale mode
    // included.
    const QStringList before = snapshot(sale, state, *tenders);

    calc->ToggleRefund();
    const QStringList once = snapshot(sale, state, *tenders);
    // Room charge, account charge, cash out, tip, part paid, payment amount, surcharge and
    // non-sale totals keep their sign.
    const QStringList want{"refund", "-2.00x-6.00", "1.00x3.00", "-3.00", "-0.27", "-2.73", "-1.00", "0.10",
                           "0.20", "-3.00", "-3.10", "-5.00", "-1.00", "-2.00", "-3.00", "-4.00", "-5.00",
                           "-6.00", "-7.00", "-8.00", "-9.00", "10.00", "11.00", "20.00", "2.00", "4.00", "6.00"};
    EXPECT_EQ(once, want);

    calc->ToggleRefund();
    EXPECT_EQ(snapshot(sale, state, *tenders), before);
}

} // namespace
