// The offers engine on an in-memory sale over offers.dbf rows that the tests write (and read back
// with python3-dbf): the offer types, the frequent-shopper offer, the id repair and bad rows.
#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"
#include "support/till/SaleHubFixture.h"

#include "support/TestPaths.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/items/KavOffers.h"

#include <QFileInfo>
#include <QProcess>

using namespace norvik;
using namespace data_test;

namespace {

Currency money(const char *text) { return Currency::parse(text); }

// The defaults make a running percent offer of 0 on mix M1 for store 100, the store that SetUp
// opens, so a test names only the fields that matter to it. Designated initializers must follow
// the order of declaration here, so moving a field breaks the tables below.
struct OfferRow {
    const char *id = "";
    // As the pricing cases show it: 0 takes DISC percent off, 1 gives a unit free after AFTER paid
    // ones, 2 sells that unit at DOLLARS, 3 sells up to UNTIL units at DOLLARS. Types 4 to 7 pair
    // MIX1 with MIX2: second item at DOLLARS, the pair for DOLLARS, DISC off the second item, DISC
    // off both.
    int type = 0;
    const char *mix1 = "M1";
    const char *mix2 = "";
    const char *disc = "0";
    const char *dollars = "0";
    int after = 0;
    int until = 0;
    // Zero means that a type 1 offer gives nothing, so cases that expect a free unit have to set
    // it. The frequent-shopper cases leave it at zero and still get their unit.
    int maxqty = 0;
    bool cheapest = false;
    bool vip = false;
    // Tuesday is the one day worth switching off, because the fixture's clock stands on a Tuesday.
    bool tuesdayOff = false;
    const char *store = "100";
    const char *name = "Offer";
};

struct LineSpec {
    const char *mix;
    const char *qty;
    const char *price;
    // Split along with the quantity: a line of 5 units with 5 here, split 2 and 3 by an offer,
    // ends with 2 and 3 here as well.
    const char *kpqty = "0";
    // A condiment of the line before.
    bool condiment = false;
};

// A shopper with a club discount whose OFFRITEM comes back at every selection.
class FakeShopper : public TOfferShopper {
public:
    bool selected = true;
    Currency discount;
    int offrItem = 0;
    bool Selected() const override { return selected; }
    Currency ClubDiscount() const override { return discount; }
    // Calls back into the engine that asked, crediting offrItem units to the shopper offer. With
    // selected false nothing is credited, which is how the repricing tests keep the shopper's
    // units out of the counts.
    void Reselect(TPosOffer &offers) override
    {
        if (selected)
            offers.AddFSOfferItems(offrItem);
    }
};

// Joins a TPosOffer to the sale, store and tables of the base fixture. Tests write rows with
// addOffers, sell with addLines, run the engine, and then compare the text from lines() or the
// file at offersPath.
class Offers : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks(false);
        // The store has to be open before addOffers can write rows, and its number must match the
        // default STORE of OfferRow. A row for store 200 is expected to leave the sale alone.
        ASSERT_TRUE(dm->OpenStore("100"));
        offers = std::make_unique<TPosOffer>(*dm, state, till.Clock, *store, sale);
        // A Tuesday.
        offers->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(12, 0)); };
        // Counts the engine's calls for a blank row, which the pricing cases take as the sign that
        // the grid was redrawn.
        offers->AppendBlankRow = [this] { ++blankRows; };
        offersPath = dm->tOffers.FilePath();
    }
    void TearDown() override
    {
        // The engine was built on the data module, store and sale of the base class, so it goes
        // before the base takes those down.
        offers.reset();
        SaleBooksTest::TearDown();
    }

    // Appends the rows in the order given. That order carries meaning: the earlier of two offers
    // on one mix wins, and id repair hands out letters from the top of the table down.
    void addOffers(const std::vector<OfferRow> &rows)
    {
        for (const OfferRow &r : rows) {
            const auto flag = [](bool b) { return QString(b ? "T" : "F"); };
            std::vector<std::pair<QString, QString>> values = {{"OFFERNAME", r.name},
                                                               {"TYPE", QString::number(r.type)},
                                                               {"VIP", flag(r.vip)},
                                                               {"STORE", r.store},
                                                               {"OFFERID", r.id},
                                                               {"MIX1", r.mix1},
                                                               {"MIX2", r.mix2},
                                                               {"DISC", r.disc},
                                                               {"DOLLARS", r.dollars},
                                                               {"AFTER", QString::number(r.after)},
                                                               {"UNTIL", QString::number(r.until)},
                                                               {"CHEAPEST", flag(r.cheapest)},
                                                               {"MAXQTY", QString::number(r.maxqty)}};
            // Every weekday is switched on, apart from TUE when tuesdayOff is set.
            for (const char *day : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"})
                values.push_back({day, flag(!(r.tuesdayOff && QLatin1String(day) == QLatin1String("TUE")))});
            addRow(dm->tOffers, values);
        }
    }

    // Static and told which sale to fill, because the repricing tests feed the same line to two
    // sales.
    static void addLine(TSell &into, const LineSpec &s)
    {
        TISell l(&into);
        l.SetCode(s.condiment ? "COND" : "ITEM");
        l.MIX = s.mix;
        l.QTY = money(s.qty);
        l.LEVEL = 1;
        // Slot 1 is the price of the LEVEL set above and slot 0 is the one lines() reports. Both
        // start equal, so a line that no offer takes shows its own price.
        l.SetPrice(1, money(s.price));
        l.SetPrice(0, money(s.price));
        l.KPQTY = money(s.kpqty);
        l.LCOND = s.condiment;
        into.AddItem(l);
    }

    void addLines(const std::vector<LineSpec> &lines)
    {
        for (const LineSpec &s : lines)
            addLine(sale, s);
    }

    // Per line: quantity "@" price slot 0 "/" offer flags and offer id, with " kp" KPQTY when set.
    QStringList lines()
    {
        QStringList out;
        // Lines of a sale are numbered from 1. The count is read after pricing, so pieces that an
        // offer split off show up as lines of their own.
        for (int i = 1; i <= sale.LineCount(); ++i) {
            const TISell &l = sale.GetItem(i);
            // The mask 6 keeps two flag bits. 2 stands on a line the offer priced, and on its
            // condiments, which carry no offer id; 4 stands on a line that was used up towards the
            // offer at its own price; 0 means untouched.
            QString s = QString::fromStdString(l.QTY.toPlain()) + "@" +
                        QString::fromStdString(l.GetPrice(0).toFixed(4)) + "/" +
                        QString::number(l.Flags & 6) + l.OfferID;
            if (!l.KPQTY.isZero())
                s += " kp" + QString::fromStdString(l.KPQTY.toPlain());
            out << s;
        }
        return out;
    }

    std::unique_ptr<TPosOffer> offers;
    FakeShopper shopper;
    QString offersPath;
    int blankRows = 0;
};

