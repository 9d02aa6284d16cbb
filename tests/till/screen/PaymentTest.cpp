// The payment form over a hub with the sale globals: the summary and its OK rule, the modes and what
// each entry returns, the keypad, and input the form refuses. The form's modal run is replaced by a
// script per showing, so every step runs in order without timers.

#include "core/base/KavMiscFuncs.h"
#include "support/TestFiles.h"
#include "support/till/SaleHubFixture.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/payment/Payment.h"
#include "support/till/RungLine.h"
#include "till/sale/payment/Checkout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <optional>

using namespace norvik;
using norvik::test::SaleHubTest;
using norvik::test::ScriptedKeyboard;
using norvik::test::ScriptedPrompter;

namespace {

// Reads an amount from its decimal text, so the expected values in the tables below are written as
// the till prints them and compared as Currency, not as floating point.
Currency cur(const char *text)
{
    return Currency::parse(text);
}

using Script = std::function<void(TfPayment &)>;

// The form, its checkout and the hub share one state: a test sets totals, settings and modes
// through the accessors below, queues a script, calls PaySale or PayAmount, and checks the answer
// together with what was left in money() and state(). Googletest builds a new fixture for each
// test, so nothing carries over between tests, but the cases looped inside one test do share it.
class PaymentTest : public SaleHubTest {
protected:
    // The base builds the foundation and sale that everything after it reads, so it runs first.
    // The prompter is in place before the form exists, and the checkout is made before the form
    // that takes it.
    void SetUp() override
    {
        SaleHubTest::SetUp();
        previousPrompter = setPrompter(&prompter);
        // The till's user side shows its OK boxes through the prompter, as the window's does.
        ui.OnAsked = [](const QString &name, const QStringList &args) -> std::optional<QString> {
            // Questions other than the OK box get no answer from this hook. For the OK box the two
            // arguments are handed on in swapped order, and value() yields an empty string if one
            // is missing, so a short list does not stop the test.
            if (name != u"MessageOk")
                return std::nullopt;
            MiscFuncs::MessageOk(args.value(1), args.value(0));
            return QStringLiteral("true");
        };
        // Card 1 has no cash out and card 2 has it. The tests count on this difference when they
        // choose tcCard1 or tcCard1 + 1.
        ini().CardName(1).SetValue(QStringLiteral("VISA"));
        ini().CardName(2).SetValue(QStringLiteral("AMEX"));
        store().SetCardCashOut(1, false);
        store().SetCardCashOut(2, true);
        // A sale has a line to pay for (an empty one is refused); the totals are set by each test.
        test::ringLine(sell(), QStringLiteral("APPLE"), Currency::parse("1.00"), 1);
        // One set of parts goes to both the checkout and the form, so a total or setting changed
        // by a test is seen by both.
        const TSalesParts parts = SalesPartsOf(*foundation, *sale);
        checkout = CheckoutOf(parts, gate);
        form = std::make_unique<TfPayment>(*checkout, parts);
        // Each showing takes the next script; a form the script left open is cancelled.
        form->RunModal = [this](TfPayment &f) {
            // The script is taken off the list before it runs, so a second showing gets the next
            // one. A showing with no script left is cancelled at once, which is why several tests
            // call PaySale without queuing anything.
            ++shown;
            f.show();
            if (!scripts.isEmpty())
                scripts.takeFirst()(f);
            if (f.isVisible())
                f.reject();
        };
    }
    void TearDown() override
    {
        // The form goes while the hub it was built on is still up. The former prompter is put back
        // next, because the one installed here is a member and dies with the fixture.
        form.reset();
        setPrompter(previousPrompter);
        SaleHubTest::TearDown();
    }

    // Chooses a tender as a click on its row would. Changing the current row does not emit
    // itemClicked, so the signal is emitted by hand after it. The ASSERT leaves this helper alone,
    // not the calling script: the test is marked failed, yet the script's later steps still run.
    static void choose(TfPayment &f, int code)
    {
        const int row = f.TenderRow(code);
        ASSERT_GE(row, 0) << code;
        f.ID_Pay->setCurrentRow(row);
        emit f.ID_Pay->itemClicked(f.ID_Pay->item(row));
    }
    // Gives the tender names in list order. The name fills the first 13 characters of a row and
    // the amount follows, so "CASH         $   30.00" comes back as "CASH".
    static QStringList tenders(const TfPayment &f)
    {
        QStringList names;
        for (int row = 0; row < f.ID_Pay->count(); ++row)
            names << f.ID_Pay->item(row)->text().left(13).trimmed();
        return names;
    }

    // These accessors return references into the hub, so a test that writes through them changes
    // what the form reads.
    TIni &ini() { return foundation->Ini(); }
    TStore &store() { return foundation->Store(); }
    TPosMoney &money() { return sale->Money(); }
    TPosShopper &shopper() { return sale->Shopper(); }
    TPosDebtors &debtors() { return sale->Debtors(); }
    TSell &sell() { return sale->Sale(); }
    SaleState &state() { return sale->State(); }

