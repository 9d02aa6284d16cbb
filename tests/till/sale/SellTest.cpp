// Sale lines and part payments, the sale's pooled stores, sorting, merging, the set-menu spread,
// the journal reload and the tenders turned into part payments and back.
#include "support/till/DataTestSupport.h"

#include "core/base/Exceptions.h"
#include "support/FakeTenders.h"
#include "support/TillTestServices.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"

#include <functional>
#include <stdexcept>
#include <vector>

using namespace norvik;
using namespace data_test;
using norvik::test::FakeTenders;

namespace {

// Amounts are written as text, so a case such as 2.01 never passes through a binary fraction.
Currency cur(const char *text)
{
    return Currency::parse(text);
}

// These values are only for building lines and differ from those of GetItemKind(), where Main and
// Header are both 0, Part is 1 and Condiment is 2.
enum Kind { Main, Part, Header, Condiment };

struct L {
    const char *code;
    const char *qty = "1";
    Kind kind = Main;
    const char *seat = "";
    int dept = 0;
};

// Builds the line outside the sale, with no owner, and lets AddItem take it over. The result is
// the new line's number, counted from 1, which callers pass on to GetItem.
int add(TSell &sale, const L &l)
{
    TISell proto(nullptr);
    proto.Clear();
    proto.SetCode(l.code);
    proto.SetDescr(QStringLiteral("Item ") + l.code);
    proto.QTY = cur(l.qty);
    proto.SetAllPrices(cur("1"));
    // A condiment gets an empty status here and is known by LCOND alone.
    proto.PSTATUS = l.kind == Part ? "S" : l.kind == Header ? "SP" : "";
    proto.LCOND = l.kind == Condiment;
    proto.SetSeat(l.seat);
    proto.DEPT = l.dept;
    return sale.AddItem(proto);
}

// "code qty" of each line, sub-lines marked with ">".
QStringList lines(TSell &sale)
{
    QStringList out;
    // Line numbers start at 1; slots above LineCount() may exist and hold old or blank content, so
    // they are not listed.
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &l = sale.GetItem(i);
        out << (l.GetItemKind() ? ">" : "") + l.CODE + " " + QString::fromStdString(l.QTY.toPlain());
    }
    return out;
}

// Turns the outcome of a call into text that a case table can compare. An AssertionFailure is
// caught first and marked "assert", with its module after it; E gives its plain message. An
// exception of another type passes through and fails the test.
template <class E> std::string thrown(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AssertionFailure &e) {
        return "assert " + e.text() + " " + e.module();
    } catch (const E &e) {
        return e.what();
    }
    return "nothing";
}

// ---- lines ----

TEST(SaleLine, KindsAndSeats)
{
    // The condiment flag wins over the status, so "S" with the flag is 2. "SP", the head of a set
    // menu, counts as a main line although it also begins with S.
    struct Case {
        const char *status;
        bool condiment;
        int kind;
    };
    for (const Case &c : {Case{"", false, 0}, Case{"SP", false, 0}, Case{"S", false, 1}, Case{"S", true, 2},
                          Case{"", true, 2}, Case{"NS", false, 1}}) {
        TISell l(nullptr);
        l.PSTATUS = c.status;
        l.LCOND = c.condiment;
        EXPECT_EQ(l.GetItemKind(), c.kind) << c.status << c.condiment;
    }
    TISell l(nullptr);
    // The seat is cut to three characters, and SeatText holds it with a comma after it, the form
    // in which merged lines string their seats together. A blank seat gives no text at all.
    l.SetSeat("1234");
    EXPECT_EQ(l.SEAT, "123");
    EXPECT_EQ(l.SeatText, "123,");
    l.SetSeat("   ");
    EXPECT_EQ(l.SeatText, "");
}

TEST(SaleLine, SettersMarkDirtyOnlyOnChangeAndCutTexts)
{
    TISell l(nullptr);
    l.Clear();
    // Twenty characters go in and sixteen are kept.
    l.SetCode("12345678901234567890");
    EXPECT_EQ(l.CODE, "1234567890123456");
    l.Dirty = false;
    // These three calls set what is already there: the cut code, and the zeros left by Clear().
    // The comparison has to be with the stored value, or an unchanged line would count as changed.
    l.SetCode("1234567890123456");
    l.SetPrice(3, Currency());
    l.SetLineTotal(Currency());
    EXPECT_FALSE(l.Dirty);
    l.SetPrice(3, cur("2.5"));
    EXPECT_TRUE(l.Dirty);

    // A line that may not be discounted ignores a discount but passes its own on through Assign.
    l.SetDiscount(cur("10"));
    l.LDISC = false;
    l.SetDiscount(cur("20"));
    l.SetDiscRate(3);
    EXPECT_EQ(l.DISCOUNT, cur("10"));
    EXPECT_EQ(l.DISCRATE, 0);
    TISell copy(nullptr);
    copy.Clear();
    copy.Assign(l);
    EXPECT_EQ(copy.DISCOUNT, cur("10"));
    EXPECT_FALSE(copy.LDISC);
}