// ---- one table of pricing cases ----

struct PricingCase {
    const char *name;
    std::vector<OfferRow> offers;
    std::vector<LineSpec> lines;
    QStringList want;
    // Set up before ApplyOffers (VIP mode, shopper, FSOfferID).
    std::function<void(SaleState &, TStore &, FakeShopper &, TPosOffer &)> before = {};
    // Entries of MixCounts afterwards, when given.
    QStringList counts = {};
    // Expected only where a VIP offer was passed over because the sale is not in VIP mode. Where
    // the offer is applied in VIP mode the flag stays false.
    bool vipSeen = false;
};

class OfferPricing : public Offers, public ::testing::WithParamInterface<PricingCase> {};

// One ApplyOffers over a finished sale. The case's own setup runs after the rows and lines exist
// and before the engine does, so the shopper, FSOfferID and VIP mode are in place when the offers
// are loaded.
TEST_P(OfferPricing, RepricesTheSale)
{
    const PricingCase &c = GetParam();
    addOffers(c.offers);
    addLines(c.lines);
    if (c.before)
        c.before(state, *store, shopper, *offers);
    offers->ApplyOffers();
    EXPECT_EQ(lines(), c.want);
    // A count is what remains of a mix once the offers have used their units. Quantities of 0.5,
    // -2 and 1 add 0, -2 and 1, which gives "M1=-1": part units count nothing and refunds count
    // back. A case without counts skips the check.
    if (!c.counts.isEmpty()) {
        EXPECT_EQ(offers->MixCounts, c.counts);
    }
    EXPECT_EQ(offers->VIPOfferSeen, c.vipSeen);
    EXPECT_EQ(blankRows > 0, true) << "the grid is redrawn";
    // Pricing must leave the shared table closed, since other tills and the back office work on it
    // too.
    EXPECT_FALSE(dm->tOffers.Active());
}

// Makes the setup step for a shopper who brings offrItem earlier units. With AFTER 4 a free unit
// uses up five: 9 brought in and 1 bought make 10, so 5 remain, while 4 and 1 leave 0. Three
// brought in and three bought make 6 and leave 1.
const auto shopperOffer = [](int offrItem) {
    return [offrItem](SaleState &, TStore &s, FakeShopper &f, TPosOffer &o) {
        s.SetFSOfferID("F");
        f.offrItem = offrItem;
        o.Shopper = &f;
    };
};

const LineSpec one{"M1", "1", "1.00"};

