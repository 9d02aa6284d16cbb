// The one assembly of the checkout: what its steps print, kick, ask and confirm reaches the till's
// printer and the program's own side it was made with.

#include "support/till/CheckoutScenarioFixture.h"
#include "support/till/RecordingCheckoutPrinter.h"
#include "support/till/RecordingCheckoutUser.h"
#include "support/till/ScriptedPaymentPrompts.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/sale/payment/CheckoutFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace norvik;

// Builds the checkout through MakeCheckout over the scenario books and checks that its side
// effects land on the two recorders handed in. Printing, drawer kicks and card purchases show up
// on the recording printer; cancel reasons and display lines show up on the recording user. SetUp
// wires parts, then checkout, then prompts, since each is built on the one before. Payments run
// through Total take their answers from the queue of scripted words, while the card test drives
// the checkout directly.
class CheckoutFactoryTest : public sale_test::CheckoutScenarioBooks {
protected:
    void SetUp() override
    {
        SetUpScenarioBooks();
        gate.OnClerkPassword = [](const TRightRequest &) -> TRightAnswer { return true; };
        // The finaliser goes in as a function, so it is looked up when called rather than bound
        // here.
        parts.emplace(TCheckout::TParts{*tenders, *ini, *store, state, sale, *clerk, *calc, till.Ui, *lini,
                                        [this]() -> SaleFinaliser & { return *finaliser; }});
        parts->Steps.emplace(TCheckout::TSaleSteps{*main, *tables, *menuActions});
        parts->Dm = *dm;
        checkout = MakeCheckout(*parts, gate, {}, printer, user);
        prompts = std::make_unique<norvik::test::ScriptedPaymentPrompts>(
            *checkout, [this](const QString &, const QString &Default) {
                return said.isEmpty() ? Default : said.takeFirst();
            });
    }
    void TearDown() override
    {
        // The prompts were built on *checkout, so they go first, and both go before the books that
        // the checkout's parts were taken from.
        prompts.reset();
        checkout.reset();
        TearDownScenarioBooks();
    }

    TRightGate gate;
    std::optional<TCheckout::TParts> parts;
    // Shared with the checkout, so a test can still read what was recorded and change Approve
    // midway.
    std::shared_ptr<norvik::test::RecordingCheckoutPrinter> printer =
        std::make_shared<norvik::test::RecordingCheckoutPrinter>();
    std::shared_ptr<norvik::test::RecordingCheckoutUser> user = std::make_shared<norvik::test::RecordingCheckoutUser>();
    std::unique_ptr<TCheckout> checkout;
    std::unique_ptr<norvik::test::ScriptedPaymentPrompts> prompts;
    // Answers for the prompts, taken from the front; once empty, each prompt gets its own default.
    QStringList said;
};

TEST_F(CheckoutFactoryTest, ACheckoutWithoutThePrinterOrTheUserSideIsRefused)
{
    EXPECT_THROW(MakeCheckout(*parts, gate, {}, nullptr, user), std::invalid_argument);
    EXPECT_THROW(MakeCheckout(*parts, gate, {}, printer, nullptr), std::invalid_argument);
}

TEST_F(CheckoutFactoryTest, PaymentsKickTheDrawerAndPrintThePartPaymentThroughThePrinter)
{
    ini->AllowPartPay.SetValue(true);
    addLine("APPLE", "20.00", 1);
    said << "PartPay" << "5.00";
    EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "PartPaid");
    ASSERT_EQ(printer->PartPayments.size(), 1);
    EXPECT_TRUE(printer->PartPayments[0].endsWith(" x1")) << printer->PartPayments[0].toStdString();
    EXPECT_EQ(printer->DrawerKicks, 1);

    // 5.00 of the 20.00 is already paid, so this Total settles the rest: a second drawer kick, but
    // no second part payment docket.
    said << "Paid";
    EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "Paid");
    EXPECT_EQ(printer->DrawerKicks, 2);
    EXPECT_EQ(printer->PartPayments.size(), 1);
}

TEST_F(CheckoutFactoryTest, ACancelledSaleAsksTheUserSideForItsReasonWhenTheStoreWantsOne)
{
    // Not only the recent items: the whole sale; the other boxes say yes.
    till.Ui.OnAsked = [](const QString &, const QStringList &Args) -> std::optional<QString> {
        if (Args.contains("Cancel Sale Option"))
            return QString("false");
        return std::nullopt;
    };
    addLine("APPLE", "20.00", 1);
    EXPECT_EQ(TCheckout::CancelName(checkout->CancelSale()), TCheckout::CancelName(TCheckout::Cancel::Sale));
    EXPECT_TRUE(user->Reasons.isEmpty());

    store->SetCancelExplain(true);
    addLine("PEAR", "7.50", 1);
    EXPECT_EQ(TCheckout::CancelName(checkout->CancelSale()), TCheckout::CancelName(TCheckout::Cancel::Sale));
    // The reason is asked with the cancelled sale's amount: 7.50 for the PEAR alone, as the 20.00
    // APPLE went with the first cancel.
    EXPECT_EQ(user->Reasons, QStringList{"7.50"});
}

TEST_F(CheckoutFactoryTest, TheCardAtOkGoesToThePrintersTerminalAndTheCustomerDisplay)
{
    lini->WriteString("Store", "EFTPOS Port", "COM5");
    addLine("APPLE", "20.00", 1);
    checkout->Begin(TCheckout::Mode::Sale);
    ASSERT_EQ(checkout->SetAmount(*TenderCatalogue::ByCard(1), Currency::parse("20.00")), TCheckout::Typed::Taken);
    // PayRefusal does more than answer: with a card amount typed it runs the terminal purchase,
    // and an empty string means the payment may go ahead.
    EXPECT_EQ(checkout->PayRefusal().toStdString(), "");
    EXPECT_EQ(printer->Terminal, QStringList{"purchase 20.00 0.00"});
    ASSERT_EQ(user->Display.size(), 1);
    EXPECT_TRUE(user->Display[0].startsWith("VISA|")) << user->Display[0].toStdString();

    // The typed 20.00 stands, so only the terminal's answer turns the second call into a refusal.
    printer->Approve = false;
    EXPECT_EQ(checkout->PayRefusal().toStdString(), "Refused: Not confirmed");
}

} // namespace
