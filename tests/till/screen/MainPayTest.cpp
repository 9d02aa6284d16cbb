// The sales form's payment side over a real sale engine: Total, the payment loop, quick pay, part
// payment, refund switching, cancel and exit, with a scripted payment form and a recording view.
#include "support/till/SaleBooksFixture.h"
#include "support/till/TableOpsFixture.h"

#include "support/DbfRows.h"
#include "support/ScriptedTillUi.h"
#include "support/till/RecordingCheckoutPrinter.h"
#include "support/till/RungLine.h"
#include "support/till/SaleEventScript.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/TextSalesView.h"
#include "till/screen/payment/MainPay.h"
#include "till/sale/payment/Checkout.h"
#include "till/screen/payment/PaymentDialog.h"

#include <QDir>
#include <QList>
#include <QRegularExpression>

using namespace norvik;
using namespace data_test;

namespace {

Currency money(const char *text) { return Currency::parse(text); }

// The payment form: each PaySale and PayAmount call takes the next scripted answer; without one the
// payment is cancelled.
class ScriptedPayment : public TPaymentDialog {
public:
    QList<std::function<int(bool Split)>> sales;
    QList<std::function<bool(int Mode)>> amounts;
    QStringList calls;
    int copies = 1;

    int PaySale(bool Split) override
    {
        calls << QStringLiteral("PaySale|%1").arg(Split ? "split" : "no split");
        return sales.isEmpty() ? Cancelled : sales.takeFirst()(Split);
    }
    bool PayAmount(int Mode) override
    {
        calls << QStringLiteral("PayAmount|%1").arg(Mode);
        return !amounts.isEmpty() && amounts.takeFirst()(Mode);
    }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return copies; }
};

// The sales form's side: what was asked and shown. The gate answers the clerk's own right unless
// scripted.
class RecordingPayView : public TMainPayView {
public:
    QList<bool> gateAnswers;
    QStringList gates;
    QString lastSale;
    QString quickPay;
    QString partPaid = QStringLiteral("hidden");
    bool closed = false;
    bool sb11 = true;

    // The sales form's answer to the engine's gate.
    bool CheckClerkRight(bool HasRight)
    {
        gates << (HasRight ? QStringLiteral("right") : QStringLiteral("no right"));
        return gateAnswers.isEmpty() ? HasRight : gateAnswers.takeFirst();
    }
    bool IsActiveForm() const override { return true; }
    void ActivateForm() override {}
    void SetLastSaleText(const QString &Text) override { lastSale = Text; }
    void CollapsePriceLevelPanel() override {}
    void RepaintStatusBar() override {}
    void SetSB11Enabled(bool Enabled) override { sb11 = Enabled; }
    void SetQuickPayText(const QString &Text) override { quickPay = Text; }
    void ShowPartPaid(bool Visible, const QString &Amount) override
    {
        partPaid = Visible ? Amount : QStringLiteral("hidden");
    }
    void CloseForm() override { closed = true; }
};

// The user's side of the payment side: its boxes and questions go to the fixture's lists.
class BoxUi : public norvik::test::ScriptedTillUi {
public:
    std::function<bool(const QString &, const QString &)> Ok, YesNo;
    bool MessageOk(const QString &Text, const QString &Caption) override { return Ok(Text, Caption); }
    bool MessageYesNo(const QString &Text, const QString &Caption) override { return YesNo(Text, Caption); }
};

// Clerk 7's rights: all but training and manager (so with "Compulsory Tender").
const char *AllRights = "01111111111111011111";

