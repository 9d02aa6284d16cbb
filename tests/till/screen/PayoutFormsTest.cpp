// The tip dialog, the part-payments page, the pay-out dialog's amount box and the misc payment menu,
// offscreen over the sale engine's fixture.
#include "support/till/SaleHubFixture.h"

#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/screen/payment/MainPay.h"
#include "till/screen/payment/PayMisc.h"
#include "till/screen/payment/PaymentDialog.h"
#include "till/screen/payment/Payout.h"
#include "till/screen/payment/R_PartPay.h"
#include "till/screen/payment/Tip.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/values/PayoutReasons.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/modules/SaleModules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace norvik;
using norvik::test::SaleHubTest;

namespace {

Currency cur(const char *text)
{
    return Currency::parse(text);
}

// ---- tip ----

struct TipCase {
    const char *name;
    const char *base;
    // The tip the sale already carries, handed to the dialog before the button is pressed.
    const char *tip;
    // Button pressed and the keypad's answers in order.
    int button;
    QStringList answers;
    // The tip expected afterwards, as text with two decimals.
    const char *result;
    // How many times the keypad must come up: a refused answer costs one more prompt, so this
    // equals the number of queued answers.
    int asked;
};

class TipDialog : public SaleHubTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TipDialog, ButtonGivesTheTip)
{
    const TipCase &c = GetParam();
    // The percentage button has its own keypad prompt; round-up and amount share the money prompt,
    // so the answers must be queued under the matching name.
    const char *prompt = c.button == 0 ? "KeyBoardPercent" : "KeyBoardMoney";
    // Queued before the click, because the button's handler asks the keypad, and if need be asks
    // again, before click() returns.
    for (const QString &a : c.answers)
        ui.Answer(prompt, a);
    TfTip tip(ui);
    tip.SetAmounts(cur(c.base), cur(c.tip));
    (c.button == 0 ? tip.CM_Percentage : c.button == 1 ? tip.CM_RoundUp : tip.CM_Amount)->click();
    EXPECT_EQ(tip.Tip().toFixed(2), c.result);
    EXPECT_EQ(ui.Fired.filter(prompt).size(), c.asked) << ui.Fired.join('\n').toStdString();
    EXPECT_EQ(tip.ID_CurrentTip->text().toStdString(), "$" + tip.Tip().toFixed(2));
    // The total label is the base plus the new tip, without the old one: 40.00 with a tip of 4.00
    // shows $44.00.
    EXPECT_EQ(tip.ID_SaleTotal->text().toStdString(), "$" + (cur(c.base) + tip.Tip()).toFixed(2));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TipDialog,
    ::testing::Values(TipCase{"PercentOfTheBase", "40.00", "5.00", 0, {"10"}, "4.00", 1},
                      TipCase{"RoundUpBelowTheBaseAsksAgain", "37.50", "0", 1, {"30.00", "40.00"}, "2.50", 2},
                      TipCase{"RoundUpToTheBaseIsNoTip", "37.50", "2.00", 1, {"37.50"}, "0.00", 1},
                      TipCase{"NegativeAmountAsksAgain", "10.00", "0", 2, {"-1", "3.00"}, "3.00", 2}),
    [](const auto &Case) { return std::string(Case.param.name); });

// Cancel and Escape keep the tip the sale had; the window's close is ignored; Done keeps the new one.
TEST_F(SaleHubTest, TipCancelKeepsTheTipBefore)
{
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        ui.Answer("KeyBoardMoney", "3.00");
        TfTip tip(ui);
        // Execute blocks in the dialog's own event loop, so the clicks are posted first and run
        // once that loop has started. The close is tried before anything else, while the dialog
        // must still be open to take the amount.
        QTimer::singleShot(0, &tip, [&] {
            tip.close();
            EXPECT_TRUE(tip.isVisible());
            tip.CM_Amount->click();
            if (byEscape)
                QTest::keyClick(&tip, Qt::Key_Escape);
            else
                tip.CM_Cancel->click();
        });
        // The 3.00 typed on the keypad is dropped, and Execute hands back the 1 it was given.
        EXPECT_EQ(tip.Execute(cur("11"), cur("1")), cur("1"));
        EXPECT_EQ(tip.result(), QDialog::Rejected);
    }
    // The counterpart: the same amount followed by Done, so Execute returns the new 3.00.
    TfTip tip(ui);
    ui.Answer("KeyBoardMoney", "3.00");
    QTimer::singleShot(0, &tip, [&] {
        tip.CM_Amount->click();
        tip.CM_Done->click();
    });
    EXPECT_EQ(tip.Execute(cur("11"), cur("1")), cur("3.00"));
}

