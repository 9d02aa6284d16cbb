// The sale controller with a sales form of plain texts: the new-sale reset, the VIP rule, the change of
// frequent shopper, the table label and the parts of the form that must be there.
#include "support/till/ControllerParts.h"
#include "support/till/DataTestSupport.h"

#include "core/base/Exceptions.h"
#include "support/till/SaleEventScript.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/TextSalesView.h"

#include <QDate>

#include <type_traits>

using namespace norvik;
using namespace data_test;
using norvik::test::SaleEventScript;

namespace {

// Fixture that runs a real TPosMain over one shared sale, with a scripted view standing for the
// form. What the controller tells the form lands in the view's Fired list, and its calls out to
// the rest of the till land in seams, so a test can check both the effects and their order.
class MainTest : public DataTest {
protected:
    // Built from the bottom up: money needs ini, the kit needs the sale and money, and the
    // controller takes its parts and collaborators from the kit. The hooks are set after the
    // controller is made and still reach it, as the tests on seams show, because it takes the
    // collaborators by reference.
    void SetUp() override
    {
        DataTest::SetUp();
        makeDM();
        money = std::make_unique<TPosMoney>(*ini);
        kit = std::make_unique<norvik::test::ControllerKit>(services, sale, *money, *ini, *store);
        main = std::make_unique<TPosMain>(nullptr, kit->Parts(), view, kit->Collaborators);
        main->Data = SaleDataSource(*dm);
        view.AnswerGate(*main);
        kit->Collaborators.Hooks.SetShopperAccount = [this](const QString &a) { seams << "shopper:" + a; };
        kit->Collaborators.Hooks.SetDebtorAccount = [this](const QString &a) { seams << "debtor:" + a; };
        kit->Collaborators.Hooks.LoadOffers = [this] { seams << "LoadOffers"; };
        kit->Collaborators.Hooks.ApplyOffers = [this] { seams << "ApplyOffers"; };
    }
    // Undone in the reverse order of SetUp. The controller goes first, since it was built on the
    // kit's collaborators and is told of changes in money; the base comes last because it owns the
    // settings and tables below them.
    void TearDown() override
    {
        main.reset();
        kit.reset();
        money.reset();
        DataTest::TearDown();
    }

    // Adds one unit at 1.00 on all price levels, so a change of level never moves the money and a
    // total is simply the number of lines less any discount.
    void addLine(const QString &code, int level)
    {
        TISell line(&sale);
        line.CODE = code;
        line.QTY = Currency::fromInt(1);
        line.LEVEL = level;
        line.SetAllPrices(Currency::fromInt(1));
        sale.AddItem(line);
    }
    // The row is dated by the machine's own clock, so it counts as today's whenever the test runs.
    // The table is closed again afterwards, leaving the controller to read it for itself.
    void surchargeToday(const char *percent)
    {
        dm->tSurcharge.Open();
        dm->tSurcharge.Append();
        dm->tSurcharge.SetAsString("STORE", "???");
        dm->tSurcharge.SetAsDate("DATE", QDate::currentDate());
        dm->tSurcharge.SetAsCurrency("PERC", Currency::parse(percent));
        dm->tSurcharge.Post();
        dm->tSurcharge.Close();
    }

    TSell sale;
    std::unique_ptr<TPosMoney> money;
    SaleEventScript view;
    SaleEventScript *script = &view;
    std::unique_ptr<norvik::test::ControllerKit> kit;
    std::unique_ptr<TPosMain> main;
    // The hook calls in the order they came, with the account after the colon; "shopper:" alone
    // means the account was cleared.
    QStringList seams;
};

// The state is soiled first, field by field, so that each value checked afterwards has to come
// from the reset and not from a fresh fixture.
TEST_F(MainTest, ANewSaleStartsEmptyWithABlankLineOne)
{
    addLine("BURGER", 1);
    addLine("CHIPS", 1);
    sale.GetPartPay(1).Amount = Currency::fromInt(5);
    sale.PartPayCount = 1;
    // Four rows with a code in row 2 must shrink to two rows, with row 1 blank but for its line
    // number.
    view.SetRowCount(4);
    view.SetCell(2, 1, "BURGER");
    main->HappyHourOn = true;
    main->SaleDiscount = Currency::fromInt(5);
    main->PopupQueue << "12";
    main->QueuedRows << "COKE=2";
    main->StatusMsg = TStatMsg::msFinalise;
    state.SetSaleType("LBY");
    state.SetCovers(4);
    money->SetCash(Currency::fromInt(10));

    main->ResetForNewSale();

    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.RowText(1), "1|||||||");
    EXPECT_EQ(view.CurrentRow(), 1);
    EXPECT_EQ(view.CurrentCol(), view.Layout.Code);
    EXPECT_EQ(view.UpdateDepth, 0);
    EXPECT_EQ(sale.LineCount(), 0);
    EXPECT_EQ(sale.PartPayCount, 0);
    EXPECT_FALSE(main->HappyHourOn);
    EXPECT_EQ(main->SaleDiscount, Currency());
    EXPECT_TRUE(main->PopupQueue.isEmpty());
    EXPECT_TRUE(main->QueuedRows.isEmpty());
    // The hub's per-sale reset ran, tender totals included.
    EXPECT_EQ(state.GetSaleType(), "PUR");
    EXPECT_EQ(state.GetCovers(), 0);
    EXPECT_EQ(money->CashAmount(), Currency());
    // Both accounts are cleared before the offers are loaded. ApplyOffers is absent: an empty sale
    // has nothing to apply them to.
    EXPECT_EQ(seams, QStringList({"shopper:", "debtor:", "LoadOffers"}));
    // Whole-list comparison, so an extra, lost or reordered event fails too. The part-paid event
    // carries the cleared amount with four decimals, and OnResetForNewSale comes last, when the
    // form can rely on the rest being done.
    EXPECT_EQ(script->Fired, QStringList({"OnPartPaidChanged|0.0000",
                                          QString("OnSetStatusMsgEvent|%1").arg(int(TStatMsg::msFinalise)),
                                          "OnResetForNewSale"}));
}

