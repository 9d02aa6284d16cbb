// The checkout scenarios played on the real payment form, offscreen: the sales form's payment side
// (TMainPay) runs the Total and brings up the payment form (TfPayment); while the form is up its
// RunModal hook takes the steps that follow on the form itself (the tender list, "Part Payment"
// among it, the amount edits, the copies button, OK, "Layby Acc.", "Split"), and the Total goes on
// when the form closes. The split is played on the split dialog's lists as the sales form's split
// hooks hand them over; the Total of an empty sale opens the real miscellaneous payments, which are
// cancelled. Each step answers what the checkout's own command answers, and the rows booked, the
// drawer, the table's status and the kitchen dockets are the table's.
#include "support/till/CheckoutScenarioFixture.h"

#include "support/DbfRows.h"
#include "support/till/RecordingCheckoutPrinter.h"
#include "support/till/RungLine.h"
#include "support/till/SaleEventScript.h"
#include "support/till/ScreenTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/MoneyText.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/PaymentChecks.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/values/SplitLists.h"
#include "till/sale/values/TextSalesView.h"
#include "till/screen/payment/MainPay.h"
#include "till/screen/payment/PayMisc.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/payment/PayoutForms.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace norvik;
using data_test::bar;
using norvik::test::CheckoutScenario;
using norvik::test::CheckoutScenarios;

namespace {

Currency money(const QString &text) { return Currency::parse(text.toStdString()); }

// The sales form's side of the payment: nothing to show.
class QuietPayView : public TMainPayView {
public:
    bool IsActiveForm() const override { return true; }
    void ActivateForm() override {}
    void SetLastSaleText(const QString &) override {}
    void CollapsePriceLevelPanel() override {}
    void RepaintStatusBar() override {}
    void SetSB11Enabled(bool) override {}
    void SetQuickPayText(const QString &) override {}
    void ShowPartPaid(bool, const QString &) override {}
    void CloseForm() override {}
};

// The steps taken on the form while it is up; the others (and "answer|") are taken outside it.
bool formStep(const QString &op)
{
    static const QStringList ops{"TCheckout.SetAmount", "TCheckout.Amount", "TCheckout.Offered",
                                 "TCheckout.Mode",      "TCheckout.Balance", "TCheckout.Vip",
                                 "TCheckout.Pay",       "TCheckout.StartAmount", "TCheckout.CancelPayment",
                                 "TCheckout.Split"};
    return ops.contains(op);
}

class PaymentFormScenarioTest : public sale_test::CheckoutScenarioBooks {
protected:
    void SetUp() override
    {
        SetUpScenarioBooks();
        ini->AcceptLayby.SetValue(true);
        collaborators.Hooks.PrintKitchenDockets = [this](TSell &docket, bool) {
            kitchen += norvik::test::checkoutKitchenLines(docket);
            return true;
        };
        // The gate takes the next scripted answer, as saledrv's does.
        main->Gate.OnClerkPassword = [this](const TRightRequest &) { return !answers.isEmpty() && answers.takeFirst(); };
    }
    void TearDown() override
    {
        pay.reset();
        split.reset();
        form.reset();
        checkout.reset();
        checks.reset();
        TearDownScenarioBooks();
    }

    // The sales form's payment side and payment form over one checkout, as the sales form builds them.
    void makeForms()
    {
        TSalesParts parts{till.Ui,    state,    till.Clock, till.Trace, till.Paths, till.Server, *ini,
                          *lini,      *store,   sale,       *tenders,   *clerk,     *calc,
                          services,
                          [this](const QString &name) { main->SetTableName(name); },
                          [] { return QString(); },
                          [this]() -> SaleFinaliser & { return *finaliser; },
                          [] { return static_cast<TPosPrinter *>(nullptr); },
                          [] { return false; }};
        parts.Dm = *dm;
        parts.Offers = *offers;
        parts.Shopper = shopper;
        checkout = CheckoutOf(parts, *main, *tables, *menuActions, nullptr, printer);
        form = std::make_unique<TfPayment>(*checkout, parts);
        pay = std::make_unique<TMainPay>(*checkout, *main, *tables, *form, view, parts);
        // The checks at OK, as the sales form asks them.
        checks = std::make_unique<TPaymentChecks>(*tenders, *ini, *lini, *store, *clerk, nullptr, state,
                                                  till.Ui, main->Gate, false, TPaymentChecks::TSeams{});
        form->Hooks.ConfirmOK = [this] {
            return checks->ConfirmOK(form->payMode() == TfPayment::pmRefund, false);
        };
        form->RunModal = [this](TfPayment &f) { onForm(f); };
        // The sales form's payout forms (the miscellaneous payments of an empty sale's Total).
        InstallPayoutForms(*pay, *form, parts, nullptr, {}, {});
        // The split dialog's lists, handed over by the sales form's split hooks.
        split = std::make_unique<TSplitLists>(sale);
        split->Seams.ResetPayments = [this] { SaleOperations::ResetPayments(state, tenders.get()); };
        pay->Hooks.SplitItems = [this] {
            split->SplitItems(store->IsTableService());
            return playSplit();
        };
        pay->Hooks.ApplyNowList = [this] { split->ApplyNowList(); };
        pay->Hooks.ApplyLaterList = [this] {
            split->ApplyLaterList();
            // The part paid now was booked: OK's answer is its booking's.
            closePay();
        };
        pay->Hooks.RestoreSale = [this] { split->RestoreSale(); };
    }