TEST(SaleLine, SlotsAndBreaksOutOfRangeChangeNothing)
{
    TISell l(nullptr);
    l.Clear();
    l.SetAllPrices(cur("5"));
    // Price and base price slots run from 0 to 6, quantity breaks from 1 to 5, so 0 is a bad break
    // but a good slot. Reading outside the range throws just as writing does.
    const std::vector<std::function<void()>> bad = {
        [&] { l.SetPrice(7, cur("1")); }, [&] { l.SetPrice(-1, cur("1")); }, [&] { l.GetPrice(7); },
        [&] { l.SetBasePrice(7, cur("1")); }, [&] { l.GetValueBasePrice(7); },
        [&] { l.SetQtyBreak(0, cur("1")); }, [&] { l.SetQtyBreak(6, cur("1")); }, [&] { l.GetQtyBreak(6); }};
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(bad[i](), std::out_of_range) << i;
    // Checked after all the bad calls together: none of them may have written into a neighbouring
    // slot.
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(l.GetPrice(s), cur("5"));
    for (int b = 1; b <= 5; ++b)
        EXPECT_EQ(l.GetQtyBreak(b), Currency());
}

TEST(SaleLine, AssignCopiesAllButTheNumberAndClearEmptiesKeptFields)
{
    TSell sale;
    add(sale, {"1"});
    add(sale, {"2"});
    TISell &source = sale.GetItem(1);
    source.OfferID = "7";
    source.OfferPrice = cur("4");
    source.W_USER1 = "warranty";
    source.W_PERIOD = "12 months";
    source.SetQtyBreak(1, cur("10"));
    source.SetQtyBreak(2, cur("20"));
    source.STOCKCODE = "ST1";
    source.KPCAPTION = "Grill";
    // Holding source across this call is sound because the sale hands out references to pooled
    // objects that stay where they are.
    TISell &dest = sale.GetItem(2);
    dest.Assign(source);
    EXPECT_EQ(dest.ITEMNUM, 2);
    EXPECT_EQ(dest.OfferID, "7");
    EXPECT_EQ(dest.OfferPrice, cur("4"));
    EXPECT_EQ(dest.W_USER1, "warranty");
    EXPECT_EQ(dest.W_PERIOD, "12 months");
    EXPECT_EQ(dest.GetQtyBreak(2), cur("20"));
    EXPECT_EQ(dest.KPCAPTION, "Grill");

    dest.Clear();
    // Clear() empties the goods but keeps number and owner, since the object stays in its slot. An
    // empty line is not all zeros: the seat is two spaces and discounts are allowed.
    EXPECT_EQ(dest.ITEMNUM, 2);
    EXPECT_EQ(dest.Owner, &sale);
    EXPECT_EQ(dest.GetQtyBreak(1), Currency());
    EXPECT_EQ(dest.GetQtyBreak(2), Currency());
    EXPECT_EQ(dest.OfferPrice, Currency());
    EXPECT_EQ(dest.STOCKCODE, "");
    EXPECT_EQ(dest.KPCAPTION, "");
    EXPECT_EQ(dest.SEAT, "  ");
    EXPECT_TRUE(dest.LDISC);
}

TEST(SaleLine, MainQuantityCarriesItsSubLinesOfTheSameQuantity)
{
    TSell sale;
    add(sale, {"1", "2"});
    add(sale, {"C1", "2", Condiment});
    add(sale, {"C2", "1", Condiment});
    add(sale, {"P1", "2", Part});
    add(sale, {"2", "2"});
    add(sale, {"C3", "2", Condiment});
    // The main line goes from 2 to 3. C1 and P1 also stood at 2 and follow; C2 stood at 1 and
    // keeps it. C3 stands at 2 as well but belongs to the next main line, where the walk ends.
    sale.GetItem(1).SetQty(cur("3"));
    EXPECT_EQ(lines(sale), QStringList({"1 3", ">C1 3", ">C2 1", ">P1 3", "2 2", ">C3 2"}));
}