// A held price level and whether it outlives the reset: scope 1 ends with the sale, while 0 and 2
// carry over to the next one.
struct HeldCase {
    int scope;
    bool keptOn;
};

class HeldLevelTest : public MainTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldLevelTest, OnlyALevelHeldForThisSaleIsDropped)
{
    main->HeldLevelOn = true;
    main->HeldLevelScope = GetParam().scope;
    main->ResetForNewSale();
    EXPECT_EQ(main->HeldLevelOn, GetParam().keptOn);
}

INSTANTIATE_TEST_SUITE_P(Scopes, HeldLevelTest,
                         ::testing::Values(HeldCase{0, true}, HeldCase{1, false}, HeldCase{2, true}));

struct VipCase {
    const char *name;
    const char *percent; // today's surcharge; nullptr: none
    bool vipSales;
    bool vipSurch;
    bool enabled;
    bool applySurcharge;
};

class VipTest : public MainTest, public ::testing::WithParamInterface<VipCase> {};

TEST_P(VipTest, TheVipButtonFollowsTodaysSurcharge)
{
    const VipCase &c = GetParam();
    if (c.percent)
        surchargeToday(c.percent);
    ini->VIPSales.SetValue(c.vipSales);
    store->SetVIPSurch(c.vipSurch);
    // Both outcomes are preset to the opposite of what is expected, so a reset that leaves them
    // alone fails in each case.
    view.VIP = !c.enabled;
    state.ApplySurchargeOn(!c.applySurcharge);
    main->ResetForNewSale();
    EXPECT_EQ(view.VIPEnabled(), c.enabled);
    EXPECT_EQ(state.AppliesSurcharge(), c.applySurcharge);
}

// With a surcharge today the button needs both VIPSales and VIPSurch, and the surcharge applies
// whatever the button does. Without one VIPSales alone decides and VIPSurch is ignored. A negative
// rate such as -5 still counts as a surcharge.
INSTANTIATE_TEST_SUITE_P(
    Rules, VipTest,
    ::testing::Values(VipCase{"SurchargeWithoutVipSurch", "10", true, false, false, true},
                      VipCase{"SurchargeWithBoth", "10", true, true, true, true},
                      VipCase{"SurchargeWithoutVipSales", "10", false, true, false, true},
                      VipCase{"NoSurchargeVipSalesAlone", nullptr, true, false, true, false},
                      VipCase{"NoSurchargeNoVipSales", nullptr, false, true, false, false},
                      VipCase{"NegativeSurcharge", "-5", true, true, true, true}),
    [](const auto &row) { return std::string(row.param.name); });

// One change of shopper: the message and account the hooks answer with, the levels in force, and
// the level both lines must end on.
struct ShopperCase {
    const char *name;
    const char *message;
    const char *account;
    bool happyHour;
    bool heldLevel;
    int level; // of every line afterwards
    bool box;
};

class ShopperTest : public MainTest, public ::testing::WithParamInterface<ShopperCase> {};