    // Keeps the boxes shown in asked, written as kind, title and text with colons between, and
    // takes its replies from answers. Loops clear asked per case, or earlier boxes would be
    // compared again.
    ScriptedPrompter prompter;
    // Not owned; held so that TearDown can reinstate it.
    Prompter *previousPrompter = nullptr;
    // Declared ahead of the checkout that is built with it, so it is destroyed after it. The same
    // order holds between the checkout and the form.
    TRightGate gate;
    std::unique_ptr<TCheckout> checkout;
    std::unique_ptr<TfPayment> form;
    // One script per showing, taken from the front. Tests assign the whole list, which also drops
    // a script that was not used.
    QList<Script> scripts;
    // Counts the showings since SetUp; a test that checks it per case has to set it back to zero
    // itself.
    int shown = 0;
};

// ---- Summary -------------------------------------------------------------------------------------

struct SummaryCase {
    const char *name;
    const char *total;
    // Run after card 1's minimum has been cleared and before the form is shown; left empty when
    // the case needs no setting.
    std::function<void()> settings;
    Script steps;
    const char *caption;    // ID_DiffCap
    const char *difference; // ID_Difference, trimmed
    // Whether the OK button is enabled once the steps are done.
    bool ok;
    bool overTendered;
    // The label's text, or empty when the label must be hidden.
    const char *underTendered;
};

// The balance rules are PaymentSession's (its table tests); here the labels and OK follow them.
TEST_F(PaymentTest, SummaryDecidesWhetherOkMayBePressed)
{
    // Replaces the whole text at once and sends no key events, so the key filtering tested further
    // down plays no part here.
    const auto set = [](QLineEdit *edit, const char *text) { edit->setText(QLatin1String(text)); };
    const QList<SummaryCase> cases = {
        {"card alone two cents short is due", "10.02", {},
         [&](TfPayment &f) {
             // Choosing the card takes the pre-filled cash away: 10.02 less the card's 10.00
             // leaves 0.02 due. Had any cash stayed, the difference would be another figure.
             choose(f, TfPayment::tcCard1);
             set(f.ID_CreditAmt, "$10.00");
         },
         "Amount Due", "$ 0.02", false, false, ""},
        {"card without cash out over-tendered", "35.00", {},
         [&](TfPayment &f) {
             // 50.00 against 35.00 leaves 15.00, but card 1 cannot give it back as cash, so the
             // over-tendered label shows and OK stays off.
             choose(f, TfPayment::tcCard1);
             set(f.ID_CreditAmt, "$50.00");
         },
         "Change", "$ 15.00", false, true, ""},
        {"card under its minimum", "35.00", [this] { ini().CardMinimum(1).SetValue(cur("5.00")); },
         [&](TfPayment &f) {
             set(f.ID_CashIn, "$31.00");
             // Cash of 31.00 and 4.00 on the card make exactly 35.00, so the difference is
             // nothing. OK is still refused, because 4.00 is below the card's minimum of 5.00.
             choose(f, TfPayment::tcCard1);
             set(f.ID_CreditAmt, "$4.00");
         },
         "Change", "$ 0.00", false, false, "Under Tendered on VISA"},
        {"card with cash out may be over-tendered", "35.00", {},
         [&](TfPayment &f) {
             // The same 50.00 against 35.00 as on card 1, with the opposite outcome: card 2 gives
             // cash out, so the 15.00 may be handed over and OK is on.
             choose(f, TfPayment::tcCard1 + 1);
             set(f.ID_CreditAmt, "$50.00");
         },
         "Change", "$ 15.00", true, false, ""},
    };
    for (const SummaryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one set of settings, so a minimum set by one of them would otherwise
        // stay in force for those after it.
        ini().CardMinimum(1).SetValue(Currency());
        if (c.settings)
            c.settings();
        money().SetItemsTotal(cur(c.total));
        QString caption, difference, under;
        bool ok = false, over = false;
        // The labels and the button are read while the form is up: a child of a closed window
        // reports itself as not visible, so the two warning labels could not be told apart from
        // hidden ones after PaySale returns.
        scripts = {[&](TfPayment &f) {
            c.steps(f);
            caption = f.ID_DiffCap->text();
            difference = f.ID_Difference->text().simplified();
            ok = f.CM_MethodOK->isEnabled();
            over = f.ID_OverTend->isVisible();
            under = f.idUnderTender->isVisible() ? f.idUnderTender->text() : QString();
        }};
        // The scripts press neither OK nor Cancel, so the runner in SetUp rejects the form and the
        // answer is Cancelled even where OK was enabled.
        EXPECT_EQ(form->PaySale(false), TPaymentDialog::Cancelled);
        EXPECT_EQ(caption, QLatin1String(c.caption));
        EXPECT_EQ(difference, QLatin1String(c.difference));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(over, c.overTendered);
        EXPECT_EQ(under, QLatin1String(c.underTendered));
    }
}

TEST_F(PaymentTest, RunsModallyAndEnterPaysTheSale)
{
    // Without the runner the form takes its own modal run. PaySale then does not return until the
    // window closes, so the steps are handed to the driver beforehand.
    form->RunModal = nullptr;
    money().SetItemsTotal(cur("7.45"));
    QStringList seen;
    test::ModalDriver driver;
    driver.expect(QStringLiteral("Receive Payment"), QString(), [&](QWidget *w) {
        auto *f = static_cast<TfPayment *>(w);
        seen << f->ID_CashIn->text();
        // The pre-filled "$7.45" is replaced, not added to: typing 10 gives "$10", and 10.00 less
        // 7.45 leaves the change of 2.55.
        QTest::keyClicks(f->ID_CashIn, QStringLiteral("10"));
        seen << f->ID_CashIn->text() << f->ID_DiffCap->text() << f->ID_Difference->text().simplified();
        // Return accepts the form and ends the modal run, so it has to be the last step; the texts
        // are collected before it.
        QTest::keyClick(f->ID_CashIn, Qt::Key_Return);
    });
    EXPECT_EQ(form->PaySale(false), TPaymentDialog::Paid);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(driver.failures, QStringList());
    EXPECT_EQ(seen, QStringList({"$7.45", "$10", "Change", "$ 2.55"}));
    EXPECT_EQ(money().GetChange(), cur("2.55"));
}

// A cash tender its row cannot hold is refused at OK with "Price Too Large" before any other check:
// the form stays open and, corrected, pays the sale.
TEST_F(PaymentTest, TenderItsRowCannotHoldIsRefusedAtOk)
{
    money().SetItemsTotal(cur("5.00"));
    money().SetSaleTotal(cur("5.00"));
    int confirmed = 0;
    // Answers yes on any call and counts the calls. The count of 1 at the end shows that the
    // refused first OK did not get as far as this hook.
    form->Hooks.ConfirmOK = [&] { return ++confirmed > 0; };
    QStringList visible;
    scripts = {[&](TfPayment &f) {
        // Set directly because the keypad cannot build it: typing stops at five digits before the
        // point. The eight characters fit the edit's limit of nine, so the amount reaches OK
        // uncut.
        f.ID_CashIn->setText(QStringLiteral("$1000000"));
        f.CM_MethodOK->click();
        visible << (f.isVisible() ? "open" : "closed");
        // The same showing goes on with a tender that fits; 10.00 for 5.00 then closes the form
        // and leaves 5.00 change.
        f.ID_CashIn->setText(QStringLiteral("$10"));
        f.CM_MethodOK->click();
        visible << (f.isVisible() ? "open" : "closed");
    }};
    EXPECT_EQ(form->PaySale(false), TPaymentDialog::Paid);
    EXPECT_EQ(visible, QStringList({"open", "closed"}));
    EXPECT_EQ(confirmed, 1);
    const QStringList boxes = ui.Fired.filter(QStringLiteral("MessageOk"));
    // The box passes through the till's user side, so it is looked for among the fired events. The
    // ASSERT guards the reads of boxes[0] below it.
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].contains("Price Too Large")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("A tender of 1000000.00")) << boxes[0].toStdString();
    EXPECT_EQ(money().GetChange(), cur("5.00"));
}