TEST(SaleLine, LevelPriceFallsBackPastEmptySlots)
{
    TISell l(nullptr);
    l.Clear();
    // The slots become 10, 9, 8, 7, 6, 5, 4, and then slots 4 and 3 are emptied.
    for (int s = 0; s < 7; ++s)
        l.SetPrice(s, Currency::fromInt(10 - s));
    l.SetPrice(4, Currency());
    l.SetPrice(3, Currency());
    struct Case {
        int level;
        bool zeroPrice;
        const char *price;
    };
    // Level 4 finds slots 4 and 3 empty and falls to slot 2, which holds 8. With ZeroPrice set the
    // empty slot counts as a real price of 0. Level 9 is above the last slot and uses slot 6,
    // which holds 4.
    for (const Case &c : {Case{4, false, "8"}, Case{4, true, "0"}, Case{9, false, "4"}, Case{0, false, "10"},
                          Case{1, false, "9"}}) {
        l.ZeroPrice = c.zeroPrice;
        EXPECT_EQ(l.GetLevelPrice(c.level), cur(c.price)) << c.level;
    }
}

// ---- the sale's stores ----

TEST(SaleStore, LimitsOfLinesAndPartPayments)
{
    TSell sale;
    for (int i = 1; i <= 1019; ++i)
        sale.GetItem(i);
    EXPECT_EQ(sale.GetItemCapacity(), 1020);
    EXPECT_EQ(thrown<EKavGeneralError>([&] { sale.GetItem(1020); }), "MyItems is out of control");
    EXPECT_EQ(sale.GetItemCapacity(), 1020);

    // Part payments have to be reached one after the other: asking for the next one creates it,
    // while skipping ahead is an assertion. The limit is 99.
    for (int i = 1; i <= 99; ++i)
        sale.GetPartPay(i);
    EXPECT_EQ(thrown<EKavGeneralError>([&] { sale.GetPartPay(100); }), "MyPartPay is out of control");

    // Shrinking the room drops the lines above it.
    add(sale, {"1"});
    add(sale, {"2"});
    sale.SetItemCapacity(2);
    EXPECT_EQ(lines(sale), QStringList({"1 1"}));
    add(sale, {"3"});
    EXPECT_EQ(lines(sale), QStringList({"1 1", "3 1"}));
}

TEST(SaleStore, BadIndexesAreAssertionsAndChangeNothing)
{
    TSell sale;
    add(sale, {"1"});
    add(sale, {"2"});
    // Begins with a space because thrown() puts one between the assertion's text and its module.
    const std::string module = " Client\\PosBPL\\KavSellItem";
    struct Case {
        const char *name;
        std::function<void()> call;
        std::string error;
    };
    // The assertion texts name the condition that was met, not the one required. The last case is
    // a plain out_of_range from the line itself, so its message has no "assert" in front.
    const std::vector<Case> cases = {
        {"GetItem(0)", [&] { sale.GetItem(0); }, "assert idx <= 0" + module},
        {"DeleteItem(0)", [&] { sale.DeleteItem(0); }, "assert idx <= 0" + module},
        {"DeleteItem(3)", [&] { sale.DeleteItem(3); }, "assert idx > ItemCount" + module},
        {"GetPartPay(0)", [&] { sale.GetPartPay(0); }, "assert PartPay < 0" + module},
        {"WithdrawLine on none", [&] { TSell empty; empty.WithdrawLine(); }, "assert no line to withdraw" + module},
        {"GetPartPay(2)", [&] { sale.GetPartPay(2); }, "assert PartPay > MyPartPayLength" + module},
        {"price slot 7", [&] { sale.GetItem(1).SetPrice(7, cur("1")); }, "price slot 7"},
    };
    // The sale is shared by all cases, so both lines must still be there after each refused call.
    for (const Case &c : cases) {
        EXPECT_EQ(thrown<std::out_of_range>(c.call), c.error) << c.name;
        EXPECT_EQ(lines(sale), QStringList({"1 1", "2 1"})) << c.name;
    }
}

TEST(SaleStore, DeleteMovesTheObjectsAndKeepsACleanedOneAtTheEnd)
{
    TSell sale;
    add(sale, {"1"});
    add(sale, {"2"});
    add(sale, {"3"});
    // The addresses are kept to show that deletion moves objects between slots and does not copy
    // contents. After DeleteItem(2), the pointer to the third line is still good and its line is
    // now number 2, while the pointer to the deleted line leads to a blank spare in slot 3.
    TISell *second = &sale.GetItem(2);
    TISell *third = &sale.GetItem(3);
    sale.DeleteItem(2);
    EXPECT_EQ(&sale.GetItem(2), third);
    EXPECT_EQ(sale.GetItem(2).ITEMNUM, 2);
    EXPECT_EQ(&sale.GetItem(3), second);
    EXPECT_EQ(second->CODE, "");
    EXPECT_EQ(sale.LineCount(), 2);
    // The new line goes into the spare slot, and nothing of the deleted line may show through.
    add(sale, {"4"});
    EXPECT_EQ(lines(sale), QStringList({"1 1", "3 1", "4 1"}));
}

