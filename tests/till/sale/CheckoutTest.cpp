// The checkout without a window: each payment scenario of the shared table (mode, settings,
// tenders typed) is played on the object over a real sale engine and finaliser, and answers the
// tenders offered, the outcome of each step and the rows booked.
#include "support/till/CheckoutScenarioFixture.h"

#include "support/DbfRows.h"
#include "support/till/RecordingCheckoutPrinter.h"
#include "support/till/RecordingCheckoutUser.h"
#include "support/till/RungLine.h"
#include "support/till/SaleEventScript.h"
#include "support/till/ScriptedPaymentPrompts.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/CheckoutFactory.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/values/SplitLists.h"
#include "till/sale/values/TextSalesView.h"

#include <QDir>
#include <map>

using namespace norvik;
using data_test::bar;
using norvik::test::CheckoutScenario;

namespace {

Currency money(const QString &text)
{
    return Currency::parse(text.toStdString());
}

class CheckoutTest : public sale_test::CheckoutScenarioBooks {
protected:
    void SetUp() override { SetUpScenarioBooks(); }
    void TearDown() override
    {
        prompts.reset();
        split.reset();
        checkout.reset();
        TearDownScenarioBooks();
    }

    void makeCheckout()
    {
        TCheckout::TParts parts{*tenders, *ini,    *store, state, sale, *clerk, *calc, till.Ui, *lini,
                                [this]() -> SaleFinaliser & { return *finaliser; }};
        parts.Steps.emplace(TCheckout::TSaleSteps{*main, *tables, *menuActions});
        parts.Dm = *dm;
        parts.Offers = *offers;
        parts.Shopper = shopper;
        // The gate takes the next scripted answer, as saledrv's does.
        gate.OnClerkPassword = [this](const TRightRequest &) { return !answers.isEmpty() && answers.takeFirst(); };
        printer->OnDrawer = [this] {
            ++drawer;
            events << "drawer";
        };
        // Made as the window's and saledrv's are, its checks at OK with it.
        checkout = MakeCheckout(parts, gate, {}, printer, std::make_shared<norvik::test::RecordingCheckoutUser>());
        prompts = std::make_unique<norvik::test::ScriptedPaymentPrompts>(
            *checkout, [this](const QString &Prompt, const QString &Default) {
                events << Prompt;
                return said.isEmpty() ? Default : said.takeFirst();
            });
        wireSplit();
    }

    // The split dialog's lists over the sale, played by the steps that follow the split.
    void wireSplit()
    {
        split = std::make_unique<TSplitLists>(sale);
        split->Seams.ResetPayments = [this] { SaleOperations::ResetPayments(state, tenders.get()); };
        prompts->Split = split.get();
        prompts->PlaySplit = [this](TSplitLists &) { return playSplit(); };
        // The step that ended the split, or paid its part, answers now.
        prompts->SplitOver = [this](bool Paid) {
            if (pending >= 0)
                got[pending] = Paid ? checkout->LastOutcome() : TCheckout::OutcomeName(TCheckout::Outcome::Cancelled);
            pending = -1;
        };
    }

    const TenderEntry &tender(const QString &key)
    {
        const TenderEntry *e = TenderCatalogue::ByKey(key);
        if (!e)
            throw std::invalid_argument("no tender " + key.toStdString());
        return *e;
    }

    // The steps of the table, as saledrv runs its commands: "TCheckout.StartSale" runs a Total whose
    // tender the steps that follow play, each answered, until Pay passes the checks at OK, the
    // payment is cancelled or a part payment is asked; the step that ended it answers how the Total
    // ended. The answers, one per step.
    QStringList play(const QStringList &Steps)
    {
        steps = Steps;
        got = QStringList(Steps.size(), QString());
        next = 0;
        while (next < steps.size()) {
            const int i = next++;
            got[i] = outside(i);
        }
        return got;
    }