// The name is padded to 13 characters, then come a dollar sign and the amount right-aligned in 8.
// A tender without an amount shows its padded name and nothing more. Columns built from spaces
// line up only in a fixed-pitch font, hence the check on the family.
TEST_F(PaymentTest, TenderListShowsAmountsInColumns)
{
    money().SetItemsTotal(cur("30.00"));
    QString cash, visa;
    scripts = {[&](TfPayment &f) {
        cash = f.ID_Pay->item(f.TenderRow(TfPayment::tcCash))->text();
        visa = f.ID_Pay->item(f.TenderRow(TfPayment::tcCard1))->text();
        EXPECT_EQ(f.ID_Pay->font().family(), QStringLiteral("Liberation Mono"));
        EXPECT_EQ(f.ID_CashIn->maxLength(), 9);
    }};
    form->PaySale(false);
    EXPECT_EQ(cash, QStringLiteral("CASH         $   30.00"));
    EXPECT_EQ(visa, QStringLiteral("VISA         "));
}

// The first $20 replaces the pre-filled 35.00, the second is added to it. With FastFinalise the
// first click leaves 15.00 owing and the form stays; the second makes 40.00, which covers the
// sale, so the form closes itself as paid with 5.00 change. Without the setting it stays open, and
// the runner cancels it.
TEST_F(PaymentTest, QuickCashReplacesThePrefillAndMayFinishAtOnce)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "FastFinalise" : "by hand");
        ini().FastFinalise.SetValue(fast);
        money().SetItemsTotal(cur("35.00"));
        QStringList seen;
        bool stillOpen = false;
        scripts = {[&](TfPayment &f) {
            f.ID_Q20->click();
            seen << f.ID_CashIn->text();
            f.ID_Q20->click();
            seen << f.ID_CashIn->text();
            stillOpen = f.isVisible();
        }};
        const int result = form->PaySale(false);
        EXPECT_EQ(seen, QStringList({"$20.00", "$40.00"}));
        EXPECT_EQ(stillOpen, !fast);
        EXPECT_EQ(result, fast ? TPaymentDialog::Paid : TPaymentDialog::Cancelled);
        if (fast) {
            EXPECT_EQ(money().GetChange(), cur("5.00"));
        }
    }
}

// The card's 50.00 exceeds the 35.00 total, so the remainder for cash would be minus 15.00. The
// Due button puts "$0.00" in the edit instead of a negative amount.
TEST_F(PaymentTest, DueNeverGoesBelowNothing)
{
    money().SetItemsTotal(cur("35.00"));
    QString cashText;
    scripts = {[&](TfPayment &f) {
        choose(f, TfPayment::tcCard1);
        f.ID_CreditAmt->setText(QStringLiteral("$50.00"));
        choose(f, TfPayment::tcCash);
        f.CM_Due->click();
        cashText = f.ID_CashIn->text();
    }};
    form->PaySale(false);
    EXPECT_EQ(cashText, QStringLiteral("$0.00"));
}

// A refund gives no change, so OK needs the exact amount. The first state is the pre-filled 20.00,
// which is on; 19.00 and 21.00 turn it off and 20.00 turns it on again, which lets the click after
// the loop pay.
TEST_F(PaymentTest, RefundMustBeTenderedExactly)
{
    state().EnterRefundMode();
    money().SetItemsTotal(cur("20.00"));
    money().SetSaleTotal(cur("20.00"));
    QList<bool> okStates;
    scripts = {[&](TfPayment &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Pay Refund"));
        okStates << f.CM_MethodOK->isEnabled();
        for (const char *text : {"$19.00", "$21.00", "$20.00"}) {
            f.ID_CashIn->setText(QLatin1String(text));
            okStates << f.CM_MethodOK->isEnabled();
        }
        f.CM_MethodOK->click();
    }};
    EXPECT_EQ(form->PaySale(false), TPaymentDialog::Paid);
    EXPECT_EQ(okStates, QList<bool>({true, false, false, true}));
    // Paid: the Total that asked leaves refund mode, not the form.
    EXPECT_TRUE(state().InRefundMode());
}