TEST(SaleStore, LinesCountedInAndOutKeepTheirSlots)
{
    TSell sale;
    add(sale, {"1"});
    // AddLine only counts a line in and returns its number; the caller fills it. The quantity
    // stays 0 until it is set, hence "2 0" below.
    const int n = sale.AddLine();
    EXPECT_EQ(n, 2);
    sale.GetItem(n).SetCode("2");
    EXPECT_EQ(lines(sale), QStringList({"1 1", "2 0"}));
    // Counted out, the slot keeps what it holds; the next line added goes into it.
    sale.WithdrawLine();
    EXPECT_EQ(sale.LineCount(), 1);
    // GetItem reaches slots beyond LineCount(), so the withdrawn line can still be read until the
    // next line overwrites it.
    EXPECT_EQ(sale.GetItem(2).CODE, "2");
    add(sale, {"3"});
    EXPECT_EQ(lines(sale), QStringList({"1 1", "3 1"}));
    // No line past the sale's room is counted in.
    for (int i = sale.LineCount() + 1; i < TSell::MaxItemSlots; ++i)
        sale.AddLine();
    EXPECT_EQ(thrown<EKavGeneralError>([&] { sale.AddLine(); }), "MyItems is out of control");
    EXPECT_EQ(sale.LineCount(), TSell::MaxItemSlots - 1);
}

TEST(SaleStore, WalkingAndFindingMainLines)
{
    TSell sale;
    // The sale opens with a condiment that has no main line above it, the edge case for the calls
    // that look backwards.
    add(sale, {"C0", "1", Condiment});
    add(sale, {"1", "2"});
    add(sale, {"C1", "2", Condiment});
    add(sale, {"H", "3", Header});
    EXPECT_EQ(sale.GetMainItemQty(1), cur("1"));
    EXPECT_EQ(sale.GetMainItemQty(3), cur("2"));
    EXPECT_EQ(sale.GetMainItemQty(9), cur("1"));
    EXPECT_EQ(sale.FindNextMainItem(0), -1);
    EXPECT_EQ(sale.FindNextMainItem(3), 4);
    EXPECT_EQ(sale.FindNextMainItem(5), -1);
    EXPECT_TRUE(sale.HasSetMenu());

    QStringList codes;
    // Rewind() has to come first: the position is kept in the sale itself, not in the loop.
    for (sale.Rewind(); !sale.AtEnd();)
        codes << sale.Next().CODE;
    EXPECT_EQ(codes, QStringList({"C0", "1", "C1", "H"}));

    TSell group;
    // The group is the main line with the sub-lines after it and ends before the header.
    sale.CopyItemGroupTo(2, group);
    EXPECT_EQ(lines(group), QStringList({"1 2", ">C1 2"}));
    // The target already holds two lines; 4 afterwards and not 6 shows that CopyTo replaces what
    // was there.
    sale.CopyTo(group);
    EXPECT_EQ(group.LineCount(), 4);
}

// ---- sorting ----

TEST(SaleOrder, SortsByKeyKeepingGroupsAndOrderOfEquals)
{
    struct Case {
        const char *name;
        std::vector<L> sale;
        int key;
        QStringList expected;
    };
    // Key 1 sorts by seat, 2 by code, 3 by department. Codes compare as numbers, so 9 comes before
    // 10, which as text would be the other way round. A condiment moves with the main line above
    // it; one with no main line above it keeps the first place.
    const std::vector<Case> cases = {
        {"code by value, condiment stays, equals keep order",
         {{"10", "1"}, {"C", "1", Condiment}, {"9", "1"}, {"10", "2"}},
         2,
         {"9 1", "10 1", ">C 1", "10 2"}},
        {"leading condiment stays first",
         {{"C", "1", Condiment}, {"2"}, {"1"}},
         2,
         {">C 1", "1 1", "2 1"}},
        {"seat", {{"A", "1", Main, "2"}, {"B", "1", Main, "1"}}, 1, {"B 1", "A 1"}},
        {"department", {{"A", "1", Main, "", 5}, {"B", "1", Main, "", 3}}, 3, {"B 1", "A 1"}},
        {"key 0 does nothing", {{"2"}, {"1"}}, 0, {"2 1", "1 1"}},
    };
    for (const Case &c : cases) {
        TSell sale;
        for (const L &l : c.sale)
            add(sale, l);
        sale.OrderBy(c.key);
        EXPECT_EQ(lines(sale), c.expected) << c.name;
    }

    TSell sale;
    for (const L &l :
         std::vector<L>{{"2", "1", Main, "", 1}, {"1", "1", Main, "", 2}, {"3", "1", Main, "", 1}})
        add(sale, l);
    // The second key decides only among equals of the first: department 1 holds codes 2 and 3,
    // department 2 holds code 1, giving 2, 3, 1.
    sale.OrderByKeys(3, 2);
    EXPECT_EQ(lines(sale), QStringList({"2 1", "3 1", "1 1"}));
}