class MainPayTest : public sale_test::SaleBooksTest {
protected:
    void SetUp() override { setUpWith(AllRights); }
    void setUpWith(const char *rights)
    {
        SetUpBooks(true, rights);
        store->TaxRatesLoaded = true;
        store->TenderTotals = tenders.get();
        state.SetTableName("OTC");
        till.Paths.TermID = "002";
        replies.insert("GLOBAL", {bar("NUMBER|501"), bar("STAT|OK|0")});
        ASSERT_TRUE(QDir().mkpath(data + "/Table"));

        finaliser = std::make_unique<SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                    dir.path() + "/state");
        finaliser->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)); };
        finaliser->Print = [this](const SaleView &, const QString &docket, int copies) {
            printed << docket.trimmed() + "x" + QString::number(copies);
            return true;
        };

        main = makeMain(grid);
        menus = std::make_unique<TMenuActions>(*main);
        tables = std::make_unique<TTableActions>(*main);
        grid.AnswerGate(*main);
        main->ResetForNewSale();

        boxUi.Ok = [this](const QString &text, const QString &caption) { return till.Ui.MessageOk(text, caption); };
        boxUi.YesNo = [this](const QString &text, const QString &caption) {
            return till.Ui.MessageYesNo(text, caption);
        };
        makePay({});
    }
    void TearDown() override
    {
        pay.reset();
        checkout.reset();
        tables.reset();
        menus.reset();
        main.reset();
        finaliser.reset();
        SaleBooksTest::TearDown();
    }

    // The payment side over the fixture's objects, with Offers when given.
    void makePay(OptionalPart<TPosOffer> offers)
    {
        TSalesParts parts{boxUi, state, till.Clock, till.Trace, till.Paths, till.Server, *ini, *lini, *store, sale, *tenders, *clerk, *calc,
                          services,
                          [this](const QString &name) { main->SetTableName(name); },
                          [] { return QString(); },
                          [this]() -> SaleFinaliser & { return *finaliser; },
                          [] { return static_cast<TPosPrinter *>(nullptr); },
                          [] { return false; }};
        parts.Dm = *dm;
        parts.Offers = offers;
        // The sales form answers the engine's gate, as the till wires it.
        main->OnClerkPassword = [this](const TRightRequest &R) { return view.CheckClerkRight(R.Held); };
        pay.reset();
        checkout = CheckoutOf(parts, *main, *tables, *menus, nullptr, printer);
        pay = std::make_unique<TMainPay>(*checkout, *main, *tables, payment, view, parts);
        grid.Hook("OnPartPaidChanged", [this](const QStringList &amount) {
            pay->PartPaidChanged(money(amount.value(0).toLatin1().constData()));
            return QString();
        });
    }
    void addLine(const QString &code, const char *price, int qty = 1, bool resumed = false)
    {
        test::ringLine(sale, code, money(price), qty, resumed);
        main->CalcTotals();
    }
    // A payment form that takes cash of Amount.
    static std::function<int(bool)> cash(TPosMoney &t, const char *amount)
    {
        return [&t, amount](bool) {
            t.SetCash(money(amount));
            return TPaymentDialog::Paid;
        };
    }
    // The refund dialog: pays out the amount due and ends by switching refund mode back; seen is
    // what refund mode was when it opened, due what it paid out.
    std::function<int(bool)> refundPaid(bool *seen, Currency *due = nullptr)
    {
        return [this, seen, due](bool) {
            if (seen)
                *seen = state.InRefundMode();
            if (due)
                *due = tenders->GetAmountDue();
            tenders->SetCash(tenders->GetAmountDue());
            calc->ToggleRefund();
            return TPaymentDialog::Paid;
        };
    }
    int bookedSales() { return int(norvik::test::readDbfRows(data + "/POSHEAD.DBF").size()); }
    bool sentHas(const QString &fragment) const { return !sent.filter(fragment).isEmpty(); }

    std::unique_ptr<SaleFinaliser> finaliser;
    QStringList printed;
    norvik::test::SaleEventScript grid;
    norvik::test::SaleEventScript *script = &grid;
    std::unique_ptr<TPosMain> main;
    std::unique_ptr<TMenuActions> menus;
    std::unique_ptr<TTableActions> tables;
    ScriptedPayment payment;
    RecordingPayView view;
    BoxUi boxUi;
    std::unique_ptr<TCheckout> checkout;
    std::unique_ptr<TMainPay> pay;
    // The drawer kicks and part-payment dockets of every checkout the test makes.
    std::shared_ptr<norvik::test::RecordingCheckoutPrinter> printer =
        std::make_shared<norvik::test::RecordingCheckoutPrinter>();
};

