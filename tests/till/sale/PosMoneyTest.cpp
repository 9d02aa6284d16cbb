// Tender totals: surcharges, the cash-rounded total, amount due, rounding and change under both
// cash-rounding rules, cash out, refund signs, the reset through the hub and bad input.

#include "support/till/SaleHubFixture.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using namespace norvik;
using norvik::test::SaleHubTest;

namespace {

Currency cur(const QString &text)
{
    return Currency::parse(text.toStdString());
}

// Two decimals hide a fraction of a cent. Expectations that have to see such a fraction use the
// names that read() prints with four decimals.
QString text(Currency value)
{
    return QString::fromStdString(value.toFixed(2));
}

// One step "name=value" on the tender totals or the shared settings.
void apply(TPosMoney &money, TIni &ini, const QString &step)
{
    // Only the first "=" splits the step: "sale=-12.42" gives the name "sale" and the value
    // -12.42. A value is parsed for flags too, so "fixed=1" switches the fixed payment on and
    // "fixed=0" would switch it off.
    const QString name = step.section(u'=', 0, 0);
    const Currency v = cur(step.section(u'=', 1));
    // The table is built anew for each step, and its functions hold references to this call's
    // arguments and to v. Building it changes nothing; only the one entry looked up below is run.
    const std::map<QString, std::function<void()>> steps{
        {"sale", [&] { money.SetSaleTotal(v); }},
        {"items", [&] { money.SetItemsTotal(v); }},
        {"cash", [&] { money.SetCash(v); }},
        {"cashout", [&] { money.SetCashOut(v); }},
        {"card1", [&] { money.SetAmount(*TenderCatalogue::ByCard(1), v); }},
        {"card2", [&] { money.SetAmount(*TenderCatalogue::ByCard(2), v); }},
        {"cheque", [&] { money.SetAmount(TenderCatalogue::Get("CHEQUE"), v); }},
        {"room", [&] { money.SetAmount(TenderCatalogue::Get("ROOM"), v); }},
        {"charge", [&] { money.SetAmount(TenderCatalogue::Get("CHARGE"), v); }},
        {"voucher", [&] { money.SetAmount(TenderCatalogue::Get("VOUCHER"), v); }},
        {"tip", [&] { money.SetTip(v); }},
        {"partpaid", [&] { money.SetPartPaid(v); }},
        {"payment", [&] { money.SetPaymentAmount(v); }},
        {"fixed", [&] { money.FixedPayment = !v.isZero(); }},
        // Surcharge settings: percent (type 0) or fixed amount (type 1).
        {"card2pct", [&] { ini.CardSurcharge(2).SetValue(v); ini.CardSType(2).SetValue(0); }},
        {"card2fix", [&] { ini.CardSurcharge(2).SetValue(v); ini.CardSType(2).SetValue(1); }},
        {"chequepct", [&] { ini.CheckAmount.SetValue(v); ini.CheckType.SetValue(0); }},
        {"chargefix", [&] { ini.ChargeAmount.SetValue(v); ini.ChargeType.SetValue(1); }},
        {"roompct", [&] { ini.RoomAmount.SetValue(v); ini.RoomType.SetValue(0); }},
    };
    auto it = steps.find(name);
    // A mistyped step name is a fatal failure that returns from this helper before the end
    // iterator is used. It does not end the calling test, which goes on with its next step. ASSERT
    // needs a function returning void, so apply() cannot return a result.
    ASSERT_NE(it, steps.end()) << step.toStdString();
    it->second();
}

// The value "name" as text with 2 decimals (4 for surcharges).
QString read(const TPosMoney &money, const QString &name)
{
    // "due" and "exactdue" call the same getter and differ in the decimals printed.
    // "exactdue=3.5300" proves that a sale of 3.531 paid by card is due to the whole cent, which
    // two decimals could not show.
    const std::map<QString, std::function<Currency()>> values{
        {"rounded", [&] { return money.GetRoundedTotal(); }},
        {"due", [&] { return money.GetAmountDue(); }},
        {"exactdue", [&] { return money.GetAmountDue(); }},
        {"rounding", [&] { return money.GetRounding(); }},
        {"change", [&] { return money.GetChange(); }},
        {"tendered", [&] { return money.GetTotalTendered(); }},
        {"sale", [&] { return money.GetSaleTotal(); }},
        {"items", [&] { return money.GetItemsTotal(); }},
        {"cash", [&] { return money.CashAmount(); }},
        {"payment", [&] { return money.GetPaymentAmount(); }},
        {"card2sur", [&] { return money.Surcharge(*TenderCatalogue::ByCard(2)); }},
        {"card2total", [&] { return money.Total(*TenderCatalogue::ByCard(2)); }},
        {"chequesur", [&] { return money.Surcharge(TenderCatalogue::Get("CHEQUE")); }},
        {"chequetotal", [&] { return money.Total(TenderCatalogue::Get("CHEQUE")); }},
        {"chargesur", [&] { return money.Surcharge(TenderCatalogue::Get("CHARGE")); }},
        {"roomsur", [&] { return money.Surcharge(TenderCatalogue::Get("ROOM")); }},
        {"roomtotal", [&] { return money.Total(TenderCatalogue::Get("ROOM")); }},
    };
    auto it = values.find(name);
    // An unknown name gives a text that matches no expected amount, so the comparison in the test
    // fails and shows the name instead of passing unnoticed.
    if (it == values.end())
        return "no value " + name;
    const Currency value = it->second();
    return name.endsWith("sur") || name.startsWith("exact") ? QString::fromStdString(value.toFixed(4)) : text(value);
}

// One row of the table. The steps run in the order written, and that order can matter: "sale=12"
// followed by "items=20" leaves a sale total of 0.00, because setting the items total clears it.
struct MoneyCase {
    const char *name;
    QStringList steps;
    // "name=value" under the 5-cent rule, and under the 10-cent rule (empty: the same).
    QStringList five;
    // An empty list does not mean that nothing is checked under the 10-cent rule. The figures of
    // the list above are then expected again.
    QStringList ten;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const MoneyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Worked figures: a sale of 12.42 with 20 in cash is due at 12.40, so the change is 7.60 and the
// rounding -0.02. With 10 cash and 2.40 by card the due stays 12.42, and the missing 0.02 is
// rounding, not debt. Change includes cash out: card 30 plus cash 5 is 35, less 12.40 gives 22.60,
// of which 20 is the cash out. A part payment lowers the due and a tip raises it: 30 - 10 + 2 =
// 22. Tendered sums leave surcharges out: 40 + 33.33 = 73.33.
const MoneyCase moneyCases[] = {
    {"CashCoversTheSale", {"sale=12.42", "cash=20"},
     {"rounded=12.40", "rounding=-0.02", "due=12.40", "change=7.60"}, {}},
    {"CashCoversUnderEitherRuleDifferently", {"sale=12.46", "cash=20"},
     {"rounded=12.45", "rounding=-0.01", "due=12.45", "change=7.55"},
     {"rounded=12.50", "rounding=0.04", "due=12.50", "change=7.50"}},
    {"CashShortRestByCard", {"sale=12.42", "cash=10", "card1=2.40"},
     {"rounded=12.42", "due=12.42", "rounding=-0.02", "change=0.00"}, {}},
    {"CashShortOfADueBeyondThreeDollars", {"sale=14", "cash=10"},
     {"rounded=14.00", "due=14.00", "rounding=0.00", "change=0.00"}, {}},
    {"NoCash", {"sale=12.42", "card1=12.42"},
     {"rounded=12.42", "rounding=0.00", "due=12.42", "change=0.00"}, {}},
    {"ChangeNeverBelowZero", {"sale=12.43", "cash=10", "card1=2.40"},
     {"due=12.43", "change=0.00", "rounding=-0.03"}, {}},
    // A total between cents (a weighed line) is due to the cent without cash, cash-rounded with it.
    {"CardOnATotalBetweenCents", {"sale=3.531", "card1=3.53"},
     {"exactdue=3.5300", "change=0.00", "rounding=0.00"}, {}},
    {"CardOnATotalOverHalfACent", {"sale=13.156", "card1=13.16"}, {"exactdue=13.1600", "change=0.00"}, {}},
    {"CashOnATotalBetweenCents", {"sale=3.531", "cash=5"},
     {"exactdue=3.5500", "rounding=0.02", "change=1.45"},
     {"exactdue=3.5000", "rounding=-0.03", "change=1.50"}},
    {"OverPaymentIsChangeNotRounding", {"sale=12.42", "cash=10", "card1=4.42"},
     {"due=12.42", "change=2.00", "rounding=0.00"}, {}},
    {"CashOutOnACardWithSomeCash", {"sale=12.42", "card1=30", "cash=5", "cashout=20"},
     {"due=32.42", "change=22.60", "rounding=-0.02"}, {}},
    {"CardPercentSurcharge", {"card2pct=1.5", "card2=50"}, {"card2sur=0.7500", "card2total=50.75"}, {}},
    {"PercentSurchargeRoundsOnceHalfEven", {"card2pct=1.5", "card2=33.33"}, {"card2sur=0.5000"}, {}},
    {"CardFixedSurchargeWhateverTheAmount", {"card2fix=1.5", "card2=10"},
     {"card2sur=1.5000", "card2total=11.50"}, {}},
    {"NoCardNoSurcharge", {"card2fix=1.5"}, {"card2sur=0.0000", "card2total=0.00"}, {}},
    {"ChequeSurchargeOfTheChequeAlone", {"chequepct=2", "cheque=20", "room=100"},
     {"chequesur=0.4000", "chequetotal=20.40", "roomsur=0.0000", "roomtotal=100.00"}, {}},
    {"ChargeAndRoomSurcharges", {"chargefix=2.5", "roompct=10", "charge=40", "room=33.33"},
     {"chargesur=2.5000", "roomsur=3.3330", "roomtotal=36.66", "tendered=73.33"}, {}},
    {"FixedPaymentOfZeroIsTheCashOut", {"sale=50", "fixed=1", "cashout=20"}, {"due=20.00"}, {}},
    {"PaymentAmountIsRounded", {"sale=50", "payment=12.42", "cashout=10"},
     {"payment=12.40", "due=22.40"}, {}},
    {"SaleTotalBesideCashOut", {"items=20", "cashout=20", "sale=20"}, {"sale=20.00", "due=40.00"}, {}},
    {"ItemsTotalClearsTheSaleTotal", {"sale=12", "items=20"}, {"sale=0.00", "items=20.00"}, {}},
    {"TipAndPartPaid", {"sale=30", "partpaid=10", "tip=2", "cash=25"},
     {"due=22.00", "change=3.00", "rounding=0.00"}, {}},
    {"RefundDueIsNegative", {"sale=-12.42", "cash=-12.40"}, {"due=-12.40", "change=0.00"}, {}},
};

class MoneyTest : public SaleHubTest, public ::testing::WithParamInterface<std::tuple<MoneyCase, int>> {};

TEST_P(MoneyTest, Totals)
{
    const auto &[c, rule] = GetParam();
    // The rule is set before the steps because SetCashOut checks its amount against the rounding
    // at the moment it is called. Rule 0 rounds to 5 cents and rule 1 to 10: 12.46 becomes 12.45
    // or 12.50.
    foundation->Ini().CashPaymentRounding.SetValue(rule);
    for (const QString &step : c.steps)
        apply(sale->Money(), foundation->Ini(), step);
    // Rule 1 falls back to the 5-cent figures where the row has no list of its own, as for 12.42,
    // which rounds to 12.40 either way.
    const QStringList &expected = rule == 0 || c.ten.isEmpty() ? c.five : c.ten;
    for (const QString &want : expected) {
        const QString name = want.section(u'=', 0, 0);
        // The comparison is between texts, so a row must write its decimals in full: "change=0"
        // would not match "0.00".
        EXPECT_EQ(read(sale->Money(), name), want.section(u'=', 1)) << name.toStdString();
    }
}

// Combine pairs every row with both rules, so one new row in the table adds two tests.
INSTANTIATE_TEST_SUITE_P(Tenders, MoneyTest,
                         ::testing::Combine(::testing::ValuesIn(moneyCases), ::testing::Values(0, 1)),
                         [](const auto &row) {
                             // The rule has to be part of the name, since GoogleTest requires
                             // unique names within a suite and each row occurs twice. Case names
                             // may hold only letters, digits and underscores.
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) == 0 ? "_FiveCent" : "_TenCent");
                         });