// What makes a new sale and what keeps the sale it is: the finalisation tells a retry of the sale
// on screen from another sale of the same lines by this alone.
TEST(SaleStore, IdentityIsNewOnlyForANewSale)
{
    struct Case {
        const char *name;
        std::function<void(TSell &)> change;
        bool newSale;
    };
    // The third case rings up the very lines the sale began with, so the identity cannot be worked
    // out from the content. ClearItems() empties the lines but keeps the identity, where Clear()
    // gives a new one; code that rebuilds the lines of the same sale has to use the former.
    const std::vector<Case> cases = {
        {"cleared", [](TSell &s) { s.Clear(); }, true},
        {"another part of the bill", [](TSell &s) { s.Renew(); }, true},
        {"cleared and the same lines rung again",
         [](TSell &s) {
             s.Clear();
             add(s, {"2"});
             add(s, {"1"});
         },
         true},
        {"sorted", [](TSell &s) { s.OrderBy(2); }, false},
        {"lines replaced in place", [](TSell &s) { s.ClearItems(); add(s, {"2"}); }, false},
        {"copied into another sale", [](TSell &s) { TSell other; s.CopyTo(other); }, false},
        {"a line added", [](TSell &s) { add(s, {"3"}); }, false},
    };
    for (const Case &c : cases) {
        TSell sale;
        add(sale, {"2"});
        add(sale, {"1"});
        const quint64 before = sale.Identity();
        c.change(sale);
        EXPECT_EQ(sale.Identity() != before, c.newSale) << c.name;
    }
}

TEST(SaleOrder, UnknownKeyShowsTheBoxAndKeepsEveryLine)
{
    test::TestServices till;
    SaleState state;
    // OrderBy shows its message through these services, so they must outlive the sales that point
    // to them.
    const SaleServices services{till.Services(), state};
    // Both shapes are tried, a condiment under its main line and one leading the sale, because
    // lines taken out for sorting must be put back in either case.
    for (const std::vector<L> &start : {std::vector<L>{{"2"}, {"C", "1", Condiment}, {"1"}},
                                        std::vector<L>{{"C", "1", Condiment}, {"2"}, {"1"}}}) {
        TSell sale;
        sale.Services = &services;
        for (const L &l : start)
            add(sale, l);
        const QStringList before = lines(sale);
        // The services are shared by both rounds, so the first round's message has to go before
        // the second is checked.
        till.Ui.Fired.clear();
        sale.OrderBy(7);
        EXPECT_EQ(till.Ui.Fired, QStringList({"MessageOk|Program Error|Sort order not implemented in TSell.OrderBy."}));
        EXPECT_EQ(lines(sale), before);
    }
}

// ---- merging like lines ----

TEST(SaleMerge, LikeLinesWithProportionalSubLinesMerge)
{
    struct Case {
        const char *name;
        std::vector<L> sale;
        int mode;
        QStringList expected;
    };
    // Lines merge only if their sub-lines stand in the same ratio to them. 1 with 1 and 2 with 2
    // become 3 with 3; 1 with 1 and 2 with 1 would become 3 with 2, which fits neither, so they
    // stay apart. Like lines need not be neighbours: the three A's meet in the place of the first,
    // ahead of B. Mode 0 ignores the seat, mode 1 keeps different seats apart.
    const std::vector<Case> cases = {
        {"1 and 2 with condiments 1 and 2",
         {{"A", "1", Main, "1"}, {"C", "1", Condiment}, {"A", "2", Main, "2"}, {"C", "2", Condiment}},
         0,
         {"A 3", ">C 3"}},
        {"condiments 1 and 1 stay apart",
         {{"A", "1"}, {"C", "1", Condiment}, {"A", "2"}, {"C", "1", Condiment}},
         0,
         {"A 1", ">C 1", "A 2", ">C 1"}},
        {"refund never merges with a sale", {{"A", "-1"}, {"A", "1"}}, 0, {"A -1", "A 1"}},
        {"three alike", {{"A", "1"}, {"B", "1"}, {"A", "1"}, {"A", "1"}}, 0, {"A 3", "B 1"}},
        {"other seats when seat matters", {{"A", "1", Main, "1"}, {"A", "1", Main, "2"}}, 1, {"A 1", "A 1"}},
    };
    for (const Case &c : cases) {
        TSell sale;
        for (const L &l : c.sale)
            add(sale, l);
        sale.Consolidate(c.mode);
        EXPECT_EQ(lines(sale), c.expected) << c.name;
    }

    TSell sale;
    add(sale, {"A", "1", Main, "1"});
    add(sale, {"A", "1", Main, "2"});
    // The totals are set by hand because add() leaves them alone. The merged line sums them, 5 + 5
    // = 10, and lists both seats.
    sale.GetItem(1).SetLineTotal(cur("5"));
    sale.GetItem(2).SetLineTotal(cur("5"));
    sale.Consolidate(0);
    EXPECT_EQ(sale.GetItem(1).SeatText, "1,2,");
    EXPECT_EQ(sale.GetItem(1).LINETOT, cur("10"));
}

