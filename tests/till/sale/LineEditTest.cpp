// Line edits of the sale controller without a window: which grid cells the clerk may reach and type
// into under the clerk's rights and the till's screen, and edits of a sale line's fields.
#include "support/till/SaleBooksFixture.h"
#include "support/till/SaleEventScript.h"

#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/TextSalesView.h"

#include <QRegularExpression>

using namespace norvik;

namespace {

// Option rights: 3 discounts, 9 changing the sale.
const char *const AllRights = "11111111111111111111";
// Each right is one character, counted from 1, so the 0 in third place takes away right 3 and
// leaves the rest on.
const char *const NoDiscounts = "11011111111111111111";
// Eight ones come before the 0, which puts it in ninth place: right 9, changing the sale, is off.
const char *const NoChanges = "11111111011111111111";

// The set-up is a method that each test calls, not SetUp(), because the rights, the sign-on and
// the touch setting differ from case to case.
class LineEdit : public sale_test::ScriptedSaleTest {
protected:
    void start(const QString &rights, bool signOn = true, bool touch = false)
    {
        // Books, rights and screen kind are in place before the controller starts, so it starts
        // with the case's settings.
        SetUpBooks(signOn, rights);
        store->SetTouchScreen(touch);
        startController();
        // The new hook keeps a copy of the earlier one and calls it first, so a handler that is
        // already set goes on working. The copy is taken before the assignment, so the hook never
        // calls itself.
        till.Ui.OnFired = [this, fired = till.Ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name == u"BadBeep")
                ++badBeeps;
        };
        startScript();
        main->ResetForNewSale();
        // AddItem's result is the line's index. The tests then find this one line at index 1.
        TISell &line = sale.GetItem(sale.AddItem(TISell(&sale)));
        line.SetCode("1001");
        line.SetDescr("Coffee");
        line.QTY = Currency::fromInt(1);
        line.SetAllPrices(Currency::parse("4.50"));
        line.SetPrice(0, Currency::parse("4.50"));
        // The mark makes a dropped flag visible: a price edit must leave 0, while a quantity edit
        // must leave 1.
        line.Flags = 1;
        main->CalcTotals();
    }

    // Counts from the start of the script, so a test that expects 0 also proves that the set-up
    // itself did not beep.
    int badBeeps = 0;
};

using C = TSaleColumn;

// The two answers are independent. A quantity without right 9 is editable but not allowed, while
// the code of a sale line is allowed but not editable.
struct CellCase {
    const char *name;
    const char *rights;
    bool signOn;
    bool touch;
    C part;
    bool entryRow;
    bool editable;
    bool allowed;
};

class CellRights : public LineEdit, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellRights, FollowTheRowTheScreenAndTheClerk)
{
    const CellCase &c = GetParam();
    start(c.rights, c.signOn, c.touch);
    // Both questions are put for the same cell, and the beep count after them shows that asking is
    // silent even where the answer is no.
    EXPECT_EQ(main->LineCellEditable(c.part, c.entryRow), c.editable);
    EXPECT_EQ(main->LineCellAllowed(c.part, c.entryRow), c.allowed);
    EXPECT_EQ(badBeeps, 0);
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellRights,
    ::testing::Values(
        // The entry row: its code and quantity take typing; no right is needed to reach them.
        CellCase{"entry_code", NoChanges, true, false, C::Code, true, true, true},
        CellCase{"entry_qty", NoChanges, true, false, C::Qty, true, true, true},
        CellCase{"entry_descr", AllRights, true, false, C::Descr, true, false, true},
        CellCase{"entry_total", AllRights, true, false, C::Total, true, false, false},
        // Sale lines by keyboard: description, quantity, price and discount under the clerk's rights.
        CellCase{"line_descr", AllRights, true, false, C::Descr, false, true, true},
        CellCase{"line_qty_no_changes", NoChanges, true, false, C::Qty, false, true, false},
        CellCase{"line_code", NoChanges, true, false, C::Code, false, false, true},
        CellCase{"line_disc", AllRights, true, false, C::Disc, false, true, true},
        CellCase{"line_disc_no_discounts", NoDiscounts, true, false, C::Disc, false, true, false},
        CellCase{"entry_disc_no_discounts", NoDiscounts, true, false, C::Disc, true, false, false},
        CellCase{"line_price_nobody_on", AllRights, false, false, C::Price, false, true, false},
        CellCase{"line_seat", AllRights, true, false, C::Seat, false, false, true},
        CellCase{"line_number", AllRights, true, false, C::Line, false, false, true},
        CellCase{"line_total", AllRights, true, false, C::Total, false, false, false},
        // A touch screen reaches every cell but the total and types into no sale line.
        CellCase{"touch_line_qty", NoChanges, true, true, C::Qty, false, false, true},
        CellCase{"touch_line_disc", NoDiscounts, false, true, C::Disc, false, false, true},
        CellCase{"touch_entry_qty", NoChanges, false, true, C::Qty, true, true, true},
        CellCase{"touch_total", AllRights, true, true, C::Total, false, false, false}),
    [](const auto &row) { return std::string(row.param.name); });