// ---- part payments ----

struct PartPayCase {
    // One list line in UTF-8, its fields separated by the broken bar (U+00A6, bytes C2 A6). The
    // tenders start at the third field.
    const char *line;
    // Expected row height: 18 without a tender and 16 more for each one, so 34 with one and 50
    // with two.
    int height;
    // The expected parts of the first tender; left empty where the line has none.
    const char *name;
    const char *whole;
    const char *decimals;
};

class PartPayItems : public ::testing::TestWithParam<PartPayCase> {};

TEST_P(PartPayItems, HeightAndTenderParts)
{
    const PartPayCase &c = GetParam();
    const QString line = QString::fromUtf8(c.line);
    EXPECT_EQ(TfR_PartPay::ItemHeight(line), c.height);
    const QStringList fields = line.split(QChar(0xA6));
    // A line with only two fields has no tender to split, so its height is all there is to check.
    if (fields.size() < 3)
        return;
    // Only the first tender is split, even when the line holds more. The dollar sign belongs to no
    // part, and the name keeps its trailing space: "Cash $20.00" gives "Cash ", "20" and ".00".
    const auto t = TfR_PartPay::SplitTender(fields[2]);
    EXPECT_EQ(t.Name.toStdString(), c.name);
    EXPECT_EQ(t.Whole.toStdString(), c.whole);
    EXPECT_EQ(t.Decimals.toStdString(), c.decimals);
}

// The literals are broken after \xA6 wherever a hex digit follows, since the escape would
// otherwise swallow it; the C of "Cash" counts as one, the V of "VISA" does not. A tender without
// cents, "VISA $15", still yields the point alone as its decimals.
INSTANTIATE_TEST_SUITE_P(Items, PartPayItems,
                         ::testing::Values(PartPayCase{"ANN\xC2\xA6" "1015", 18, "", "", ""},
                                           PartPayCase{"ANN\xC2\xA6" "1015\xC2\xA6" "Cash $20.00", 34, "Cash ", "20",
                                                       ".00"},
                                           PartPayCase{"ANN\xC2\xA6" "1015\xC2\xA6VISA $15\xC2\xA6" "Cash $5.50", 50,
                                                       "VISA ", "15", "."}));

TEST(PartPayPage, EmbeddedHasNoButtonPanelAndItemsAreNamed)
{
    QWidget host;
    TfR_PartPay page(TfKavChild::EmbedIn{&host});
    page.SetLines({QStringLiteral("ANN\u00A61015\u00A6Cash $20.00"), QStringLiteral("BOB\u00A61020")});
    page.ShowChild();
    EXPECT_FALSE(page.ButtonPanel->isVisible());
    ASSERT_EQ(page.List->count(), 2);
    // The accessible text is the line with its separators turned into spaces, so the item can be
    // read although its parts are split for display.
    EXPECT_EQ(page.List->item(0)->data(Qt::AccessibleTextRole).toString().toStdString(), "ANN 1015 Cash $20.00");
    EXPECT_EQ(page.List->item(1)->sizeHint().height(), 18);
    page.CloseChild();
    EXPECT_FALSE(page.isVisible());
}

// ---- pay-out dialog and misc menu ----

class NoPayment : public TPaymentDialog {
public:
    // The menu test needs a payment dialog to construct the menu but takes no payment, so these
    // overrides return fixed refusals.
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return 1; }
};

// Gives these tests their own suite name on the sale fixture and serves as the base of the
// parameterised tap tests.
class PayoutForms : public SaleHubTest {};