TEST_F(MainPayTest, QuickCashPaysWithoutThePaymentFormAndShowsTheChange)
{
    ini->QuickPay.SetValue(true);
    addLine("BURGER", "17.50");
    pay->bQuick10Click();
    EXPECT_EQ(view.quickPay, "$10.00");
    EXPECT_EQ(bookedSales(), 0) << "$10 does not cover $17.50";
    pay->bQuick10Click();

    EXPECT_TRUE(payment.calls.isEmpty());
    EXPECT_TRUE(grid.ChangeVisible);
    EXPECT_EQ(grid.ChangeText, "Change   $2.50");
    EXPECT_EQ(view.lastSale, "Sale: $17.50 Tender: $20.00 Change: $2.50");
    EXPECT_TRUE(script->Fired.contains("OnRearDisplay|Change|$2.50"));
    EXPECT_EQ(printer->DrawerKicks, 1);
    EXPECT_EQ(bookedSales(), 1);
    EXPECT_EQ(printed.size(), 1);
    // The next sale starts empty, with the form enabled again.
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(tenders->GetItemsTotal(), Currency());
    EXPECT_EQ(tenders->GetQuickCash(), Currency());
    EXPECT_TRUE(grid.FormEnabled);
}

// Quick cash the sale's tender field cannot hold: refused in the "Price Too Large" box before the
// drawer opens (no drawer kicked for a sale that is not booked); the sale stays, its tenders and the
// quick cash cleared, and quick cash that fits then pays it.
TEST_F(MainPayTest, QuickCashTheRowsCannotHoldIsRefusedBeforeTheDrawer)
{
    ini->QuickPay.SetValue(true);
    addLine("APPLE", "3.00");
    pay->QuickCash(1000000);
    EXPECT_TRUE(payment.calls.isEmpty());
    EXPECT_EQ(boxes.filter("A tender of 1000000.00 is more than a sale can hold.").size(), 1)
        << boxes.join('\n').toStdString();
    EXPECT_EQ(printer->DrawerKicks, 0);
    EXPECT_EQ(bookedSales(), 0);
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_TRUE(tenders->GetTotalTendered().isZero());
    EXPECT_EQ(view.quickPay, "$0.00") << "the refused quick cash is dropped";
    EXPECT_TRUE(grid.FormEnabled);
    pay->bQuick5Click();
    EXPECT_EQ(printer->DrawerKicks, 1);
    EXPECT_EQ(bookedSales(), 1);
}

TEST_F(MainPayTest, QuickPayDoesNothingInRefundModeOrForDueWithCompulsoryTender)
{
    addLine("BURGER", "17.50");
    state.EnterRefundMode();
    pay->bQuick50Click();
    state.LeaveRefundMode();
    ASSERT_TRUE(clerk->Has(TClerkRight::CompulsoryTender));
    pay->bQuickDueClick();
    EXPECT_EQ(tenders->GetQuickCash(), Currency());
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(bookedSales(), 0);
}

TEST_F(MainPayTest, PaidSaleIsFinalisedOnceWithTheFormsCopiesAndTheNextSaleStartsEmpty)
{
    addLine("APPLE", "3.00");
    addLine("PEAR", "4.50");
    payment.copies = 2;
    payment.sales << cash(*tenders, "10.00");
    pay->TotalClick(true);

    EXPECT_EQ(payment.calls, QStringList{"PaySale|split"});
    EXPECT_EQ(bookedSales(), 1);
    EXPECT_EQ(printed, QStringList{"501x2"});
    EXPECT_EQ(pay->SaleAmount(), money("7.50"));
    EXPECT_EQ(pay->TenderedAmount(), money("10.00"));
    EXPECT_EQ(grid.ChangeText, "Change   $2.50");
    EXPECT_EQ(printer->DrawerKicks, 1);
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(grid.RowText(1), "1|||||||");
    EXPECT_EQ(script->Fired.filter("OnHospitalityDone").size(), 1);
}

TEST_F(MainPayTest, PaidTableIsReleasedAndMarkedForCleaning)
{
    ini->TableClean.SetValue(true);
    main->SetTableName("12");
    addLine("APPLE", "3.00");
    payment.sales << cash(*tenders, "3.00");
    pay->TotalClick(false);
    EXPECT_TRUE(sentHas("TABLE|100|CLEAR|12"));
    EXPECT_TRUE(sentHas("TABLE|100|SET|12||C| |||"));
    EXPECT_EQ(bookedSales(), 1);
}

TEST_F(MainPayTest, SaleLeftPendingByTheFinaliserGoesOnToTheNextSale)
{
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    addLine("APPLE", "3.00");
    payment.sales << cash(*tenders, "5.00");
    pay->TotalClick(true);
    EXPECT_EQ(finaliser->Journal().Pending(), QList<int>{1});
    EXPECT_EQ(bookedSales(), 0);
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(printer->DrawerKicks, 1);
}