// Amounts are kept as text and parsed before the comparison, so "4.5" matches a price set as 4.50.
struct EditCase {
    const char *name;
    const char *rights;
    C field;
    const char *value;
    bool done;
    const char *qty, *price, *discount, *descr;
    // Flags after the edit; a typed price or discount drops the line's pricing marks.
    int flags;
    // Kept apart from the beeps because the two can differ: "x" as a quantity gives the
    // not-permitted status without a beep, while a missing right or a column that takes no edit
    // gives both.
    bool notPermit;
    int beeps;
};

class Edits : public LineEdit, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, SetTheFieldAndTotalTheSale)
{
    const EditCase &c = GetParam();
    start(c.rights);
    // Index 1 is the line that start() added. A refused edit must return false and leave that
    // line's fields as they were.
    EXPECT_EQ(main->EditLine(1, c.field, c.value), c.done);
    const TISell &line = sale.GetItem(1);
    EXPECT_EQ(line.QTY, Currency::parse(c.qty));
    EXPECT_EQ(line.GetPrice(0), Currency::parse(c.price));
    EXPECT_EQ(line.DISCOUNT, Currency::parse(c.discount));
    // Trimmed on both the sale and the grid side, so padding around the text does not matter.
    EXPECT_EQ(line.DESCR.trimmed(), c.descr);
    EXPECT_EQ(line.Flags, c.flags);
    EXPECT_EQ(main->StatusMsg == TStatMsg::msNotPermit, c.notPermit);
    EXPECT_EQ(badBeeps, c.beeps);
    // The grid shows what the sale holds.
    EXPECT_EQ(view.Cell(view.Layout.Descr, 1).trimmed(), c.descr);
}

// In the cut case 44 digits are typed and the first 40 stay. The refused rows repeat the starting
// values 1, 4.5, 0 and Coffee with the flag still 1, which shows that nothing was half written.
INSTANTIATE_TEST_SUITE_P(
    Fields, Edits,
    ::testing::Values(
        EditCase{"qty", AllRights, C::Qty, "3", true, "3", "4.5", "0", "Coffee", 1, false, 0},
        EditCase{"price", AllRights, C::Price, "2.5", true, "1", "2.5", "0", "Coffee", 0, false, 0},
        EditCase{"discount", AllRights, C::Disc, "10", true, "1", "4.5", "10", "Coffee", 0, false, 0},
        EditCase{"description", AllRights, C::Descr, "Long black", true, "1", "4.5", "0", "Long black", 1, false,
                 0},
        EditCase{"description_cut_to_40", AllRights, C::Descr, "12345678901234567890123456789012345678901234",
                 true, "1", "4.5", "0", "1234567890123456789012345678901234567890", 1, false, 0},
        EditCase{"qty_not_a_number", AllRights, C::Qty, "x", false, "1", "4.5", "0", "Coffee", 1, true, 0},
        EditCase{"price_not_a_number", AllRights, C::Price, "", false, "1", "4.5", "0", "Coffee", 1, true, 0},
        EditCase{"qty_without_the_right", NoChanges, C::Qty, "3", false, "1", "4.5", "0", "Coffee", 1, true, 1},
        EditCase{"discount_without_the_right", NoDiscounts, C::Disc, "10", false, "1", "4.5", "0", "Coffee", 1,
                 true, 1},
        EditCase{"code_is_not_edited", AllRights, C::Code, "2001", false, "1", "4.5", "0", "Coffee", 1, true, 1},
        EditCase{"total_is_not_edited", AllRights, C::Total, "1", false, "1", "4.5", "0", "Coffee", 1, true, 1}),
    [](const auto &row) { return std::string(row.param.name); });

// The expected slot1 also serves for slot 6 in the test, so three values tell a write to slot 0
// alone from a write to all seven.
struct PriceCase {
    const char *name;
    const char *typed;
    // Slots 0 (the selling price), 1 and 2 (the line's level) afterwards.
    const char *slot0, *slot1, *slot2;
};

class PriceEntry : public LineEdit, public ::testing::WithParamInterface<PriceCase> {};