    // The steps up to the end or the next one the form takes, outside the form.
    void play(const std::vector<norvik::test::CheckoutStep> &Steps)
    {
        steps = &Steps;
        got = QStringList(int(Steps.size()), QString());
        while (next < int(Steps.size())) {
            const int i = next++;
            got[i] = outside(Steps[i].Command);
        }
    }

    // An answer queued for the next question: yes/no for boxes and the gate, a word for the tender.
    void queue(const QString &answer)
    {
        if (answer == "true" || answer == "false")
            answers << (answer == "true");
        else
            said << answer;
    }

    QString outside(const QString &command)
    {
        const QStringList a = command.split('|');
        const QString op = a[0];
        if (op == "answer") {
            queue(a.value(1));
            return QString();
        }
        if (op == "TPosShopper.SetAccount") {
            // The shopper chosen, as the selection leaves it.
            shopper.TrimmedAccount = a.value(1).trimmed();
            return QString();
        }
        if (op == "TSell.LineCount")
            return QString::number(sale.LineCount());
        if (op == "TCheckout.StartSale" || op == "TCheckout.Total") {
            formShown = false;
            const bool fromSalesScreen = op == "TCheckout.StartSale" || a.value(1) == "true";
            // An empty sale's Total opens the miscellaneous payments: cancelled there.
            const bool empty = sale.LineCount() == 0;
            misc.clear();
            if (empty)
                norvik::test::onNextModal([this](QDialog *d) {
                    if (auto *menu = dynamic_cast<TfPayMisc *>(d)) {
                        misc = menu->windowTitle();
                        menu->CM_Cancel->click();
                    }
                });
            const TCheckout::Outcome outcome = pay->TotalClick(fromSalesScreen);
            if (empty) {
                // A look that found no dialog is spent now, not in a later test.
                QCoreApplication::processEvents();
                EXPECT_EQ(misc.toStdString(), "Misc Payment Operations");
            }
            closePay();
            if (op == "TCheckout.Total")
                return TCheckout::OutcomeName(outcome);
            return formShown ? "true" : "false";
        }
        if (op == "TCheckout.QuickPay") {
            pay->QuickCash(a.value(1).toInt());
            closePay();
            // Quick cash that does not cover the due stays; else the Total booked the sale.
            return tenders->GetQuickCash().isZero() ? checkout->LastOutcome() : "Short";
        }
        if (op == "TCheckout.CancelSale")
            return TCheckout::CancelName(checkout->CancelSale());
        if (op == "TCheckout.Pay" || op == "TCheckout.CancelPayment")
            return "Refused: No payment under way";
        return "not a step outside the payment form: " + command;
    }

    // The form is up: the steps that belong to it are taken on it, then the tender is left as the
    // script says (OK for "Paid", Cancel otherwise).
    void onForm(TfPayment &f)
    {
        formShown = true;
        f.show();
        settleAmount();
        while (f.isVisible() && next < int(steps->size())) {
            const QString command = (*steps)[next].Command;
            const QString op = command.section('|', 0, 0);
            if (op == "answer") {
                queue(command.section('|', 1));
                got[next++] = QString();
                continue;
            }
            if (!formStep(op))
                break;
            const int i = next++;
            got[i] = onForm(f, command, i);
        }
        if (!f.isVisible())
            return;
        const QString word = said.isEmpty() ? QString() : said.takeFirst();
        if (word == "Paid") {
            f.CM_MethodOK->click();
        } else if (word == "PartPay" && partPayRow(f) >= 0) {
            // "Part Payment" chosen: its amount asked, then its own form paid.
            keyboard.answers << (said.isEmpty() ? QString() : said.takeFirst());
            said.prepend("Paid");
            f.ID_Pay->setCurrentRow(partPayRow(f));
            f.ID_PayClick();
        }
        if (f.isVisible())
            f.reject();
    }