// Each entry gives name, offers, lines, expected lines, then optionally a setup step, counts and
// the VIP flag. In BuyTwoGetOneFree six single units form two groups of three: the first two of
// each are paid and marked 4, the third costs 0 and carries the id, and no unit is left over. In
// CheapestReducedFirstThenConsumed the 1.00 unit is reduced before any of the 2.00 units, and the
// line of 3 is split to give up just one unit.
const PricingCase pricingCases[] = {
    {"BuyTwoGetOneFree",
     {{.id = "A", .type = 1, .after = 2, .maxqty = 5}},
     {one, one, one, one, one, one},
     {"1@1.0000/4", "1@1.0000/4", "1@0.0000/2A", "1@1.0000/4", "1@1.0000/4", "1@0.0000/2A"},
     {},
     {"M1=0"}},
    {"CheapestReducedFirstThenConsumed",
     {{.id = "A", .type = 2, .dollars = "0.50", .after = 1, .maxqty = 9, .cheapest = true}},
     {{"M1", "3", "2.00"}, {"M1", "1", "1.00"}},
     {"1@0.5000/2A", "1@0.5000/2A", "2@2.0000/4"}},
    {"SplitDividesTheKitchenQuantity",
     {{.id = "A", .type = 3, .dollars = "1.00", .until = 2}},
     {{"M1", "5", "3.00", "5"}},
     {"2@1.0000/2A kp2", "3@3.0000/0 kp3"},
     {},
     {"M1=3"}},
    {"BaitUntilTenWithTwoUnits",
     {{.id = "A", .type = 3, .dollars = "1.00", .until = 10}},
     {{"M1", "2", "3.00"}},
     {"2@1.0000/2A"}},
    {"MaxQtyZeroGivesNothing",
     {{.id = "A", .type = 1, .after = 1, .maxqty = 0}},
     {one, one},
     {"1@1.0000/0", "1@1.0000/0"}},
    {"WeekdayOff", {{.id = "A", .type = 0, .disc = "10", .tuesdayOff = true}}, {one}, {"1@1.0000/0"}},
    {"VipOfferOutsideVipMode",
     {{.id = "A", .type = 0, .disc = "10", .vip = true}},
     {one},
     {"1@1.0000/0"},
     {},
     {},
     true},
    {"VipOfferInVipMode",
     {{.id = "A", .type = 0, .disc = "10", .vip = true}},
     {one},
     {"1@0.9000/2A"},
     [](SaleState &h, TStore &, FakeShopper &, TPosOffer &) { h.MarkVIP(true); }},
    {"PercentKeepsFourDecimals",
     {{.id = "A", .type = 0, .disc = "15"}},
     {{"M1", "1", "3.35"}},
     {"1@2.8475/2A"},
     {},
     {"M1=0"}},
    {"PercentReachesCondiments",
     {{.id = "A", .type = 0, .disc = "50"}},
     {{"M1", "1", "3.00"}, {"", "1", "0.40", "0", true}},
     {"1@1.5000/2A", "1@0.4000/2"}},
    {"FreeLineTakesItsCondiments",
     {{.id = "A", .type = 1, .after = 1, .maxqty = 1}},
     {one, {"M1", "1", "2.00"}, {"", "1", "0.40", "0", true}},
     {"1@1.0000/4", "1@0.0000/2A", "1@0.4000/2"}},
    // A percent off each line of its group: a weighed line under one unit takes it, alone or not.
    {"PercentTakesAWeighedLineAlone",
     {{.id = "A", .type = 0, .disc = "10"}},
     {{"M1", "0.642", "5.50"}},
     {"0.642@4.9500/2A"},
     {},
     {"M1=0"}},
    {"PercentTakesAWeighedLineBesideOthers",
     {{.id = "A", .type = 0, .disc = "10"}},
     {{"M1", "0.642", "5.50"}, one, {"M2", "1", "9.00"}},
     {"0.642@4.9500/2A", "1@0.9000/2A", "1@9.0000/0"},
     {},
     {"M1=0"}},
    {"HalfUnitsCountNothingRefundsCountBack",
     {{.id = "A", .type = 1, .after = 5, .maxqty = 1}},
     {{"M1", "0.5", "1.00"}, {"M1", "-2", "1.00"}, one},
     {"0.5@1.0000/0", "-2@1.0000/0", "1@1.0000/0"},
     {},
     {"M1=-1"}},
    {"ComboSecondItemAtPrice",
     {{.id = "A", .type = 4, .mix2 = "M2", .dollars = "0.25"}},
     {{"M1", "2", "2.00"}, {"M2", "1", "1.00"}},
     {"1@2.0000/4", "1@0.2500/2A", "1@2.0000/0"},
     {},
     {"M1=1", "M2=0"}},
    {"ComboForAPrice",
     {{.id = "A", .type = 5, .mix2 = "M2", .dollars = "2.50"}},
     {{"M1", "1", "2.00"}, {"M2", "1", "1.00"}},
     {"1@2.5000/2A", "1@0.0000/2A"}},
    {"ComboSecondItemPercent",
     {{.id = "A", .type = 6, .mix2 = "M2", .disc = "50"}},
     {{"M1", "1", "2.00"}, {"M2", "1", "1.00"}},
     {"1@2.0000/4", "1@0.5000/2A"}},
    {"ComboPercent",
     {{.id = "A", .type = 7, .mix2 = "M2", .disc = "50"}},
     {{"M1", "1", "2.00"}, {"M2", "2", "1.00"}},
     {"1@1.0000/2A", "1@0.5000/2A", "1@1.0000/0"}},
    {"EarlierOfferWins",
     {{.id = "A", .type = 0, .disc = "10"}, {.id = "B", .type = 0, .disc = "50"}},
     {one},
     {"1@0.9000/2A"}},
    {"ShopperOfferFourBroughtInOneBought",
     {{.id = "F", .type = 1, .after = 4}},
     {one},
     {"1@0.0000/2F"},
     shopperOffer(4),
     {"M1=0"}},
    {"ShopperOfferNineBroughtInOneBought",
     {{.id = "F", .type = 1, .after = 4}},
     {one},
     {"1@0.0000/2F"},
     shopperOffer(9),
     {"M1=5"}},
    {"ShopperOfferCheapestThreeOfThree",
     {{.id = "F", .type = 1, .after = 4, .cheapest = true}},
     {{"M1", "3", "1.00"}},
     {"1@0.0000/2F", "2@1.0000/4"},
     shopperOffer(3),
     {"M1=1"}},
    {"ShopperOfferWithoutShopper",
     {{.id = "F", .type = 1, .after = 0}},
     {one},
     {"1@1.0000/0"},
     [](SaleState &, TStore &s, FakeShopper &, TPosOffer &) { s.SetFSOfferID("F"); }},
    {"ShopperOfferOfTypeZero",
     {{.id = "F", .type = 0, .disc = "10"}},
     {one},
     {"1@1.0000/0"},
     shopperOffer(0)},
    {"NeverApplied",
     {{.id = "A", .type = 9},
      {.id = "B", .type = 4, .mix2 = "M1", .dollars = "0.10"},
      {.id = "C", .type = 1, .after = -1, .maxqty = 5},
      {.id = "D", .type = 0, .disc = "10", .store = "200"}},
     {one, one},
     {"1@1.0000/0", "1@1.0000/0"}},
};