// A line at level 2 sells at 3.00 while its selling price reads 4.50.
TEST_P(PriceEntry, DollarCellSetsTheSellingPriceAndAllSevenOnlyWhenTheUnitPriceDiffers)
{
    const PriceCase &c = GetParam();
    start(AllRights);
    TISell &line = sale.GetItem(1);
    // Only slot 2 goes down to 3.00. With LEVEL at 2 the unit price is then 3.00, while slots 0
    // and 1 still hold 4.50.
    line.SetPrice(2, Currency::parse("3.00"));
    line.LEVEL = 2;
    main->CalcTotals();
    // The answer is laid ready before the call, because EnterLinePrice asks for the money and uses
    // the reply before it returns.
    till.Ui.Answer("KeyBoardMoney", c.typed);
    main->EnterLinePrice(1);
    // The keyboard opens with the unit price 3.0000, not with the 4.50 in slot 0.
    EXPECT_EQ(till.Ui.Fired.filter("KeyBoardMoney"), QStringList{"KeyBoardMoney|3.0000|Enter Money"});
    EXPECT_EQ(line.Flags, 0);
    EXPECT_EQ(line.GetPrice(0), Currency::parse(c.slot0));
    EXPECT_EQ(line.GetPrice(1), Currency::parse(c.slot1));
    EXPECT_EQ(line.GetPrice(2), Currency::parse(c.slot2));
    // Slots run from 0 to 6, so this is the last of the seven. A write that stopped early would
    // show here.
    EXPECT_EQ(line.GetPrice(6), Currency::parse(c.slot1));
    // With a quantity of 1 and no discount the line total equals the unit price, so a total that
    // was not worked out again would differ.
    EXPECT_EQ(line.LINETOT, line.CalcUnitPrice());
}

// Typing 3.00 equals the unit price, so only slot 0 moves, from 4.50 to 3.00. Typing 4.50 differs
// from 3.00 although slot 0 already holds it, so all seven are set and slot 2 rises to 4.50.
INSTANTIATE_TEST_SUITE_P(
    Prices, PriceEntry,
    ::testing::Values(PriceCase{"UnitPriceSetsTheSellingPriceOnly", "3.00", "3.00", "4.50", "3.00"},
                      PriceCase{"SellingPriceAgainSetsAllSeven", "4.50", "4.50", "4.50", "4.50"},
                      PriceCase{"NewPriceSetsAllSeven", "2.00", "2.00", "2.00", "2.00"}),
    [](const auto &row) { return std::string(row.param.name); });

// A price of 0 typed for a line that sells above 0 is refused by the sale's rule for an item that
// may not sell at 0: one box, and the line keeps its price.
TEST_F(LineEdit, ZeroPriceIsRefusedForAnItemThatMayNotSellAtZero)
{
    start(AllRights);
    TISell &line = sale.GetItem(1);
    till.Ui.Answer("KeyBoardMoney", "0");
    main->EnterLinePrice(1);
    // The filter leaves out the keyboard event, and comparing the whole list fails on a second box
    // as well as on a wrong text.
    EXPECT_EQ(till.Ui.Fired.filter(QRegularExpression("^Message")),
              QStringList{"MessageOk|Zero Price Error|Attempt to sell non-zero priced item for $0.00"});
    EXPECT_EQ(line.GetPrice(0), Currency::parse("4.50"));
    EXPECT_EQ(line.CalcUnitPrice(), Currency::parse("4.50"));
}

TEST_F(LineEdit, RowsThatAreNoSaleLineAreLeftAlone)
{
    start(AllRights);
    // The sale has one line, so 2 is just past the end, and 0 and -1 lie before the first. The
    // edit is dropped without a beep or the not-permitted status, and no line is added.
    for (int row : {0, 2, -1}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(main->EditLine(row, C::Qty, "3"));
        EXPECT_NE(main->StatusMsg, TStatMsg::msNotPermit);
        EXPECT_EQ(sale.LineCount(), 1);
        EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(1));
    }
    EXPECT_EQ(badBeeps, 0);
}

TEST_F(LineEdit, TouchScreenTypesIntoNoSaleLine)
{
    // The clerk has every right here, and the same edit succeeds without the touch screen in the
    // "qty" case, so the screen alone causes the refusal.
    start(AllRights, true, true);
    EXPECT_FALSE(main->EditLine(1, C::Qty, "3"));
    EXPECT_EQ(main->StatusMsg, TStatMsg::msNotPermit);
    EXPECT_EQ(sale.GetItem(1).QTY, Currency::fromInt(1));
}

} // namespace