    QString outside(int index)
    {
        const QString op = steps[index].section('|', 0, 0);
        TCheckout &c = *checkout;
        if (op == "TCheckout.Pay" || op == "TCheckout.CancelPayment")
            return "Refused: No payment under way";
        if (op != "TCheckout.StartSale")
            return step(steps[index]);
        bool began = false;
        pending = -1;
        prompts->PlayTender = [this, index, &began] {
            if (!began)
                got[index] = "true";
            began = true;
            if (pending >= 0) {
                // A part payment or layby deposit asked: its step answers (taken, or why not); a
                // layby deposit's tender cancelled: back at the sale's tender.
                got[pending] = steps[pending].startsWith("TCheckout.StartAmount") ? prompts->Refusal : "Cancelled";
                pending = -1;
            }
            return atTender();
        };
        const TCheckout::Outcome outcome = c.Total(*prompts, true);
        prompts->PlayTender = {};
        prompts->Copies = -1;
        const QString answer = c.LastOutcome().isEmpty() ? TCheckout::OutcomeName(outcome) : c.LastOutcome();
        if (pending >= 0)
            got[pending] = steps[pending].startsWith("TCheckout.StartAmount|PartPay") ? prompts->Refusal : answer;
        if (began)
            return got[index];
        return outcome == TCheckout::Outcome::Paid ? answer : "false";
    }

    // At the tender: the steps up to the one that ends it.
    TPaymentPrompts::Tendered atTender()
    {
        using Tendered = TPaymentPrompts::Tendered;
        TCheckout &c = *checkout;
        while (next < steps.size()) {
            const int i = next++;
            const QStringList a = steps[i].split('|');
            if (a[0] == "TCheckout.Pay") {
                if (const QString refusal = c.PayRefusal(); !refusal.isEmpty()) {
                    got[i] = refusal;
                    continue;
                }
                prompts->Copies = a.value(1).toInt();
                pending = i;
                return Tendered::Paid;
            }
            if (a[0] == "TCheckout.CancelPayment") {
                pending = i;
                return Tendered::Cancelled;
            }
            // A split or part payment the tender does not offer is refused there; the tender stays.
            if (a[0] == "TCheckout.Split") {
                if (const QString refusal = c.SplitRefusal(); !refusal.isEmpty()) {
                    got[i] = refusal;
                    continue;
                }
                pending = i;
                return Tendered::Split;
            }
            if (a[0] == "TCheckout.StartAmount" && (a.value(1) == "PartPay" || a.value(1) == "Layby") &&
                c.CurrentMode() == TCheckout::Mode::Sale) {
                if (const QString refusal = a.value(1) == "PartPay" ? c.PartPayRefusal() : QString();
                    !refusal.isEmpty()) {
                    got[i] = refusal;
                    continue;
                }
                prompts->Amount = money(a.value(2));
                pending = i;
                return a.value(1) == "PartPay" ? Tendered::PartPay : Tendered::Layby;
            }
            got[i] = step(steps[i]);
        }
        return Tendered::Cancelled;
    }

    // The split lists filled: the split's step answers, then the steps up to the one that ends the
    // split (Accept: its result; CancelPayment: the split cancelled, the whole sale back).
    bool playSplit()
    {
        got[pending] = QString();
        pending = -1;
        while (next < steps.size()) {
            const int i = next++;
            if (steps[i] == "TCheckout.CancelPayment") {
                pending = i;
                return false;
            }
            if (steps[i] == "TSplitLists.Accept") {
                const int result = split->AcceptResult();
                got[i] = QString::number(result);
                return result == TSplitLists::ResultOK || result == TSplitLists::ResultAllNow;
            }
            got[i] = step(steps[i]);
        }
        return false;
    }

    static TSplitLists::TSide side(const QString &Name)
    {
        return Name == "Now" ? TSplitLists::TSide::Now : TSplitLists::TSide::Later;
    }