TEST_F(MainPayTest, VipOfferAsksForAVipCustomerOnce)
{
    TPosOffer offers(*dm, state, till.Clock, *store, sale);
    offers.VIPOfferSeen = true;
    makePay(offers);
    addLine("APPLE", "3.00");
    answers = {true};
    bool vipAtPayment = false;
    payment.sales << [this, &vipAtPayment](bool) {
        vipAtPayment = state.IsVIPSale();
        return TPaymentDialog::SplitAsked;
    } << cash(*tenders, "3.00");
    pay->TotalClick(true);
    EXPECT_EQ(asked, QStringList{"VIP: Is this a VIP customer ?"});
    EXPECT_TRUE(vipAtPayment);
}

// A No stands for the sale: the next Total of the same sale does not ask again; the next sale does.
TEST_F(MainPayTest, VipQuestionIsAskedOnceASale)
{
    TPosOffer offers(*dm, state, till.Clock, *store, sale);
    offers.VIPOfferSeen = true;
    makePay(offers);
    addLine("APPLE", "3.00");
    answers = {false};
    payment.sales << [](bool) { return TPaymentDialog::Cancelled; };
    pay->TotalClick(true);
    payment.sales << cash(*tenders, "3.00");
    pay->TotalClick(true);
    EXPECT_EQ(asked, QStringList{"VIP: Is this a VIP customer ?"});
    EXPECT_FALSE(state.IsVIPSale());
    asked.clear();
    addLine("APPLE", "3.00");
    answers = {false};
    payment.sales << cash(*tenders, "3.00");
    pay->TotalClick(true);
    EXPECT_EQ(asked, QStringList{"VIP: Is this a VIP customer ?"});
}

// Total runs the checkout's steps in its order: the VIP question and the sale priced again come
// before the tender, whose OK refuses what the rows cannot hold (the form's check); left there, the
// sale stays on screen, nothing is booked and the next Total does not ask the question again.
TEST_F(MainPayTest, SaleItsRowsCannotHoldIsRefusedAfterTheVipQuestion)
{
    TPosOffer offers(*dm, state, till.Clock, *store, sale);
    offers.VIPOfferSeen = true;
    makePay(offers);
    addLine("APPLE", "10000.00", 100);
    answers = {false};
    QString refusal;
    payment.sales << [this, &refusal](bool) {
        tenders->SetCash(money("1000000.00"));
        refusal = pay->Checkout().PayRefusal();
        return TPaymentDialog::Cancelled;
    };
    pay->TotalClick(true);
    EXPECT_EQ(asked, QStringList{"VIP: Is this a VIP customer ?"});
    EXPECT_EQ(refusal, "Refused: The sale's total of 1000000.00 is more than a sale can hold.");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Price Too Large: ")) << boxes[0].toStdString();
    pay->TotalClick(true);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(bookedSales(), 0);
}

TEST_F(MainPayTest, CancelledPaymentKeepsTheSaleAndClearsTheTenders)
{
    addLine("APPLE", "3.00");
    payment.sales << [this](bool) {
        tenders->SetCash(money("2.00"));
        return TPaymentDialog::Cancelled;
    };
    pay->TotalClick(true);
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(tenders->CashAmount(), Currency());
    EXPECT_EQ(bookedSales(), 0);
    EXPECT_EQ(printer->DrawerKicks, 0);
    EXPECT_TRUE(script->Fired.filter("OnHospitalityDone").isEmpty());
    EXPECT_TRUE(grid.FormEnabled);
}

TEST_F(MainPayTest, PaymentCancelledFromTheTablePlanParksTheSaleAgain)
{
    main->SetTableName("12");
    table_test::transferFile(data, "SUS_0012.DBF", {});
    tables->UseSuspendFile("SUS_0012.DBF");
    addLine("APPLE", "3.00");
    pay->TotalClick(false);
    EXPECT_TRUE(sentHas("TABLE|100|SUSPEND|12|SUS_0012.DBF"));
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(bookedSales(), 0);
}

