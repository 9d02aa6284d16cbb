// Each clerk right through the one permission gate: the operation it guards, with the right held,
// with a manager's (or another holder's) ID given, and refused. Done or refused with nothing
// written; the ID asked at most once, for the operation's right. The sale-line editor's rights are
// a second table over the sale engine, which the editor works on.
#include "support/till/SaleBooksFixture.h"
#include "support/till/SaleHubFixture.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/items/LineEdits.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/modules/SaleLineEdits.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/RightGate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace norvik;

namespace {

enum class Op {
    ModifySale,    // the Up key's modify check
    RefundMode,    // refund mode on
    CountDowns,    // the count-down editor
    DeleteOpen,    // delete a line not yet parked
    DeleteParked,  // delete a parked line
    OpenDrawer,    // misc payment "Open Drawer"
    PayCashOut,    // misc payment "Pay Cash Out"
    PayInvoice,    // misc payment "Receive Invoice Payment"
    NewAccount,    // a new debtor account
    DeleteAccount, // a deleted debtor account
    ChargeAccount, // another clerk for a charge sale
    Override,      // another clerk for an account over its limit
    RefundTotal,   // a Total of negative lines outside refund mode
    CancelRecent,  // cancel only the lines not yet parked
    CancelSale,    // cancel the whole sale
};

enum class Mode { Held, IdGiven, Refused };

struct OpRow {
    const char *name;
    Op op;
    TClerkRight right;
    // How the ID is asked: "clerk" (OnClerkPassword), "manager" (OnManagerPassword), "keypad"
    // (another clerk's ID); held: the ID asked then, empty for none.
    const char *askedLacking;
    const char *askedHeld;
};

const OpRow ops[] = {
    {"ModifySale", Op::ModifySale, TClerkRight::ModifySale, "clerk", "clerk"},
    {"RefundMode", Op::RefundMode, TClerkRight::RefundMode, "clerk", "clerk"},
    {"CountDowns", Op::CountDowns, TClerkRight::Confirm, "clerk", "clerk"},
    {"DeleteOpen", Op::DeleteOpen, TClerkRight::ItemDeleteBeforeSuspend, "manager", ""},
    {"DeleteParked", Op::DeleteParked, TClerkRight::ItemDeleteAfterSuspend, "manager", "clerk"},
    {"OpenDrawer", Op::OpenDrawer, TClerkRight::OpenDrawer, "clerk", "clerk"},
    {"PayCashOut", Op::PayCashOut, TClerkRight::CashPaidOut, "clerk", "clerk"},
    {"PayInvoice", Op::PayInvoice, TClerkRight::DebtorPayments, "clerk", "clerk"},
    {"NewAccount", Op::NewAccount, TClerkRight::CreateAccount, "clerk", "clerk"},
    {"DeleteAccount", Op::DeleteAccount, TClerkRight::CreateAccount, "clerk", "clerk"},
    {"ChargeAccount", Op::ChargeAccount, TClerkRight::DebtorSale, "keypad", ""},
    {"Override", Op::Override, TClerkRight::AccountOverride, "keypad", ""},
    {"RefundTotal", Op::RefundTotal, TClerkRight::RefundMode, "clerk", "clerk"},
    {"CancelRecent", Op::CancelRecent, TClerkRight::ItemDeleteBeforeSuspend, "clerk", "clerk"},
    {"CancelSale", Op::CancelSale, TClerkRight::CancelSale, "clerk", "clerk"},
};

struct GateCase {
    OpRow row;
    Mode mode;
};

std::vector<GateCase> gateCases()
{
    std::vector<GateCase> out;
    for (const OpRow &r : ops)
        for (Mode m : {Mode::Held, Mode::IdGiven, Mode::Refused})
            // Every clerk holds Confirm: only their own ID can refuse it.
            if (r.right != TClerkRight::Confirm || m != Mode::IdGiven)
                out.push_back({r, m});
    return out;
}

const char *modeName(Mode M)
{
    static const char *const modes[] = {"Held", "IdGiven", "Refused"};
    return modes[int(M)];
}

std::string caseName(const GateCase &c)
{
    return std::string(c.row.name) + "_" + modeName(c.mode);
}

// Every option right but Right (Confirm: all of them).
QString optionsWithout(TClerkRight Right, bool Held)
{
    QString ticks(ClerkRights::OptionCount, u'1');
    if (!Held && Right != TClerkRight::Confirm)
        ticks[ClerkRights::Option(Right).Position - 1] = u'0';
    return ticks;
}

// The folder's files, each with a digest of its bytes.
QStringList digests(const QString &Folder)
{
    QStringList out;
    for (const QFileInfo &f : QDir(Folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(f.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
        out << f.fileName() + "=" + digest.toHex();
    }
    return out;
}

class RightGate : public sale_test::ScriptedSaleTest, public ::testing::WithParamInterface<GateCase> {
protected:
    void SetUp() override
    {
        const GateCase &c = GetParam();
        SetUpBooks(true, optionsWithout(c.row.right, c.mode == Mode::Held));
        // Clerk 8 holds every right; clerk 9 none.
        for (const auto &[number, options] :
             {std::pair{"8", "11111111111111111111"}, std::pair{"9", "00000000000000000000"}}) {
            data_test::addRow(dm->tTrSum,
                              {{"CATEG", "5"}, {"NUMBR", QString(number).rightJustified(5, u' ')}});
            ini->SetClerkOptions(QStringLiteral("100    ") + number, options);
        }
        wire(kitchen);
        startController();
        startScript();
        const bool answer = c.mode != Mode::Refused;
        main->Gate.OnClerkPassword = [this, answer](bool HasRight) {
            return asked("clerk", HasRight, answer);
        };
        main->Gate.OnManagerPassword = [this, answer](bool) { return asked("manager", false, answer); };
        main->ResetForNewSale();
        script->Fired.clear();
    }

    bool asked(const char *Seam, bool HasRight, bool Answer)
    {
        asks << QString::fromLatin1(Seam);
        // The question names the operation's right (a manager's ID for its own sake names none).
        EXPECT_EQ(main->Gate.Asking(), std::optional<TClerkRight>(GetParam().row.right)) << Seam;
        EXPECT_EQ(HasRight, held()) << Seam;
        return Answer;
    }

    // Every clerk holds Confirm.
    bool held() const
    {
        return GetParam().mode == Mode::Held || GetParam().row.right == TClerkRight::Confirm;
    }

    // The keypad's "Enter Clerk ID": clerk 8 (holds it) or 9 (does not).
    QString keypad(const QString &Title)
    {
        asks << QStringLiteral("keypad");
        EXPECT_EQ(Title, "Enter Clerk ID");
        EXPECT_EQ(main->Gate.Asking(), std::optional<TClerkRight>(GetParam().row.right));
        return GetParam().mode == Mode::Refused ? QStringLiteral("9") : QStringLiteral("8");
    }

    void addLine(bool Parked, int Qty = 1)
    {
        TISell &line = sale.GetItem(sale.AddItem(TISell(&sale)));
        line.SetCode("A");
        line.SetDescr("Item A");
        line.SetAllPrices(Currency::fromInt(2));
        line.QTY = line.KPQTY = Currency::fromInt(Qty);
        line.Suspended = Parked;
        main->DrawLine(1);
        main->CalcTotals();
    }

    QStringList written() const { return digests(data); }

    // Runs the operation: true when it was done.
    bool run()
    {
        const auto noBooking = []() -> SaleFinaliser & { throw std::logic_error("the test books nothing"); };
        TDrawerEntries drawer(&main->Gate, *clerk, till.Ui, noBooking);
        const auto pad = [this](const QString &Title) { return keypad(Title); };
        const OpRow &c = GetParam().row;
        TCheckout::TParts parts{*tenders, *ini,    *store,  services.State, sale,
                                *clerk,   *calc,   till.Ui, *lini,          noBooking};
        TTableActions tables(*main);
        TMenuActions menuActions(*main);
        parts.Steps.emplace(TCheckout::TSaleSteps{*main, tables, menuActions});
        TCheckout checkout(parts, main->Gate);
        switch (c.op) {
        case Op::ModifySale:
            return main->ModifySale();
        case Op::RefundMode:
            return main->SetRefundMode(true) && services.State.InRefundMode();
        case Op::CountDowns: {
            bool edited = false;
            main->EditCountDowns([&edited] { edited = true; });
            return edited;
        }
        case Op::DeleteOpen:
        case Op::DeleteParked:
            main->DeleteItem(1, false);
            return sale.LineCount() == 0;
        case Op::OpenDrawer:
            return drawer.OpenDrawer().has_value();
        case Op::PayCashOut:
            return drawer.PayCashOut().has_value();
        case Op::PayInvoice:
            return drawer.PayInvoice().has_value();
        case Op::NewAccount:
            till.Ui.Answer("KeyBoardText", "new1");
            return TPosDebtors::NewAccountNumber(main->Gate, *clerk, till.Ui) == "NEW1";
        case Op::DeleteAccount:
            return TPosDebtors::MayDeleteAccount(main->Gate, *clerk);
        case Op::ChargeAccount:
        case Op::Override:
            return main->Gate.AllowOther(*clerk, c.right, clerk->Has(c.right), pad);
        case Op::RefundTotal:
            checkout.BeginTotal();
            return checkout.RefundIfNegative();
        case Op::CancelRecent:
            answers = {true};
            return checkout.CancelSale() == TCheckout::Cancel::RecentItems && sale.LineCount() == 0;
        case Op::CancelSale:
            answers = {true};
            return checkout.CancelSale() == TCheckout::Cancel::Sale;
        }
        return false;
    }

    TSell &kitchen = kitchenCancel;
    QStringList asks;
};

TEST_P(RightGate, DoneOrRefusedWithNothingWrittenAskedOnce)
{
    const GateCase &c = GetParam();
    const bool deletes = c.row.op == Op::DeleteOpen || c.row.op == Op::DeleteParked ||
                         c.row.op == Op::CancelRecent || c.row.op == Op::CancelSale;
    // A parked line skips the question whether only the recent lines go.
    if (deletes)
        addLine(c.row.op == Op::DeleteParked || c.row.op == Op::CancelSale);
    if (c.row.op == Op::RefundTotal)
        addLine(false, -1);
    const QStringList before = written();

    const bool done = run();

    EXPECT_EQ(done, c.mode != Mode::Refused) << till.Ui.Fired.join('\n').toStdString();
    const char *way = held() ? c.row.askedHeld : c.row.askedLacking;
    EXPECT_EQ(asks, *way ? QStringList{QString::fromLatin1(way)} : QStringList{});
    if (!done) {
        EXPECT_EQ(written(), before) << "a refusal writes nothing";
        if (deletes) {
            EXPECT_EQ(sale.LineCount(), 1);
        }
        EXPECT_FALSE(services.State.InRefundMode());
    }
}

INSTANTIATE_TEST_SUITE_P(Rights, RightGate, ::testing::ValuesIn(gateCases()),
                         [](const auto &row) { return caseName(row.param); });

// ---- the sale-line editor over the sale engine -----------------------------------------------

enum class EditOp {
    ParkedQuantity, // the quantity of a parked line
    Discount,       // a line's discount: Modify Sale and Discounts
    Description,    // a line's description
    Price,          // a line's free price: another clerk's ID without the price rights
};

struct EditRow {
    const char *name;
    EditOp op;
    TClerkRight right;
    // Not held: lacking right and this one too (Confirm: none), so that nothing else grants it.
    TClerkRight alsoLacking;
    const char *askedLacking;
    const char *askedHeld;
};

const EditRow editRows[] = {
    {"ParkedQuantity", EditOp::ParkedQuantity, TClerkRight::ModifySale, TClerkRight::Confirm, "clerk",
     "clerk"},
    {"Discount", EditOp::Discount, TClerkRight::Discounts, TClerkRight::Confirm, "clerk", "clerk"},
    {"Description", EditOp::Description, TClerkRight::ModifySale, TClerkRight::Confirm, "clerk", "clerk"},
    {"Price", EditOp::Price, TClerkRight::PriceChange, TClerkRight::PriceLevelChange, "keypad", ""},
};

struct EditCase {
    EditRow row;
    Mode mode;
};

std::string caseName(const EditCase &c)
{
    return std::string(c.row.name) + "_" + modeName(c.mode);
}

std::vector<EditCase> editCases()
{
    std::vector<EditCase> out;
    for (const EditRow &r : editRows)
        for (Mode m : {Mode::Held, Mode::IdGiven, Mode::Refused})
            out.push_back({r, m});
    return out;
}

class LineEditRight : public norvik::test::SaleHubTest,
                      public TLineEditPrompts,
                      public ::testing::WithParamInterface<EditCase> {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        openTillData();
        const EditCase &c = GetParam();
        QString mine(ClerkRights::OptionCount, u'1');
        if (c.mode != Mode::Held)
            for (TClerkRight r : {c.row.right, c.row.alsoLacking})
                if (r != TClerkRight::Confirm)
                    mine[ClerkRights::Option(r).Position - 1] = u'0';
        // Clerk 7 signs on; clerk 8 holds every right, clerk 9 none.
        TDM &dm = *foundation->Data().DataModule();
        const QString store = foundation->Store().GetStoreNumber();
        for (const auto &[number, options] : {std::pair{QStringLiteral("7"), mine},
                                              std::pair{QStringLiteral("8"), QString(20, u'1')},
                                              std::pair{QStringLiteral("9"), QString(20, u'0')}}) {
            data_test::addRow(dm.tTrSum, {{"CATEG", "5"}, {"NUMBR", number.rightJustified(5, u' ')}});
            foundation->Ini().SetClerkOptions(ClerkRights::Key(store, number), options);
        }
        sale->Clerk().SetClerk("7");
        TSell &lines = sale->Sale();
        TISell line(&lines);
        line.SetCode("A");
        line.SetDescr("Item A");
        line.QTY = Currency::fromInt(1);
        line.SetAllPrices(Currency::fromInt(2));
        line.Suspended = c.row.op == EditOp::ParkedQuantity;
        lines.AddItem(line);
        main = std::make_unique<TPosMain>(nullptr, sale->MainParts(), collaborators);
        const bool answer = c.mode != Mode::Refused;
        main->Gate.OnClerkPassword = [this, answer](bool HasRight) {
            asks << QStringLiteral("clerk");
            EXPECT_EQ(main->Gate.Asking(), std::optional<TClerkRight>(GetParam().row.right));
            EXPECT_EQ(HasRight, GetParam().mode == Mode::Held);
            return answer;
        };
        main->Gate.OnManagerPassword = [this](bool) {
            asks << QStringLiteral("manager");
            return false;
        };
    }
    void TearDown() override
    {
        main.reset();
        SaleHubTest::TearDown();
    }

    // The editor's questions: each gives a new value.
    Currency Number(const QString &, Currency Value, bool) override { return Value + Currency::fromInt(1); }
    TQuickAnswer Money(const QString &, const QStringList &, int, Currency) override
    {
        return {Currency::fromInt(3)};
    }
    TQuickAnswer Percent(const QString &, const QStringList &, bool, Currency) override
    {
        return {Currency::fromInt(10)};
    }
    QString Text(const QString &, const QString &, int) override { return QStringLiteral("Item B"); }
    // "Enter Clerk ID": clerk 8 (holds it) or 9 (does not).
    QString ClerkNumber(const QString &Title) override
    {
        asks << QStringLiteral("keypad");
        EXPECT_EQ(Title, "Enter Clerk ID");
        EXPECT_EQ(main->Gate.Asking(), std::optional<TClerkRight>(GetParam().row.right));
        return GetParam().mode == Mode::Refused ? QStringLiteral("9") : QStringLiteral("8");
    }

    // The line as a text: quantity, price, discount and description.
    QString lineText()
    {
        TISell &l = sale->Sale().GetItem(1);
        return QString::fromStdString(l.QTY.toFixed(2) + " " + l.CalcUnitPrice().toFixed(2) + " " +
                                      l.DISCOUNT.toFixed(2) + " ") + l.DESCR;
    }

    std::unique_ptr<TPosMain> main;
    QStringList asks;
};

TEST_P(LineEditRight, DoneOrRefusedWithNothingWrittenAskedOnce)
{
    const EditCase &c = GetParam();
    TLineEdits edits(*sale, *main, *this);
    const QStringList before = digests(data);
    const QString line = lineText();

    switch (c.row.op) {
    case EditOp::ParkedQuantity:
        edits.EditQuantity(1, Currency());
        break;
    case EditOp::Discount:
        edits.EditDiscount(1, false);
        break;
    case EditOp::Description:
        edits.EditDescription(1);
        break;
    case EditOp::Price:
        edits.EditPrice(1, false);
        break;
    }

    EXPECT_EQ(edits.Changed, c.mode != Mode::Refused) << lineText().toStdString();
    const char *way = c.mode == Mode::Held ? c.row.askedHeld : c.row.askedLacking;
    EXPECT_EQ(asks, *way ? QStringList{QString::fromLatin1(way)} : QStringList{});
    if (c.mode == Mode::Refused) {
        EXPECT_EQ(lineText(), line);
        EXPECT_EQ(digests(data), before) << "a refusal writes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Rights, LineEditRight, ::testing::ValuesIn(editCases()),
                         [](const auto &row) { return caseName(row.param); });

} // namespace