    // One step that neither begins nor ends a payment, as saledrv runs its command.
    QString step(const QString &command)
    {
        const QStringList a = command.split('|');
        const QString op = a[0];
        TCheckout &c = *checkout;
        if (op == "answer") {
            // Yes/no for the boxes and the gate; other words for the Total's questions.
            if (a.value(1) == "true" || a.value(1) == "false")
                answers << (a.value(1) == "true");
            else
                said << a.value(1);
            return QString();
        }
        if (op == "TPosShopper.SetAccount") {
            // The shopper chosen, as the selection leaves it.
            shopper.TrimmedAccount = a.value(1).trimmed();
            return QString();
        }
        if (op == "TSell.LineCount")
            return QString::number(sale.LineCount());
        if (op == "TCheckout.Mode")
            return TCheckout::ModeName(c.CurrentMode());
        if (op == "TCheckout.Offered")
            return c.OfferedKeys();
        if (op == "TCheckout.SetAmount") {
            switch (c.SetAmount(tender(a.value(1)), money(a.value(2)))) {
            case TCheckout::Typed::Taken:
                return "Taken";
            case TCheckout::Typed::Capped:
                return "Capped";
            case TCheckout::Typed::NotOffered:
                return "NotOffered";
            case TCheckout::Typed::OutOfRange:
                return "OutOfRange";
            }
        }
        if (op == "TCheckout.Amount")
            return QString::fromStdString(c.Amount(tender(a.value(1))).toFixed(2));
        if (op == "TCheckout.Balance")
            return c.BalanceText();
        if (op == "TCheckout.StartAmount") {
            TCheckout::Mode mode;
            if (!TCheckout::ParseMode(a.value(1), mode))
                return "bad mode";
            return c.StartAmount(mode, money(a.value(2)));
        }
        if (op == "TCheckout.Vip")
            return c.Vip() ? "true" : "false";
        if (op == "TCheckout.QuickPay")
            return c.QuickPay(*prompts, a.value(1).toInt());
        if (op == "TCheckout.Total")
            return TCheckout::OutcomeName(c.Total(*prompts, a.value(1) == "true"));
        if (op == "TCheckout.CancelSale")
            return TCheckout::CancelName(c.CancelSale());
        if (op == "TSplitLists.Select") {
            split->Select(side(a.value(1)), a.value(2).toInt());
            return QString::number(split->SelectedRow(side(a.value(1))));
        }
        if (op == "TSplitLists.Drop")
            return split->DropOn(side(a.value(1)), side(a.value(2))) ? "true" : "false";
        return "unknown step " + command;
    }

