// The sale controller's popup stack and menu buttons over a touch-menu table.
#include "till/sale/modules/SaleController.h"
#include "till/sale/modules/SaleModules.h"
#include "core/base/Exceptions.h"
#include "support/till/FakeCollaborators.h"
#include "support/till/MenuFixture.h"
#include "support/till/SaleHubFixture.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/values/TextSalesView.h"

namespace norvik::test {
namespace {

// Runs a real TSaleController over a small menu table and watches it from two sides: the popup
// stack in its menu actions, and the show and hide calls that reach the fake sales view, logged in
// order in events. OpenPopupMenu only stacks a menu; ShowNextPopup is what puts it on view.
class Popup : public SaleHubTest {
protected:
    void SetUp() override
    {
        SaleHubTest::SetUp();
        // Row 000 is a menu's header, and its last number is the picks allowed: one for Drinks,
        // two for Sauces. Row 002 of Sauces is a button that leads to menu 00001, and 00003 has a
        // header but no items.
        writeMenuTable(data, {
                                 {"00001", "000", "Drinks", false, "", 0, 0, 0, 1, "64"},
                                 {"00001", "001", "Cola", true, "A1"},
                                 {"00002", "000", "Sauces", false, "", 0, 0, 0, 2},
                                 {"00002", "001", "Mayo", true, "M1"},
                                 {"00002", "002", "Drinks", false, "00001"},
                                 {"00003", "000", "Empty", false, "", 0, 0, 0, 1},
                             });
        menu = std::make_unique<TPosMenu>(false, *services, foundation->Ini(), foundation->Store());
        controller = std::make_unique<TSaleController>(sale->MainParts(), menu.get(), nullptr, salesView, outlets);
        main = &controller->Main;
        actions = &controller->Menus;
        // The baseline is taken before any popup opens, so a later difference is an item not given
        // back.
        lentBefore = lent();
        salesView.Hook("OnShowPopupMenu", [this](const QStringList &) {
            events << "show " + actions->CurrentPopup()->MENU_NO;
            return QString();
        });
        salesView.Hook("OnHidePopupMenu", [this](const QStringList &) {
            events << "hide";
            return QString();
        });
    }
    // The controller holds a raw pointer to the menu, so it has to go first, and both go before
    // the base fixture they draw on.
    void TearDown() override
    {
        controller.reset();
        menu.reset();
        SaleHubTest::TearDown();
    }
    QStringList stack() const
    {
        QStringList out;
        for (TMyMenuItem *item : actions->PopupStack())
            out << item->MENU_NO;
        return out;
    }
    // The item is borrowed from the shared cache, and the caller must release it or lent() stays
    // one too high. PLU_NUM holds a menu number when plu is false.
    TMyMenuItem *button(bool plu, const QString &number)
    {
        TMyMenuItem *item = MenuItemCache().Acquire();
        item->L_PLU = plu;
        item->MENU_NO = "00002";
        item->PLU_NUM = number;
        return item;
    }
    static int lent() { return MenuItemCache().Count() - MenuItemCache().FreeCount(); }
    std::unique_ptr<TPosMenu> menu;
    FakeOutlets outlets;
    std::unique_ptr<TSaleController> controller;
    TPosMain *main = nullptr;
    TMenuActions *actions = nullptr;
    QStringList events;
    int lentBefore = 0;
};

// The refused numbers are one too short, one too long, a menu with only its header and one not in
// the table.
TEST_F(Popup, BadNumbersAndHeaderOnlyMenusOpenNothing)
{
    for (const char *number : {"0001", "000001", "00003", "00009"}) {
        EXPECT_FALSE(actions->OpenPopupMenu(number)) << number;
        EXPECT_TRUE(actions->PopupStack().isEmpty()) << number;
    }
    EXPECT_TRUE(actions->OpenPopupMenu("00001"));
    EXPECT_EQ(stack(), QStringList{"00001"});
    EXPECT_EQ(actions->CurrentPopup(), actions->PopupStack().last());
    EXPECT_EQ(actions->CurrentPopup()->TITLE, "Drinks");
    EXPECT_EQ(actions->PopupItems().size(), 2);
}

// Each showing counts as one pick: the first two calls bring Picks to the maximum of 2, and the
// third removes the popup instead of showing it. SetInProgress stays true until the stack is
// empty.
TEST_F(Popup, APopupStaysUpForItsMaximumOfPicks)
{
    main->SetInProgress = true;
    ASSERT_TRUE(actions->OpenPopupMenu("00002"));
    actions->ShowNextPopup(); // opened
    actions->ShowNextPopup(); // first pick
    EXPECT_EQ(events, (QStringList{"show 00002", "show 00002"}));
    EXPECT_TRUE(main->SetInProgress);
    actions->ShowNextPopup(); // second pick
    EXPECT_EQ(events.last(), "hide");
    EXPECT_TRUE(actions->PopupStack().isEmpty());
    EXPECT_EQ(actions->CurrentPopup(), nullptr);
    EXPECT_FALSE(main->SetInProgress);
}

TEST_F(Popup, ClosingShowsThePopupBeneath)
{
    main->SetInProgress = true;
    ASSERT_TRUE(actions->OpenPopupMenu("00001"));
    ASSERT_TRUE(actions->OpenPopupMenu("00002"));
    actions->ShowNextPopup();
    EXPECT_EQ(events, QStringList{"show 00002"});
    actions->CloseCurrentPopup();
    EXPECT_EQ(events, (QStringList{"show 00002", "show 00001"}));
    EXPECT_EQ(stack(), QStringList{"00001"});
    actions->CloseCurrentPopup();
    EXPECT_EQ(events.last(), "hide");
    EXPECT_TRUE(actions->PopupStack().isEmpty());
    EXPECT_FALSE(main->SetInProgress);
}

// A number starting with a question mark opens nothing and leaves Picks at 1, whereas a plain menu
// number stacks its popup and shows it at once.
TEST_F(Popup, MenuButtonsOpenAndQuestionMarksLeaveTheStack)
{
    ASSERT_TRUE(actions->OpenPopupMenu("00002"));
    actions->ShowNextPopup();
    TMyMenuItem *query = button(false, "?0001");
    actions->MenuItemSelected(query, QString());
    EXPECT_EQ(stack(), QStringList{"00002"});
    EXPECT_EQ(actions->PopupStack().last()->Picks, 1);
    EXPECT_EQ(events, QStringList{"show 00002"});

    TMyMenuItem *drinks = button(false, "00001");
    actions->MenuItemSelected(drinks, QString());
    EXPECT_EQ(stack(), (QStringList{"00002", "00001"}));
    EXPECT_EQ(events.last(), "show 00001");
    MenuItemCache().Release(query);
    MenuItemCache().Release(drinks);
}

TEST_F(Popup, AQuestionMarkItemButtonSearchesWithoutMovingTheStack)
{
    salesView.SetRowCount(2);
    salesView.SetCurrentRow(1);
    QStringList searched;
    salesView.Hook("OnSearchPLU", [&searched](const QStringList &args) {
        searched << args.value(0);
        return QString();
    });
    ASSERT_TRUE(actions->OpenPopupMenu("00002"));
    actions->ShowNextPopup();
    TMyMenuItem *query = button(true, "?FISH");
    actions->MenuItemSelected(query, QString());
    // The question mark is stripped before the search.
    EXPECT_EQ(searched, QStringList{"FISH"});
    EXPECT_EQ(main->CurrentMenu, "00002");
    EXPECT_EQ(actions->PopupStack().last()->Picks, 1);
    EXPECT_EQ(events, QStringList{"show 00002"});
    MenuItemCache().Release(query);
}

// SellCode borrows a menu item for the sale, so it has to return it on the exception path as well.
TEST_F(Popup, SellCodeGivesItsItemBackWhenTheSaleFails)
{
    // No sales grid: the sale throws.
    salesView.Missing.insert(TSalesViewPart::SellGrid);
    EXPECT_THROW(actions->SellCode("A1", QString()), AssertionFailure);
    EXPECT_EQ(lent(), lentBefore);
}

TEST_F(Popup, ItemEntryReachesTheMenus)
{
    controller->OpenPopupMenu("00002");
    EXPECT_EQ(stack(), QStringList{"00002"});
    EXPECT_TRUE(main->OpenedPopups.isEmpty());

    QByteArrayList requests;
    siteServer.OnSendQuery = [&requests](TRxTx &rx, int) {
        requests << rx.RequestLines.join('\n');
        // The literals are split after \xA6 wherever a hex digit follows, since the escape would
        // otherwise swallow the C of Cola or the D of DATA.
        rx.ReplyLines = rx.RequestLines[0].contains("SUMMARY")
                            ? QByteArrayList{"STAT\xA6OK", "DATA", "A1\xA6" "Cola\xA6" "4", "\xA6" "DATA"}
                            : QByteArrayList{"STAT\xA6OK", "QTY\xA6" "2.00"};
        return true;
    };
    menu->RefreshCountDown();
    EXPECT_TRUE(controller->IsCountDownItem("A1"));
    EXPECT_FALSE(controller->IsCountDownItem("M1"));
    // The quantity 2.00 comes back in ten-thousandths, as 20000.
    EXPECT_EQ(controller->ReduceCountDown("A1", Currency::fromInt(2)), 20000);
    EXPECT_EQ(requests.last(), "STORE\xA6" "100\xA6" "COUNTDOWN\xA6REDUCEBY\xA6" "A1\xA6" "2.00");

    // The controller's menu actions give their popup items back when they go.
    controller.reset();
    // Popup 00002 was still on the stack, so its items are returned by the destructor and not by
    // closing it.
    EXPECT_EQ(lent(), lentBefore);
}

} // namespace
} // namespace norvik::test