// A Bistro store: an order on a table resumed without lines is asked to be part of a bistro sale;
// the paid order is parked on the table with BISTRO ADD (the kitchen waits); once the bistro sale
// is complete the table's orders go to the kitchen and the table is released. A table that held an
// order already, or the counter, is paid as a plain sale.
TEST_F(MainPayTest, BistroOrderOnAFreshTable)
{
    struct Case {
        const char *name;
        QString table;
        QStringList parked; // the table's order before this one
        QList<bool> answers;
        QStringList asked;
        QStringList sent;    // requests sent after the payment
        QStringList kitchen; // the codes sent to the kitchen
    };
    const QString part = "Please Select: Is this part of a Bistro sale?";
    const QString complete = "Bistro Sale Complete: Is the Bistro sale complete?\r\n\r\n"
                             "Yes - Print bistro order to Kitchen\r\nNo - Carry on placing orders";
    const QList<Case> cases = {
        {"carry on", "5", {}, {true, false}, {part, complete}, {"TABLE|100|BISTRO|ADD|5|SUS_0005.DBF"}, {}},
        {"complete",
         "5",
         {},
         {true, true},
         {part, complete},
         {"TABLE|100|BISTRO|ADD|5|SUS_0005.DBF", "TABLE|100|RESUME|5", "TABLE|100|CLEAR|5"},
         {"APPLE"}},
        {"not a bistro sale", "5", {}, {false}, {part}, {"TABLE|100|CLEAR|5"}, {"APPLE"}},
        {"table with an order", "5", {"PEAR"}, {}, {}, {"TABLE|100|CLEAR|5"}, {"PEAR", "APPLE"}},
        {"counter", "OTC", {}, {}, {}, {}, {"APPLE"}},
    };
    ini->Industry.SetValue(3);
    replies.insert("TABLE", {bar("RESUME|SUS_0005.DBF"), bar("STAT|OK|0")});
    QStringList kitchen;
    collaborators.Hooks.PrintKitchenDockets = [&kitchen](TSell &s, bool) {
        for (int i = 1; i <= s.LineCount(); ++i)
            kitchen << s.GetItem(i).CODE.trimmed();
        return true;
    };
    for (const Case &c : cases) {
        table_test::transferFile(data, "SUS_0005.DBF", c.parked);
        tables->SetBistroTable(false);
        view.sb11 = true;
        main->SetTableName(c.table);
        ASSERT_TRUE(tables->ResumeTable(false, false)) << c.name;
        addLine("APPLE", "3.00");
        answers = c.answers;
        asked.clear();
        kitchen.clear();
        const qsizetype before = sent.size();
        const int booked = bookedSales();
        payment.sales << cash(*tenders, c.parked.isEmpty() ? "3.00" : "5.00");
        pay->TotalClick(false);
        const QStringList after = sent.mid(before).filter(QRegularExpression("^TABLE\\|100\\|(BISTRO|RESUME|CLEAR)"));
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(after, c.sent) << c.name;
        EXPECT_EQ(kitchen, c.kitchen) << c.name;
        EXPECT_EQ(view.sb11, c.asked.isEmpty() || c.answers.value(0) == false) << c.name;
        EXPECT_EQ(bookedSales(), booked + 1) << c.name;
        EXPECT_EQ(sale.LineCount(), 0) << c.name;
    }
}

// Refund switching of a negative sale, through the gate unless F8 already allowed it.
struct RefundCase {
    const char *name;
    const char *rights;
    bool flagOn;
    int qty;
    QStringList gates;
    bool paid;
};

class MainPayRefund : public MainPayTest, public testing::WithParamInterface<RefundCase> {
protected:
    void SetUp() override { setUpWith(GetParam().rights); }
};

TEST_P(MainPayRefund, NegativeSalePassesTheGateBeforeTheRefundDialog)
{
    const RefundCase &c = GetParam();
    addLine("RETURN", "5.00", c.qty);
    c.flagOn ? state.EnterRefundMode() : state.LeaveRefundMode();
    bool refundAtPayment = false;
    payment.sales << refundPaid(&refundAtPayment);
    pay->TotalClick(true);

    EXPECT_EQ(view.gates, c.gates);
    if (c.paid) {
        EXPECT_EQ(payment.calls, QStringList{"PaySale|no split"});
        EXPECT_TRUE(refundAtPayment);
        EXPECT_EQ(bookedSales(), 1);
    } else {
        EXPECT_TRUE(payment.calls.isEmpty());
        EXPECT_EQ(bookedSales(), 0);
        ASSERT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(c.qty));
        EXPECT_FALSE(state.InRefundMode());
        EXPECT_EQ(tenders->GetItemsTotal(), money("-5.00"));
    }
}

