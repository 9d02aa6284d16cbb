/*
 * Builds small sales in memory, sends them to the kitchens and reads back the jobs that a fake
 * print server took. A typical test sets the kitchens' outputs, adds lines with add(), calls
 * send() and compares the docket's lines, the server's requests and the quantity each line has
 * marked as sent. That quantity links one run to the next: a docket prints what a line has beyond
 * it, and a run that succeeds brings it up to date. The dockets come from builders hung on the
 * printer, so SetUp has to wire them before the first send. The clock stands still, so the times
 * in the jobs can be compared byte for byte.
 */
#include "core/base/Exceptions.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/printer/KavKitchen.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"

#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

struct KitchenLine {
    const char *code;
    const char *descr;
    const char *qty;
    int kitchens = 1; // bit k-1 for kitchen k
    int priority = 0;
    // The quantity already sent by an earlier run. The docket prints the difference: 3 ordered
    // with 2 sent prints 1.
    const char *sent = "0";
    // A condiment belongs to the line before it and prints below that line, so the tests give it
    // no kitchen of its own.
    bool condiment = false;
};

class Kitchens : public PrintJobTest {
protected:
    void SetUp() override
    {
        PrintJobTest::SetUp();
        // As the till's modules wire them, the prompt being the test's.
        printer->DocketBuilder = [this](TPosPrinter &p, TSell &s, int mode) {
            // Reads readyWhen each time dockets are printed, so a test can set the prompt after
            // SetUp and still have it used.
            return TfP_Kitchen(p, readyWhen).PrintDockets(s, mode != 0);
        };
        printer->TableMovedBuilder = [](TPosPrinter &p, const QString &from, const QString &to) {
            TfP_Kitchen(p).PrintTableMoved(from, to);
        };
        // The time that the table notice prints as 10:30:00 - 14 Dec 2024. The golden docket
        // relies on a fixed time as well.
        foundation->Clock().SetClock([] { return QDateTime(QDate(2024, 12, 14), QTime(10, 30)); });
        sale->Clerk().Name = "JOHN";
        foundation->Store().SetKitchenOutput(1, "Printer");
        foundation->Store().SetKitchenPort(1, "KIT");
        foundation->Store().SetKitchenOutput(2, "Printer");
        foundation->Store().SetKitchenPort(2, "BAR");
    }
    void TearDown() override
    {
        // Takes the fixed time away again before the base class clears up.
        foundation->Clock().SetClock({});
        PrintJobTest::TearDown();
    }
    TISell &add(const KitchenLine &def)
    {
        TISell line(&sale->Sale());
        line.SetCode(def.code);
        line.DESCR = def.descr;
        line.QTY = Currency::parse(def.qty);
        line.KPQTY = Currency::parse(def.sent);
        line.SetPrice(0, Currency::parse("4.50"));
        // Bit 0 routes the line to kitchen 1 and bit 1 to kitchen 2, so 3 sends it to both.
        line.KP1 = def.kitchens & 1;
        line.KP2 = def.kitchens & 2;
        line.KPORDER = def.priority;
        line.LCOND = def.condiment;
        // Returns the sale's own item and not the local line, which ends here. A caller can
        // therefore go on changing it, as the seat test does with SetSeat.
        return sale->Sale().GetItem(sale->Sale().AddItem(line));
    }
    // True when at least one print job was taken. A run that only fills a screen, or finds nothing
    // new to send, gives false without being an error.
    bool send() { return printer->PrintKitchenDockets(sale->Sale(), 0); }
    // The kitchen's ready-at prompt; unset, no "Ready By" line.
    TfP_Kitchen::TReadyWhenPrompt readyWhen;
    // The lines of a job after the server's head line.
    QList<QByteArray> job(const QString &name) const
    {
        QList<QByteArray> lines = jobBytes(name).split('\n');
        for (QByteArray &l : lines)
            if (l.endsWith('\r'))
                l.chop(1);
        // The job ends in a line break, so split leaves one empty piece at the end. Just that
        // piece goes; blank lines inside the docket stay, as the table notice needs.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Item lines between the "¦P" mark and the cut.
    QList<QByteArray> items(const QString &name) const
    {
        QList<QByteArray> lines = job(name);
        qsizetype from = 0;
        // Skips the heading. If the mark is missing, the loop runs to the end and the result is an
        // empty list, which then fails the test's comparison.
        while (from < lines.size() && !lines[from].startsWith("\xA6P"))
            ++from;
        QList<QByteArray> out = lines.mid(from);
        // The mark stands on the same line as the first separator; its two bytes are cut off,
        // which leaves the bare dashes.
        if (!out.isEmpty())
            out.first() = out.first().mid(2);
        // The cut is two bytes, 0xA6 and C. The literal is split because C is a hex digit and
        // would otherwise be read as part of the escape.
        if (!out.isEmpty()
            && out.last()
                   == "\xA6"
                      "C")
            out.removeLast();
        return out;
    }
    QStringList requests()
    {
        QStringList lines;
        for (const FakeServer::Request &r : server.requests())
            for (const QByteArray &l : r.lines)
                lines << piped(l);
        return lines;
    }
    QStringList sent()
    {
        QStringList out;
        // The lines of a sale count from 1, so LineCount() itself is the last one.
        for (int i = 1; i <= sale->Sale().LineCount(); ++i)
            out << QString::fromStdString(sale->Sale().GetItem(i).KPQTY.toPlain());
        return out;
    }
};

// Wraps text in the marks that switch the tall print on and off again.
QByteArray tall(const QByteArray &text)
{
    return "\xA6T1" + text + "\xA6T0";
}

// A separator across the docket's 40 columns. The price and seat lines are filled to the same
// width.
const QByteArray Dashes(40, '-');

TEST_F(Kitchens, FineDiningDocketMatchesGolden)
{
    foundation->Ini().Industry.SetValue(1);
    sale->State().SetTableName("12");
    sale->State().SetCovers(4);
    foundation->Store().SetKPPriority(true);
    foundation->Ini().SetPriorityName(1, "Entree");
    foundation->Ini().SetPriorityName(2, "Mains");
    foundation->Store().SetKitchenOutput(2, "None");
    add({"3002", "Steak", "2", 1, 2});
    add({"9001", "Rare", "2", 0, 0, "0", true});
    // Added last but with priority 1, so the soup belongs ahead of the steak on the docket.
    add({"3001", "Soup", "1", 1, 1});
    EXPECT_TRUE(send());
    EXPECT_EQ(jobBytes("KIT.L00"),
              readFile(QStringLiteral(NORVIK_TEST_DIR "/golden/kitchen_fine_dining.job")));
    // In the order of the sale, not of the docket. The condiment is marked too, though it has no
    // kitchen of its own.
    EXPECT_EQ(sent(), QStringList({"2", "2", "1"}));
    // Printing takes two requests: the first asks for a job on the printer, the second has that
    // job printed under its name.
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|KIT", "PRINT|PRINT|KIT.L00"}));
}

struct DocketCase {
    const char *name;
    QList<KitchenLine> lines;
    QList<QByteArray> items;
    std::function<void(FoundationModules &)> settings = {};
};

class DocketCases : public Kitchens, public testing::WithParamInterface<DocketCase> { };

TEST_P(DocketCases, Items)
{
    const DocketCase &c = GetParam();
    // Most rows have no settings, and calling an empty std::function would throw.
    if (c.settings)
        c.settings(*foundation);
    for (const KitchenLine &l : c.lines)
        add(l);
    EXPECT_TRUE(send());
    EXPECT_EQ(items("KIT.L00"), c.items);
}

// In quantity_rose 3 less the 2 sent leaves 1. A refund of -1 prints a banner and then the
// quantity without its sign. Priorities print in rising order, each group under its own separator,
// and A and C keep their order from the sale. A condiment with its dish's quantity shows no
// number, while a different one shows as +1. The price line is 6 + 29 + 5 = 40 columns.
INSTANTIATE_TEST_SUITE_P(
    Kitchen, DocketCases,
    testing::Values(DocketCase{"quantity_rose", {{"1", "Soup", "3", 1, 0, "2"}}, {Dashes, tall("1 Soup")}},
                    DocketCase{"refund",
                               {{"1", "Soup", "-1", 1, 0}},
                               {Dashes, "\xA6R1\xA6T1  * * * * * REFUND NEXT ITEM * * * * *\xA6T0\xA6R0",
                                tall("1 Soup")}},
                    DocketCase{"priorities",
                               {{"1", "A", "1", 1, 2}, {"2", "B", "1", 1, 1}, {"3", "C", "1", 1, 2}},
                               {Dashes, tall("1 B"), Dashes, tall("1 A"), tall("1 C")}},
                    DocketCase{"priority_name",
                               {{"1", "Steak", "1", 1, 2}},
                               {QByteArray(16, '-') + " Mains " + QByteArray(16, '-'), tall("1 Steak")},
                               [](FoundationModules &f) {
                                   // The name appears once the setting is on and the priority has
                                   // one. The line is 16 dashes, the 7 characters of the name with
                                   // its blanks and 16 dashes, which makes 39 columns.
                                   f.Store().SetKPPriority(true);
                                   f.Ini().SetPriorityName(2, "Mains");
                               }},
                    DocketCase{"condiment_same_and_other",
                               {{"1", "Steak", "2", 1},
                                {"9", "Rare", "2", 0, 0, "0", true},
                                {"8", "Chips", "1", 0, 0, "0", true}},
                               {Dashes, tall("2 Steak"), tall("  Rare"), tall(" +1 Chips")}},
                    DocketCase{"price_only",
                               {{"1", "Soup", "1", 1}},
                               {Dashes, tall("1 Soup" + QByteArray(29, '.') + "$4.50")},
                               [](FoundationModules &f) {
                                   f.Ini().WriteBool("Options", "PrintPriceForKitchen", true);
                               }}),
    [](const auto &p) { return std::string(p.param.name); });

// A table's line shows its seat at the right; its price follows on a line of its own only when the
// kitchen print asks for prices, as a counter line shows it only then.
class SeatLines : public Kitchens, public testing::WithParamInterface<bool> { };

TEST_P(SeatLines, PriceFollowsTheSetting)
{
    const bool prices = GetParam();
    foundation->Ini().WriteBool("Options", "PrintPriceForKitchen", prices);
    // The seat is set on the item in the sale, through the reference that add() returns.
    add({"1", "Soup", "1", 1}).SetSeat("3");
    EXPECT_TRUE(send());
    // 6 characters, 33 dots and the seat make 40 columns. The price would not fit beside the seat,
    // so it goes to the right end of the next line.
    QList<QByteArray> expected{Dashes, tall("1 Soup" + QByteArray(33, '.') + "3")};
    if (prices)
        expected << tall(QByteArray("$4.50").rightJustified(40));
    EXPECT_EQ(items("KIT.L00"), expected);
}

INSTANTIATE_TEST_SUITE_P(Kitchen, SeatLines, testing::Bool(),
                         [](const auto &p) { return std::string(p.param ? "prices" : "no_prices"); });

TEST_F(Kitchens, SendingTwicePrintsOnce)
{
    add({"1", "Soup", "1", 1});
    EXPECT_TRUE(send());
    // After the first run the sent quantity equals the ordered one, so nothing is left to print
    // and no second job is made.
    EXPECT_FALSE(send());
    EXPECT_EQ(printFiles(), QStringList({"KIT.L00"}));
    EXPECT_EQ(sent(), QStringList({"1"}));
}

TEST_F(Kitchens, ScreenKitchenShowsItsLinesAndSubmitsNothing)
{
    foundation->Store().SetKitchenOutput(2, "Screen");
    add({"1", "Beer", "1", 2});
    // False, since no job went to a printer, yet the line counts as sent below because the screen
    // has shown it.
    EXPECT_FALSE(send());
    EXPECT_TRUE(preview.Lines.contains("2: " + tall("1 Beer")));
    EXPECT_TRUE(preview.Lines.contains("2: \xA6P" + Dashes));
    EXPECT_EQ(preview.Presented, 1);
    EXPECT_TRUE(printFiles().isEmpty());
    EXPECT_FALSE(requests().join(' ').contains("BAR"));
    EXPECT_EQ(sent(), QStringList({"1"}));
}

TEST_F(Kitchens, KitchenSetToNoneTakesNoPart)
{
    foundation->Store().SetKitchenOutput(2, "None");
    // The line is routed to both kitchens, but the second has no output and must not hold up or
    // fail the first.
    add({"1", "Soup", "1", 3});
    EXPECT_TRUE(send());
    EXPECT_FALSE(requests().join(' ').contains("BAR"));
    EXPECT_EQ(printFiles(), QStringList({"KIT.L00"}));
}

TEST_F(Kitchens, NoKitchenStillMarksTheLinesSent)
{
    foundation->Store().SetKitchenOutput(1, "None");
    foundation->Store().SetKitchenOutput(2, "None");
    add({"1", "Soup", "2", 1});
    // Nothing is printed, but the quantity is still marked. Left unsent, the lines would all come
    // out on the first run after a kitchen is switched on.
    EXPECT_FALSE(send());
    EXPECT_EQ(sent(), QStringList({"2"}));
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(Kitchens, ReadyByFromThePrompt)
{
    foundation->Ini().WriteBool("Options", "AskKitchenPrepTime", true);
    readyWhen = [] { return QStringLiteral("19:05"); };
    add({"1", "Soup", "1", 1});
    EXPECT_TRUE(send());
    EXPECT_EQ(items("KIT.L00"), QList<QByteArray>({Dashes, tall("1 Soup"), tall("Ready By - 19:05")}));
}

TEST_F(Kitchens, TableMovedNotice)
{
    foundation->Store().SetKitchenOutput(2, "None");
    printer->PrintTableMoved("12", "14");
    EXPECT_EQ(job("KIT.L00"), QList<QByteArray>({"\xA6H", tall("10:30:00 - 14 Dec 2024"), tall("Table Moved"),
                                                 tall("From 12 to 14"), "",
                                                 "\xA6"
                                                 "C"}));
}

// A run that fails half-way leaves no job behind and the sale unsent.
TEST_F(Kitchens, ErrorInTheRunDropsItsJobsAndMarksNothing)
{
    foundation->Store().SetKitchenOutput(2, "Screen");
    // Without this hook the screen kitchen cannot show its line, and the run throws after kitchen
    // 1 has had its turn.
    printer->OnAddToMemo = {};
    add({"1", "Soup", "1", 3});
    EXPECT_THROW(send(), AssertionFailure);
    EXPECT_TRUE(printFiles().isEmpty());
    EXPECT_EQ(sent(), QStringList({"0"}));
}

// The bar refuses its job: what only the kitchen prints is marked, what the bar makes stays unsent
// and goes out on the next run once the bar takes jobs again.
TEST_F(Kitchens, RefusedKitchenKeepsItsLinesUnsent)
{
    refusedPrinters.insert("BAR");
    add({"1", "Soup", "1", 1});
    add({"2", "Beer", "1", 2});
    add({"3", "Platter", "1", 3});
    EXPECT_TRUE(send());
    // The platter goes to both kitchens, so one refusal is enough to keep it unsent, although the
    // first kitchen took its part.
    EXPECT_EQ(sent(), QStringList({"1", "0", "0"}));
    EXPECT_EQ(shown,
              QStringList({"Kitchen Docket: Kitchen printer 2 (BAR) did not take the order: Printer offline"
                           "\r\nThe items stay unsent; send them again."}));
    EXPECT_EQ(printFiles(), QStringList({"KIT.L00"}));

    refusedPrinters.clear();
    EXPECT_TRUE(send());
    EXPECT_EQ(sent(), QStringList({"1", "1", "1"}));
    EXPECT_EQ(items("BAR.L03"), QList<QByteArray>({Dashes, tall("1 Beer"), tall("1 Platter")}));
    // The platter was still unsent as a whole, so the first kitchen gets it again, but not the
    // soup, which was marked. The job numbers run on over both printers, which is why these are
    // L02 and L03.
    EXPECT_EQ(items("KIT.L02"), QList<QByteArray>({Dashes, tall("1 Platter")}));
}

} // namespace