// The case name becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OfferPricing, ::testing::ValuesIn(pricingCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Offers, ClubDiscountGoesOnlyOnLinesWithoutOne)
{
    addLines({one, one});
    sale.GetItem(2).SetDiscount(money("5"));
    shopper.discount = money("10");
    offers->Shopper = &shopper;
    offers->ApplyOffers();
    EXPECT_EQ(sale.GetItem(1).DISCOUNT, money("10"));
    EXPECT_EQ(sale.GetItem(2).DISCOUNT, money("5"));
}

// Prices line by line with offers loaded beforehand. With AFTER 1 the first unit has no partner
// and stays unflagged; the second completes the pair, which also turns the first line's flag to 4.
// An unknown id gives an empty name.
TEST_F(Offers, NewLineAppliesTheOffersOfItsGroup)
{
    addOffers({{.id = "A", .type = 1, .after = 1, .maxqty = 5}});
    offers->LoadOffers();
    addLines({one});
    offers->ApplyOffersToLine(1);
    EXPECT_EQ(lines(), QStringList({"1@1.0000/0"}));
    addLines({one});
    offers->ApplyOffersToLine(2);
    EXPECT_EQ(lines(), QStringList({"1@1.0000/4", "1@0.0000/2A"}));
    EXPECT_EQ(offers->GetOfferName("A"), "Offer");
    EXPECT_EQ(offers->GetOfferName("Z"), "");
}

// Units brought in are dropped while no FSOfferID is set, so both mixes stay at 0. Once the id is
// set, the next three are credited without another load. MixCounts follows the order of the offers
// in the table.
TEST_F(Offers, ShopperProgressCountsOnlyTheShopperOffer)
{
    addOffers({{.id = "A", .type = 0, .mix1 = "M2"}, {.id = "F", .type = 1, .after = 9}});
    offers->LoadOffers();
    EXPECT_EQ(offers->GetFSOfferCount(), 0) << "no FSOfferID";
    offers->AddFSOfferItems(3);
    EXPECT_EQ(offers->MixCounts, QStringList({"M2=0", "M1=0"}));
    store->SetFSOfferID("F");
    offers->AddFSOfferItems(3);
    EXPECT_EQ(offers->GetFSOfferCount(), 3);
}

// ---- item entry's repricing against a first one ----

// One step of a sale: a line sold (spec), its quantity changed (line, qty) or deleted (line).
struct SaleStep {
    // Used only when the step neither removes a line nor gives a quantity; apply() tests for those
    // two first.
    LineSpec spec{"", "0", "0"};
    // Numbered from 1 in the sale as the earlier steps left it, so lines added by an offer's split
    // count too.
    int line = 0;
    const char *qty = nullptr;
    bool remove = false;
};

SaleStep sold(LineSpec s) { return {.spec = s}; }
SaleStep quantity(int line, const char *qty) { return {.line = line, .qty = qty}; }
SaleStep removed(int line) { return {.line = line, .remove = true}; }

// Carries no expected lines. The expectation is whatever a full repricing of a second sale gives
// after the same steps.
struct RepriceCase {
    const char *name;
    std::vector<OfferRow> offers;
    std::vector<SaleStep> steps;
    Currency club = {};
};

// Lets googletest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const RepriceCase &c, std::ostream *os) { *os << c.name; }