const char *NoRefundRight = "01111111111110011111";

INSTANTIATE_TEST_SUITE_P(
    Cases, MainPayRefund,
    testing::Values(RefundCase{"allowed", AllRights, false, -1, {"right"}, true},
                    RefundCase{"refused", NoRefundRight, false, -1, {"no right"}, false},
                    RefundCase{"f8", NoRefundRight, true, 1, {}, true}),
    [](const testing::TestParamInfo<RefundCase> &row) { return row.param.name; });

// A refund dialog cancelled after the switch leaves the lines and the refund flag as they were, so an
// item added next is sold against the return rather than refunded with it.
TEST_F(MainPayTest, CancelledRefundUndoesTheSwitchAndTheNextTotalRefundsTheDifference)
{
    addLine("RETURN", "5.00", -1);
    pay->TotalClick(true);
    EXPECT_EQ(payment.calls, QStringList{"PaySale|no split"});
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(-1));
    EXPECT_FALSE(state.InRefundMode());
    EXPECT_EQ(tenders->GetItemsTotal(), money("-5.00"));

    addLine("APPLE", "3.00");
    Currency refunded;
    payment.sales << refundPaid(nullptr, &refunded);
    pay->TotalClick(true);
    EXPECT_EQ(refunded, money("2.00"));
    EXPECT_EQ(bookedSales(), 1);
}

// Quick cash typed before F8 does not pay a refund: the refund dialog runs.
TEST_F(MainPayTest, QuickCashLeftFromBeforeRefundModeDoesNotPayTheRefund)
{
    ini->QuickPay.SetValue(true);
    addLine("APPLE", "17.50");
    pay->bQuick10Click();
    sale.DeleteItem(1);
    addLine("PEAR", "8.00");
    state.EnterRefundMode();
    bool refundAtPayment = false;
    payment.sales << refundPaid(&refundAtPayment);
    pay->TotalClick(true);

    EXPECT_EQ(payment.calls, QStringList{"PaySale|no split"});
    EXPECT_TRUE(refundAtPayment);
    EXPECT_EQ(bookedSales(), 1);
    EXPECT_EQ(pay->TenderedAmount(), money("-8.00"));
}

// A second Total arriving while one runs (a key or a quick-pay press while the payment waits) is
// ignored: the sale is booked once, with the payment form's copies.
class MainPayReentry : public MainPayTest, public testing::WithParamInterface<bool> {};

TEST_P(MainPayReentry, SecondTotalWhileOneRunsIsIgnored)
{
    const bool quickPay = GetParam();
    ini->QuickPay.SetValue(true);
    addLine("APPLE", "3.00");
    payment.copies = 2;
    payment.sales << [this, quickPay](bool) {
        if (quickPay)
            pay->bQuick20Click();
        else
            pay->TotalClick(true);
        tenders->SetCash(money("3.00"));
        return TPaymentDialog::Paid;
    } << cash(*tenders, "3.00");
    pay->TotalClick(true);

    EXPECT_EQ(payment.calls, QStringList{"PaySale|split"});
    EXPECT_EQ(bookedSales(), 1);
    EXPECT_EQ(printed, QStringList{"501x2"});
    EXPECT_EQ(pay->TenderedAmount(), money("3.00"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MainPayReentry, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &row) {
                             return row.param ? "quick_pay" : "total";
                         });

// Once the payment is over the end-of-sale step may pay the next sale (a table paid from the plan).
TEST_F(MainPayTest, EndOfSaleStepMayTakeTheNextTotal)
{
    addLine("APPLE", "3.00");
    bool nested = false;
    grid.Hook("OnHospitalityDone", [this, &nested](const QStringList &) {
        if (!std::exchange(nested, true)) {
            addLine("PEAR", "4.00");
            pay->TotalClick(false);
        }
        return QString();
    });
    payment.sales << cash(*tenders, "3.00") << cash(*tenders, "4.00");
    pay->TotalClick(true);

    EXPECT_EQ(payment.calls, (QStringList{"PaySale|split", "PaySale|split"}));
    EXPECT_EQ(bookedSales(), 2);
}

TEST_F(MainPayTest, PartPaymentLeavesTheSaleOpenAndTheNextTotalAsksTheRest)
{
    ini->AllowPartPay.SetValue(true);
    sale.Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30)); };
    addLine("ROAST", "20.00");
    payment.sales << [](bool) { return TPaymentDialog::PartPayAsked; };
    payment.amounts << [this](int) {
        tenders->SetPaymentAmount(money("5.00"));
        tenders->SetCash(money("5.00"));
        return true;
    };
    pay->TotalClick(true);

    EXPECT_EQ(payment.calls, (QStringList{"PaySale|split", "PayAmount|1"}));
    EXPECT_TRUE(printed.isEmpty());
    ASSERT_EQ(printer->PartPayments.size(), 1);
    EXPECT_TRUE(printer->PartPayments[0].endsWith(" x1")) << printer->PartPayments[0].toStdString();
    EXPECT_EQ(printer->DrawerKicks, 1);
    EXPECT_EQ(view.partPaid, "$5.00");
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(bookedSales(), 0);
    QStringList page;
    pay->Hooks.ShowPartPayments = [&page](const QStringList &lines) { page = lines; };
    pay->CM_PartPayClick();
    EXPECT_EQ(page, QStringList{QString::fromUtf8("ANN\u00A60930\u00A6Cash$5.00")});

    pay->CancelSale();
    EXPECT_TRUE(boxes.contains("Sorry: A Part Paid sale may NOT be cancelled."));
    EXPECT_EQ(sale.LineCount(), 1);

    Currency dueAtPayment;
    payment.calls.clear();
    payment.sales << [this, &dueAtPayment](bool) {
        dueAtPayment = tenders->GetAmountDue();
        tenders->SetCash(dueAtPayment);
        return TPaymentDialog::Paid;
    };
    pay->TotalClick(true);
    EXPECT_EQ(payment.calls, QStringList{"PaySale|no split"});
    EXPECT_EQ(dueAtPayment, money("15.00"));
    EXPECT_EQ(bookedSales(), 1);
    EXPECT_EQ(view.partPaid, "hidden");
}