    QStringList steps;
    QStringList got;
    int next = 0;
    int pending = -1;
    TRightGate gate;
    std::shared_ptr<norvik::test::RecordingCheckoutPrinter> printer =
        std::make_shared<norvik::test::RecordingCheckoutPrinter>();
    std::unique_ptr<TCheckout> checkout;
    std::unique_ptr<TSplitLists> split;
    std::unique_ptr<norvik::test::ScriptedPaymentPrompts> prompts;
    QStringList said;
    int drawer = 0;
};

TEST_P(CheckoutTest, PlaysTheScenario)
{
    const CheckoutScenario &s = GetParam();
    for (const QString &setting : QString(s.Settings).split(';', Qt::SkipEmptyParts))
        apply(setting);
    makeCheckout();
    QStringList kitchen;
    collaborators.Hooks.PrintKitchenDockets = [&kitchen](TSell &docket, bool) {
        kitchen += norvik::test::checkoutKitchenLines(docket);
        return true;
    };
    for (const auto &l : s.Lines)
        addLine(l.Code, l.Price, l.Qty);
    const QString table = state.GetTableName();
    QStringList commands;
    for (const auto &step : s.Steps)
        commands << step.Command;
    const QStringList answered = play(commands);
    for (int i = 0; i < int(s.Steps.size()); ++i)
        EXPECT_EQ(answered.value(i).toStdString(), s.Steps[i].Answer) << s.Steps[i].Command;

    QStringList heads, lines;
    for (const auto &row : norvik::test::readDbfRows(data + "/POSHEAD.DBF"))
        heads << norvik::test::checkoutHeadRow(row);
    for (const auto &row : norvik::test::readDbfRows(data + "/POSLINE.DBF"))
        lines << norvik::test::checkoutLineRow(row);
    EXPECT_EQ(heads.join('\n').toStdString(), s.HeadRows.join('\n').toStdString());
    EXPECT_EQ(lines.join('\n').toStdString(), s.LineRows.join('\n').toStdString());
    EXPECT_EQ(drawer, s.Drawer);
    EXPECT_EQ(norvik::test::checkoutTableStatus(sent, table), s.TableStatus);
    EXPECT_EQ(kitchen, s.Kitchen);
}

// A part payment taken at the Total's tender is held until the rest is paid and booked.
TEST_F(CheckoutTest, PartPaymentTakenAtTheTenderIsHeldUntilTheSaleIsBooked)
{
    makeCheckout();
    ini->AllowPartPay.SetValue(true);
    addLine("APPLE", "20.00", 1);
    const QString held = finaliser->Journal().Folder() + "/held.sale";
    ASSERT_EQ(play({"TCheckout.StartSale", "TCheckout.StartAmount|PartPay|5.00", "TCheckout.SetAmount|CASH|5.00",
                    "TCheckout.Pay|1"}),
              (QStringList{"true", "", "Taken", "Part paid"}));
    EXPECT_TRUE(QFile::exists(held));
    ASSERT_EQ(play({"TCheckout.StartSale", "TCheckout.SetAmount|CASH|15.00", "TCheckout.Pay|1"}),
              (QStringList{"true", "Taken", "Booked"}));
    EXPECT_FALSE(QFile::exists(held));
}

// A layby deposit taken and its tender cancelled: back at the sale's tender, the sale's payment is
// the whole sale's (the deposit's amount goes with its mode).
TEST_F(CheckoutTest, SalePaymentBegunAfterALaybyDepositIsTheWholeSale)
{
    makeCheckout();
    shopper.TrimmedAccount = "A1";
    addLine("APPLE", "30.00", 1);
    EXPECT_EQ(play({"TCheckout.StartSale", "TCheckout.StartAmount|Layby|10.00", "TCheckout.Mode",
                    "TCheckout.CancelPayment", "TCheckout.Mode", "TCheckout.Amount|CASH",
                    "TCheckout.SetAmount|CASH|10.00", "TCheckout.Pay|1", "TCheckout.SetAmount|CASH|30.00",
                    "TCheckout.Pay|1"}),
              (QStringList{"true", "", "Layby", "Cancelled", "Sale", "30.00", "Taken", "Refused: Amount Due 20.00",
                           "Taken", "Booked"}));
    QStringList heads;
    for (const auto &row : norvik::test::readDbfRows(data + "/POSHEAD.DBF"))
        heads << norvik::test::checkoutHeadRow(row);
    EXPECT_EQ(heads.join('\n').toStdString(), "PUR 30.00 change 0.00 out 0.00 CASH=30.00");
}

// The sales screen opens (the window's Main and saledrv's start, the one step): a sale part paid
// and held is the sale on screen again with its part payment, the clerk told; lines rung after the
// part payment were never held and are gone. Once the sale is booked, the screen opens on a new sale.
TEST_F(CheckoutTest, TheSalesScreenOpensOnTheHeldPartPaidSale)
{
    makeCheckout();
    ini->AllowPartPay.SetValue(true);
    addLine("APPLE", "20.00", 1);
    ASSERT_EQ(play({"TCheckout.StartSale", "TCheckout.StartAmount|PartPay|5.00", "TCheckout.SetAmount|CASH|5.00",
                    "TCheckout.Pay|1"}),
              (QStringList{"true", "", "Taken", "Part paid"}));
    addLine("PEAR", "3.00", 1);
    boxes.clear();
    EXPECT_TRUE(checkout->ResetSale());
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "APPLE");
    EXPECT_EQ(tenders->PartPaidAmount().toFixed(2), "5.00");
    EXPECT_EQ(boxes.filter("is open again: 5.00 of it is paid").size(), 1) << boxes.join('\n').toStdString();

