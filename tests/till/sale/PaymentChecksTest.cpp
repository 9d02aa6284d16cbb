// The checks that end a payment: OK (cheque, cards, the EFTPOS terminal) and Charge Acc. (rights,
// choice, stop credit, limit with override), over the fixture's data module and a scripted user.

#include "DebtorBooksFixture.h"

#include "till/foundation/KavIni.h"
#include "till/sale/payment/PaymentChecks.h"
#include "till/sale/values/RightGate.h"

#include <functional>

using namespace norvik;
using namespace sale_test;

namespace {

// Runs the checks with scripted answers and records what they do: `calls` holds the seams used, in
// order, and boxes() gives the messages shown. A test fills the scripts before it calls a check.
class PaymentChecksTest : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        SetUpDebtors();
        // Questions take the scripted yes/no answers in order, then yes.
        till.Ui.OnAsked = [this](const QString &Name, const QStringList &) -> std::optional<QString> {
            // Only yes/no questions are answered here; other prompts, such as the clerk number,
            // are left to the answers queued with Ui.Answer.
            if (Name != u"MessageYesNo")
                return std::nullopt;
            return yesNo.isEmpty() ? QStringLiteral("true") : yesNo.takeFirst();
        };
        // Clerk 8 may sell on account and override limits; clerk 9 may do neither.
        for (const auto &[number, options] : {std::pair{"8", "00000010000000000010"}, std::pair{"9", "00000000000000000000"}}) {
            // Clerk numbers are stored right-aligned in five characters, and the options key is
            // "100" followed by that same five-character number. The four blanks written in the
            // key below therefore suit one-digit clerks only.
            data_test::addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", QString(number).rightJustified(5, u' ')}});
            ini->SetClerkOptions(QStringLiteral("100    ") + number, options);
        }
        // ABC owes 40 of a limit of 100, so it can take exactly 60 more. The charge cases below
        // are built around that figure.
        data_test::addRow(dm->tDebtors, {{"ACCOUNTNUM", "             ABC"}, {"SHRTNAME", "ABC"},
                                         {"TNAME", "Abc Ltd"}, {"LIMIT", "100"}, {"CURRENTBAL", "40"}});
        // The limit of 900 is far above the amounts charged, so a refusal for this account can
        // only come from its stop on credit.
        data_test::addRow(dm->tDebtors, {{"ACCOUNTNUM", "            STOP"}, {"SHRTNAME", "STOP"}, {"STOPCREDIT", "T"}, {"LIMIT", "900"}});
        data_test::addRow(dm->tDebtors, {{"ACCOUNTNUM", "            NOTE"}, {"SHRTNAME", "NOTE"}, {"COMMENTS3", "Ring the office"},
                                         {"LIMIT", "900"}});
    }

    // Builds the checks over the fixture's tenders, state and clerk, so two objects made in one
    // test see the same sale. The seams hold a pointer to the fixture, so the returned object must
    // not outlive it.
    TPaymentChecks checks(bool CheckClerkId = true)
    {
        TPaymentChecks::TSeams seams;
        seams.ShowLines = [this](const QString &Top, const QString &Bottom) { calls << "display|" + Top + "|" + Bottom; };
        // Both terminal seams record their amounts and then report success, so a declined card is
        // not covered by these tests.
        seams.EftPosPurchase = [this](Currency Amount, Currency CashOut) {
            calls << QString::fromStdString("purchase|" + Amount.toFixed(2) + "|" + CashOut.toFixed(2));
            return true;
        };
        seams.EftPosRefund = [this](Currency Amount) {
            calls << QString::fromStdString("refund|" + Amount.toFixed(2));
            return true;
        };
        // Takes the next scripted account. With none left it sets a blank account, which is how a
        // cancelled chooser is played.
        seams.SelectDebtor = [this] {
            calls << "choose";
            debtors->SetAccount(choices.isEmpty() ? QString() : choices.takeFirst());
        };
        seams.CalcTotals = [this] { calls << "calc"; };
        return TPaymentChecks(*tenders, *ini, *lini, *store, *clerk, debtors.get(), state, till.Ui, gate,
                              CheckClerkId, std::move(seams));
    }
    // The boxes and questions the clerk saw, "caption|text".
    QStringList boxes() const
    {
        // A fired entry starts with the name of the prompt, then the caption and the text. Cutting
        // off the first part leaves "caption|text", and prompts other than these two kinds are
        // skipped.
        QStringList out;
        for (const QString &f : till.Ui.Fired)
            if (f.startsWith("MessageOk|") || f.startsWith("MessageYesNo|"))
                out << f.section(u'|', 1);
        return out;
    }

    QStringList calls;
    QStringList choices;
    // Answers to yes/no questions, used from the front. An empty list means yes to each question,
    // so a test lists answers only up to its last no.
    QStringList yesNo;
    // Another clerk's right is typed on the keypad; the gate's seams are not asked.
    TRightGate gate;
};