    static int partPayRow(TfPayment &f)
    {
        for (int row = 0; row < f.ID_Pay->count(); ++row)
            if (f.TenderCode(row) == TfPayment::tcPartPay)
                return row;
        return -1;
    }

    // The split lists filled: the split's step answers, then the steps up to the one that ends the
    // split (Accept: its result; CancelPayment: the dialog cancelled).
    bool playSplit()
    {
        if (pendingSplit >= 0)
            got[pendingSplit] = QString();
        pendingSplit = -1;
        while (next < int(steps->size())) {
            const int i = next++;
            const QStringList a = QString((*steps)[i].Command).split('|');
            if (a[0] == "answer") {
                queue(a.value(1));
                continue;
            }
            if (a[0] == "TCheckout.CancelPayment") {
                got[i] = TCheckout::OutcomeName(TCheckout::Outcome::Cancelled);
                return false;
            }
            if (a[0] == "TSplitLists.Accept") {
                const int result = split->AcceptResult();
                got[i] = QString::number(result);
                return result == TSplitLists::ResultOK || result == TSplitLists::ResultAllNow;
            }
            const auto side = [&a](int n) {
                return a.value(n) == "Now" ? TSplitLists::TSide::Now : TSplitLists::TSide::Later;
            };
            if (a[0] == "TSplitLists.Select") {
                split->Select(side(1), a.value(2).toInt());
                got[i] = QString::number(split->SelectedRow(side(1)));
            } else if (a[0] == "TSplitLists.Drop") {
                got[i] = split->DropOn(side(1), side(2)) ? "true" : "false";
            } else {
                got[i] = "not a step of the split dialog: " + a.join('|');
            }
        }
        return false;
    }

    QString onForm(TfPayment &f, const QString &command, int index)
    {
        const QStringList a = command.split('|');
        const QString op = a[0];
        TCheckout &c = *checkout;
        if (op == "TCheckout.Mode")
            return TCheckout::ModeName(c.CurrentMode());
        if (op == "TCheckout.Offered") {
            QStringList keys;
            for (int row = 0; row < f.ID_Pay->count(); ++row)
                for (const TenderEntry &e : TenderCatalogue::Entries)
                    if (e.FormCode == f.TenderCode(row))
                        keys << QLatin1String(e.Key);
            return keys.join(',');
        }
        if (op == "TCheckout.Vip")
            return f.ID_VIP->isChecked() ? "true" : "false";
        if (op == "TCheckout.Balance")
            return c.BalanceText();
        const TenderEntry *tender = TenderCatalogue::ByKey(a.value(1));
        if (op == "TCheckout.Amount")
            return tender ? QString::fromStdString(c.Amount(*tender).toFixed(2)) : "no tender";
        if (op == "TCheckout.SetAmount") {
            const int row = tender ? f.TenderRow(tender->FormCode) : -1;
            if (row < 0)
                return "NotOffered";
            f.ID_Pay->setCurrentRow(row);
            f.ID_PayClick();
            if (!f.EntryEdit)
                return "no amount edit";
            const Currency wanted = money(a.value(2));
            f.EntryEdit->setText(FormatMoney(false, wanted));
            const Currency now = c.Amount(*tender);
            if (now == wanted)
                return "Taken";
            return now < wanted ? "Capped" : "OutOfRange";
        }
        if (op == "TCheckout.Pay")
            return payOnForm(f, a.value(1).toInt(), index);
        if (op == "TCheckout.CancelPayment") {
            f.CM_MethodCancel->click();
            return "Cancelled";
        }
        if (op == "TCheckout.Split") {
            // Not shown: the checkout's refusal (the form shows it where the checkout offers it).
            if (!f.SB_Split->isVisible())
                return c.SplitRefusal().isEmpty() ? "split not shown" : c.SplitRefusal();
            pendingSplit = index;
            f.SB_Split->click();
            return QString();
        }
        if (op == "TCheckout.StartAmount" && a.value(1) == "PartPay") {
            const int row = partPayRow(f);
            if (row < 0)
                return c.PartPayRefusal().isEmpty() ? "no part payment" : c.PartPayRefusal();
            keyboard.answers << a.value(2);
            boxesBefore = int(boxes.size());
            pendingAmount = index;
            f.ID_Pay->setCurrentRow(row);
            f.ID_PayClick();
            return QString();
        }
        if (op == "TCheckout.StartAmount" && a.value(1) == "Layby") {
            if (!f.CM_Layby->isVisible())
                return "no layby";
            keyboard.answers << a.value(2);
            boxesBefore = int(boxes.size());
            pendingAmount = index;
            f.CM_Layby->click();
            return QString();
        }
        return "not a step on the payment form: " + command;
    }