    ASSERT_EQ(play({"TCheckout.StartSale", "TCheckout.SetAmount|CASH|15.00", "TCheckout.Pay|1"}),
              (QStringList{"true", "Taken", "Booked"}));
    boxes.clear();
    EXPECT_FALSE(checkout->ResetSale());
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// The window opens the sales screen on a new sale, then its clerk logs on in the hospitality cycle:
// only there, with the sales form up, is the held part-paid sale put back, and the clerk told once
// in a box captioned for it. The rest taken books it; the next cycle opens nothing.
TEST_F(CheckoutTest, TheHeldPartPaidSaleOpensAgainAfterTheLogOn)
{
    makeCheckout();
    ini->AllowPartPay.SetValue(true);
    collaborators.Hooks.ReopenHeld = [this] { return checkout->ReopenHeld(); };
    addLine("APPLE", "20.00", 1);
    ASSERT_EQ(play({"TCheckout.StartSale", "TCheckout.StartAmount|PartPay|5.00", "TCheckout.SetAmount|CASH|5.00",
                    "TCheckout.Pay|1"}),
              (QStringList{"true", "", "Taken", "Part paid"}));
    // The till started again: the start screen readies a new sale; nothing is said yet.
    boxes.clear();
    script->Fired.clear();
    main->ResetForNewSale();
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // Boxes shown by the time the clerk logs on.
    QList<qsizetype> atLogOn;
    script->Hook("OnChangeClerk", [this, &atLogOn](const QStringList &) {
        atLogOn << boxes.size();
        return QString();
    });
    tables->HospitalityDone("TfMain.Timer1Timer");
    EXPECT_EQ(atLogOn, QList<qsizetype>{0});
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).CODE.trimmed(), "APPLE");
    EXPECT_EQ(tenders->PartPaidAmount().toFixed(2), "5.00");
    EXPECT_EQ(boxes, QStringList{"Part Paid Sale: A sale part paid before the till stopped is open again: "
                                 "5.00 of it is paid."})
        << boxes.join('\n').toStdString();

    ASSERT_EQ(play({"TCheckout.StartSale", "TCheckout.SetAmount|CASH|15.00", "TCheckout.Pay|1"}),
              (QStringList{"true", "Taken", "Booked"}));
    boxes.clear();
    tables->HospitalityDone("TfMain.Timer1Timer");
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Two items for two kitchens, the server away when the Total sends them: whenever the server answers
// again (while the failure is shown, before the payment is booked, or only after it), both dockets
// go out once and the sale is booked once.
TEST_F(CheckoutTest, KitchenItemsUnsentWhileTheServerIsAwayGoOutOnceItAnswers)
{
    enum class Back { DuringTheBox, BeforeTheBooking, AfterTheSale };
    struct Case {
        const char *name;
        Back back;
        QStringList order;
    };
    const QList<Case> cases = {
        {"while the failure is shown", Back::DuringTheBox,
         {"kitchen refused", "kitchen FLAT PIE", "Tender", "drawer", "receipt"}},
        {"before the booking", Back::BeforeTheBooking,
         {"kitchen refused", "Tender", "drawer", "kitchen FLAT PIE", "receipt"}},
        {"after the sale", Back::AfterTheSale, {"kitchen refused", "Tender", "drawer", "receipt", "kitchen FLAT PIE"}},
    };
    makeCheckout();
    Back back = Back::DuringTheBox;
    // The print server is reached through the site server: down, nothing prints and the items stay
    // unsent; up, every unsent item goes out.
    collaborators.Hooks.PrintKitchenDockets = [this, &back](TSell &s, bool) {
        if (!till.Server.Connected) {
            events << "kitchen refused";
            if (back == Back::DuringTheBox)
                till.Server.Connected = true;
            return false;
        }
        QStringList codes;
        for (int i = 1; i <= s.LineCount(); ++i) {
            TISell &l = s.GetItem(i);
            if (l.KPQTY != l.QTY)
                codes << l.CODE.trimmed();
            l.KPQTY = l.QTY;
        }
        events << "kitchen " + codes.join(' ');
        return !codes.isEmpty();
    };
    printer->OnDrawer = [this, &back] {
        events << "drawer";
        if (back == Back::BeforeTheBooking)
            till.Server.Connected = true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        back = c.back;
        till.Server.Connected = false;
        addLine("FLAT", "4.50", 1);
        sale.GetItem(1).KP1 = true;
        addLine("PIE", "6.00", 1);
        sale.GetItem(2).KP2 = true;
        events.clear();
        const size_t booked = norvik::test::readDbfRows(data + "/POSHEAD.DBF").size();
        said << "Paid";
        EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "Paid");
        EXPECT_EQ(norvik::test::readDbfRows(data + "/POSHEAD.DBF").size(), booked + 1);
        EXPECT_EQ(sale.LineCount(), 0);
        // The server answers again: what was kept goes out, once.
        till.Server.Connected = true;
        TTableActions::SendKept(main->KitchenCancel(), collaborators.Hooks.PrintKitchenDockets);
        TTableActions::SendKept(main->KitchenCancel(), collaborators.Hooks.PrintKitchenDockets);
        EXPECT_EQ(main->KitchenCancel().LineCount(), 0);
        EXPECT_EQ(events, c.order);
    }
}

