// Each clerk right through the one permission gate: the operation it guards, with the right held,
// held after the clerk confirmed their own ID, with a manager's (or another holder's) ID given, and
// refused. Done or refused with nothing written; how many times an ID is asked, for the operation's
// right, is the table's (RightTable.h) whether a seam answering as saledrv's script or the sales
// window's keypad answers; the saledrv program is held to the same counts (RightGateProcessTest).
// The sale-line editor's rights are a second table over the sale engine, which the editor works on.
#include "support/till/RecordingCheckoutPrinter.h"
#include "support/till/RecordingCheckoutUser.h"
#include "support/till/RightTable.h"
#include "support/till/SaleBooksFixture.h"
#include "support/till/SaleHubFixture.h"
#include "support/till/ScreenTestSupport.h"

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
#include "till/sale/payment/CheckoutFactory.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/values/RightGate.h"
#include "till/screen/prompts/ClerkGate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <memory>
#include <stdexcept>

using namespace norvik;
using namespace norvik::test::rights;

namespace {

// Who answers the gate: a seam answering the question by its flag as saledrv's script does, or the
// sales window (its keypad, typing an ID).
enum class Answerer { Script, Window };

struct GateCase {
    OpRow row;
    Mode mode;
    Answerer answerer;
};

std::vector<GateCase> gateCases()
{
    std::vector<GateCase> out;
    for (const OpRow &r : Ops)
        for (Mode m : Modes)
            if (Applies(r, m))
                for (Answerer a : {Answerer::Script, Answerer::Window})
                    out.push_back({r, m, a});
    return out;
}

std::string caseName(const GateCase &c)
{
    return CaseName(c.row, c.mode) + (c.answerer == Answerer::Script ? "_Script" : "_Window");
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
        SetUpBooks(true, OptionsWithout(c.row.right, held()));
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
        if (c.answerer == Answerer::Window)
            window = std::make_unique<TClerkGate>(*clerk, *ini, *store, till.Server, till.Ui, dm.get());
        main->Gate.OnClerkPassword = [this](const TRightRequest &R) { return asked("clerk", R); };
        main->Gate.OnManagerPassword = [this](const TRightRequest &R) { return asked("manager", R); };
        main->ResetForNewSale();
        if (c.mode == Mode::Confirmed) {
            // The clerk's own ID, typed for an earlier operation of this log-on.
            confirming = true;
            EXPECT_TRUE(main->Gate.Allow(clerk.get(), TClerkRight::Confirm));
            confirming = false;
            EXPECT_TRUE(main->Gate.Confirmed(clerk.get()));
        }
        keyboard.asked.clear();
        script->Fired.clear();
    }

    void TearDown() override
    {
        window.reset();
        ScriptedSaleTest::TearDown();
    }

    // The gate's question, answered by saledrv's way (the flag of the mode) or the window's keypad
    // (clerk 7's own ID, manager 8's, or clerk 9's who holds nothing).
    TRightAnswer asked(const char *Seam, const TRightRequest &R)
    {
        if (!confirming) {
            asks << QString::fromLatin1(Seam);
            EXPECT_EQ(R.Right, GetParam().row.right) << Seam;
            EXPECT_EQ(R.Held, held()) << Seam;
        }
        const Mode mode = confirming ? Mode::Held : GetParam().mode;
        if (!window)
            return mode != Mode::Refused;
        keyboard.answers = {mode == Mode::Refused   ? QStringLiteral("9")
                            : mode == Mode::IdGiven ? QStringLiteral("8")
                                                    : QStringLiteral("7")};
        if (QLatin1String(Seam) == QLatin1String("manager"))
            return window->AskManagerID(R);
        return window->CheckClerkRight(R);
    }

    bool held() const { return IsHeld(GetParam().row, GetParam().mode); }

    // The IDs asked: the seams' questions by script, the keypad's prompts in the window; with the
    // form's own "Enter Clerk ID" keypad either way.
    int idsAsked() const
    {
        if (!window)
            return int(asks.size());
        return int(keyboard.asked.size() + asks.count(QStringLiteral("keypad")));
    }

    // The keypad's "Enter Clerk ID": clerk 8 (holds it) or 9 (does not).
    QString keypad(const QString &Title)
    {
        asks << QStringLiteral("keypad");
        EXPECT_EQ(Title, "Enter Clerk ID");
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
        const std::unique_ptr<TCheckout> made =
            MakeCheckout(parts, main->Gate, {}, std::make_shared<norvik::test::RecordingCheckoutPrinter>(),
                         std::make_shared<norvik::test::RecordingCheckoutUser>());
        TCheckout &checkout = *made;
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
        case Op::AccountPage:
            return TPosDebtors::MayDeleteAccount(main->Gate, *clerk, TAsk::HolderEachTime);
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
    norvik::test::ScriptedKeyboard keyboard;
    std::unique_ptr<TClerkGate> window;
    bool confirming = false;
};

TEST_P(RightGate, DoneOrRefusedWithNothingWrittenAskedAsOften)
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
    // The way asked, unless the clerk's own ID is known already.
    const char *way = held() ? c.row.askedHeld : c.row.askedLacking;
    if (c.mode != Mode::Confirmed || c.row.asks.confirmed > 0) {
        EXPECT_EQ(asks, *way ? QStringList{QString::fromLatin1(way)} : QStringList{});
    }
    // As often by saledrv's script as by the window's keypad: the gate decides.
    EXPECT_EQ(idsAsked(), ExpectedAsks(c.row, c.mode)) << asks.join(' ').toStdString() << " / "
                                           << keyboard.asked.join(' ').toStdString();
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
    return std::string(c.row.name) + "_" + ModeName(c.mode);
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
        main = std::make_unique<TPosMain>(nullptr, sale->MainParts(), salesView, collaborators);
        const bool answer = c.mode != Mode::Refused;
        main->Gate.OnClerkPassword = [this, answer](const TRightRequest &R) {
            asks << QStringLiteral("clerk");
            EXPECT_EQ(R.Right, GetParam().row.right);
            EXPECT_EQ(R.Held, GetParam().mode == Mode::Held);
            return answer;
        };
        main->Gate.OnManagerPassword = [this](const TRightRequest &) {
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