    // OK with n receipts: refused while the form keeps it disabled (its red line) or keeps the form
    // open (a box, a check said no); else the answer is the booking's, once the Total has handed the
    // sale on.
    QString payOnForm(TfPayment &f, int copies, int index)
    {
        for (int click = 0; click < 10 && f.ReceiptCopies() != copies; ++click)
            f.CM_Print->click();
        if (!f.CM_MethodOK->isEnabled()) {
            if (f.ID_OverTend->isVisible())
                return "Refused: " + f.ID_OverTend->text();
            if (f.idUnderTender->isVisible())
                return "Refused: " + f.idUnderTender->text();
            return "Refused: Amount Due " + QString::fromStdString(checkout->Balance().Amount.toFixed(2));
        }
        const int before = int(boxes.size());
        f.CM_MethodOK->click();
        if (f.isVisible()) {
            const QStringList shown = boxes.mid(before).filter(QRegularExpression("^Price Too Large: "));
            return shown.isEmpty() ? "Refused: Not confirmed"
                                   : "Refused: " + shown.last().section(": ", 1);
        }
        pendingPay = index;
        return QString();
    }

    // A layby deposit asked at the form: the box that refused it, once the form is up again.
    void settleAmount()
    {
        if (pendingAmount < 0)
            return;
        const QStringList shown = boxes.mid(boxesBefore);
        got[pendingAmount] = shown.isEmpty() ? QString() : shown.last().section(": ", 1);
        pendingAmount = -1;
    }

    // The Total is over: OK's answer is the booking's.
    void closePay()
    {
        settleAmount();
        if (pendingPay >= 0)
            got[pendingPay] = checkout->LastOutcome();
        pendingPay = -1;
    }

    QuietPayView view;
    std::unique_ptr<TPaymentChecks> checks;
    std::unique_ptr<TCheckout> checkout;
    std::unique_ptr<TfPayment> form;
    std::unique_ptr<TMainPay> pay;
    std::unique_ptr<TSplitLists> split;
    norvik::test::ScriptedKeyboard keyboard;

    const std::vector<norvik::test::CheckoutStep> *steps = nullptr;
    QStringList got;
    int next = 0;
    int pendingPay = -1;
    int pendingAmount = -1;
    int pendingSplit = -1;
    int boxesBefore = 0;
    bool formShown = false;
    // The caption of the miscellaneous payments an empty sale's Total opened.
    QString misc;
    QStringList said;
    QStringList kitchen;
    std::shared_ptr<norvik::test::RecordingCheckoutPrinter> printer =
        std::make_shared<norvik::test::RecordingCheckoutPrinter>();
};

TEST_P(PaymentFormScenarioTest, PlaysTheScenario)
{
    const CheckoutScenario &s = GetParam();
    for (const QString &setting : QString(s.Settings).split(';', Qt::SkipEmptyParts))
        apply(setting);
    makeForms();
    for (const auto &l : s.Lines) {
        norvik::test::ringLine(sale, l.Code, money(l.Price), l.Qty);
        main->CalcTotals();
    }
    const QString table = state.GetTableName();
    play(s.Steps);
    for (int i = 0; i < int(s.Steps.size()); ++i)
        EXPECT_EQ(got.value(i).toStdString(), s.Steps[i].Answer) << s.Steps[i].Command;

    QStringList heads, lines;
    for (const auto &row : norvik::test::readDbfRows(data + "/POSHEAD.DBF"))
        heads << norvik::test::checkoutHeadRow(row);
    for (const auto &row : norvik::test::readDbfRows(data + "/POSLINE.DBF"))
        lines << norvik::test::checkoutLineRow(row);
    EXPECT_EQ(heads.join('\n').toStdString(), s.HeadRows.join('\n').toStdString());
    EXPECT_EQ(lines.join('\n').toStdString(), s.LineRows.join('\n').toStdString());
    EXPECT_EQ(printer->DrawerKicks, s.Drawer);
    EXPECT_EQ(norvik::test::checkoutTableStatus(sent, table), s.TableStatus);
    EXPECT_EQ(kitchen, s.Kitchen);
}

std::vector<CheckoutScenario> formScenarios()
{
    std::vector<CheckoutScenario> rows;
    for (const CheckoutScenario &s : CheckoutScenarios())
        if (!QString(s.Settings).contains("form=0"))
            rows.push_back(s);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PaymentFormScenarioTest, ::testing::ValuesIn(formScenarios()),
                         [](const ::testing::TestParamInfo<CheckoutScenario> &row) {
                             return std::string(row.param.Name);
                         });

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