class CashOutTest : public SaleHubTest, public ::testing::WithParamInterface<int> {};

// Under both rules 12.42 would round to 12.40, so it cannot be paid out in cash as entered, while
// 5 and 20 are left unchanged by rounding and are accepted.
TEST_P(CashOutTest, AnAmountRoundingWouldChangeIsRefusedAndTheOldOneKept)
{
    foundation->Ini().CashPaymentRounding.SetValue(GetParam());
    // A legal amount goes in first, so that the check after the refusal can tell "kept" from
    // "cleared".
    sale->Money().SetCashOut(cur("5"));
    try {
        sale->Money().SetCashOut(cur("12.42"));
        // Reached only if the setter accepted the amount. FAIL returns from the test at once, so
        // the later checks do not run on a wrong state.
        FAIL() << "no error";
    } catch (const EKavGeneralError &e) {
        EXPECT_STREQ(e.what(), "Cash Out Amount is not a legal value");
    }
    EXPECT_EQ(sale->Money().CashOutAmount(), cur("5"));
    // A refusal leaves the totals usable: the next legal amount replaces the old one as usual.
    sale->Money().SetCashOut(cur("20"));
    EXPECT_EQ(sale->Money().CashOutAmount(), cur("20"));
}

INSTANTIATE_TEST_SUITE_P(Rules, CashOutTest, ::testing::Values(0, 1));