TEST_F(PayoutForms, AmountBoxTakesDigitsAndOnePoint)
{
    TfPayout payout(SalesPartsOf(*foundation, *sale));
    // The second argument selects the refund wording, which the title and the panel text then
    // show.
    payout.Prepare(0, true, Currency());
    EXPECT_EQ(payout.windowTitle(), "Cash Out - REFUND");
    EXPECT_EQ(payout.Panel1->text(), "Reason for Cash Out Refund");
    // The box is emptied first so that the text below comes from the typed keys alone.
    payout.ECash->clear();
    // The minus, the letter and the second point are refused with a beep each, while 1, 2, the
    // first point, 5 and 0 pass: "12.50" and at least three beeps.
    QTest::keyClicks(payout.ECash, "-1a2.5.0");
    EXPECT_EQ(payout.ECash->text(), "12.50");
    EXPECT_TRUE(ui.Fired.filter("BadBeep").size() >= 3) << ui.Fired.join('\n').toStdString();
}

TEST_F(PayoutForms, PastedNegativeAmountIsRefusedAndNothingIsWritten)
{
    TfPayout payout(SalesPartsOf(*foundation, *sale));
    payout.Prepare(0, false, Currency());
    payout.EReason->setEditText("Petrol");
    // Without the validator the box may hold a negative amount, so the refusal has to come from
    // the check behind the pay button.
    payout.ECash->setValidator(nullptr);
    payout.ECash->setText("-5");
    payout.CM_PayClick();
    EXPECT_TRUE(ui.Fired.filter("The amount cannot be negative.").size() == 1) << ui.Fired.join('\n').toStdString();
    // The refusal leaves the dialog's result untouched at 0, so it has not been accepted.
    EXPECT_EQ(payout.result(), 0);
}