// Item entry reprices the sale again and again by the offers loaded; every step must leave the
// lines, counts and redraws as a first repricing of the same sale does, with the totals pricing
// only the lines marked changed from the lowest one on.
class OfferRepricing : public Offers, public ::testing::WithParamInterface<RepriceCase> {
protected:
    // Prices the lines as the totals do: from the first line marked changed (or all of them),
    // taking the running total before it from the last run. The sale's total.
    static Currency priceAsTotals(TSell &s, quint64 &mark, std::vector<Currency> &sums, bool all)
    {
        const TPriceContext context = s.PriceContext();
        const int first = all ? 1 : std::min(s.FirstChangedLine(mark), int(sums.size()));
        // Has to follow the cap above, which needs the old size. Entry 0 stays zero and entry i is
        // the total up to line i; after a deletion the surplus entries drop off, so the last one
        // is still the sale's total.
        sums.resize(size_t(s.LineCount()) + 1);
        for (int i = first; i <= s.LineCount(); ++i) {
            TISell &l = s.LineToPrice(i);
            l.CalcLineTotal(context);
            l.Dirty = false;
            sums[size_t(i)] = sums[size_t(i) - 1] + l.LINETOT;
        }
        // Taken once the lines are priced, so the next call to FirstChangedLine with this mark
        // looks only at what changed afterwards.
        mark = s.RestartChangeMark();
        return sums.back();
    }

    // Puts everything the two sales must agree on into text. LINETOT exposes a line that the
    // engine changed without marking it, since it would still hold its old total. The dirty mark
    // exposes an earlier line that was touched but neither redrawn nor priced again.
    static QStringList held(const TSell &s)
    {
        QStringList out;
        for (int i = 1; i <= s.LineCount(); ++i) {
            const TISell &l = s.GetItem(i);
            out << QStringLiteral("%1@%2 lv%3 d%4 /%5%6 off%7 kp%8 = %9%10")
                       .arg(QString::fromStdString(l.QTY.toPlain()), QString::fromStdString(l.GetPrice(0).toFixed(4)))
                       .arg(l.LEVEL)
                       .arg(QString::fromStdString(l.DISCOUNT.toPlain()))
                       .arg(l.Flags & 6)
                       .arg(l.OfferID, QString::fromStdString(l.OfferDiscount.toFixed(4)),
                            QString::fromStdString(l.KPQTY.toPlain()), QString::fromStdString(l.LINETOT.toFixed(4)),
                            l.Dirty ? QStringLiteral(" dirty") : QString());
        }
        return out;
    }

    static void apply(TSell &s, const SaleStep &step)
    {
        if (step.remove) {
            s.DeleteItem(step.line);
        } else if (step.qty) {
            TISell &l = s.GetItem(step.line);
            // Clears the two offer bits, so that a line already taken by an offer is open to the
            // offers again with its new quantity.
            l.Flags &= uint16_t(~6u);
            l.SetQty(money(step.qty));
        } else {
            addLine(s, step.spec);
        }
    }
};

// Runs two sales side by side. One keeps its engine's loaded offers and reprices after each step,
// with totals only from the first changed line; the other reloads, reprices and totals everything.
// Any difference means the shorter way missed something.
TEST_P(OfferRepricing, EveryStepEndsAsAFirstRepricing)
{
    const RepriceCase &c = GetParam();
    addOffers(c.offers);
    shopper.selected = false;
    shopper.discount = c.club;
    offers->Shopper = &shopper;
    // Stands in for the grid: drawing a line clears its dirty mark. Both engines get the same, so
    // marks left over can be compared.
    const auto draw = [](TSell &s) { return [&s](int i) { s.LineToPrice(i).Dirty = false; }; };
    offers->DrawLine = draw(sale);

    TSell first;
    // The second sale is declared before its engine, so the engine is destroyed first.
    wire(first);
    TPosOffer firstOffers(*dm, state, till.Clock, *store, first);
    firstOffers.Clock = offers->Clock;
    firstOffers.Shopper = &shopper;
    firstOffers.DrawLine = draw(first);

    quint64 mark = 0;
    quint64 firstMark = 0;
    std::vector<Currency> sums(1), firstSums(1);
    for (size_t k = 0; k < c.steps.size(); ++k) {
        const SaleStep &step = c.steps[k];
        apply(sale, step);
        apply(first, step);
        // A deletion reloads the offers, as line deletion does.
        if (step.remove)
            offers->ApplyOffers();
        else
            offers->RepriceSale();
        // The first step prices all lines because there is no mark from an earlier run yet. From
        // then on only the marks decide where pricing starts.
        const Currency total = priceAsTotals(sale, mark, sums, k == 0);
        firstOffers.ApplyOffers();
        const Currency firstTotal = priceAsTotals(first, firstMark, firstSums, true);

        // Stops at the first step that differs, because every later step builds on the lines this
        // one left.
        ASSERT_EQ(held(sale), held(first)) << "step " << k;
        EXPECT_EQ(total, firstTotal) << "step " << k;
        EXPECT_EQ(offers->MixCounts, firstOffers.MixCounts) << "step " << k;
        // Compares offers by position, which works because both engines loaded the same table in
        // the same order.
        for (size_t o = 0; o < offers->Offers.size(); ++o)
            EXPECT_EQ(offers->Offers[o]->Count, firstOffers.Offers[o]->Count) << "step " << k << " offer " << o;
    }
}