using TenderTest = SaleHubTest;

TEST_F(TenderTest, NegateFlipsThePaidTendersOnly)
{
    TPosMoney &m = sale->Money();
    // The items total goes in before the sale total, because setting it clears the sale total. The
    // other way round, the -11 expected below would be 0.
    m.SetItemsTotal(cur("10"));
    m.SetSaleTotal(cur("11"));
    m.SetCash(cur("5"));
    m.SetCashOut(cur("20"));
    // Each tender gets its slot number plus one, so no two hold the same amount and a mix-up of
    // slots would show. Cash is skipped, having its own setter above.
    for (const TenderEntry &e : TenderCatalogue::All())
        if (!e.isCash())
            m.SetAmount(e, Currency::fromInt(e.Slot + 1));
    m.SetTip(cur("2"));
    m.SetPartPaid(cur("3"));
    m.SetPaymentAmount(cur("4"));
    m.Negate();
    EXPECT_EQ(m.GetItemsTotal(), cur("-10"));
    EXPECT_EQ(m.GetSaleTotal(), cur("-11"));
    EXPECT_EQ(m.CashAmount(), cur("-5"));
    // These tenders change sign: CHEQUE in slot 0 goes from 1 to -1 and CARD3 in slot 3 from 4 to
    // -4. ROOM and CHARGE are left out of the list on purpose and are checked below with their
    // signs unchanged.
    for (const char *key :
         {"CHEQUE", "CARD1", "CARD2", "CARD3", "CARD4", "CARD5", "CARD6", "VOUCHER", "SHOPPER"}) {
        const TenderEntry &e = *TenderCatalogue::ByKey(QLatin1String(key));
        EXPECT_EQ(m.Amount(e), Currency::fromInt(-(e.Slot + 1))) << key;
    }
    EXPECT_EQ(m.Amount(TenderCatalogue::Get("ROOM")), cur("10"));
    EXPECT_EQ(m.Amount(TenderCatalogue::Get("CHARGE")), cur("11"));
    EXPECT_EQ(m.CashOutAmount(), cur("20"));
    EXPECT_EQ(m.TipAmount(), cur("2"));
    EXPECT_EQ(m.PartPaidAmount(), cur("3"));
    EXPECT_EQ(m.GetPaymentAmount(), cur("4"));
}