// With a shopper account set, the form opens on the shopper's tender. A sale takes the smaller of
// balance and due: 10.00 of 35.00 with 10.00 available, 35.00 with 50.00 available. A refund puts
// the full 35.00 back even with a balance of nothing.
TEST_F(PaymentTest, ShopperDollarsTakeTheDueUpToTheBalance)
{
    // The account is what makes the shopper's tender the chosen one when the form opens; the other
    // tests leave it unset and start on cash.
    shopper().TrimmedAccount = QStringLiteral("00042");
    const struct {
        const char *name;
        bool refund;
        const char *available;
        int page;
        const char *shown;
    } cases[] = {
        {"balance below the due", false, "10.00", TfPayment::pgFreqShop, "$10.00"},
        {"balance above the due", false, "50.00", TfPayment::pgFreqShop, "$35.00"},
        {"refund whatever the balance", true, "0.00", TfPayment::pgFreqShopRefund, "$35.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shopper().DOLLAVAIL = cur(c.available);
        c.refund ? state().EnterRefundMode() : state().LeaveRefundMode();
        money().SetItemsTotal(cur("35.00"));
        money().SetSaleTotal(cur("35.00"));
        int page = -1, code = 0;
        QString shownText, capped;
        Currency cash;
        scripts = {[&](TfPayment &f) {
            page = f.Book->currentIndex();
            code = f.TenderCode(f.ID_Pay->currentRow());
            shownText = (c.refund ? f.ID_FreqRef : f.ID_FreqIn)->text();
            // In the first case 25.00 is still owed after the shopper's 10.00, and cash
            // nevertheless stays at zero: the rest is not filled in elsewhere.
            cash = money().CashAmount();
            if (!c.refund) {
                // What is typed is cut to the balance, not to the due: with 50.00 available and
                // 35.00 owed, "$99.00" becomes "$50.00". The refund page has its own edit and is
                // left out of this step.
                f.ID_FreqIn->setText(QStringLiteral("$99.00"));
                capped = f.ID_FreqIn->text();
            }
        }};
        form->PaySale(false);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(code, TfPayment::tcShopper);
        EXPECT_EQ(shownText, QLatin1String(c.shown));
        EXPECT_TRUE(cash.isZero());
        if (!c.refund) {
            EXPECT_EQ(capped, FormatMoney(true, cur(c.available)));
        }
        // The mode lives in the shared state, so it is left again before the next case or the end
        // of the test.
        state().LeaveRefundMode();
    }
}

// The sign of the percent picks the wording and is not printed: 15 reads as a surcharge of 15%,
// minus 12.5 as 12.5% off. A percent of zero hides the box.
TEST_F(PaymentTest, SurchargeBoxFollowsTodaysPercent)
{
    int recalculated = 0;
    form->Hooks.Recalculate = [&] { ++recalculated; };
    const struct {
        const char *percent;
        bool shown;
        const char *caption;
    } cases[] = {
        {"15", true, "Apply 15% Surcharge"}, {"-12.5", true, "Apply 12.5% Disount"}, {"0", false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        state().SetSurchargePercent(cur(c.percent));
        // The hook counts across the whole test, so the count starts anew for each percent.
        recalculated = 0;
        money().SetItemsTotal(cur("20.00"));
        // Starts as true so that a script that did not run fails the check below rather than
        // passing it.
        bool visible = false, applyAfterUntick = true;
        QString caption;
        scripts = {[&](TfPayment &f) {
            visible = f.ID_Surcharge->isVisible();
            caption = f.ID_Surcharge->text();
            // Unticking must both clear the flag in the state and ask for new prices, which is the
            // second of the two recalculations expected.
            f.ID_Surcharge->setChecked(false);
            applyAfterUntick = state().AppliesSurcharge();
        }};
        form->PaySale(false);
        EXPECT_EQ(visible, c.shown);
        if (c.shown) {
            EXPECT_EQ(caption, QLatin1String(c.caption));
            // Ticked on showing and unticked by the clerk: priced twice.
            EXPECT_EQ(recalculated, 2);
        }
        EXPECT_FALSE(applyAfterUntick);
    }
}

// Ticking VIP in a sale marks the sale and prices it again. While a part payment is taken the same
// tick must do neither, since that form collects an amount already agreed: the flag stays off and
// the count stays at 1.
TEST_F(PaymentTest, VipIsPricedAgainOnlyInASale)
{
    ScriptedKeyboard keyboard;
    int recalculated = 0;
    form->Hooks.Recalculate = [&] { ++recalculated; };
    money().SetItemsTotal(cur("20.00"));
    scripts = {[](TfPayment &f) { f.ID_VIP->click(); }};
    form->PaySale(false);
    EXPECT_TRUE(state().IsVIPSale());
    EXPECT_EQ(recalculated, 1);

    // Cleared so that the flag read after the part payment can only come from the second showing.
    state().MarkVIP(false);
    keyboard.answers = {"5"};
    scripts = {[](TfPayment &f) { f.ID_VIP->setChecked(true); }};
    form->PayAmount(1);
    EXPECT_FALSE(state().IsVIPSale());
    EXPECT_EQ(recalculated, 1);
}

// Details typed on the form go into the sale's state, and they are there although the form ends
// cancelled. A detail recorded earlier is shown when its page opens, as the cheque number is here.
TEST_F(PaymentTest, ChequeAndCardDetailsGoToTheHub)
{
    ScriptedKeyboard keyboard;
    state().RecordCheque({QStringLiteral("000123"), QString(), QString(), QString()});
    money().SetItemsTotal(cur("20.00"));
    QString shownNumber;
    scripts = {[&](TfPayment &f) {
        choose(f, TfPayment::tcCheque);
        shownNumber = f.ID_ChqNum->text();
        // Real key clicks type the name straight into its edit; the bank's edit is filled by the
        // other route, the keyboard's answer after a mouse click.
        QTest::keyClicks(f.ID_ChqName, QStringLiteral("J SMITH"));
        // On a touch screen a click asks through the on-screen keyboard.
        keyboard.answers = {"WESTPAC BANK LTD"};
        QTest::mouseClick(f.ID_ChqBank, Qt::LeftButton);
        choose(f, TfPayment::tcCard1);
        f.ID_CardNum->setText(QStringLiteral("4111111111111111999"));
    }};
    form->PaySale(false);
    EXPECT_EQ(shownNumber, QStringLiteral("000123"));
    EXPECT_EQ(state().GetCheque().Name, QStringLiteral("J SMITH"));
    EXPECT_EQ(keyboard.asked, QStringList({"Enter String"}));
    // The sixteen characters answered are cut to the first ten.
    EXPECT_EQ(state().GetCheque().Bank, QStringLiteral("WESTPAC BA"));
    // Nineteen digits were set; the first sixteen are kept, filed under card 1 because that card
    // was chosen.
    EXPECT_EQ(state().GetCardNumber(1), QStringLiteral("4111111111111111"));
}

// Escape on the amount of a part payment, a layby payment or a shopper deposit gives up that step:
// no payment window, nothing taken, the sale still owing its total.
TEST_F(PaymentTest, EscapeOnTheAmountTakesNothing)
{
    // The mode numbers PayAmount takes, beside the title the keypad shows for each.
    const std::pair<int, const char *> steps[] = {
        {1, "Part Pay: How Much?"}, {2, "Layby Payment"}, {3, "Shopper Deposit"}};
    shopper().Name = QStringLiteral("SMITH");
    for (const auto &[mode, title] : steps) {
        SCOPED_TRACE(title);
        // Made anew for each mode, so asked holds the titles of this pass alone.
        ScriptedKeyboard keyboard;
        money().SetItemsTotal(cur("35.00"));
        money().SetSaleTotal(cur("35.00"));
        bool windowShown = false;
        // Must not run: the flag would show that the payment window came up despite Escape.
        scripts = {[&windowShown](TfPayment &) { windowShown = true; }};
        keyboard.answers = {ScriptedKeyboard::Escape};
        EXPECT_FALSE(form->PayAmount(mode));
        EXPECT_EQ(keyboard.asked, QStringList{title});
        EXPECT_FALSE(windowShown);
        EXPECT_EQ(sell().PartPayCount, 0);
        // The script was not used and still refers to this pass's windowShown, so it is dropped
        // before that variable goes out of scope.
        scripts.clear();
    }
}

// ---- Modes ---------------------------------------------------------------------------------------

struct ModeCase {
    // One way of bringing up the form. The run function puts its settings in place, shows the form
    // and takes the settings back, so the cases do not lean on one another.
    const char *name;
    std::function<void(TfPayment &)> run;
    // Window caption, ID_PayMethod, ID_PaySummary, ID_CashLab.
    QStringList labels;
    // The tender names in the order of the rows, not merely which ones are present.
    QStringList list;
};

TEST_F(PaymentTest, EachModeHasItsCaptionsAndTenders)
{
    ScriptedKeyboard keyboard;
    shopper().Name = QStringLiteral("SMITH");
    debtors().CONTACT = QStringLiteral("Jane Brown");
    const QStringList common = {"CASH", "CHEQUE", "VISA", "AMEX", "Voucher"};
    const QStringList withPartPay = QStringList{"Part Payment"} + common;
    const QStringList saleCaptions = {"Receive Payment", "Payment Method", "Payment Summary", "Cash Out"};
    // Makes the run function for a PayAmount mode. The mode is captured by value because the
    // returned function is called long after this one has ended; the keyboard may be a reference,
    // as it lives to the end of the test.
    const auto amount = [&](int mode) {
        return [&keyboard, mode](TfPayment &f) {
            keyboard.answers = {"5"};
            f.PayAmount(mode);
        };
    };
    const QList<ModeCase> cases = {
        {"sale", [](TfPayment &f) { f.PaySale(false); }, saleCaptions, common},
        {"sale with split and part payments",
         [this](TfPayment &f) {
             // Both the setting and the true handed to PaySale are in place here, and "Part
             // Payment" comes up as the first row.
             ini().AllowPartPay.SetValue(true);
             store().SetSplitSales(true);
             f.PaySale(true);
             ini().AllowPartPay.SetValue(false);
         },
         saleCaptions, withPartPay},
        {"sale holding part payments",
         [this](TfPayment &f) {
             ini().AllowPartPay.SetValue(true);
             // A part payment already held is enough to list the row, even though PaySale is told
             // false.
             sell().PartPayCount = 1;
             f.PaySale(false);
             sell().PartPayCount = 0;
             ini().AllowPartPay.SetValue(false);
         },
         saleCaptions, withPartPay},
        {"part payments allowed but neither split nor held",
         [this](TfPayment &f) {
             // The store's split setting from the second case still stands, yet the row is
             // missing: with PaySale told false and no part payment held, being allowed is not
             // enough.
             ini().AllowPartPay.SetValue(true);
             f.PaySale(false);
             ini().AllowPartPay.SetValue(false);
         },
         saleCaptions, common},
        {"no card names",
         [this](TfPayment &f) {
             // A card with an empty name gets no row at all. The names are put back because the
             // later cases expect both cards.
             ini().CardName(1).SetValue(QString());
             ini().CardName(2).SetValue(QString());
             f.PaySale(false);
             ini().CardName(1).SetValue(QStringLiteral("VISA"));
             ini().CardName(2).SetValue(QStringLiteral("AMEX"));
         },
         saleCaptions, {"CASH", "CHEQUE", "Voucher"}},
        {"refund",
         [this](TfPayment &f) {
             state().EnterRefundMode();
             f.PaySale(false);
             state().LeaveRefundMode();
         },
         {"Pay Refund", "Refund Method", "Refund Summary", "Cash Out"}, common},
        // Listed at the sale's tender: allowed, with a part payment held.
        {"part payment",
         [this, amount](TfPayment &f) {
             // The same setting and held payment that list the row in a sale do not list it here:
             // a part payment cannot itself be paid by part payment.
             ini().AllowPartPay.SetValue(true);
             sell().PartPayCount = 1;
             amount(1)(f);
             sell().PartPayCount = 0;
             ini().AllowPartPay.SetValue(false);
         },
         {"Receive Part Payment", "Part Payment", "Part Payment Summary", ""}, common},
        {"layby payment", amount(2),
         {"Receive Layby Payment", "Layby : SMITH", "Layby Summary", "Minimum Amount"}, common},
        {"shopper deposit", amount(3), {"Receive Shopper Deposit", "Shopper : SMITH", "Deposit Summary", ""},
         common},
        {"debtor payment", [](TfPayment &f) { f.PayDebtor(cur("12.50")); },
         {"Receive Debtor Payment", "Jane Brown", "Payment Summary", "Minimum Amount"}, common},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case because Reset at the end of the loop clears the amounts.
        money().SetItemsTotal(cur("35.00"));
        money().SetSaleTotal(cur("35.00"));
        QStringList seen, list;
        scripts = {[&](TfPayment &f) {
            seen << f.windowTitle() << f.ID_PayMethod->text() << f.ID_PaySummary->text()
                 << f.ID_CashLab->text();
            list = tenders(f);
        }};
        c.run(*form);
        EXPECT_EQ(seen, c.labels);
        EXPECT_EQ(list, c.list);
        // Amounts tendered or asked for in one mode would otherwise be met by the next one's form.
        money().Reset();
    }
}

TEST_F(PaymentTest, RoomChargeButtonLivesOnTheRoomChargePageOnly)
{
    // The hook is installed so that its absence cannot be the reason the tender is missing from
    // the lists below.
    form->Hooks.RoomCharge = [] { return false; };
    QWidget *page = form->Book->widget(TfPayment::pgRoomCharge);
    // The button is a child of the page, and a stacked widget shows one page at a time, so it can
    // be seen only while that page is the current one.
    EXPECT_TRUE(page->isAncestorOf(form->CM_RoomCharge));
    EXPECT_EQ(form->CM_RoomCharge->accessibleName(), "Pay using Room Charge");
    const QList<std::pair<const char *, bool>> modes = {{"shop sale", false}, {"shop refund", true}};
    for (const auto &[name, refund] : modes) {
        SCOPED_TRACE(name);
        money().SetItemsTotal(cur("12.00"));
        money().SetSaleTotal(cur("12.00"));
        refund ? state().EnterRefundMode() : state().LeaveRefundMode();
        // Starts as true, so the check fails unless the script has really read the button.
        bool visible = true;
        QStringList list;
        scripts = {[&](TfPayment &f) {
            visible = f.CM_RoomCharge->isVisible();
            list = tenders(f);
        }};
        form->PaySale(false);
        state().LeaveRefundMode();
        EXPECT_FALSE(visible);
        EXPECT_FALSE(list.contains("Room Charge")) << list.join(',').toStdString();
        money().Reset();
    }
}

// The count starts at 1 and goes 2, 3, 0, 1, 2 over the five clicks. The new cash amount then
// makes the form refresh itself, which must not set the count back to its starting value; the last
// "2" shows that.
TEST_F(PaymentTest, CopiesButtonCyclesAndThenStaysHandChosen)
{
    money().SetItemsTotal(cur("10.00"));
    QStringList captions;
    scripts = {[&](TfPayment &f) {
        captions << f.CM_Print->text();
        for (int i = 0; i < 5; ++i) {
            f.CM_Print->click();
            captions << f.CM_Print->text();
        }
        // A refresh keeps the count chosen by hand.
        f.ID_CashIn->setText(QStringLiteral("$20.00"));
        captions << f.CM_Print->text();
        f.CM_MethodOK->click();
    }};
    ASSERT_EQ(form->PaySale(false), TPaymentDialog::Paid);
    EXPECT_EQ(captions, QStringList({"1", "2", "3", "0", "1", "2", "2"}));
    // Read after the form has closed: the count outlives the showing, so the caller can still ask
    // for it once PaySale has returned.
    EXPECT_EQ(form->ReceiptCopies(), 2);
}

// Each way out of the form has its own answer for the caller. Split and Part Payment close the
// form without paying, leaving the caller to carry out that step.
TEST_F(PaymentTest, PaySaleAnswersByHowTheFormEnded)
{
    // Both settings are needed for the table: one case clicks the Split button, another chooses
    // the Part Payment row.
    ini().AllowPartPay.SetValue(true);
    store().SetSplitSales(true);
    const struct {
        const char *name;
        Script end;
        int result;
    } cases[] = {
        {"OK", [](TfPayment &f) { f.CM_MethodOK->click(); }, TPaymentDialog::Paid},
        {"Enter", [](TfPayment &f) { QTest::keyClick(f.ID_CashIn, Qt::Key_Return); }, TPaymentDialog::Paid},
        {"Cancel", [](TfPayment &f) { f.CM_MethodCancel->click(); }, TPaymentDialog::Cancelled},
        {"Escape", [](TfPayment &f) { QTest::keyClick(f.ID_CashIn, Qt::Key_Escape); },
         TPaymentDialog::Cancelled},
        {"Split", [](TfPayment &f) { f.SB_Split->click(); }, TPaymentDialog::SplitAsked},
        {"Part Payment", [](TfPayment &f) { choose(f, TfPayment::tcPartPay); }, TPaymentDialog::PartPayAsked},
        {"Enter while OK is disabled",
         [](TfPayment &f) {
             // 1.00 against 10.00 keeps OK disabled, so Enter must not accept the form. It is
             // still up afterwards, and the Cancelled answer comes from the runner rejecting it.
             f.ID_CashIn->setText(QStringLiteral("$1.00"));
             QTest::keyClick(f.ID_CashIn, Qt::Key_Return);
             EXPECT_TRUE(f.isVisible());
         },
         TPaymentDialog::Cancelled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        money().SetItemsTotal(cur("10.00"));
        scripts = {c.end};
        EXPECT_EQ(form->PaySale(true), c.result);
    }
}

// The layby deposit at the sale's tender is the checkout's step: the form hands it over
// (LaybyAsked), asks its amount on the keypad (Escape: none, nothing asked of the customer; typed:
// the shopper chosen when there is none) and shows its tender ("Receive Layby Deposit").
TEST_F(PaymentTest, LaybyDepositBranch)
{
    ScriptedKeyboard keyboard;
    money().SetItemsTotal(cur("100.00"));
    scripts = {[](TfPayment &f) { f.CM_Layby->click(); }};
    // The button ends the form without asking for an amount; the single showing confirms that no
    // deposit form followed by itself.
    EXPECT_EQ(form->PaySale(false), TPaymentDialog::LaybyAsked);
    EXPECT_EQ(shown, 1);

    int chosen = 0;
    // Stands in for the choice of a customer. It sets the account as a real choice would, and the
    // count shows when it was asked.
    form->Hooks.SelectShopper = [this, &chosen] {
        ++chosen;
        shopper().TrimmedAccount = QStringLiteral("00042");
        return true;
    };
    keyboard.answers = {ScriptedKeyboard::Escape};
    // An empty optional tells giving up apart from an amount of zero.
    EXPECT_EQ(form->AskLaybyDeposit(cur("20.00")), std::nullopt);
    EXPECT_EQ(chosen, 0);
    keyboard.answers = {"30"};
    // The typed 30.00 counts, not the 20.00 offered. The customer is asked for after the amount,
    // and once.
    EXPECT_EQ(form->AskLaybyDeposit(cur("20.00")), std::optional<Currency>(cur("30.00")));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(keyboard.asked, QStringList({"Layby Deposit", "Layby Deposit"}));

    // The offered deposit is the store's percent of the items total; paying it at its tender.
    EXPECT_EQ(checkout->StartLaybyDeposit(), cur("20.00"));
    // Puts the checkout into its layby mode with 20.00 to collect. The ASSERT stops the test if
    // that is refused, since paying the deposit below depends on it.
    ASSERT_EQ(checkout->StartAmount(TCheckout::Mode::Layby, cur("20.00")), QString());
    QString caption;
    scripts = {[&](TfPayment &f) {
        caption = f.windowTitle();
        f.CM_MethodOK->click();
    }};
    EXPECT_TRUE(form->PayLaybyDeposit());
    EXPECT_EQ(caption, QStringLiteral("Receive Layby Deposit"));
    // The amount to pay is the deposit of 20.00, not the sale's 100.00, and the cash was
    // pre-filled with the same figure, so OK could be pressed straight away.
    EXPECT_EQ(money().GetPaymentAmount(), cur("20.00"));
    EXPECT_EQ(money().CashAmount(), cur("20.00"));
}

// An amount of 0 is answered, not escaped, and ends the same way: the question is put once, no
// form is shown and the result is false.
TEST_F(PaymentTest, PartPaymentOfNothingShowsNoForm)
{
    ScriptedKeyboard keyboard;
    money().SetItemsTotal(cur("35.00"));
    keyboard.answers = {"0"};
    EXPECT_FALSE(form->PayAmount(1));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(keyboard.asked, QStringList({"Part Pay: How Much?"}));
}

// A part payment above what is due would leave the rest of the sale below zero: refused, nothing taken.
TEST_F(PaymentTest, PartPaymentAboveTheDueIsRefused)
{
    // The sale is 40.00 with 5.00 already part paid, so 35.00 is due. One cent more is refused
    // with a box, and exactly 35.00 is let through to the form.
    struct Case {
        const char *answer;
        bool shown;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"35.01", false, {"0:Sorry:A part payment may not be more than the amount due."}},
        {"35.00", true, {}},
    };
    // Listed at the sale's tender: allowed, with the part payment held.
    ini().AllowPartPay.SetValue(true);
    sell().PartPayCount = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedKeyboard keyboard;
        money().SetItemsTotal(cur("40.00"));
        money().SetSaleTotal(cur("40.00"));
        money().SetPartPaid(cur("5.00"));
        // Cleared so that the check after a refusal proves this pass set nothing.
        money().SetPaymentAmount(Currency());
        prompter.asked.clear();
        shown = 0;
        keyboard.answers = {c.answer};
        // False in both cases, for different reasons: the first amount is refused before the form,
        // the second brings up the form, which has no script and is cancelled. The count of
        // showings tells them apart.
        EXPECT_FALSE(form->PayAmount(1));
        EXPECT_EQ(shown, c.shown ? 1 : 0);
        EXPECT_EQ(prompter.asked, c.messages);
        if (!c.shown) {
            EXPECT_EQ(money().GetPaymentAmount(), Currency());
        }
    }
    sell().PartPayCount = 0;
    ini().AllowPartPay.SetValue(false);
}

// ---- Keypad and bad input ------------------------------------------------------------------------

TEST_F(PaymentTest, KeypadAndKeysBuildMoneyText)
{
    // Typing and the on-screen buttons must follow the same rules. Past five digits before the
    // point the last one is overwritten, so 1234567 goes from 12345 through 12346 to "$12347". A
    // third decimal is dropped, so 12.345 stays at "$12.34" by either route.
    const struct {
        const char *name;
        // One character per press. In the button cases Z stands for the double zero, whose caption
        // has two characters.
        const char *keys;
        bool buttons;
        const char *text;
    } cases[] = {
        {"a sixth digit replaces the fifth", "1234567", false, "$12347"},
        {"two places after the point", "12.345", false, "$12.34"},
        {"letters are swallowed", "1x2.Q5", false, "$12.5"},
        {"keypad buttons", "12.345", true, "$12.34"},
        {"double zero", "1Z", true, "$100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        money().SetItemsTotal(cur("35.00"));
        QString text;
        Currency stored;
        scripts = {[&](TfPayment &f) {
            const QString keys = QLatin1String(c.keys);
            if (c.buttons) {
                for (const QChar k : keys) {
                    const QString caption = k == u'Z' ? QStringLiteral("00") : QString(k);
                    // The button is found by its caption and clicked, so the keypad's own wiring
                    // is tested and not just the edit's key handling.
                    test::ModalDriver::findButton(&f, caption)->click();
                }
            } else {
                QTest::keyClicks(f.ID_CashIn, keys);
            }
            text = f.ID_CashIn->text();
            stored = money().CashAmount();
        }};
        form->PaySale(false);
        EXPECT_EQ(text, QLatin1String(c.text));
        // Cash is stored cash-rounded.
        EXPECT_EQ(stored, KavMiscFuncs::RoundCashPayment(ParseMoney(text)));
    }
}

TEST_F(PaymentTest, BackspaceClearsASelectionToTheDollarSign)
{
    money().SetItemsTotal(cur("35.00"));
    QStringList seen;
    scripts = {[&](TfPayment &f) {
        // FormShow selects the pre-filled cash.
        f.CM_NumDel->click();
        seen << f.ID_CashIn->text();
        QTest::keyClicks(f.ID_CashIn, QStringLiteral("42"));
        QTest::keyClick(f.ID_CashIn, Qt::Key_Backspace);
        seen << f.ID_CashIn->text();
    }};
    form->PaySale(false);
    EXPECT_EQ(seen, QStringList({"$", "$4"}));
}

TEST_F(PaymentTest, IllegalCashOutRevertsToTheCurrentOne)
{
    money().SetItemsTotal(cur("35.00"));
    QStringList seen;
    Currency cashOut;
    scripts = {[&](TfPayment &f) {
        choose(f, TfPayment::tcCard1 + 1); // AMEX gives cash out
        seen << (f.ID_CashOut->isVisible() ? "shown" : "hidden");
        // Called directly in place of a click, to begin the cash-out entry before the keys are
        // sent.
        f.ID_CashOutClick(f.ID_CashOut);
        // After "5.0" the cash out stands at 5.00. The final 2 would make it 5.02, which is not
        // accepted, so the text goes back to the amount in force and the stored figure does not
        // move.
        QTest::keyClicks(f.ID_CashOut, QStringLiteral("5.02"));
        seen << f.ID_CashOut->text();
        cashOut = money().CashOutAmount();
    }};
    form->PaySale(false);
    EXPECT_EQ(seen, QStringList({"shown", "$5.00"}));
    EXPECT_EQ(cashOut, cur("5.00"));
}

// Card 2 carries the sale's 35.00 and 10.00 of cash out when the cheque is chosen. On No the
// choice is undone: the card page stays, with both amounts. On Yes the cash out is dropped and the
// form moves on to the cheque page.
TEST_F(PaymentTest, ChoosingATenderWithoutCashOutAsksToCancelIt)
{
    store().SetOverPay(false);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Yes" : "No");
        money().SetItemsTotal(cur("35.00"));
        prompter.asked.clear();
        // Queued before the form is shown, because the question comes up in the middle of
        // choose().
        prompter.answers = {cancel ? mrYes : mrNo};
        int page = -1;
        Currency cashOut, card;
        scripts = {[&](TfPayment &f) {
            choose(f, TfPayment::tcCard1 + 1);
            f.ID_CashOutClick(f.ID_CashOut);
            QTest::keyClicks(f.ID_CashOut, QStringLiteral("10"));
            choose(f, TfPayment::tcCheque);
            page = f.Book->currentIndex();
            cashOut = money().CashOutAmount();
            // ByCard counts from 1, so card 2 here is the tender chosen above as tcCard1 + 1.
            card = money().Amount(*TenderCatalogue::ByCard(2));
        }};
        form->PaySale(false);
        const QString question = QStringLiteral("2:Cancel Cash-out?:") +
            QStringLiteral("Cash-out is not allowed for tender type.\nCancel the cash-out?");
        EXPECT_EQ(prompter.asked, QStringList({question}));
        EXPECT_EQ(page, cancel ? TfPayment::pgCheque : TfPayment::pgCredit);
        EXPECT_EQ(cashOut, cancel ? Currency() : cur("10.00"));
        // Cancelling it left the card as the one tender, so the cheque takes the whole due.
        EXPECT_EQ(card, cancel ? Currency() : cur("35.00"));
    }
}

// The limit itself is already too much: 1000 brings the box and a second question, and 50 is
// taken. The refused amount shows no form, so a single script is enough for the one showing, where
// the pre-filled cash pays the 50.00.
TEST_F(PaymentTest, ShopperDepositAtTheLimitIsAskedAgain)
{
    ScriptedKeyboard keyboard;
    keyboard.answers = {"1000", "50"};
    scripts = {[](TfPayment &f) { f.CM_MethodOK->click(); }};
    EXPECT_TRUE(form->PayAmount(3));
    EXPECT_EQ(keyboard.asked, QStringList({"Shopper Deposit", "Shopper Deposit"}));
    EXPECT_EQ(prompter.asked, QStringList({"0:Sorry!:Frequent shopper deposit is limited to $1000.00"}));
    EXPECT_EQ(money().GetPaymentAmount(), cur("50.00"));
    EXPECT_EQ(money().CashAmount(), cur("50.00"));
}

TEST_F(PaymentTest, QuickCashPicturesAreFoundWhateverTheirCase)
{
    // The folder has to exist first, since saving a picture does not create it.
    QDir().mkpath(foundation->Paths().GetMediaPath());
    QPixmap picture(8, 8);
    picture.fill(Qt::green);
    // Both the name and the extension differ in case from what the button would be called, which
    // matters on a file system that tells cases apart.
    ASSERT_TRUE(picture.save(foundation->Paths().GetMediaPath() + "id_q50.BMP", "BMP"));
    money().SetItemsTotal(cur("5.00"));
    form->PaySale(false);
    EXPECT_FALSE(form->ID_Q50->icon().isNull());
    // No picture was saved for this button, so it stays bare; the other one's picture is not used
    // for it.
    EXPECT_TRUE(form->ID_Q20->icon().isNull());
}

// What another user of the shared folder may put at a quick-cash picture, and one far past any
// button picture's size: refused unread with a line naming it, Total still shown, the button bare.
struct PicturePlant {
    // Also becomes part of the test's name, so it may hold letters and digits only.
    const char *name;
    std::optional<test::Planted> kind; // none: a sparse file of 1 GB
    // The start of the expected log line; the test adds the part that says the button shows no
    // picture.
    const char *refusal;
};

// A fifo is among them because opening one for reading normally waits for a writer: a form that
// simply opened the file would hang at the Total.
const PicturePlant PicturePlants[] = {
    {"Link", test::Planted::Link, "ID_Q50.bmp is not a regular file"},
    {"Fifo", test::Planted::Fifo, "ID_Q50.bmp is not a regular file"},
    {"Folder", test::Planted::Folder, "ID_Q50.bmp is not a regular file"},
    {"LinkToZero", test::Planted::LinkToZero, "ID_Q50.bmp is not a regular file"},
    {"Huge", std::nullopt, "ID_Q50.bmp: File too large"},
};

// Joins the payment fixture with a parameter, so each kind runs as its own test with a fresh form
// and folder.
class PlantedQuickCashPicture : public PaymentTest, public testing::WithParamInterface<PicturePlant> {};

TEST_P(PlantedQuickCashPicture, IsRefusedByNameAndTotalStillShows)
{
    const QString media = foundation->Paths().GetMediaPath();
    QDir().mkpath(media);
    QPixmap picture(8, 8);
    picture.fill(Qt::green);
    // A good picture beside the bad one, to show that the refusal stops at its own button.
    ASSERT_TRUE(picture.save(media + "ID_Q20.bmp", "BMP"));
    const QString path = media + "ID_Q50.bmp";
    if (GetParam().kind) {
        ASSERT_TRUE(test::plant(*GetParam().kind, path, prog + "/outside.txt"));
    } else {
        QFile huge(path);
        // Growing the file by resize gives it a length of 1073741824 bytes without writing that
        // much data.
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
    }
    money().SetItemsTotal(cur("5.00"));
    form->PaySale(false);
    // The showing took place and PaySale came back, so the bad file did not hold up the sale.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(form->ID_Q50->icon().isNull());
    EXPECT_FALSE(form->ID_Q20->icon().isNull()) << "the other pictures still shown";
    const QString log = QString::fromLatin1(test::readFile(Config().StatusFileName()));
    EXPECT_TRUE(log.contains(QString::fromLatin1(GetParam().refusal) + "; the button shows no picture"))
        << log.toStdString();
    if (GetParam().kind) {
        // Checked after the showing, so that it covers whatever loading the pictures did. The huge
        // file is left out, as it was not planted by the helper.
        EXPECT_TRUE(test::plantedIntact(*GetParam().kind, path, prog + "/outside.txt"));
    }
}

// Runs the test once per row of the table, named after the row, so a failure says which kind of
// file it was.
INSTANTIATE_TEST_SUITE_P(Kinds, PlantedQuickCashPicture, testing::ValuesIn(PicturePlants),
                         [](const testing::TestParamInfo<PicturePlant> &i) { return std::string(i.param.name); });

} // namespace

int main(int argc, char **argv)
{
    // Qt needs its application object before the first widget is made, and the fixtures make
    // widgets, so it comes before the tests are run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