// ---- OK ---------------------------------------------------------------------------------------

struct OkRow {
    const char *name;
    // Sets the tenders of a case, and also the cheque surcharge where the case needs one.
    std::function<void(TIni &, TPosMoney &)> tenders;
    // An empty port means that there is no terminal, and the clerk is asked to confirm the card
    // instead.
    const char *port;
    bool refund;
    bool result;
    QStringList boxes;
    QStringList calls;
};

class OkCase : public PaymentChecksTest, public ::testing::WithParamInterface<OkRow> {};

// The sale is always 50, and each row divides it among tenders. Comparing boxes and calls exactly
// also proves what did not happen, such as no purchase being sent after a refusal.
TEST_P(OkCase, ConfirmsChequeAndOneCard)
{
    const OkRow &row = GetParam();
    tenders->SetItemsTotal(money("50"));
    tenders->SetSaleTotal(money("50"));
    row.tenders(*ini, *tenders);
    lini->WriteString("Store", "EFTPOS Port", row.port);
    // The second argument says whether a room charge is still waiting to be posted; it stays false
    // here and has its own test below. On a mismatch the list of fired prompts is printed.
    EXPECT_EQ(checks().ConfirmOK(row.refund, false), row.result) << till.Ui.Fired.join('\n').toStdString();
    EXPECT_EQ(boxes(), row.boxes);
    EXPECT_EQ(calls, row.calls);
}

const Currency Fifty = money("50");