TEST_F(TenderTest, SlotsAndNamedTendersAreTheSameValues)
{
    TPosMoney &m = sale->Money();
    m.SetAmount(TenderCatalogue::Get("CHEQUE"), cur("1"));
    m.SetAmount(*TenderCatalogue::ByCard(3), cur("3"));
    m.SetAmount(TenderCatalogue::Get("VOUCHER"), cur("7"));
    m.SetAmount(TenderCatalogue::Get("SHOPPER"), cur("8"));
    m.SetAmount(TenderCatalogue::Get("ROOM"), cur("9"));
    m.SetAmount(TenderCatalogue::Get("CHARGE"), cur("10"));
    // The index is the slot number: 0 is the cheque, 1 to 6 the cards, then voucher, shopper, room
    // and charge. An amount set by name or card number must be found under its slot.
    const char *expected[] = {"1", "0", "0", "3", "0", "0", "0", "7", "8", "9", "10"};
    for (int slot = 0; slot < int(std::size(expected)); ++slot)
        EXPECT_EQ(m.Amount(*TenderCatalogue::BySlot(slot)), cur(expected[slot])) << slot;
    EXPECT_EQ(m.Amount(*TenderCatalogue::ByCard(3)), cur("3"));
    m.SetCash(cur("5"));
    // The tenders add up to 1 + 3 + 7 + 8 + 9 + 10 = 38, and the 5 in cash makes 43. ClearTenders
    // must take the cash away too, or 5 would remain.
    EXPECT_EQ(m.GetTotalTendered(), cur("43"));
    m.ClearTenders();
    EXPECT_EQ(m.GetTotalTendered(), Currency());
}