const LineSpec m1{"M1", "1", "1.00"};
const LineSpec m2{"M2", "1", "2.00"};
// No offer below names M9, so these lines must pass through repricing unchanged.
const LineSpec other{"M9", "1", "3.00"};

// The steps mix lines that an offer takes with lines that none does, so repricing often starts
// behind finished groups. In LineJoinsAnOfferAlreadyApplied seven M1 units are sold with AFTER 2:
// the third and the sixth complete a group, and the seventh starts a new one.
const RepriceCase repriceCases[] = {
    {"LinesNoOfferTakes", {{.id = "A", .type = 0, .disc = "10"}}, {sold(other), sold(other), sold(m1), sold(other)}},
    {"LineJoinsAnOfferAlreadyApplied",
     {{.id = "A", .type = 1, .after = 2, .maxqty = 5}},
     {sold(m1), sold(other), sold(m1), sold(m1), sold(other), sold(m1), sold(m1), sold(m1), sold(m1)}},
    {"PercentOffEachLine",
     {{.id = "A", .type = 0, .disc = "15"}},
     {sold({"M1", "1", "3.35"}), sold(other), sold({"M1", "2", "1.10"}), sold(m1)}},
    {"CheaperLineTakesTheReducedPrice",
     {{.id = "A", .type = 2, .dollars = "0.50", .after = 1, .maxqty = 9, .cheapest = true}},
     {sold({"M1", "1", "4.00"}), sold({"M1", "1", "3.00"}), sold(other), sold({"M1", "1", "1.00"}),
      sold({"M1", "1", "2.00"})}},
    {"MixAndMatchPairs",
     {{.id = "A", .type = 5, .mix2 = "M2", .dollars = "2.50"}, {.id = "B", .type = 6, .mix1 = "M2", .mix2 = "M1", .disc = "50"}},
     {sold(m1), sold(m2), sold(other), sold(m2), sold(m1), sold(m2), sold(m2)}},
    {"SplitForTheNeededUnits",
     {{.id = "A", .type = 3, .dollars = "1.00", .until = 3}},
     {sold(other), sold({"M1", "2", "3.00"}), sold({"M1", "5", "3.00"}), sold(other), sold(m1)}},
    {"CondimentsFollowTheirLine",
     {{.id = "A", .type = 1, .after = 1, .maxqty = 3}},
     {sold(m1), sold({"M1", "1", "2.00"}), sold({"", "1", "0.40", "0", true}), sold(other), sold(m1), sold(m1)}},
    {"QuantityChangedOnAnOfferLine",
     {{.id = "A", .type = 1, .after = 1, .maxqty = 5}},
     {sold(m1), sold(m1), sold(other), quantity(2, "3"), sold(m1), quantity(1, "-1"), sold(m1)}},
    {"DeletedLineGivesItsUnitsBack",
     {{.id = "A", .type = 1, .after = 1, .maxqty = 5}},
     {sold(m1), sold(m1), sold(other), sold(m1), removed(1), sold(m1), removed(3), sold(other)}},
    {"ClubDiscount",
     {{.id = "A", .type = 0, .disc = "10"}},
     {sold(other), sold(m1), sold(other), sold(m1)},
     money("5")},
};