TEST_P(ShopperTest, TheNewShopperIsAskedForAndTheSaleRepriced)
{
    const ShopperCase &c = GetParam();
    addLine("BURGER", 2);
    addLine("CHIPS", 2);
    kit->Collaborators.Hooks.ShopperMessage = [&] { return QString(c.message); };
    kit->Collaborators.Hooks.ShopperAccount = [&] { return QString(c.account); };
    // Happy hour, held level and the starting lines use levels 3, 4 and 2, and the fallback is 1,
    // so the level found on a line tells which rule set it.
    main->HappyHourOn = c.happyHour;
    main->HappyHourLevel = 3;
    main->HeldLevelOn = c.heldLevel;
    main->HeldLevel = 4;
    main->SaleDiscount = Currency::fromInt(10);
    state.ApplySaleDiscount(2);
    view.ChangeVisible = true;

    main->FrequentShopper();

    EXPECT_FALSE(view.ChangeVisible);
    EXPECT_EQ(script->Fired, QStringList{"OnNewFreqShopper"});
    EXPECT_EQ(boxes, c.box ? QStringList{QString("Special Note: ") + c.message} : QStringList());
    // True when no shopper is left, and an account of blanks counts as none. The lines then get a
    // new level and the sale discount; with an account such as 123 they keep level 2 and carry no
    // discount, even in happy hour.
    const bool repriced = QString(c.account).trimmed().isEmpty();
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(sale.GetItem(i).LEVEL, c.level) << i;
        EXPECT_EQ(sale.GetItem(i).DISCOUNT, repriced ? Currency::fromInt(10) : Currency()) << i;
        EXPECT_EQ(sale.GetItem(i).DISCRATE, repriced ? 2 : 0) << i;
    }
    // The offers are applied once, with or without an account.
    EXPECT_EQ(seams, QStringList({"ApplyOffers"}));
    // Repriced and totalled, the grid focused where it was.
    EXPECT_EQ(money->GetItemsTotal(), Currency::parse(repriced ? "1.80" : "2.00"));
    EXPECT_TRUE(view.GridFocused);
}

// When the account is blank, happy hour wins over a held level (3 with both on), a held level over
// the default (4), and the default is level 1. The message box depends on the message alone, and
// blanks do not count as one.
INSTANTIATE_TEST_SUITE_P(
    Shoppers, ShopperTest,
    ::testing::Values(ShopperCase{"MessageShownAsSpecialNote", "Birthday", "123", false, false, 2, true},
                      ShopperCase{"BlankMessageShowsNothing", "   ", "123", true, false, 2, false},
                      ShopperCase{"NoShopperHappyHourLevel", "", "", true, true, 3, false},
                      ShopperCase{"NoShopperHeldLevel", "", "", false, true, 4, false},
                      ShopperCase{"NoShopperFirstLevel", "", " ", false, false, 1, false}),
    [](const auto &row) { return std::string(row.param.name); });

// A part left out of the form, the call that needs it and the assertion text expected, which must
// name the part.
struct MissingCase {
    const char *name;
    TSalesViewPart part; // left out of the form
    std::function<void(TPosMain &)> call;
    const char *text;
};

class MissingTest : public MainTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingTest, AMissingRequiredPieceIsAnAssertionNamingIt)
{
    const MissingCase &c = GetParam();
    view.Missing.insert(c.part);
    addLine("BURGER", 1);
    try {
        c.call(*main);
        // FAIL returns from the test instead of throwing, so the catch below does not swallow it.
        FAIL() << "no assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.module(), "Client\\PosBPL\\KavMain");
    }
    // The line added above is still there: the assertion comes before the sale is cleared, so a
    // form lacking a part does not cost the clerk the sale.
    EXPECT_EQ(sale.LineCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, MissingTest,
    ::testing::Values(
        MissingCase{"VipButton", TSalesViewPart::CM_VIP, [](TPosMain &m) { m.ResetForNewSale(); },
                    "CM_VIP must be set"},
        MissingCase{"SellGrid", TSalesViewPart::SellGrid, [](TPosMain &m) { m.ResetForNewSale(); },
                    "SellGrid must be set"}),
    [](const auto &row) { return std::string(row.param.name); });

// The sales view and the collaborators are given at construction: a controller without them is not
// made, and a view of texts that answers none of the controller's questions is no view.
static_assert(!std::is_constructible_v<TPosMain, QObject *, const TPosMain::TParts &, TSaleCollaborators &>);
// Differs from the check above by the view alone. Without this one, a change elsewhere in the
// parameter list would let the negative check pass for the wrong reason.
static_assert(
    std::is_constructible_v<TPosMain, QObject *, const TPosMain::TParts &, TSalesView &, TSaleCollaborators &>);
static_assert(std::is_abstract_v<TTextSalesView>);

// The name is trimmed and given a "#", but an empty name gives an empty label, not a bare "#".
// Unlike the VIP button and the grid, the label may be missing, and the call then does nothing.
TEST_F(MainTest, TheControllerWritesItsTableLabel)
{
    main->SetTableName(" 12 ");
    EXPECT_EQ(view.TableNameText(), "#12");
    main->SetTableName("");
    EXPECT_EQ(view.TableNameText(), "");
    view.Missing.insert(TSalesViewPart::TableNameLabel);
    main->SetTableName("7");
    EXPECT_EQ(view.TableNameText(), "");
}

// The money object outlives the controller here, so the controller has to stop listening when it
// is destroyed. The later change must still be stored in money but fire nothing; a listener left
// behind would be called on a dead object.
TEST_F(MainTest, PartPaidChangesReachTheFormWhileTheControllerLives)
{
    money->SetPartPaid(Currency::parse("12.5"));
    EXPECT_EQ(script->Fired, QStringList{"OnPartPaidChanged|12.5000"});
    main.reset();
    script->Fired.clear();
    money->SetPartPaid(Currency::fromInt(1));
    EXPECT_EQ(money->PartPaidAmount(), Currency::fromInt(1));
    EXPECT_TRUE(script->Fired.isEmpty());
}

} // namespace