// A Total on an empty sale opens the miscellaneous payments: an operation carried out there ends
// the sale's cycle as a paid sale does; cancelled there, nothing was paid and nothing ends.
TEST_F(MainPayTest, EmptySaleTotalIsPaidOnlyByAMiscellaneousOperationCarriedOut)
{
    for (const bool done : {false, true}) {
        script->Fired.clear();
        int shown = 0;
        pay->Hooks.PayMisc = [&shown, done] {
            ++shown;
            return done;
        };
        EXPECT_EQ(pay->TotalClick(true), done ? TCheckout::Outcome::Paid : TCheckout::Outcome::Cancelled);
        EXPECT_EQ(shown, 1);
        for (const char *event : {"OnHospitalityDone", "OnChangeClerk", "OnResetForNewSale"}) {
            if (!done) {
                EXPECT_TRUE(script->Fired.filter(event).isEmpty()) << event;
            }
        }
        EXPECT_EQ(script->Fired.filter("OnHospitalityDone").isEmpty(), !done);
        EXPECT_TRUE(payment.calls.isEmpty());
        EXPECT_EQ(bookedSales(), 0);
    }
}

TEST_F(MainPayTest, SplitAskedWithoutTheSplitDialogShowsThePaymentFormAgain)
{
    addLine("APPLE", "3.00");
    addLine("PEAR", "4.50");
    state.ApplySaleDiscount(2);
    payment.sales << [](bool) { return TPaymentDialog::SplitAsked; } << cash(*tenders, "7.50");
    pay->TotalClick(true);
    EXPECT_EQ(payment.calls, (QStringList{"PaySale|split", "PaySale|split"}));
    EXPECT_EQ(bookedSales(), 1);
}

// No drawer kick for a training clerk, a charge or exchange sale, OpnDrw off or a zero total.
struct DrawerCase {
    const char *name;
    const char *rights;
    const char *saleType;
    bool opnDrw;
    const char *price;
    int kicks;
};

class MainPayDrawer : public MainPayTest, public testing::WithParamInterface<DrawerCase> {
protected:
    void SetUp() override { setUpWith(GetParam().rights); }
};