// The Total's kitchen docket: sent when the Total starts (before the tender), or, when kitchen
// printing waits for payment, after the drawer and before the receipt. A paid table is released
// and, with TableClean, marked for cleaning; the sale ends with the hospitality step.
TEST_F(CheckoutTest, TotalSendsTheKitchenByItsDelayAndReleasesThePaidTable)
{
    struct Case {
        const char *name;
        bool delay;
        QStringList order;
    };
    const QList<Case> cases = {
        {"at the total", false, {"kitchen APPLE", "Tender", "drawer", "receipt"}},
        {"after payment", true, {"Tender", "drawer", "kitchen APPLE", "receipt"}},
    };
    ini->TableClean.SetValue(true);
    makeCheckout();
    collaborators.Hooks.PrintKitchenDockets = [this](TSell &s, bool) {
        for (int i = 1; i <= s.LineCount(); ++i)
            events << "kitchen " + s.GetItem(i).CODE.trimmed();
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->SetKPDelay(c.delay);
        main->SetTableName("12");
        addLine("APPLE", "3.00", 1);
        events.clear();
        script->Fired.clear();
        const qsizetype before = sent.size();
        said << "Paid";
        EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "Paid");
        EXPECT_EQ(events, c.order);
        const QStringList after = sent.mid(before);
        EXPECT_FALSE(after.filter("TABLE|100|CLEAR|12").isEmpty()) << after.join('\n').toStdString();
        EXPECT_FALSE(after.filter("TABLE|100|SET|12||C| |||").isEmpty()) << after.join('\n').toStdString();
        EXPECT_EQ(script->Fired.filter("OnHospitalityDone").size(), 1);
        EXPECT_EQ(sale.LineCount(), 0);
    }
    EXPECT_EQ(norvik::test::readDbfRows(data + "/POSHEAD.DBF").size(), 2u);
}

// Quick cash that covers the sale pays it through the whole Total: the end-of-sale step runs as
// after any Total; cash the sale's tender field cannot hold is refused in the "Price Too Large" box
// before the drawer opens, and the sale stays with its tenders cleared.
TEST_F(CheckoutTest, QuickPayRunsTheTotalAndRefusesWhatTheRowsCannotHoldBeforeTheDrawer)
{
    ini->QuickPay.SetValue(true);
    makeCheckout();
    addLine("APPLE", "3.00", 1);
    boxes.clear();
    EXPECT_EQ(checkout->QuickPay(*prompts, 1000000), "Cancelled");
    EXPECT_EQ(drawer, 0);
    EXPECT_EQ(boxes.filter("A tender of 1000000.00 is more than a sale can hold.").size(), 1)
        << boxes.join('\n').toStdString();
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_TRUE(tenders->GetTotalTendered().isZero());
    EXPECT_TRUE(script->Fired.filter("OnHospitalityDone").isEmpty());

    EXPECT_EQ(checkout->QuickPay(*prompts, 5), "Booked");
    EXPECT_EQ(drawer, 1);
    EXPECT_EQ(script->Fired.filter("OnHospitalityDone").size(), 1);
    EXPECT_EQ(sale.LineCount(), 0);
}

// A part payment asked at the Total's tender is taken and booked as one; the sale stays open and
// the Total answers PartPaid. A tender left cancelled leaves the sale as it was.
TEST_F(CheckoutTest, TotalTakesAPartPaymentOrACancelledTenderAndKeepsTheSale)
{
    makeCheckout();
    ini->AllowPartPay.SetValue(true);
    addLine("APPLE", "20.00", 1);
    said << "Cancelled";
    EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "Cancelled");
    EXPECT_TRUE(tenders->GetTotalTendered().isZero());
    EXPECT_EQ(drawer, 0);

    said << "PartPay" << "5.00";
    EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "PartPaid");
    EXPECT_EQ(tenders->PartPaidAmount().toFixed(2), "5.00");
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(prompts->Shown.last(), "5.00 5.00 0.00");
    EXPECT_TRUE(script->Fired.filter("OnHospitalityDone").isEmpty());

    said << "Paid";
    EXPECT_EQ(TCheckout::OutcomeName(checkout->Total(*prompts, true)), "Paid");
    EXPECT_EQ(norvik::test::readDbfRows(data + "/POSHEAD.DBF").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CheckoutTest, ::testing::ValuesIn(norvik::test::CheckoutScenarios()),
                         [](const auto &row) { return std::string(row.param.Name); });

} // namespace