// ---- set-menu spread ----

TEST(SaleSpread, HeaderPriceSpreadsOverItsPartsToTheCent)
{
    struct Case {
        const char *header;
        std::vector<const char *> parts;
        std::vector<const char *> expected;
    };
    // Shares follow the parts' own prices and are cut to the cent, not rounded: 20 x 6/9 is 13.33
    // and the rest, 6.67, goes to the last part. With three equal parts 6.666 is cut to 6.66 and
    // the later ones take 6.67, so the sum is still 20. A negative price is cut towards zero: half
    // of -2.01 gives -1 and leaves -1.01.
    for (const Case &c : {Case{"20", {"6", "3"}, {"13.33", "6.67"}},
                          Case{"20", {"1", "1", "1"}, {"6.66", "6.67", "6.67"}},
                          Case{"2.01", {"1", "1"}, {"1", "1.01"}},
                          Case{"-2.01", {"1", "1"}, {"-1", "-1.01"}}}) {
        TSell sale;
        add(sale, {"H", "1", Header});
        TISell &header = sale.GetItem(1);
        header.SetAllPrices(cur(c.header));
        header.LEVEL = 2;
        header.DISCOUNT = cur("5");
        for (const char *price : c.parts) {
            const int i = add(sale, {"P", "1", Part});
            // The part's price stands in slot 1 alone, with slot 0 empty, so its weight cannot be
            // read from the first slot.
            sale.GetItem(i).SetAllPrices(Currency());
            sale.GetItem(i).SetPrice(1, cur(price));
            // Discounts are barred at first so that the checks below show the spread allowing them
            // again, which the part needs to carry the header's discount of 5.
            sale.GetItem(i).LDISC = false;
        }
        // An ordinary item after the set marks its end; it must keep its price of 1.
        add(sale, {"X", "1"});
        sale.SpreadSetPrices();
        // The header has to end at zero in all seven slots, or the set would be charged twice,
        // once on the header and once on its parts.
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(sale.GetItem(1).GetPrice(s), Currency()) << c.header;
        for (size_t p = 0; p < c.parts.size(); ++p) {
            const TISell &part = sale.GetItem(int(p) + 2);
            EXPECT_EQ(part.GetPrice(0), cur(c.expected[p])) << c.header << " part " << p;
            EXPECT_EQ(part.GetPrice(6), cur(c.expected[p])) << c.header << " part " << p;
            // With the status gone a part is an ordinary main line, and it takes its level and
            // discount from the header.
            EXPECT_EQ(part.PSTATUS, "");
            EXPECT_TRUE(part.LDISC);
            EXPECT_EQ(part.LEVEL, 2);
            EXPECT_EQ(part.DISCOUNT, cur("5"));
        }
        EXPECT_EQ(sale.GetItem(int(c.parts.size()) + 2).GetPrice(0), cur("1")) << "the next item";
    }
}

// ---- journal reload and part payments (data folder, settings and store) ----

class SaleData : public DataTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, because ini and store are used from here on. The sale
        // gets plain pointers, and the fixture keeps ownership of what they point to.
        DataTest::SetUp();
        sale.Ini = ini.get();
        sale.Store = store.get();
        sale.Tenders = &tenders;
        clerk = std::make_unique<TPosClerk>(SaleDataSource(), *ini, *store);
        sale.Clerk = clerk.get();
        // A fixed clock makes the stamps predictable: 4 March 2025, 10:07:30 appears as
        // 202503041007, without the seconds.
        sale.Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(10, 7, 30)); };
        clerk->ShortNumber = "   12";
        // The card's name from the settings becomes the description of its part payment, "Visa"
        // for PPCARD1.
        ini->CardName(1).SetValue("Visa");
    }

    // A transaction-line row of the fixture's journal table, positioned for reading.
    void journalRow(TDbfDataSet &rows, const std::vector<std::pair<QString, QString>> &values)
    {
        rows.DatabaseName = data;
        addRow(rows, values);
        rows.Open();
        // Moves to the row just added, since the sale's journal calls read the current row.
        rows.Last();
    }

    QStringList partPays()
    {
        QStringList out;
        // Reads only up to PartPayCount, because asking for the next number would create a part
        // payment.
        for (int i = 1; i <= sale.PartPayCount; ++i) {
            const TIPartPay &p = sale.GetPartPay(i);
            out << QStringList{p.CODE, p.DESCR, QString::fromStdString(p.Amount.toPlain()), p.CLERK,
                               p.DATE + p.TIME}
                       .join(u'|');
        }
        return out;
    }

    TSell sale;
    FakeTenders tenders;
    std::unique_ptr<TPosClerk> clerk;
};

