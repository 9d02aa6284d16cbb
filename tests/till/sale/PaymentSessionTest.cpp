// The payment's rules without a window: the balance (owing, change, over- and under-tendering),
// what is due per tender, cash out, receipt copies, the layby deposit, the part-payment and
// shopper-deposit limits, the refund choice and quick cash; and the tender catalogue.

#include "support/till/SaleHubFixture.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/payment/PaymentSession.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/TenderCatalogue.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace norvik;
using norvik::test::SaleHubTest;

namespace {

Currency cur(const QString &text)
{
    return Currency::parse(text.toStdString());
}

QString money2(Currency value)
{
    return QString::fromStdString(value.toFixed(2));
}

// Steps "name=value": a tender by its catalogue key ("CARD2=4"), a total or a setting.
class PaymentTest : public SaleHubTest {
protected:
    // The name is looked up as a tender first and only then among the settings, so a setting must
    // not share its name with a catalogue key. ASSERT_NE needs a void function: an unknown name
    // fails the test but leaves only this call, and the steps after it still run.
    void apply(const QString &step)
    {
        const QString name = step.section(u'=', 0, 0);
        const QString value = step.section(u'=', 1);
        TPosMoney &m = sale->Money();
        if (const TenderEntry *tender = TenderCatalogue::ByKey(name)) {
            m.SetAmount(*tender, cur(value));
            return;
        }
        const std::map<QString, std::function<void()>> steps{
            {"items", [&] { m.SetItemsTotal(cur(value)); }},
            {"sale", [&] { m.SetSaleTotal(cur(value)); }},
            {"cashout", [&] { m.SetCashOut(cur(value)); }},
            {"tip", [&] { m.SetTip(cur(value)); }},
            {"overpay", [&] { foundation->Store().SetOverPay(value == "1"); }},
            {"card2cashout", [&] { foundation->Store().SetCardCashOut(2, value == "1"); }},
            {"card1min", [&] { foundation->Ini().CardMinimum(1).SetValue(cur(value)); }},
            {"layby", [&] { foundation->Store().SetLaybyDeposit(value.toInt()); }},
            {"limit", [&] { foundation->Ini().DepositLimit.SetValue(cur(value)); }},
        };
        auto it = steps.find(name);
        ASSERT_NE(it, steps.end()) << step.toStdString();
        it->second();
    }
};

// "due 0.02", "change 15.00 over", "change 0.00 under1", "change 5.00 ok".
QString balanceText(const PaymentBalance &b)
{
    // Ok is printed from its own flag, not inferred from the others, so a missing "ok" is an
    // assertion too: "change 15.00 over" also says that the payment may not be closed.
    QString text = (b.Owing ? QStringLiteral("due ") : QStringLiteral("change ")) + money2(b.Amount);
    if (b.OverTendered)
        text += QStringLiteral(" over");
    if (b.UnderTenderedCard != 0)
        text += QStringLiteral(" under%1").arg(b.UnderTenderedCard);
    if (b.Ok)
        text += QStringLiteral(" ok");
    return text;
}

// What a case reads, by name; "dueKEY" and "cashoutKEY" name a tender.
QString read(PaymentSession &s, const QString &name)
{
    if (name.startsWith("due"))
        return money2(s.DueFor(*TenderCatalogue::ByKey(name.mid(3))));
    // Tested before the map: "cashoutforCARD2" loses ten characters to leave CARD2, while plain
    // "cashout" lacks the full prefix and falls through to CashOutPossible.
    if (name.startsWith("cashoutfor"))
        return s.CashOutAllowedFor(TenderCatalogue::ByKey(name.mid(10))) ? "yes" : "no";
    const std::map<QString, std::function<QString()>> values{
        {"balance", [&] { return balanceText(s.Balance(false)); }},
        {"refund", [&] { return balanceText(s.Balance(true)); }},
        {"count", [&] { return QString::number(s.CountTenders()); }},
        {"moves", [&] { return QString(s.MovesAllOnSelect(false) ? "yes" : "no"); }},
        {"cashout", [&] { return QString(s.CashOutPossible() ? "yes" : "no"); }},
    };
    auto it = values.find(name);
    // An unknown name comes back as a text that no row expects, so a mistyped row fails and shows
    // the name.
    return it == values.end() ? "no value " + name : it->second();
}

// One row of the rules table: the steps run in the given order, then the expectations are read.
// The name becomes part of the gtest name, so it must be unique and hold no spaces or punctuation.
struct SessionCase {
    const char *name;
    QStringList steps;
    // "name=value" as read.
    QStringList expect;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SessionCase; without it a failing row would be printed as raw bytes.
void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

// Cash rounds the due and a card does not: 10.00 against 10.02 leaves nothing owing in cash but
// 0.02 on a card. With 30.00 on a plain card and 10.00 cash, a sale of 35.00 gives 5.00 change and
// is ok; with the card at 35.00 the change equals all the cash and counts as over-tendered. A
// tender's own amount is left out of its due: with 20.00 on CARD1, CARD1 may still take 35.00 but
// CASH only 15.00. CHARGE and ROOM are not counted as listed tenders.
const SessionCase sessionCases[] = {
    {"CashTwoCentsShortRoundsToChange", {"sale=10.02", "CASH=10"}, {"balance=change 0.00 ok"}},
    {"CardAloneTwoCentsShortIsDue", {"sale=10.02", "CARD1=10"}, {"balance=due 0.02"}},
    {"CardWithoutCashOutOverTendered", {"sale=35", "CARD1=50"}, {"balance=change 15.00 over"}},
    {"CardUnderTheDueAndCashOverIt", {"sale=35", "CASH=10", "CARD1=30"}, {"balance=change 5.00 ok"}},
    {"CardTheWholeDueAndCashEqualToTheChange", {"sale=35", "CASH=10", "CARD1=35"},
     {"balance=change 10.00 over"}},
    {"CardUnderItsMinimum", {"card1min=5", "sale=35", "CASH=31", "CARD1=4"}, {"balance=change 0.00 under1"}},
    {"CardWithCashOutMayBeOverTendered", {"card2cashout=1", "sale=35", "CARD2=50"}, {"balance=change 15.00 ok"}},
    {"ChequeOverTenderedByTheStoreSetting", {"overpay=1", "sale=20", "CHEQUE=25"}, {"balance=change 5.00 ok"}},
    {"ChequeOverTenderedWithoutIt", {"sale=20", "CHEQUE=25"}, {"balance=change 5.00 over"}},
    {"RefundMustBeTenderedExactly", {"sale=-10", "CASH=-5"}, {"refund=due -5.00", "balance=change 0.00 ok"}},
    {"RefundExact", {"sale=-10", "CASH=-10"}, {"refund=change 0.00 ok"}},
    {"DueOfATenderBesideTheOthers", {"sale=35", "CARD1=20"}, {"dueCASH=15.00", "dueCARD1=35.00", "dueVOUCHER=15.00"}},
    {"DueOfCashIsCashRounded", {"sale=12.42"}, {"dueCASH=12.40", "dueCARD1=12.42"}},
    {"DueNeverBelowNothing", {"sale=35", "CARD1=50"}, {"dueCASH=0.00"}},
    {"CountOfListedTenders", {"sale=35", "CHARGE=5"}, {"count=0", "moves=no"}},
    {"OneTenderHoldingAllMovesOnSelect", {"sale=35", "VOUCHER=35"}, {"count=1", "moves=yes"}},
    {"SeveralTenders", {"sale=35", "CASH=5", "CARD1=30", "ROOM=1"}, {"count=2", "moves=no"}},
    {"CashOutByTheCardsSetting", {"card2cashout=1"}, {"cashoutforCARD2=yes", "cashoutforCARD1=no", "cashoutforCASH=no"}},
    {"CashOutOfAChequeByOverPay", {"overpay=1"}, {"cashoutforCHEQUE=yes", "cashoutforVOUCHER=no"}},
    {"CashOutBarredByCash", {"sale=10", "CASH=5", "CARD1=5"}, {"cashout=no"}},
    {"CashOutBarredByACardWithoutIt", {"sale=10", "CARD1=10"}, {"cashout=no"}},
    {"CashOutOnACardWithIt", {"card2cashout=1", "sale=10", "CARD2=10"}, {"cashout=yes"}},
    {"CashOutBarredByShopperDollars", {"card2cashout=1", "sale=10", "CARD2=5", "SHOPPER=5"}, {"cashout=no"}},
};

class SessionTest : public PaymentTest, public ::testing::WithParamInterface<SessionCase> {};

// All expectations of a row are read from one session, so a row can compare two readings of the
// same state. The refund row does: -5.00 tendered of -10.00 is "due -5.00" for Balance(true) but
// "change 0.00 ok" for Balance(false).
TEST_P(SessionTest, Rules)
{
    for (const QString &step : GetParam().steps)
        apply(step);
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    for (const QString &want : GetParam().expect) {
        const QString name = want.section(u'=', 0, 0);
        EXPECT_EQ(read(s, name), want.section(u'=', 1)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Payment, SessionTest, ::testing::ValuesIn(sessionCases),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- receipt copies ----

struct CopiesCase {
    const char *name;
    const char *saleType;
    QStringList steps;
    std::map<int, int> numRcpt;
    int expected;
};

void PrintTo(const CopiesCase &c, std::ostream *os)
{
    *os << c.name;
}

class CopiesTest : public PaymentTest, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(CopiesTest, LargestCountOfTheTendersUsed)
{
    // All twelve kinds are written, not just those in the row, so the result does not rest on the
    // settings' defaults. A row with an empty map that expects 0 therefore shows that no kind was
    // consulted.
    for (int kind = 1; kind <= 12; ++kind)
        foundation->Ini().NumRcpt(kind).SetValue(GetParam().numRcpt.contains(kind) ? GetParam().numRcpt.at(kind) : 1);
    for (const QString &step : GetParam().steps)
        apply(step);
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    EXPECT_EQ(s.ReceiptCopies(QLatin1String(GetParam().saleType)), GetParam().expected);
}

// The largest count wins, not the sum: cash at 1 and CARD3, read from kind 9, at 2 give 2.
// Negative amounts count as use, so the three tenders at -1 pick 5 out of 2, 5 and 3, while the 9
// of kind 1 is ignored because there is no cash. CHG and LBY get copies without any tender. A
// count of 0 is honoured: CARD6 at 0.01 reads kind 12 and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Sales, CopiesTest,
    ::testing::Values(CopiesCase{"CashAndCard3", "PUR", {"CASH=5", "CARD3=5"}, {{9, 2}}, 2},
                      CopiesCase{"Charge", "CHG", {}, {{5, 3}}, 3},
                      CopiesCase{"Nothing", "PUR", {}, {}, 0},
                      CopiesCase{"LaybyPayment", "LPY", {"CASH=1"}, {{3, 4}}, 4},
                      CopiesCase{"LaybyAlone", "LBY", {}, {}, 1},
                      CopiesCase{"ChequeVoucherShopper", "PUR", {"CHEQUE=-1", "VOUCHER=-1", "SHOPPER=-1"},
                                 {{2, 2}, {4, 5}, {6, 3}, {1, 9}}, 5},
                      CopiesCase{"Card6AtNought", "PUR", {"CARD6=0.01"}, {{12, 0}}, 0},
                      CopiesCase{"RoomChargeCountsNothing", "PUR", {"ROOM=5"}, {}, 0}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- limits, the refund choice, quick cash ----

using LimitTest = PaymentTest;

// 15% of 33.33 is 4.9995 and of -33.37 is -5.0055, so both need rounding to the nearest cent;
// cutting off the extra digits would give 4.99 and -5.00.
TEST_F(LimitTest, LaybyDepositIsThePercentOfTheItemsToTheCent)
{
    apply("layby=15");
    apply("items=33.33");
    EXPECT_EQ(PaymentSession(sale->Money(), foundation->Ini(), foundation->Store()).LaybyDeposit(), cur("5.00"));
    apply("items=-33.37");
    EXPECT_EQ(PaymentSession(sale->Money(), foundation->Ini(), foundation->Store()).LaybyDeposit(), cur("-5.01"));
}

// The limit itself is already refused: 99.99 passes and 100.00 does not. An empty text means the
// deposit is accepted.
TEST_F(LimitTest, ShopperDepositBelowTheLimitOnly)
{
    apply("limit=100");
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    EXPECT_EQ(s.ShopperDepositRefusal(cur("99.99")), QString());
    EXPECT_EQ(s.ShopperDepositRefusal(cur("100")), "Frequent shopper deposit is limited to $100.00");
}

// DropTipForPartPay reports whether there was a tip to remove, hence true once and false on the
// second call. The amounts are checked with the tip gone: zero is Nothing, 30.00 of 30.00 is taken
// and one cent more is TooMuch.
TEST_F(LimitTest, PartPaymentUpToTheDueAndNeverWithATip)
{
    apply("sale=30");
    apply("tip=2");
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    EXPECT_TRUE(s.DropTipForPartPay());
    EXPECT_EQ(sale->Money().TipAmount(), Currency());
    EXPECT_FALSE(s.DropTipForPartPay());
    EXPECT_EQ(s.CheckPartPay(Currency()), PaymentSession::PartPay::Nothing);
    EXPECT_EQ(s.CheckPartPay(cur("30")), PaymentSession::PartPay::Take);
    EXPECT_EQ(s.CheckPartPay(cur("30.01")), PaymentSession::PartPay::TooMuch);
}

TEST_F(LimitTest, RefundDialogInRefundModeOrForANegativeTotal)
{
    // Built before the total is set: the session works on the sale's own money object, so later
    // steps show in its answers.
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    apply("sale=5");
    EXPECT_FALSE(s.NeedsRefund(false));
    EXPECT_TRUE(s.NeedsRefund(true));
    apply("sale=-0.01");
    EXPECT_TRUE(s.NeedsRefund(false));
}

TEST_F(LimitTest, QuickCashStartsAfreshWhenPaidAndFinishesWhenCovered)
{
    apply("sale=12");
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    const auto quick = [&s](const char *base, int dollars, bool compulsory) {
        const PaymentSession::QuickCash q = s.AddQuickCash(cur(base), dollars, compulsory);
        return money2(q.Amount) + (q.Finish ? " finish" : "");
    };
    // 10.00 does not cover 12.00, so the payment stays open; 5.00 + 10.00 = 15.00 does and
    // finishes, unless the compulsory flag holds it open.
    EXPECT_EQ(quick("0", 10, false), "10.00");
    EXPECT_EQ(quick("5", 10, false), "15.00 finish");
    EXPECT_EQ(quick("5", 10, true), "15.00");
    // With 12.00 in cash the sale is paid, so the next button replaces the amount: 5.00, not
    // 17.00. With the compulsory flag it is added instead, 12.00 + 5.00 = 17.00, and nothing
    // finishes.
    apply("CASH=12");
    EXPECT_EQ(quick("12", 5, false), "5.00 finish");
    EXPECT_EQ(quick("12", 5, true), "17.00");
}

TEST_F(LimitTest, CashStartsAsTheQuickCashTheDueOrNothing)
{
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    apply("sale=12.42");
    sale->Money().SetQuickCash(cur("20"));
    s.PrefillCash(true, false);
    EXPECT_EQ(sale->Money().CashAmount(), cur("20"));
    // The quick cash belongs to the sale; a part payment starts from the due.
    s.PrefillCash(false, false);
    // The due is rounded for cash, 12.42 to 12.40, and the 20.00 still held as quick cash is
    // passed over.
    EXPECT_EQ(sale->Money().CashAmount(), cur("12.40"));
    sale->Money().SetQuickCash(Currency());
    apply("cashout=10");
    // With true as the second argument the cash out of 10.00 stays and cash starts at zero; with
    // false the cash out is cleared and the due goes in.
    s.PrefillCash(true, true);
    EXPECT_EQ(sale->Money().CashAmount(), Currency());
    EXPECT_EQ(sale->Money().CashOutAmount(), cur("10"));
    s.PrefillCash(true, false);
    EXPECT_EQ(sale->Money().CashOutAmount(), Currency());
    EXPECT_EQ(sale->Money().CashAmount(), cur("12.40"));
}

// The smaller of the available dollars and the due goes in, with the due rounded as for cash. The
// second call gives 12.40 and not 7.40, because the 5.00 already on this tender does not reduce
// its own due. With no available figure, the refund takes the whole -12.40.
TEST_F(LimitTest, ShopperDollarsTakeTheDueUpToWhatIsAvailable)
{
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    apply("sale=12.42");
    s.PrefillShopperDollars(cur("5"));
    EXPECT_EQ(sale->Money().Amount(TenderCatalogue::Get("SHOPPER")), cur("5"));
    s.PrefillShopperDollars(cur("50"));
    EXPECT_EQ(sale->Money().Amount(TenderCatalogue::Get("SHOPPER")), cur("12.40"));
    apply("sale=-12.42");
    s.PrefillShopperDollars(std::nullopt);
    EXPECT_EQ(sale->Money().Amount(TenderCatalogue::Get("SHOPPER")), cur("-12.40"));
}

// MoveAllTo empties the other tenders as well as filling the chosen one: the total equals CARD2's
// amount only if the 5.00 cash and the 3.00 on CARD1 are gone. Moving on to cash turns 12.42 into
// 12.40, as the due is worked out for the receiving tender.
TEST_F(LimitTest, MoveAllPutsTheWholeDueOnOneTender)
{
    apply("sale=12.42");
    apply("CASH=5");
    apply("CARD1=3");
    PaymentSession s(sale->Money(), foundation->Ini(), foundation->Store());
    s.MoveAllTo(*TenderCatalogue::ByKey("CARD2"));
    EXPECT_EQ(sale->Money().GetTotalTendered(), cur("12.42"));
    EXPECT_EQ(sale->Money().Amount(*TenderCatalogue::ByCard(2)), cur("12.42"));
    s.MoveAllTo(TenderCatalogue::Cash());
    EXPECT_EQ(sale->Money().CashAmount(), cur("12.40"));
    EXPECT_EQ(sale->Money().Amount(*TenderCatalogue::ByCard(2)), Currency());
}

// After 3 comes nought, and a text outside the cycle, such as 7, starts again at 1.
TEST(CopiesButton, CyclesOneTwoThreeNought)
{
    EXPECT_EQ(PaymentSession::NextCopies("1"), "2");
    EXPECT_EQ(PaymentSession::NextCopies("2"), "3");
    EXPECT_EQ(PaymentSession::NextCopies("3"), "0");
    EXPECT_EQ(PaymentSession::NextCopies("0"), "1");
    EXPECT_EQ(PaymentSession::NextCopies("7"), "1");
}

// ---- the catalogue ----

TEST(TenderCatalogue, EverySlotOnceAndKeysAndCodesUnique)
{
    QSet<int> seenSlots, codes;
    QSet<QString> keys, partPays;
    for (const TenderEntry &e : TenderCatalogue::All()) {
        EXPECT_FALSE(seenSlots.contains(e.Slot)) << e.Key;
        seenSlots << e.Slot;
        EXPECT_FALSE(keys.contains(e.Key)) << e.Key;
        keys << e.Key;
        EXPECT_FALSE(partPays.contains(e.PartPayCode)) << e.Key;
        partPays << e.PartPayCode;
        // A form code of 0 stands for no code, so entries may share it and ByFormCode(0) finds
        // nothing.
        if (e.FormCode != 0) {
            EXPECT_FALSE(codes.contains(e.FormCode)) << e.Key;
            codes << e.FormCode;
        }
        EXPECT_NE(e.DrawerRank, TenderCatalogue::CashOutRank) << e.Key;
        EXPECT_EQ(TenderCatalogue::ByPartPayCode(e.PartPayCode), &e);
        EXPECT_EQ(TenderCatalogue::ByKey(e.Key), &e);
        EXPECT_EQ(TenderCatalogue::BySlot(e.Slot), &e);
    }
    for (int slot = TenderCatalogue::CashSlot; slot < TenderCatalogue::SlotCount; ++slot)
        EXPECT_TRUE(seenSlots.contains(slot)) << slot;
    // The loop above finds missing slots and this size finds surplus ones, so an entry with a new
    // slot has to come with a change of SlotCount.
    EXPECT_EQ(seenSlots.size(), TenderCatalogue::SlotCount + 1);
    for (int card = 1; card <= TenderCatalogue::CardCount; ++card)
        EXPECT_EQ(TenderCatalogue::ByCard(card)->Slot, card);
    EXPECT_EQ(TenderCatalogue::ByKey("EFTPOS"), nullptr);
    EXPECT_EQ(TenderCatalogue::ByFormCode(0), nullptr);
    EXPECT_EQ(TenderCatalogue::ByCard(7), nullptr);
}

// Stored sales and sales summaries keep these orders, whatever order receipts print.
TEST(TenderCatalogue, PartPaymentsAndDrawerRowsKeepTheirStoredOrder)
{
    const auto keys = [](const std::vector<const TenderEntry *> &entries) {
        QStringList k;
        for (const TenderEntry *e : entries)
            k << e->Key;
        return k.join(u',');
    };
    EXPECT_EQ(keys(TenderCatalogue::InPartPayOrder()),
              "CASH,CHEQUE,CARD1,CARD2,CARD3,CARD4,CARD5,CARD6,CHARGE,VOUCHER,SHOPPER,ROOM");
    EXPECT_EQ(keys(TenderCatalogue::InDrawerOrder()), "ROOM,VOUCHER,SHOPPER,CHEQUE,CARD1,CARD2,CARD3,CARD4,CARD5,CARD6");
}

using CatalogueTest = SaleHubTest;

// Setting one tender and reading back all of them catches two entries that share a stored amount.
// ClearTenders has to open each round, or the previous round's 7.50 would still be read.
TEST_F(CatalogueTest, EachEntryHoldsItsOwnAmount)
{
    TPosMoney &m = sale->Money();
    for (const TenderEntry &set : TenderCatalogue::All()) {
        m.ClearTenders();
        m.SetAmount(set, cur("7.50"));
        for (const TenderEntry &e : TenderCatalogue::All())
            EXPECT_EQ(m.Amount(e), &e == &set ? cur("7.50") : Currency()) << set.Key << " read as " << e.Key;
        EXPECT_EQ(m.CashAmount(), set.isCash() ? cur("7.50") : Currency()) << set.Key;
        EXPECT_EQ(m.GetTotalTendered(), cur("7.50")) << set.Key;
    }
}

// Type 0 makes the setting a percentage and type 1 a fixed sum: 2 on 50.00 gives 1.00 and a total
// of 51.00, while 1.25 on the room's 10.00 stays 1.25.
TEST_F(CatalogueTest, SurchargeByTheEntrysSetting)
{
    TPosMoney &m = sale->Money();
    foundation->Ini().CardSurcharge(3).SetValue(cur("2"));
    foundation->Ini().CardSType(3).SetValue(0);
    foundation->Ini().RoomAmount.SetValue(cur("1.25"));
    foundation->Ini().RoomType.SetValue(1);
    m.SetAmount(*TenderCatalogue::ByCard(3), cur("50"));
    m.SetAmount(TenderCatalogue::Get("ROOM"), cur("10"));
    m.SetAmount(TenderCatalogue::Get("VOUCHER"), cur("10"));
    EXPECT_EQ(m.Surcharge(*TenderCatalogue::ByKey("CARD3")), cur("1"));
    EXPECT_EQ(m.Total(*TenderCatalogue::ByKey("CARD3")), cur("51"));
    EXPECT_EQ(m.Surcharge(*TenderCatalogue::ByKey("ROOM")), cur("1.25"));
    EXPECT_EQ(m.Surcharge(*TenderCatalogue::ByKey("VOUCHER")), Currency());
}

// A card takes both its names from its setting, while SHOPPER goes by one name in the list and
// another on the receipt.
TEST_F(CatalogueTest, CardsAreNamedByTheirSetting)
{
    foundation->Ini().CardName(2).SetValue("AMEX");
    const TenderEntry &card = *TenderCatalogue::ByCard(2);
    EXPECT_EQ(card.ListName(foundation->Ini()), "AMEX");
    EXPECT_EQ(card.ReceiptName(foundation->Ini()), "AMEX");
    EXPECT_EQ(TenderCatalogue::ByKey("SHOPPER")->ListName(foundation->Ini()), "Freq Shopper");
    EXPECT_EQ(TenderCatalogue::ByKey("SHOPPER")->ReceiptName(foundation->Ini()), "Bonus Dollars");
    EXPECT_FALSE(TenderCatalogue::ByKey("CHARGE")->OnReceipt());
}

} // namespace