INSTANTIATE_TEST_SUITE_P(
    Table, OkCase,
    ::testing::Values(
        OkRow{"TwoCards",
              [](auto &, TPosMoney &m) {
                  // Two different cards are refused although 20 + 30 covers the sale.
                  m.SetAmount(*TenderCatalogue::ByCard(1), money("20"));
                  m.SetAmount(*TenderCatalogue::ByCard(3), money("30"));
              },
              "", false, false, {"Sorry|Sorry, the use of multiple cards is not allowed."}, {}},
        OkRow{"TwoCardsWithTerminal",
              [](auto &, TPosMoney &m) {
                  // A terminal does not lift the limit of one card, and the empty call list shows
                  // that the refusal comes before the display or the terminal is used.
                  m.SetAmount(*TenderCatalogue::ByCard(2), money("20"));
                  m.SetAmount(*TenderCatalogue::ByCard(6), money("30"));
              },
              "COM1", false, false, {"Sorry|Sorry, the use of multiple cards is not allowed."}, {}},
        OkRow{"SurchargedChequeBesideCash",
              [](TIni &ini, TPosMoney &m) {
                  // With a surcharge set, the cheque has to be the only tender, so the 20 in cash
                  // gets the sale refused.
                  ini.CheckAmount.SetValue(money("1"));
                  ini.CheckType.SetValue(1);
                  m.SetAmount(TenderCatalogue::Get("CHEQUE"), money("30"));
                  m.SetCash(money("20"));
              },
              "", false, false, {"Sorry|No other tender may be used with a cheque."}, {}},
        OkRow{"SurchargedChequeAloneIsConfirmed",
              [](TIni &ini, TPosMoney &m) {
                  // The surcharge of 1 is added to the cheque of 50, so both the question and the
                  // customer display show $51.00.
                  ini.CheckAmount.SetValue(money("1"));
                  ini.CheckType.SetValue(1);
                  m.SetAmount(TenderCatalogue::Get("CHEQUE"), money("50"));
              },
              "", false, true, {"Confirmation|Was a cheque for $51.00 tendered?"}, {"display|Cheque|$51.00"}},
        OkRow{"UnsurchargedChequeBesideCash",
              [](auto &, TPosMoney &m) {
                  // Without a surcharge a cheque may stand beside cash, and it passes with no
                  // question and nothing on the display.
                  m.SetAmount(TenderCatalogue::Get("CHEQUE"), money("30"));
                  m.SetCash(money("20"));
              },
              "", false, true, {}, {}},
        OkRow{"CardWithoutPortAsksTheClerk",
              [](auto &, TPosMoney &m) { m.SetAmount(*TenderCatalogue::ByCard(1), Fifty); }, "", false, true,
              {"Credit Card Confirmation|Credit Card Payment is: $50.00\r\n\r\nWas the amount received OK?"},
              {"display||$50.00"}},
        OkRow{"RefundWithPortRunsTheRefund",
              [](auto &, TPosMoney &m) { m.SetAmount(*TenderCatalogue::ByCard(1), Fifty); }, "COM1", true,
              true,
              {}, {"display||$50.00", "refund|50.00"}},
        OkRow{"CardWithCashOut",
              [](auto &, TPosMoney &m) {
                  // The card amount of 50 includes the cash out. The terminal gets the two parts
                  // separately, 50 - 15 = 35 as the purchase and 15 as cash out, while the display
                  // shows the full 50.
                  m.SetAmount(*TenderCatalogue::ByCard(4), money("50"));
                  m.SetCashOut(money("15"));
              },
              "COM1", false, true, {}, {"display||$50.00", "purchase|35.00|15.00"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(PaymentChecksTest, CardWithoutPortTakesTheClerksNo)
{
    tenders->SetAmount(*TenderCatalogue::ByCard(1), money("10"));
    // Without this answer the question would get the default yes and the card would pass.
    yesNo << "false";
    EXPECT_FALSE(checks().ConfirmCard(false));
}

TEST_F(PaymentChecksTest, OkWaitsForAnUnpostedRoomCharge)
{
    tenders->SetAmount(TenderCatalogue::Get("ROOM"), money("10"));
    // The tenders are the same in both calls, so only the waiting room charge can make the first
    // one fail.
    EXPECT_FALSE(checks().ConfirmOK(false, true));
    EXPECT_TRUE(checks().ConfirmOK(false, false));
}

TEST_F(PaymentChecksTest, IllegalChequeCashOutIsShownAndKeepsTheCashOut)
{
    ini->CheckAmount.SetValue(money("1"));
    ini->CheckType.SetValue(1);
    tenders->SetItemsTotal(money("50"));
    tenders->SetSaleTotal(money("50"));
    // The cheque is larger than the 50 sale, and what is left over is turned down as cash out. The
    // clerk sees an error box, the OK fails, and the cash out remains zero instead of keeping the
    // refused amount.
    tenders->SetAmount(TenderCatalogue::Get("CHEQUE"), money("60.02"));
    EXPECT_FALSE(checks().ConfirmOK(false, false));
    EXPECT_TRUE(boxes().contains("Error|Cash Out Amount is not a legal value"));
    EXPECT_TRUE(tenders->CashOutAmount().isZero());
}

// ---- Charge Acc. ------------------------------------------------------------------------------

struct ChargeRow {
    const char *name;
    // Items total, cash, cash out, card 1.
    const char *items;
    const char *cash;
    const char *cashOut;
    const char *card;
    // Accounts picked in turn, one for each time the chooser opens; an empty list cancels it.
    QStringList choices;
    // Scripted answers: clerk numbers and yes/no, in order.
    QStringList clerks;
    QStringList yesNo;
    // Some refusals are silent, so the result has to be read together with the list of boxes.
    bool result;
    QStringList boxes;
};

class ChargeCase : public PaymentChecksTest, public ::testing::WithParamInterface<ChargeRow> {};

// Loads one row into the tenders and the scripts, then runs the charge once. All four amounts are
// set in each case, with zero standing for a tender that was not used.
TEST_P(ChargeCase, RightsChoiceStopCreditAndLimit)
{
    const ChargeRow &row = GetParam();
    tenders->SetItemsTotal(money(row.items));
    tenders->SetSaleTotal(money(row.items));
    tenders->SetCash(money(row.cash));
    tenders->SetCashOut(money(row.cashOut));
    tenders->SetAmount(*TenderCatalogue::ByCard(1), money(row.card));
    choices = row.choices;
    // The first number is for the right to sell on account, and a second one, where given, is for
    // the limit override.
    for (const QString &c : row.clerks)
        till.Ui.Answer("KeyBoardClerkNumber", c);
    for (const QString &a : row.yesNo)
        yesNo << a;
    EXPECT_EQ(checks().ChargeAccount(), row.result) << till.Ui.Fired.join('\n').toStdString();
    EXPECT_EQ(boxes(), row.boxes);
}

const QString Correct = "Correct Debtor?|Selected Debtor:\r\nABC  Abc Ltd\r\nIs this correct?";
// The figures are those of account ABC as stored. The balance is shown without the sale that is
// about to be charged.
const QString Overspent = "ACCOUNT OVERSPENT|ACCOUNT OVERSPENT\r\nCurrent Limit $100.00\r\nCurrent Balance "
                          "$40.00\r\nAllow manager override?";

// The limit counts the balance plus the sale: 40 + 60 = 100 passes without a question, while 40 +
// 60.01 = 100.01 asks for an override. The override needs a yes and then a clerk who holds that
// right. Cash already entered does not stop a charge, but a card amount or cash out does. After a
// no to "Correct Debtor?" the chooser opens again, so that case lists ABC twice.
INSTANTIATE_TEST_SUITE_P(
    Table, ChargeCase,
    ::testing::Values(
        ChargeRow{"BlankClerkEndsSilently", "10", "10", "0", "0", {"ABC"}, {""}, {}, false, {}},
        ChargeRow{"ClerkWithoutTheRightEndsSilently", "10", "10", "0", "0", {"ABC"}, {"9"}, {}, false, {}},
        ChargeRow{"CashOut", "10", "25", "15", "0", {"ABC"}, {"8"}, {}, false,
                  {"Non-Charge Sale|Cash out not allowed against a charge account"}},
        ChargeRow{"Card", "10", "0", "0", "10", {"ABC"}, {"8"}, {}, false,
                  {"Invalid method of payment|When using Charge, no other tender amounts are allowed!"}},
        ChargeRow{"WrongDebtorChoosesAgain", "10", "10", "0", "0", {"ABC", "ABC"}, {"8"}, {"false", "true"}, true,
                  {Correct, Correct}},
        ChargeRow{"CancelledChooser", "10", "10", "0", "0", {}, {"8"}, {}, false, {}},
        ChargeRow{"StopCredit", "10", "10", "0", "0", {"STOP"}, {"8"}, {}, false,
                  {"Correct Debtor?|Selected Debtor:\r\nSTOP  \r\nIs this correct?",
                   "WARNING - STOP CREDIT|This customer is on STOP CREDIT. This transaction may NOT continue."}},
        ChargeRow{"LimitReachedExactly", "60", "60", "0", "0", {"ABC"}, {"8"}, {}, true, {Correct}},
        ChargeRow{"OneCentOverAndOverridden", "60.01", "0", "0", "0", {"ABC"}, {"8", "8"}, {}, true,
                  {Correct, Overspent}},
        ChargeRow{"OverrideRefused", "60.01", "0", "0", "0", {"ABC"}, {"8"}, {"true", "false"}, false,
                  {Correct, Overspent}},
        ChargeRow{"OverrideWithoutTheRight", "60.01", "0", "0", "0", {"ABC"}, {"8", "9"}, {}, false,
                  {Correct, Overspent}},
        ChargeRow{"UnknownOverrideClerkIsShown", "60.01", "0", "0", "0", {"ABC"}, {"8", "99"}, {}, false,
                  {Correct, Overspent, "Error|Clerk 99 does not exist !"}},
        ChargeRow{"OperatorMessage", "10", "0", "0", "0", {"NOTE"}, {"8"}, {}, true,
                  {"Correct Debtor?|Selected Debtor:\r\nNOTE  \r\nIs this correct?",
                   "Operator Message|Operator Message\r\nRing the office"}}),
    [](const auto &row) { return std::string(row.param.name); });

// A charge that passes moves the whole amount from cash to the CHARGE tender, sets the sale type
// and has the totals worked out again.
TEST_F(PaymentChecksTest, PassedChargePutsTheSaleOnTheAccount)
{
    // Three is set for this entry so that the copies reported after the charge can be traced to
    // it.
    ini->NumRcpt(5).SetValue(3);
    tenders->SetItemsTotal(money("25"));
    tenders->SetSaleTotal(money("25"));
    tenders->SetCash(money("25"));
    choices = {"ABC"};
    till.Ui.Answer("KeyBoardClerkNumber", "8");
    // The typed order number has 22 characters and only the first 20 are kept, the same length
    // that the prompt is given.
    till.Ui.Answer("KeyBoardText", "PO-1234567890123456789");
    // The object is kept in a variable because the number of receipt copies is asked of it after
    // the charge.
    TPaymentChecks c = checks();
    ASSERT_TRUE(c.ChargeAccount());
    EXPECT_EQ(state.GetSaleType(), "CHG");
    EXPECT_EQ(tenders->Amount(TenderCatalogue::Get("CHARGE")), money("25"));
    EXPECT_TRUE(tenders->CashAmount().isZero());
    EXPECT_EQ(state.GetCustomerOrderNo(), "PO-12345678901234567");
    EXPECT_EQ(c.ReceiptCopies(), 3);
    EXPECT_TRUE(calls.contains("calc"));
    EXPECT_TRUE(till.Ui.Fired.contains("KeyBoardText||20|Please enter customer Purchase Order number"));
}

TEST_F(PaymentChecksTest, DefaultCheckCurrentClerkIdAsksEvenAHolder)
{
    // Clerk 7 holds the debtor-sale right; the default still asks for a clerk ID.
    ini->SetClerkOptions("100    7", "00000000000000000010");
    clerk->SetClerk("7");
    choices = {"ABC"};
    // A blank clerk number ends the first charge before the chooser opens, so the scripted ABC is
    // still there for the second one.
    till.Ui.Answer("KeyBoardClerkNumber", "");
    EXPECT_FALSE(checks(true).ChargeAccount());
    EXPECT_TRUE(till.Ui.Fired.contains("KeyBoardClerkNumber||true|Enter Clerk ID"));
    // Cleared so that the last check sees only the prompts of the second run.
    till.Ui.Fired.clear();
    tenders->SetCash(Currency());
    // With the check of the clerk ID turned off, the current clerk's own right is enough and no
    // number is asked for.
    EXPECT_TRUE(checks(false).ChargeAccount());
    EXPECT_FALSE(till.Ui.Fired.contains("KeyBoardClerkNumber||true|Enter Clerk ID"));
}

TEST_F(PaymentChecksTest, UnknownChargeClerkEndsSilentlyAndKeepsTheCurrentClerk)
{
    // No clerk 99 exists. Here that ends the charge without a box, unlike an unknown number typed
    // for the limit override, which shows an error.
    till.Ui.Answer("KeyBoardClerkNumber", "99");
    EXPECT_FALSE(checks().ChargeAccount());
    EXPECT_TRUE(boxes().isEmpty());
    // The failed lookup must not switch the till to another clerk; the number comes back padded to
    // five characters.
    EXPECT_EQ(clerk->GetClerkNumber(), "    7");
}

} // namespace