TEST_F(SaleData, JournalLineInAReusedSlotCarriesNoOldBreaks)
{
    // Fills the first slot with values that the journal row will not supply, so that anything left
    // over from the old line is noticed below.
    add(sale, {"OLD"});
    TISell &old = sale.GetItem(1);
    old.SetQtyBreak(1, cur("10"));
    old.SetQtyBreak(2, cur("20"));
    old.STOCKCODE = "ST";
    old.KPCAPTION = "Grill";
    old.BasePrices[2] = cur("9");
    sale.Clear();

    // The rates are marked as loaded and set by hand, so the row's tax number 1 must give 12.5.
    store->TaxRatesLoaded = true;
    store->TaxRates[1] = cur("12.5");
    TDbfDataSet rows("tLines", "POSLINE.DBF");
    journalRow(rows, {{"CODE", "55"}, {"DESC", "Soup"}, {"CLERK", "   12"}, {"TIME", "1007"}, {"QTY", "2"},
                      {"PRICE", "4.5"}, {"LEVEL", "3"}, {"DISCOUNT", "10"}, {"DISCRATE", "2"}, {"STAX", "1"},
                      {"DEPT", "4"}, {"GROUP", "6"}, {"LINETOT", "8.1"}, {"LCOND", "T"}, {"LRED", "T"}});
    sale.AddJournalLine(rows);
    ASSERT_EQ(sale.LineCount(), 1);
    const TISell &l = sale.GetItem(1);
    // Confirms that the slot really was reused; on a fresh object the checks for leftovers would
    // prove nothing.
    EXPECT_EQ(&l, &old);
    for (int b = 1; b <= 5; ++b)
        EXPECT_EQ(l.GetQtyBreak(b), Currency()) << b;
    EXPECT_EQ(l.GetBasePrice(2), Currency());
    EXPECT_EQ(l.STOCKCODE, "");
    EXPECT_EQ(l.KPCAPTION, "");
    EXPECT_EQ(l.CODE, "55");
    EXPECT_EQ(l.DESCR, "Soup");
    EXPECT_EQ(l.QTY, cur("2"));
    // The row has a single price, which goes into slots 0 and 1. Slot 2 stays empty even though
    // the row's level is 3.
    EXPECT_EQ(l.GetPrice(0), cur("4.5"));
    EXPECT_EQ(l.GetPrice(1), cur("4.5"));
    EXPECT_EQ(l.GetPrice(2), Currency());
    EXPECT_EQ(l.DISCOUNT, cur("10"));
    EXPECT_EQ(l.DISCRATE, 2);
    EXPECT_EQ(l.LINETOT, cur("8.1"));
    EXPECT_EQ(l.TAX, 1);
    EXPECT_EQ(l.TaxRate, cur("12.5"));
    EXPECT_EQ(l.CLERK, "   12");
    EXPECT_EQ(l.TIME, "1007");
    EXPECT_EQ(l.DEPT, 4);
    EXPECT_EQ(l.GROUP, 6);
    EXPECT_EQ(l.LEVEL, 3);
    EXPECT_TRUE(l.LCOND);
    EXPECT_FALSE(l.LPREP);
    EXPECT_TRUE(l.LRED);
    EXPECT_TRUE(l.PRTPRICE);
    add(sale, {"NEXT"});
    EXPECT_EQ(sale.LineCount(), 2);

    journalRow(rows, {{"CODE", "PPCASH"}, {"DESC", "Cash"}, {"CLERK", "   12"}, {"TIME", "1010"},
                      {"PRICE", "20"}});
    // For a part payment the row's PRICE is the amount.
    sale.AddJournalPartPay(rows);
    rows.Close();
    EXPECT_EQ(partPays(), QStringList({"PPCASH|Cash|20|   12|200601011010"}));
}