TEST_P(MainPayDrawer, DrawerOpensOnlyForARealCashSale)
{
    const DrawerCase &c = GetParam();
    ini->OpnDrw.SetValue(c.opnDrw);
    addLine("APPLE", c.price);
    state.SetSaleType(c.saleType);
    payment.sales << cash(*tenders, "20.00");
    pay->PayAndFinalise(false);
    EXPECT_EQ(printer->DrawerKicks, c.kicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainPayDrawer,
    testing::Values(DrawerCase{"cash", AllRights, "PUR", true, "3.00", 1},
                    DrawerCase{"training", "11111111111111011111", "PUR", true, "3.00", 0},
                    DrawerCase{"charge", AllRights, "CHG", true, "3.00", 0},
                    DrawerCase{"exchange", AllRights, "EXCH", true, "3.00", 0},
                    DrawerCase{"drawer_option_off", AllRights, "PUR", false, "3.00", 0},
                    DrawerCase{"zero_total", AllRights, "PUR", true, "0.00", 0}),
    [](const testing::TestParamInfo<DrawerCase> &row) { return row.param.name; });

// Cancel: the "most recent items" question only when the last line is new.
struct CancelCase {
    const char *name;
    bool lastResumed;
    QList<bool> answers;
    QStringList asked;
    int linesLeft;
};

class MainPayCancel : public MainPayTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(MainPayCancel, CancelAsksByTheLinesItHas)
{
    const CancelCase &c = GetParam();
    addLine("OLD", "3.00", 1, true);
    addLine("NEW", "4.00", 1, c.lastResumed);
    answers = c.answers;
    pay->CancelSale();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(sale.LineCount(), c.linesLeft);
}

const QString OptionQuestion =
    "Cancel Sale Option: Cancel only the most recently added items?\r\nAnswer NO to cancel the whole sale.";
const QString SureQuestion = "Are you sure?: Cancel the Current Sale?";

INSTANTIATE_TEST_SUITE_P(
    Cases, MainPayCancel,
    testing::Values(CancelCase{"resumed_only_cancelled", true, {true}, {SureQuestion}, 0},
                    CancelCase{"new_line_kept", false, {false, false}, {OptionQuestion, SureQuestion}, 2},
                    CancelCase{"new_line_dropped", false, {true}, {OptionQuestion}, 1}),
    [](const testing::TestParamInfo<CancelCase> &row) { return row.param.name; });

TEST_F(MainPayTest, CancelledSaleIsBookedAndTheNextSaleStartsEmpty)
{
    addLine("APPLE", "3.00");
    answers = {false, true};
    pay->CancelSale();
    EXPECT_EQ(view.gates, QStringList{"right"});
    EXPECT_EQ(sale.LineCount(), 0);
    QString cancelled;
    calc->WithTrSum("test", [&] {
        if (calc->LocateTrSum("2", "20"))
            cancelled = dm->tTrSum.AsString("DYES");
    });
    EXPECT_EQ(cancelled, "3.00");
    EXPECT_TRUE(script->Fired.contains("OnHospitalityDone"));
}

// Exit: a counter sale asks first; a sale on a named table is saved without asking.
TEST_F(MainPayTest, ExitAsksOnTheCounterAndSavesANamedTable)
{
    ini->Industry.SetValue(1);
    addLine("APPLE", "3.00");
    answers = {false};
    pay->Exit1Click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Are You Sure ?: There is currently a sale in progress."));
    EXPECT_FALSE(view.closed);
    EXPECT_EQ(sale.LineCount(), 1);

    asked.clear();
    main->SetTableName("12");
    table_test::transferFile(data, "SUS_0012.DBF", {});
    tables->UseSuspendFile("SUS_0012.DBF");
    pay->Exit1Click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(sentHas("TABLE|100|SUSPEND|12|SUS_0012.DBF"));
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(state.GetTableName(), "");
}

// A park the server refuses keeps the sale on the sales form.
TEST_F(MainPayTest, ExitKeepsASaleThatWasNotSaved)
{
    ini->Industry.SetValue(1);
    addLine("APPLE", "3.00");
    main->SetTableName("12");
    table_test::transferFile(data, "SUS_0012.DBF", {});
    tables->UseSuspendFile("SUS_0012.DBF");
    replies.insert("TABLE", {bar("STAT|ERR|Table in use")});
    pay->Exit1Click();
    EXPECT_TRUE(sentHas("TABLE|100|SUSPEND|12|SUS_0012.DBF"));
    EXPECT_FALSE(view.closed);
    EXPECT_EQ(sale.LineCount(), 1);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().startsWith("Sale Not Saved")) << boxes.last().toStdString();
}

} // namespace