INSTANTIATE_TEST_SUITE_P(Cases, OfferRepricing, ::testing::ValuesIn(repriceCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Offers, LineNoOfferTakesLeavesTheEarlierLinesUnmarked)
{
    addOffers({{.id = "A", .type = 1, .after = 1, .maxqty = 5}});
    addLines({one, {"M9", "1", "3.00"}, one});
    offers->RepriceSale();
    quint64 mark = sale.RestartChangeMark();
    mark = sale.RestartChangeMark();
    // No DrawLine is set in this test, so the dirty marks of the first repricing are cleared by
    // hand. Otherwise the check at the end would find them.
    for (int i = 1; i <= sale.LineCount(); ++i)
        sale.LineToPrice(i).Dirty = false;
    addLines({{"M9", "1", "3.00"}});
    offers->RepriceSale();
    EXPECT_EQ(sale.FirstChangedLine(mark), 4) << "only the new line";
    EXPECT_EQ(lines(), QStringList({"1@1.0000/4", "1@3.0000/0", "1@0.0000/2A", "1@3.0000/0"}));
    // Leaves out the last line, which is new and may well be dirty.
    for (int i = 1; i < sale.LineCount(); ++i)
        EXPECT_FALSE(sale.GetItem(i).Dirty) << i;
}

// ---- ids ----

struct IdCase {
    // Both lists follow the table order, so an entry in one and the same entry in the other are
    // one row before and after the repair.
    const char *name;
    std::vector<const char *> before;
    std::vector<const char *> after;
};

class OfferIds : public Offers, public ::testing::WithParamInterface<IdCase> {};

TEST_P(OfferIds, RepairsOnlyTheOfferId)
{
    const IdCase &c = GetParam();
    std::vector<OfferRow> rows;
    // AFTER runs from 0 to 6, so neighbouring rows differ in more than their id, and an id repair
    // that wrote other fields to the wrong row would show.
    for (size_t i = 0; i < c.before.size(); ++i)
        rows.push_back(
            {.id = c.before[i], .type = 1, .disc = "12.5", .after = int(i % 7), .maxqty = 3, .name = "Row"});
    addOffers(rows);
    const auto was = test::readDbfRows(offersPath);
    offers->LoadOffers();
    const auto now = test::readDbfRows(offersPath);
    ASSERT_EQ(now.size(), qsizetype(c.after.size()));
    QStringList loaded;
    for (const auto &o : offers->Offers)
        loaded << o->OFFERID;
    for (size_t i = 0; i < c.after.size(); ++i) {
        EXPECT_EQ(now[i].value("OFFERID"), c.after[i]) << i;
        EXPECT_TRUE(loaded.contains(c.after[i])) << c.after[i];
        // Both copies lose OFFERID, so the comparison covers all the other fields of the row.
        auto rest = now[i];
        auto old = was[i];
        rest.remove("OFFERID");
        old.remove("OFFERID");
        EXPECT_EQ(rest, old) << "row " << i << " changed beyond OFFERID";
    }
    EXPECT_FALSE(dm->tOffers.Active());
}

std::vector<const char *> lettersAToZ(std::vector<const char *> more)
{
    static const char *const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                          "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    std::vector<const char *> out(std::begin(letters), std::end(letters));
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The first row with an id keeps it; blank and repeated ones take the lowest id that no row holds.
// In DuplicateAfterBlank the blank becomes A, and the second B becomes C because A and B are gone.
// Ids count like numbers with A as zero, so after Z, which is 25, comes 26, written BA.
const IdCase idCases[] = {
    {"BlanksInTableOrder", {"", "", ""}, {"A", "B", "C"}},
    {"BlankSkipsTakenIds", {"", "A", ""}, {"B", "A", "C"}},
    {"AfterZComesBA", lettersAToZ({""}), lettersAToZ({"BA"})},
    {"DuplicateRenumbered", {"A", "A", ""}, {"A", "B", "C"}},
    {"DuplicateAfterBlank", {"B", "", "B"}, {"B", "A", "C"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OfferIds, ::testing::ValuesIn(idCases),
                         [](const auto &row) { return std::string(row.param.name); });

// A table whose ids need no repair must not be written at all. The bytes alone would not show a
// rewrite with the same content, so the file time is compared too.
TEST_F(Offers, CleanTableKeepsItsBytesAndTime)
{
    addOffers({{.id = "A"}, {.id = "B", .type = 1, .after = 1}});
    const QByteArray bytes = test::readFile(offersPath);
    const QDateTime mtime = QFileInfo(offersPath).lastModified();
    addLines({one});
    offers->ApplyOffers();
    offers->ApplyOffers();
    EXPECT_EQ(test::readFile(offersPath), bytes);
    EXPECT_EQ(QFileInfo(offersPath).lastModified(), mtime);
}

// Another process holds row 1. The load still uses A for that row in memory while the stored id
// stays blank, and row 2 gets B, because A counts as taken even though it could not be saved.
TEST_F(Offers, LockedRowKeepsItsStoredIdAndTheLoadGoesOn)
{
    addOffers({{.id = ""}, {.id = ""}});
    Peer peer;
    ASSERT_TRUE(peer.start({"lock", offersPath, "1"}));
    offers->LoadOffers();
    ASSERT_EQ(offers->Offers.size(), 2u);
    EXPECT_EQ(offers->Offers[0]->OFFERID, "A");
    EXPECT_EQ(offers->Offers[1]->OFFERID, "B");
    const auto rows = test::readDbfRows(offersPath);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("OFFERID"), "");
    EXPECT_EQ(rows[1].value("OFFERID"), "B");
    EXPECT_TRUE(logText().contains("TDM.RLock - Failed on offers.dbf")) << logText().toStdString();
}

// A helper process of till_offers_peer, set up and waiting for its start line.
bool startPeer(QProcess &p, const QStringList &args)
{
    p.start(norvik::test::binaryDir() + QStringLiteral("/tests/till_offers_peer"), args);
    if (!p.waitForStarted(10000))
        return false;
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until the whole line is there. The time limit
    // applies to each wait. On success the helper sits waiting for a line on its input, which lets
    // a test set up several before starting any.
    while (!out.contains("ready\n")) {
        if (!p.waitForReadyRead(30000))
            return false;
        out += p.readAllStandardOutput();
    }
    return true;
}

// Three processes work on one table at once. The tills must agree on the ids, and neither their
// repairs nor the office's edits may wipe out the other's field in the same row.
TEST_F(Offers, TwoTillsRepairIdsWhileTheBackOfficeChangesDiscounts)
{
    const std::vector<const char *> before = {"", "A", "A", "", "C", "C", "", "B", "", "D", "D", ""};
    // Rows 2, 5, 8 and 10 are the first holders of A, C, B and D and keep them. The other eight
    // take E to L from the top down. The result depends only on the table order, so both tills
    // must reach it whichever writes first.
    const QStringList after = {"E", "A", "F", "G", "C", "H", "I", "B", "J", "D", "K", "L"};
    std::vector<OfferRow> rows;
    for (const char *id : before)
        rows.push_back({.id = id, .type = 1, .disc = "0", .after = 1, .maxqty = 2, .name = "Row"});
    addOffers(rows);
    const auto was = test::readDbfRows(offersPath);

    // The back office is changing discounts before the tills start and until both are done.
    QProcess office;
    ASSERT_TRUE(startPeer(office, {"disc", offersPath}));
    office.write("go\n");
    QByteArray said;
    // Waits for a first finished change, so that the office is really writing when the tills
    // begin.
    while (!said.contains("changing\n")) {
        ASSERT_TRUE(office.waitForReadyRead(30000));
        said += office.readAllStandardOutput();
    }
    QProcess tills[2];
    // Both tills are set up before either gets its start line, so their repairs overlap as far as
    // possible.
    for (QProcess &peer : tills)
        ASSERT_TRUE(startPeer(peer, {"apply", prog, data, "25"}));
    for (QProcess &peer : tills)
        peer.write("go\n");
    for (QProcess &peer : tills) {
        ASSERT_TRUE(peer.waitForFinished(120000));
        EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromLatin1(peer.readAllStandardOutput()).trimmed(), after.join(u' '));
    }
    // Any line ends the office's loop; it then prints its changes per row, which are the only
    // output still unread.
    office.write("stop\n");
    ASSERT_TRUE(office.waitForFinished(120000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    const QStringList changes =
        QString::fromLatin1(office.readAllStandardOutput()).trimmed().split(u' ', Qt::SkipEmptyParts);
    // An assertion, because the loop below uses the same index for changes, after and the rows.
    ASSERT_EQ(changes.size(), after.size()) << changes.join(u' ').toStdString();

    const auto now = test::readDbfRows(offersPath);
    ASSERT_EQ(now.size(), qsizetype(after.size()));
    for (qsizetype i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].value("OFFERID"), after[i]) << i;
        // Every change counts: DISC went up 0.01 per change, from 0 and back to 0 at 100.
        const Currency disc = Currency::fromRaw(100 * (changes[i].toLongLong() % 10000));
        // Raw amounts count ten-thousandths, so 100 of them make one step of 0.01, and 10000 steps
        // bring DISC back to 0. A row changed 10250 times has 250 steps left, raw 25000, and must
        // read 2.50.
        EXPECT_EQ(now[i].value("DISC").toStdString(), disc.toFixed(2)) << "row " << i << " lost a change";
        auto rest = now[i];
        auto old = was[i];
        for (const char *field : {"OFFERID", "DISC"}) {
            rest.remove(field);
            old.remove(field);
        }
        EXPECT_EQ(rest, old) << i;
    }
}

// A has no first mix, B an unknown type, C a negative AFTER, and D pairs M1 with itself. E alone
// is usable and takes 20 percent off 1.00. Each of the two runs loads the table and logs every bad
// row once, hence the count of 2, and the file stays as it was.
TEST_F(Offers, BadRowsAreLoggedAndTheOthersStillPrice)
{
    addOffers({{.id = "A", .mix1 = ""},
               {.id = "B", .type = 12},
               {.id = "C", .type = 2, .after = -1, .maxqty = 3},
               {.id = "D", .type = 6, .mix2 = "M1", .disc = "20"},
               {.id = "E", .type = 0, .disc = "20"}});
    const QByteArray bytes = test::readFile(offersPath);
    addLines({one});
    offers->ApplyOffers();
    offers->ApplyOffers();
    EXPECT_EQ(lines(), QStringList({"1@0.8000/2E"}));
    EXPECT_EQ(test::readFile(offersPath), bytes);
    const QString log = logText();
    for (const char *id : {"(A)", "(B)", "(C)", "(D)"})
        EXPECT_EQ(log.count(QLatin1String(id) + QLatin1String(" never applies")), 2) << id;
    EXPECT_FALSE(log.contains("(E) never"));
}

// ---- the program's engine ----

class OffersGlobal : public test::SaleHubTest {};

// The offer goes straight into the engine's list with no table behind it, so the name can only
// come through the link between the sale's engine and its calculations. Asking for "B" while "BA"
// exists shows that the whole id has to match.
TEST_F(OffersGlobal, MadeWithTheSaleAndNamingOffersForTheBooks)
{
    auto offer = std::make_unique<TPosOfferClass>();
    offer->OFFERID = "BA";
    offer->OFFERNAME = "Lunch deal";
    sale->Offers().Offers.push_back(std::move(offer));
    ASSERT_TRUE(sale->Calc().OfferName);
    EXPECT_EQ(sale->Calc().OfferName("BA"), "Lunch deal");
    EXPECT_EQ(sale->Calc().OfferName("B"), "");
}

} // namespace