TEST_F(SaleData, TendersBecomePartPaymentsAndComeBack)
{
    struct Case {
        const char *name;
        std::function<void(FakeTenders &)> pay;
        QStringList expected;
        const char *partPaid;
    };
    // partPaid is what the tenders paid towards the bill. Card 30 less 20 handed out in cash is
    // 10, and cash 50 less 20 change is 30, which is also the amount recorded. In the first case
    // the change of 20 is the cash out and must not appear as a negative cash payment. In the last
    // case the five tenders make 15; the tip of 0.5 is recorded but not counted.
    const std::vector<Case> cases = {
        {"card with cash out",
         [](FakeTenders &t) {
             t.cards[0] = cur("30");
             t.cashOut = cur("20");
             t.change = cur("20");
         },
         {"PPCARD1|Visa|30|   12|202503041007", "PPCASHOUT|Cash Out Amount|20|   12|202503041007"},
         "10"},
        {"cash over the amount due",
         [](FakeTenders &t) {
             t.cash = cur("50");
             t.change = cur("20");
         },
         {"PPCASH|Cash|30|   12|202503041007"},
         "30"},
        {"every other tender and a tip",
         [](FakeTenders &t) {
             t.cheque = cur("1");
             t.charge = cur("2");
             t.voucher = cur("3");
             t.shopper = cur("4");
             t.room = cur("5");
             t.tip = cur("0.5");
         },
         {"PPCHEQUE|Cheque|1|   12|202503041007", "PPCHARGE|Account Charge|2|   12|202503041007",
          "PPVOUCHER|Voucher|3|   12|202503041007", "PPFREQSHOP|Frequent Shopper|4|   12|202503041007",
          "PPROOMCHG|Room Charge|5|   12|202503041007", "PPTIP|Tip Amount|0.5|   12|202503041007"},
         "15"},
    };
    for (const Case &c : cases) {
        sale.Clear();
        tenders = FakeTenders();
        // Starting at 1 shows that the new amount is added to earlier part payments and does not
        // replace them: the first case ends at 11. The payment of 7 is there to be cleared.
        tenders.partPaid = cur("1");
        tenders.payment = cur("7");
        c.pay(tenders);
        sale.TendersToPartPays();
        EXPECT_EQ(partPays(), c.expected) << c.name;
        EXPECT_EQ(tenders.partPaid, cur("1") + cur(c.partPaid)) << c.name;
        EXPECT_EQ(tenders.cashOut, Currency()) << c.name;
        EXPECT_EQ(tenders.tip, Currency()) << c.name;
        EXPECT_EQ(tenders.payment, Currency()) << c.name;
    }

    // The first case back into empty tenders.
    sale.Clear();
    tenders = FakeTenders();
    cases[0].pay(tenders);
    sale.TendersToPartPays();
    // The tenders are emptied again, so what is found below can only have come from the part
    // payments.
    tenders = FakeTenders();
    sale.PartPaysToTenders();
    EXPECT_EQ(tenders.cash, Currency());
    EXPECT_EQ(tenders.Amount(*TenderCatalogue::ByCard(1)), cur("30"));
    EXPECT_EQ(tenders.cashOut, cur("20"));
}

TEST_F(SaleData, UnknownPartPaymentCodeThrowsAndChangesNoTender)
{
    for (const char *code : {"PPCASH", "PPCARD3", "PPCHEQUE", "PPTIP"}) {
        // One past the count is the next free part payment; it is filled first and counted in
        // afterwards.
        TIPartPay &p = sale.GetPartPay(sale.PartPayCount + 1);
        p.CODE = code;
        p.Amount = cur("2");
        ++sale.PartPayCount;
    }
    sale.PartPaysToTenders();
    EXPECT_EQ(tenders.cash, cur("2"));
    EXPECT_EQ(tenders.Amount(*TenderCatalogue::ByCard(3)), cur("2"));
    EXPECT_EQ(tenders.cheque, cur("2"));
    EXPECT_EQ(tenders.tip, cur("2"));

    // The four good payments are still in the sale, ahead of the bad one. Cash must stay at zero,
    // so the codes have to be checked before the first amount is moved to a tender.
    for (const char *bad : {"PPCARD7", "PPGOLD", ""}) {
        tenders = FakeTenders();
        TIPartPay &p = sale.GetPartPay(sale.PartPayCount + 1);
        p.CODE = bad;
        ++sale.PartPayCount;
        EXPECT_EQ(thrown<EKavGeneralError>([&] { sale.PartPaysToTenders(); }), "Unhandled Payment Type")
            << bad;
        EXPECT_EQ(tenders.cash, Currency()) << bad;
        // Counts the bad entry out again, so the next code goes into the same slot and is the only
        // bad one.
        --sale.PartPayCount;
    }
}

TEST_F(SaleData, MergeTakesTheSeatRuleFromTheReceiptSortOptions)
{
    struct Case {
        int primary;
        int second;
        int lines;
    };
    // Mode 2 reads the seat rule from the two sort options. Option 1 is the seat, as in OrderBy,
    // and in either place it keeps seats 1 and 2 on separate lines. With 0 and 0, or 2 and 3, the
    // seat plays no part in the receipt's order and the two lines become one.
    for (const Case &c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{0, 1, 2}, Case{2, 3, 1}}) {
        ini->ReceiptPrimary.SetValue(c.primary);
        ini->ReceiptSecond.SetValue(c.second);
        sale.Clear();
        add(sale, {"A", "1", Main, "1"});
        add(sale, {"A", "1", Main, "2"});
        sale.Consolidate(2);
        EXPECT_EQ(sale.LineCount(), c.lines) << c.primary << " " << c.second;
    }
}

} // namespace