TEST_F(PayoutForms, AClickOnTheReasonOpensTheListWithoutATouchScreen)
{
    foundation->Store().SetTouchScreen(false);
    TfPayout payout(SalesPartsOf(*foundation, *sale));
    payout.Prepare(TPayoutReasons::PayOut, false, Currency());
    payout.EReason->addItem("Petrol"); // as the stored reasons fill it
    payout.show();
    // QComboBox opens no popup when it has no items, so the check further down would mean nothing
    // with an empty list.
    ASSERT_EQ(payout.EReason->count(), 1);
    QTest::mouseClick(payout.EReason->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(payout.EReason->view()->isVisible());
    payout.EReason->hidePopup();
    payout.hide();
}

TEST_F(PayoutForms, CancelSaleHasNoCancelAndIgnoresOkWithoutReason)
{
    TfPayout payout(SalesPartsOf(*foundation, *sale));
    // Kind 2 is the cancelled sale: its amount comes from the caller and is shown with two
    // decimals, 23.4 as 23.40.
    payout.Prepare(2, false, cur("23.4"));
    payout.show();
    EXPECT_FALSE(payout.CM_Cancel->isVisible());
    EXPECT_EQ(payout.ECash->text(), "23.40");
    // OK without a reason, Escape and the window's close are tried in turn, and the dialog has to
    // stay open through all three.
    payout.CM_PayClick();
    QTest::keyClick(&payout, Qt::Key_Escape);
    payout.close();
    EXPECT_TRUE(payout.isVisible());
    // hide() sends no close event, so it takes the dialog down even though close() is ignored.
    payout.hide();
}

struct PayoutTapCase {
    const char *name;
    bool touch;
    const char *before; // the amount box before the tap
    const char *after;
    bool asked;
};

class PayoutAmountTap : public PayoutForms, public ::testing::WithParamInterface<PayoutTapCase> {};

TEST_P(PayoutAmountTap, TouchScreenAsksTheAmountOnThePad)
{
    const PayoutTapCase &c = GetParam();
    foundation->Store().SetTouchScreen(c.touch);
    // Queued in the cases without a prompt too; there the record of fired calls must stay empty
    // and the text unchanged.
    ui.Answer("KeyBoardFloat", "12.5");
    TfPayout payout(SalesPartsOf(*foundation, *sale));
    payout.Prepare(0, false, Currency());
    payout.show();
    // Lets the box hold "1.2.3", the text that is no number.
    payout.ECash->setValidator(nullptr);
    payout.ECash->setText(c.before);
    QTest::mouseClick(payout.ECash, Qt::LeftButton);
    EXPECT_EQ(payout.ECash->text().toStdString(), c.after);
    const QStringList asked = ui.Fired.filter("KeyBoardFloat");
    // An assertion rather than an expectation, because first() below needs a non-empty list.
    ASSERT_EQ(asked.size(), c.asked ? 1 : 0) << ui.Fired.join('\n').toStdString();
    if (c.asked) {
        EXPECT_TRUE(asked.first().endsWith("|false|Amount")) << asked.first().toStdString();
    }
    payout.hide();
}

// With a touch screen the pad's 12.5 comes back as "12.50". Without one the tap leaves the box for
// typing, and a text that is not a number brings up no pad even on a touch screen.
INSTANTIATE_TEST_SUITE_P(Taps, PayoutAmountTap,
                         ::testing::Values(PayoutTapCase{"TouchAsks", true, "0.00", "12.50", true},
                                           PayoutTapCase{"NoTouchTypes", false, "0.00", "0.00", false},
                                           PayoutTapCase{"TouchButNoNumber", true, "1.2.3", "1.2.3", false}),
                         [](const auto &Case) { return std::string(Case.param.name); });

TEST_F(PayoutForms, CancelSaleReasonIsTypedOnTheKeyboardOfATouchTill)
{
    foundation->Store().SetTouchScreen(true);
    ui.Answer("KeyBoardText", "Spilt drink");
    TfPayout payout(SalesPartsOf(*foundation, *sale));
    payout.Prepare(2, false, cur("9.00"));
    // With no stored reasons to list, the tap on a touch till goes to the text keyboard.
    payout.SetReasons({});
    payout.show();
    QTest::mouseClick(payout.EReason->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(payout.EReason->currentText(), "Spilt drink");
    const QStringList asked = ui.Fired.filter("KeyBoardText");
    ASSERT_EQ(asked.size(), 1) << ui.Fired.join('\n').toStdString();
    EXPECT_TRUE(asked.first().endsWith("|40|Reason for Cancel Sale")) << asked.first().toStdString();
    payout.hide();
}

// A pay-out from the misc menu asks the gate once, at the button: the dialog's OK books with that
// grant. The dialog reached without the button asks at its OK.
TEST_F(PayoutForms, TheButtonsGrantIsNotAskedAgainAtOk)
{
    // Not a QList: comparing a cleared QList<bool> with an empty one hands memcmp a null pointer.
    std::vector<bool> asked;
    // Stands in for the clerk's password prompt: it notes whether the right was already held and
    // always agrees.
    sale->Gate().OnClerkPassword = [&asked](const TRightRequest &R) {
        asked.push_back(R.Held);
        return true;
    };
    const TSalesParts parts = SalesPartsOf(*foundation, *sale);
    // The path the menu button takes; it passes the gate and returns the grant that the dialog can
    // be given.
    const std::optional<TRightGrant> grant = DrawerEntriesOf(parts).PayCashOut();
    ASSERT_TRUE(grant);
    // The cast gives both elements the same pointer type, which the braced list needs in order to
    // be deduced. The first pass carries the grant, the second none.
    for (const TRightGrant *given : {&*grant, static_cast<const TRightGrant *>(nullptr)}) {
        // Drops what the button's own request, or the pass before, has recorded, so only the
        // dialog's OK is counted.
        asked.clear();
        TfPayout payout(parts);
        payout.Prepare(TPayoutReasons::PayOut, false, Currency(), given);
        payout.EReason->setEditText("Petrol");
        payout.ECash->setText("12.50");
        // The fixture has no books to write: the booking behind the gate throws.
        EXPECT_THROW(payout.CM_PayClick(), std::exception);
        // No clerk is signed on: the gate hears that the right is missing.
        EXPECT_EQ(asked, given ? std::vector<bool>() : std::vector<bool>{false});
    }
}

TEST_F(PayoutForms, LaybyButtonAbsentInTableServiceStores)
{
    NoPayment payment;
    for (int industry : {0, 1, 3}) {
        foundation->Ini().Industry.SetValue(industry);
        TfPayMisc menu(SalesPartsOf(*foundation, *sale), payment);
        // The hook is set in each pass, so the industry value alone decides whether the button
        // shows.
        menu.Hooks.PayLayby = [] {};
        menu.Prepare();
        // isHidden() is asked because the menu itself is never shown; isVisible() would be false
        // for its buttons in every case. Of the three values only 0 keeps the layby button.
        EXPECT_EQ(!menu.CM_PayLayby->isHidden(), industry == 0) << industry;
        EXPECT_TRUE(menu.CM_PayInvoice->isHidden()) << "no debtor payments yet";
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the application object before the first widget is made. It also takes its own
    // options out of argv before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