TEST_F(TenderTest, TheHubsPaymentResetClearsEverythingAndTellsTheController)
{
    TPosMoney &m = sale->Money();
    QStringList partPaid;
    // The callback is in place before SetPartPaid, so the list records both the amount set and the
    // zero that the reset announces.
    m.OnPartPaidChanged = [&](Currency v) { partPaid << text(v); };
    m.SetItemsTotal(cur("10"));
    m.SetSaleTotal(cur("10"));
    m.SetCash(cur("5"));
    m.SetCashOut(cur("20"));
    for (const TenderEntry &e : TenderCatalogue::All())
        if (!e.isCash())
            m.SetAmount(e, cur("1"));
    m.SetTip(cur("2"));
    m.SetPartPaid(cur("3"));
    m.SetPaymentAmount(cur("4"));
    m.SetQuickCash(cur("6"));
    m.FixedPayment = true;

    sale->ResetPayments();

    // All amounts were set to something other than zero above, so a value the reset leaves behind
    // shows up here. A total added to TPosMoney belongs in both places.
    for (Currency v : {m.GetItemsTotal(), m.GetSaleTotal(), m.CashAmount(), m.CashOutAmount(), m.TipAmount(),
                       m.PartPaidAmount(), m.GetPaymentAmount(), m.GetQuickCash(), m.GetTotalTendered()})
        EXPECT_EQ(v, Currency());
    EXPECT_FALSE(m.FixedPayment);
    // Two notices, no more: 3.00 from the setter and a single 0.00 from the reset.
    EXPECT_EQ(partPaid, QStringList({"3.00", "0.00"}));
}

TEST_F(TenderTest, TheStoreSeesTheTenderTotalsWhileTheyLive)
{
    TPosMoney &m = sale->Money();
    // The store and the sale both point at the hub's own object, not at a copy. That is why cash
    // set through m is seen through the store straight away.
    EXPECT_EQ(foundation->Store().TenderTotals, &m);
    EXPECT_EQ(sale->Sale().Tenders, &m);
    m.SetCash(cur("20"));
    EXPECT_EQ(foundation->Store().TenderTotals->CashAmount(), cur("20"));
}

TEST_F(TenderTest, CardNumbersOutsideOneToSixHaveNoTender)
{
    TPosMoney &m = sale->Money();
    m.SetAmount(*TenderCatalogue::ByCard(1), cur("5"));
    // ByCard answers a null pointer outside 1 to 6, so a card number that has not been checked
    // must not be dereferenced as the tests do with their fixed numbers.
    for (int n : {0, 7, -1})
        EXPECT_EQ(TenderCatalogue::ByCard(n), nullptr) << n;
    EXPECT_EQ(m.GetTotalTendered(), cur("5"));
}

TEST_F(TenderTest, AmountsBeyondTheCurrencyRangeChangeNothing)
{
    TPosMoney &m = sale->Money();
    m.SetCash(cur("10"));
    m.SetCashOut(cur("20"));
    m.SetPaymentAmount(cur("30"));
    m.SetAmount(TenderCatalogue::Get("CHEQUE"), cur("5"));
    // These three setters must throw before they store anything, as the old amounts checked below
    // show. SetAmount on a card takes the same extreme value without an error further down.
    EXPECT_THROW(m.SetCash(Currency::max()), std::overflow_error);
    EXPECT_THROW(m.SetCashOut(Currency::max()), std::overflow_error);
    EXPECT_THROW(m.SetPaymentAmount(Currency::min()), std::overflow_error);
    EXPECT_EQ(m.CashAmount(), cur("10"));
    EXPECT_EQ(m.CashOutAmount(), cur("20"));
    EXPECT_EQ(m.GetPaymentAmount(), cur("30"));

    // A refund of a tender that has no negative leaves every sign as it was.
    m.SetAmount(*TenderCatalogue::ByCard(1), Currency::min());
    // Currency::min() has no positive counterpart. Negate must find that out before it changes the
    // first sign: cash and cheque, though negatable, still hold 10 and 5 afterwards.
    EXPECT_THROW(m.Negate(), std::overflow_error);
    EXPECT_EQ(m.CashAmount(), cur("10"));
    EXPECT_EQ(m.Amount(TenderCatalogue::Get("CHEQUE")), cur("5"));
    EXPECT_EQ(m.Amount(*TenderCatalogue::ByCard(1)), Currency::min());
    // A sum beyond the range is an error, not a wrapped total.
    m.SetAmount(*TenderCatalogue::ByCard(1), Currency::max());
    // Cash 10 and cheque 5 are still set, so adding them to the largest amount must go past the
    // range.
    EXPECT_THROW(m.GetTotalTendered(), std::overflow_error);
}

} // namespace
