// The debtor invoice payment form, offscreen over the sale engine's fixture: the debtor chooser,
// the amount keypad (negative asked again, 0 ends), the payment form and the confirmation.
#include "support/till/SaleHubFixture.h"

#include "till/sale/customers/KavDebtor.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/payment/DebtorPayment.h"
#include "till/screen/payment/PaymentDialog.h"

#include <QApplication>
#include <QLabel>

using namespace norvik;
using norvik::test::SaleHubTest;

namespace {

// Payment double for the flow: PayDebtor notes the amount it is asked to take and answers with
// paid, so a case can end the flow at the tender. The other answers are fixed refusals and a copy
// count.
class CountedPayment : public TPaymentDialog {
public:
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency Amount) override
    {
        asked.push_back(Amount);
        return paid;
    }
    int ReceiptCopies() const override { return 2; }
    std::vector<Currency> asked;
    bool paid = true;
};

// One row of the flow: what the clerk does, then how often the tender, the confirmation and the
// refusal message are expected. Amounts holds one keypad answer per asking.
struct FlowCase {
    const char *Name;
    bool Chosen;
    QStringList Amounts;
    bool Paid;
    int PayDebtorCalls;
    int Confirmations;
    int Sorry;
};

class DebtorPaymentFlow : public SaleHubTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(DebtorPaymentFlow, StepsUntilTheConfirmation)
{
    const FlowCase &c = GetParam();
    // The answers are queued before the form asks, in order: with "-5" and "50" the first asking
    // gets -5 and the second 50.
    for (const QString &a : c.Amounts)
        ui.Answer("KeyBoardMoney", a);
    CountedPayment payment;
    payment.paid = c.Paid;
    TfrmDebtorPayment form(SalesPartsOf(*foundation, *sale), payment);
    TPosDebtors &d = sale->Debtors();
    // Takes the place of the debtor chooser by filling the debtor table's fields. Returning early
    // leaves them untouched, which the form takes as no debtor chosen.
    form.Hooks.SelectDebtor = [&] {
        if (!c.Chosen)
            return;
        d.ACCOUNTNUM = "ABC";
        d.SHRTNAME = "ABCLTD";
        d.CNAME = "Abc";
        d.TNAME = "Trading Ltd";
        d.ADDR1 = "1 Main St";
        d.ADDR2 = "Northside";
        d.CURRENTBAL = Currency::parse("120");
    };
    int confirmations = 0;
    form.Hooks.Confirm = [&](TfrmDebtorPayment &f) {
        ++confirmations;
        EXPECT_EQ(f.ID_Code->text(), "ABCLTD");
        EXPECT_EQ(f.ID_Name->text(), "Abc Trading Ltd") << "a short CNAME is followed by TNAME";
        EXPECT_EQ(f.ID_Balance->text(), "$120.00");
        EXPECT_EQ(f.ID_Payment->text(), "$50.00");
        return false; // "&Cancel": nothing posted
    };
    // False in all five rows, as even the row that gets furthest has its confirmation refused by
    // the hook above.
    EXPECT_FALSE(form.TakePayment());
    EXPECT_EQ(int(payment.asked.size()), c.PayDebtorCalls);
    EXPECT_EQ(confirmations, c.Confirmations);
    EXPECT_EQ(ui.Fired.filter("A payment must be more than $0.00.").size(), c.Sorry) << ui.Fired.join('\n').toStdString();
    EXPECT_EQ(form.windowTitle(), "Debtor Invoice Payment");
}

// The counts show where a flow stops. "-5" then "50" gives one message, one tender and one
// confirmation; a refused tender has one PayDebtor call and no confirmation.
INSTANTIATE_TEST_SUITE_P(
    Flow, DebtorPaymentFlow,
    ::testing::Values(FlowCase{"NoDebtorChosen", false, {}, true, 0, 0, 0},
                      FlowCase{"ZeroEnds", true, {"0"}, true, 0, 0, 0},
                      FlowCase{"NegativeAskedAgain", true, {"-5", "50"}, true, 1, 1, 1},
                      FlowCase{"TenderCancelled", true, {"50"}, false, 1, 0, 0},
                      FlowCase{"ConfirmationCancelled", true, {"50"}, true, 1, 1, 0}),
    [](const auto &Case) { return std::string(Case.param.Name); });

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
