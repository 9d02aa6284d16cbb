// The split lists over a sale with seats, condiments, part quantities and a refund, and the table
// transfer against a scripted server that records every TABLE line in order.
#include "support/till/TableOpsFixture.h"

#include "till/sale/values/SplitLists.h"
#include "till/sale/tables/TableTransfer.h"

#include <QRegularExpression>
#include <QSet>

using namespace norvik;
using namespace data_test;

namespace {

using TSide = TSplitLists::TSide;
using TMove = TSplitLists::TMove;
using TOutcome = TTableTransfer::TOutcome;

// "kind qty descr" of each row.
QString show(const QStringList &rows)
{
    // A row is tab-separated: kind, quantity, description, seat, line index. Seat and index are
    // dropped here, so a wrong index goes unnoticed by tests that compare through this helper;
    // FillsSortedBySeatWithIndexes checks a raw row for that.
    QStringList out;
    for (const QString &row : rows) {
        const QStringList f = TSplitLists::Fields(row);
        out << f[0] + u' ' + f[1] + u' ' + f[2];
    }
    return out.join(u';');
}

// The untouched list as the fill leaves it: seat 1 before seat 2, and within a seat the order in
// which SetUp added the lines. Kind 0 is a main row, kind 1 the condiment row that belongs to the
// main row above it.
constexpr const char *AllRows = "0 3 STEAK;1 3 RARE;0 -2 REFUND;0 1 WINE;0 0.5 CHIPS;0 2.5 CAKE";

class SplitFixture : public table_test::TableOps {
protected:
    void SetUp() override
    {
        TableOps::SetUp();
        // Sorted by seat: seat 1 STEAK (with its condiment) and REFUND, seat 2 WINE, CHIPS, CAKE.
        add("WINE", "1", " 2");
        // The condiment has to be added straight after its main line, since its place in the list
        // is what ties RARE to STEAK.
        add("STEAK", "3", " 1");
        add("RARE", "3", " 1", true);
        add("CHIPS", "0.5", " 2");
        add("REFUND", "-2", " 1");
        add("CAKE", "2.5", " 2");
        sale.GetItem(2).KPQTY = Currency::fromInt(3);
        lists = std::make_unique<TSplitLists>(sale);
        lists->Seams.ResetPayments = [this] { events << "payments reset"; };
    }
    void TearDown() override
    {
        // The lists work on the base fixture's sale, so they go before the base is torn down.
        lists.reset();
        TableOps::TearDown();
    }
    void add(const QString &descr, const char *qty, const QString &seat, bool condiment = false)
    {
        TISell line(&sale);
        line.SetCode(descr);
        line.SetDescr(descr);
        line.QTY = Currency::parse(qty);
        line.SEAT = seat;
        line.LCOND = condiment;
        sale.AddItem(line);
    }
    // Looks the row up afresh, because each move shifts the indexes. The first match counts, which
    // is enough as the descriptions differ; -1 means the row is not on that side.
    int rowOf(TSide side, const QString &descr) const
    {
        const QStringList &rows = lists->Rows(side);
        for (int i = 0; i < rows.size(); ++i)
            if (TSplitLists::Fields(rows[i])[2] == descr)
                return i;
        return -1;
    }
    // Reads the sale itself, not the lists, so it shows what an Apply or Restore call really
    // wrote. Sale lines run from 1 to LineCount, unlike the rows of the lists, which start at 0.
    QString saleLines()
    {
        QStringList out;
        for (int i = 1; i <= sale.LineCount(); ++i)
            out << sale.GetItem(i).DESCR + u' ' + QString::fromStdString(sale.GetItem(i).QTY.toPlain());
        return out.join(u';');
    }

    std::unique_ptr<TSplitLists> lists;
    QStringList events;
};

// One drag out of Later. The panel flag is the expected answer of Drop: true when a quantity has
// to be asked first, false when the row has already moved whole. The how and number values matter
// only when the panel opens; later and now are the two lists expected afterwards.
struct DropCase {
    const char *name;
    const char *row;
    bool splitOne;
    bool panel;
    TMove how;
    const char *number;
    const char *later;
    const char *now;
};

class SplitDrop : public SplitFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(SplitDrop, MovesTheRow)
{
    const DropCase &c = GetParam();
    lists->SplitItems(true);
    lists->SplitOne = c.splitOne;
    lists->Select(TSide::Later, rowOf(TSide::Later, c.row));
    // The side given to Drop is the one the row leaves. With false nothing more is called, so the
    // lists compared below are the work of Drop alone.
    EXPECT_EQ(lists->Drop(TSide::Later), c.panel);
    if (c.panel) {
        EXPECT_EQ(lists->PanelNumber(), "1");
        // The panel must close whatever the choice, even for None or a number that cannot be used;
        // in those cases both lists stay as they were.
        lists->Move(c.how, c.number);
        EXPECT_FALSE(lists->PanelShown());
    }
    EXPECT_EQ(show(lists->Rows(TSide::Later)), c.later);
    EXPECT_EQ(show(lists->Rows(TSide::Now)), c.now);
}

// A quantity of 1 or 0.5 moves without asking, unless SplitOne is set. A count is taken whole or
// refused, never cut down: 5 of 3 moves nothing. A refund keeps its sign on both sides, so -2
// splits into -1 and -1, and 2.5 CAKE less 1 leaves 1.5. When STEAK splits 2 and 1, RARE appears
// on both sides still showing 3; its quantity is divided only when a list is applied to the sale.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDrop,
    ::testing::Values(
        DropCase{"ThreeMoveNone", "STEAK", false, true, TMove::None, "", AllRows, ""},
        DropCase{"ThreeOnlyOne", "STEAK", false, true, TMove::One, "",
                 "0 2 STEAK;1 3 RARE;0 -2 REFUND;0 1 WINE;0 0.5 CHIPS;0 2.5 CAKE", "0 1 STEAK;1 3 RARE"},
        DropCase{"ThreeAll", "STEAK", false, true, TMove::All, "",
                 "0 -2 REFUND;0 1 WINE;0 0.5 CHIPS;0 2.5 CAKE", "0 3 STEAK;1 3 RARE"},
        DropCase{"HalfMovesWhole", "CHIPS", false, false, TMove::None, "",
                 "0 3 STEAK;1 3 RARE;0 -2 REFUND;0 1 WINE;0 2.5 CAKE", "0 0.5 CHIPS"},
        DropCase{"OneMovesWhole", "WINE", false, false, TMove::None, "",
                 "0 3 STEAK;1 3 RARE;0 -2 REFUND;0 0.5 CHIPS;0 2.5 CAKE", "0 1 WINE"},
        DropCase{"AlwaysAskForOne", "WINE", true, true, TMove::One, "",
                 "0 3 STEAK;1 3 RARE;0 -2 REFUND;0 0.5 CHIPS;0 2.5 CAKE", "0 1 WINE"},
        DropCase{"FiveOfThree", "STEAK", false, true, TMove::Count, "5", AllRows, ""},
        DropCase{"ZeroOfThree", "STEAK", false, true, TMove::Count, "0", AllRows, ""},
        DropCase{"NoNumber", "STEAK", false, true, TMove::Count, "x", AllRows, ""},
        DropCase{"TwoOfThree", "STEAK", false, true, TMove::Count, "2",
                 "0 1 STEAK;1 3 RARE;0 -2 REFUND;0 1 WINE;0 0.5 CHIPS;0 2.5 CAKE", "0 2 STEAK;1 3 RARE"},
        DropCase{"RefundOnlyOne", "REFUND", false, true, TMove::One, "",
                 "0 3 STEAK;1 3 RARE;0 -1 REFUND;0 1 WINE;0 0.5 CHIPS;0 2.5 CAKE", "0 -1 REFUND"},
        DropCase{"PartQuantity", "CAKE", true, true, TMove::Count, "1",
                 "0 3 STEAK;1 3 RARE;0 -2 REFUND;0 1 WINE;0 0.5 CHIPS;0 1.5 CAKE", "0 1 CAKE"}),
    [](const ::testing::TestParamInfo<DropCase> &row) { return std::string(row.param.name); });

TEST_F(SplitFixture, FillsSortedBySeatWithIndexes)
{
    lists->SplitItems(false);
    EXPECT_EQ(show(lists->Rows(TSide::Later)), AllRows);
    // The last field is the 1-based line in the copy sorted by seat, not in the sale as rung up:
    // STEAK was added second but carries index 1.
    EXPECT_EQ(lists->Rows(TSide::Later)[0], "0\t3\tSTEAK\t 1\t1");
    EXPECT_EQ(lists->Caption(), "Split Items from Bill");
    EXPECT_EQ(lists->Heading(TSide::Now), "Pay Now");
    EXPECT_EQ(lists->Heading(TSide::Later), "Pay Later");
    EXPECT_FALSE(lists->SeatButtons());
    // Nothing has been moved to Now yet, and accepting an empty Now list counts as a cancel.
    EXPECT_EQ(lists->AcceptResult(), TSplitLists::ResultCancel);
}

TEST_F(SplitFixture, SubRowSelectsItsMainRowAndOwnListTakesNoDrop)
{
    lists->SplitItems(true);
    // Row 1 is RARE, a condiment, so the selection falls back to row 0, its STEAK. A condiment
    // therefore cannot be dragged away from its main item.
    lists->Select(TSide::Later, 1);
    EXPECT_EQ(lists->SelectedRow(TSide::Later), 0);
    EXPECT_FALSE(lists->DropOn(TSide::Later, TSide::Later));
    EXPECT_FALSE(lists->PanelShown());
    EXPECT_EQ(show(lists->Rows(TSide::Later)), AllRows);
}

TEST_F(SplitFixture, BySeatMovesThatSeatsMainRowsWithSubRows)
{
    lists->SplitItems(true);
    lists->Seams.AskSeat = [] { return QStringLiteral("1"); };
    // BySeat, MoveSeat and AllItems take the side the rows go to, whereas Drop and MoveRow take
    // the side they come from. Mixing the two up moves the rows the wrong way.
    lists->BySeat(TSide::Now);
    // REFUND now stands before STEAK, the reverse of their order in Later, while RARE still
    // follows its STEAK. The answer "1" also matches the stored seat " 1".
    EXPECT_EQ(show(lists->Rows(TSide::Now)), "0 -2 REFUND;0 3 STEAK;1 3 RARE");
    EXPECT_EQ(show(lists->Rows(TSide::Later)), "0 1 WINE;0 0.5 CHIPS;0 2.5 CAKE");
    // ResultOK means a real split, with rows on both sides. Only when Later is empty does the
    // result become ResultAllNow, as AllItems shows below.
    EXPECT_EQ(lists->AcceptResult(), TSplitLists::ResultOK);
    lists->MoveSeat(TSide::Now, " ");
    EXPECT_EQ(lists->AcceptResult(), TSplitLists::ResultOK);
    lists->AllItems(TSide::Now);
    EXPECT_EQ(lists->AcceptResult(), TSplitLists::ResultAllNow);
}

TEST_F(SplitFixture, ApplyRebuildsTheSaleAndKitchenQuantity)
{
    lists->SplitItems(true);
    lists->Select(TSide::Later, 0);
    ASSERT_TRUE(lists->Drop(TSide::Later));
    lists->Move(TMove::One);
    lists->ApplyNowList();
    // The condiment is scaled with its main item here: one STEAK of three takes one RARE of three,
    // although the row in the list still says 3.
    EXPECT_EQ(saleLines(), "STEAK 1;RARE 1");
    EXPECT_EQ(sale.GetItem(1).KPQTY, Currency::fromInt(1));
    // RARE was given no kitchen quantity, so it must stay at zero and not pick up a share from
    // STEAK.
    EXPECT_EQ(sale.GetItem(2).KPQTY, Currency());
    lists->ApplyLaterList();
    // Now and Later together must give back the whole bill: 1 + 2 STEAK, 1 + 2 RARE, and kitchen
    // quantities of 1 + 2 against the 3 set in SetUp.
    EXPECT_EQ(saleLines(), "STEAK 2;RARE 2;REFUND -2;WINE 1;CHIPS 0.5;CAKE 2.5");
    EXPECT_EQ(sale.GetItem(1).KPQTY, Currency::fromInt(2));
    lists->RestoreSale();
    // The restored sale has its full quantities again but keeps the order by seat, not the order
    // in which the lines were added.
    EXPECT_EQ(saleLines(), "STEAK 3;RARE 3;REFUND -2;WINE 1;CHIPS 0.5;CAKE 2.5");
    // One payment reset for each of the three times the sale was rewritten: Now, Later and the
    // restore.
    EXPECT_EQ(events.size(), 3);
}

// A table of 3 covers paid in 1, 2 or 3 parts: each part paid now while items stay carries no
// covers, the part paid last all 3, so the covers are counted once; a part not paid (the sale
// restored) keeps them.
class SplitCovers : public SplitFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SplitCovers, CountedOnceWhateverTheParts)
{
    state.SetCovers(3);
    int booked = 0;
    // Runs once less than the number of parts, as the last part is what remains on the sale after
    // the loop. With one part the loop is skipped and all 3 covers are booked below; with three
    // parts the sum is 0 + 0 + 3.
    for (int part = 1; part < GetParam(); ++part) {
        lists->SplitItems(true);
        // Row 0 is STEAK in the first pass and REFUND in the second, since the applied Later list
        // has become the sale. Five main rows are enough to leave something for the third part.
        lists->Select(TSide::Later, 0);
        lists->Move(TMove::All);
        // A first try given up: the whole sale back with its covers.
        lists->ApplyNowList();
        EXPECT_EQ(state.GetCovers(), 0);
        lists->RestoreSale();
        EXPECT_EQ(state.GetCovers(), 3);
        // RestoreSale put the whole sale back, so the split is started and the row moved again
        // before the part is applied for good.
        lists->SplitItems(true);
        lists->Select(TSide::Later, 0);
        lists->Move(TMove::All);
        lists->ApplyNowList();
        booked += state.GetCovers();
        // Makes the rest of the bill the sale again and gives it the covers back; without this the
        // next pass, or the last part, would start from the paid items with 0 covers.
        lists->ApplyLaterList();
    }
    booked += state.GetCovers();
    EXPECT_EQ(booked, 3);
    EXPECT_EQ(state.GetCovers(), 3);
}

INSTANTIATE_TEST_SUITE_P(Parts, SplitCovers, ::testing::Values(1, 2, 3));

TEST_F(SplitFixture, ARowWhoseIndexNamesNoLineIsSkippedOnApply)
{
    lists->SplitItems(true);
    // The copy loses its last line after the fill: the CAKE row's index names nothing now.
    lists->Copy().DeleteItem(lists->Copy().LineCount());
    lists->ApplyLaterList();
    EXPECT_EQ(saleLines(), "STEAK 3;RARE 3;REFUND -2;WINE 1;CHIPS 0.5");
}

TEST_F(SplitFixture, PrintBillRebuildsFromNowKeepingPayments)
{
    lists->SplitItems(true);
    lists->Select(TSide::Later, rowOf(TSide::Later, "WINE"));
    lists->Drop(TSide::Later);
    // The sale is read at the moment of printing, which shows that the bill is made from the Now
    // list alone.
    lists->Seams.PrintBill = [this] { events << "bill " + saleLines(); };
    lists->PrintBill();
    // The whole event list is compared, so a "payments reset" would fail the test: printing a bill
    // must leave the payments already entered alone.
    EXPECT_EQ(events, QStringList{"bill WINE 1"});
}

TEST_F(SplitFixture, PartPaidTransferTakesNoDropButMovesAll)
{
    lists->TransferItems("T1", "T2", true, true);
    EXPECT_EQ(lists->Caption(), "Transfer Table Items");
    EXPECT_EQ(lists->Heading(TSide::Now), "Transfer to T2");
    EXPECT_EQ(lists->Heading(TSide::Later), "Leave on T1");
    EXPECT_FALSE(lists->SelectedButtons());
    EXPECT_FALSE(lists->SeatButtons());
    // A transfer starts with every row under Now, the opposite of a bill split, which starts with
    // every row under Later.
    lists->Select(TSide::Now, rowOf(TSide::Now, "WINE"));
    EXPECT_FALSE(lists->Drop(TSide::Now));
    EXPECT_EQ(show(lists->Rows(TSide::Now)), AllRows);
    lists->AllItems(TSide::Later);
    EXPECT_EQ(show(lists->Rows(TSide::Later)), AllRows);
    EXPECT_EQ(lists->AcceptResult(), TSplitLists::ResultCancel);
}

// ---- the transfer

class TransferTest : public SplitFixture {
protected:
    void SetUp() override
    {
        SplitFixture::SetUp();
        // The order to be transferred has to come from the file named by RESUME, so the lines of
        // the split tests must not be left in the sale.
        sale.ClearItems();
        // Every request in order, Tx lines too; GET answers each table's letter.
        till.Server.OnSendQuery = [this](TRxTx &rx, int) {
            const QString line = piped(rx.RequestLines.value(0));
            // Recorded before any refusal or silence is decided, so a request that failed still
            // shows up in the expected sequences.
            sent << line;
            const QString sub = line.section(u'|', 2, 2);
            const QString table = line.section(u'|', 3, 3);
            // A refusal lasts for the whole test, while a silent entry is used up by its first
            // request, after which the same command is answered normally.
            if (refuse.contains(sub)) {
                rx.ReplyLines = {bar("STAT|refused")};
                return false;
            }
            if (silent.contains(sub)) {
                // The server acted, but its answer never came.
                silent.remove(sub);
                rx.ReplyLines.clear();
                return false;
            }
            // The letter comes from the states map, and a SET does not change it. Tests therefore
            // check the SET lines that were sent, not a state read back. RESUME and PREVIEW use up
            // the file names in order; with none left they get a bare OK that names no file.
            if (sub == "GET")
                rx.ReplyLines = {bar(QStringLiteral("TABLE|100|GET|%1|5|%2|").arg(table, states.value(table, " ")).toLatin1()),
                                 bar("STAT|OK|0")};
            else if ((sub == "RESUME" || sub == "PREVIEW") && !resumeFiles.isEmpty())
                rx.ReplyLines = {bar("RESUME|") + resumeFiles.takeFirst(), bar("STAT|OK|0")};
            else
                rx.ReplyLines = {bar("STAT|OK|0")};
            return true;
        };
        transfer =
            std::make_unique<TTableTransfer>(services, *store, *tables, sale, *money, dm.get(), nullptr, *lists);
        transfer->Seams.PrintTableMoved = [this](const QString &from, const QString &to) {
            events << "moved " + from + " " + to;
        };
        transfer->Seams.ChooseItems = [this](TSplitLists &l, const QString &, const QString &) {
            events << "choose " + show(l.Rows(TSide::Now));
            // Goes from the bottom up because MoveRow takes a main row out together with the
            // condiments below it; going down, the following indexes would shift.
            for (int i = int(l.Rows(TSide::Now).size()) - 1; i >= 0; --i)
                if (TSplitLists::IsMainRow(l.Rows(TSide::Now)[i]) &&
                    staying.contains(TSplitLists::Fields(l.Rows(TSide::Now)[i])[2]))
                    l.MoveRow(TSide::Now, i);
            return cancel ? int(TSplitLists::ResultCancel) : l.AcceptResult();
        };
        states = {{"T1", "U"}, {"T2", " "}};
    }
    void TearDown() override
    {
        // The transfer was built on the lists, the sale and the stores, so it goes first, before
        // the split fixture drops the lists.
        transfer.reset();
        SplitFixture::TearDown();
    }
    // Leaves out lines that are not TABLE requests and cuts the first two fields, so
    // "TABLE|100|GET|T1" becomes "GET|T1".
    QStringList table() const
    {
        QStringList out;
        for (const QString &line : sent)
            if (line.startsWith("TABLE|"))
                out << line.section(u'|', 2);
        return out;
    }

    std::unique_ptr<TTableTransfer> transfer;
    QHash<QString, QString> states;
    QSet<QString> refuse;
    QSet<QString> silent;
    QSet<QString> staying;
    bool cancel = false;
    QList<QByteArray> tableRepliesAll;
};

TEST_F(TransferTest, AllItemsOntoAFreeTable)
{
    transferFile("SUS_0001.DBF", {"A", "B"});
    resumeFiles << "SUS_0001.DBF";
    EXPECT_EQ(transfer->TransferTable(" T1 ", "T2"), TOutcome::Moved);
    // When everything moves, the order is not parked again: there is no CLEAR or SUSPEND, only
    // TRANSFER. Each SET follows a GET of the same table, and all of it lies between HOLD and
    // UNHOLD. The blanks around " T1 " are gone from the first request on.
    EXPECT_EQ(table(), (QStringList{"GET|T1", "GET|T2", "HOLD|T1|T2", "RESUME|T1", "GET|T1", "SET|T1|5|U| |||",
                                    "GET|T2", "SET|T2|5|| |||", "TRANSFER|T1|T2", "UNHOLD|T1|T2"}));
    EXPECT_EQ(events.filter("moved"), QStringList{"moved T1 T2"});
    EXPECT_EQ(sale.LineCount(), 0);
}

TEST_F(TransferTest, CancelSetsBothStatesBack)
{
    transferFile("SUS_0001.DBF", {"A"});
    resumeFiles << "SUS_0001.DBF";
    cancel = true;
    EXPECT_EQ(transfer->TransferTable("T1", "T2"), TOutcome::Cancelled);
    // The same sequence as a full transfer but without TRANSFER; both tables are set before the
    // hold is released.
    EXPECT_EQ(table(), (QStringList{"GET|T1", "GET|T2", "HOLD|T1|T2", "RESUME|T1", "GET|T1", "SET|T1|5|U| |||",
                                    "GET|T2", "SET|T2|5|| |||", "UNHOLD|T1|T2"}));
    EXPECT_TRUE(events.filter("moved").isEmpty());
}

TEST_F(TransferTest, NothingStartsOnAnotherBusyStateOrBadNames)
{
    states = {{"T1", "P"}, {"T2", "U"}};
    EXPECT_EQ(transfer->TransferTable("T1", "T2"), TOutcome::NotStarted);
    // Both tables are asked before the decision, and neither is held or changed.
    EXPECT_EQ(table(), (QStringList{"GET|T1", "GET|T2"}));
    sent.clear();
    // Names are compared after trimming, so " T1" is the same table as "T1". This and the empty
    // name are turned down before any request is sent.
    EXPECT_EQ(transfer->TransferTable("T1", " T1"), TOutcome::NotStarted);
    EXPECT_EQ(transfer->TransferTable("", "T2"), TOutcome::NotStarted);
    EXPECT_TRUE(table().isEmpty());
}

TEST_F(TransferTest, HoldRefusedSendsNothingMore)
{
    refuse << "HOLD";
    EXPECT_EQ(transfer->TransferTable("T1", "T2"), TOutcome::HoldRefused);
    // No UNHOLD follows, because no hold was gained.
    EXPECT_EQ(table(), (QStringList{"GET|T1", "GET|T2", "HOLD|T1|T2"}));
}

TEST_F(TransferTest, ResumeRefusedKeepsTosLetterAndUnholds)
{
    refuse << "RESUME";
    EXPECT_EQ(transfer->TransferTable("T1", "T2"), TOutcome::Failed);
    // T1 gets no SET, as its order was never taken out; only T2 is set before the hold is
    // released.
    EXPECT_EQ(table(), (QStringList{"GET|T1", "GET|T2", "HOLD|T1|T2", "RESUME|T1", "GET|T2", "SET|T2|5|| |||",
                                    "UNHOLD|T1|T2"}));
}

TEST_F(TransferTest, PartTransferSplitsCovers)
{
    transferFile("SUS_0001.DBF", {"A", "B"});
    {
        // The table had 4 covers.
        TDbfDataSet t("rows", "SUS_0001.DBF");
        t.DatabaseName = data + "/Table";
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.SetAsInteger("COVERS", 4);
            t.Post();
        }
        t.Close();
    }
    transferFile("SUS_0002.DBF", {});
    transferFile("SUS_0003.DBF", {});
    resumeFiles << "SUS_0001.DBF" << "SUS_0002.DBF" << "SUS_0003.DBF";
    QList<int> covers;
    // The init capture copies the old handler before the assignment replaces it, so inner is the
    // scripted server and not this lambda calling itself. Covers are noted when SUSPEND is sent,
    // because the state changes between the two parkings.
    till.Server.OnSendQuery = [this, &covers, inner = till.Server.OnSendQuery](TRxTx &rx, int t) {
        if (piped(rx.RequestLines.value(0)).contains("|SUSPEND|"))
            covers << state.GetCovers();
        return inner(rx, t);
    };
    transfer->Seams.ChooseItems = [](TSplitLists &l, const QString &, const QString &) {
        // Sends row 1, B, back to the staying side, so A moves and B stays.
        l.MoveRow(TSide::Now, 1);
        return l.AcceptResult();
    };
    EXPECT_EQ(transfer->TransferTable("T1", "T2"), TOutcome::Moved);
    const QStringList t = table();
    // The moving item is parked first in the file from the second RESUME and passed on by
    // TRANSFER; only then is the staying item parked on T1 in the third file. GET and SET lines
    // are left out of the comparison.
    EXPECT_EQ(t.filter(QRegularExpression("^(HOLD|CLEAR|RESUME|SUSPEND|TRANSFER|UNHOLD)")),
              (QStringList{"HOLD|T1|T2", "RESUME|T1", "CLEAR|T1", "RESUME|T1", "SUSPEND|T1|SUS_0002.DBF",
                           "TRANSFER|T1|T2", "RESUME|T1", "SUSPEND|T1|SUS_0003.DBF", "UNHOLD|T1|T2"}));
    // The 4 covers are divided, not copied: 1 goes with the moving item and 3 stay, so the two
    // tables still add up to 4.
    EXPECT_EQ(covers, (QList<int>{1, 3}));
    EXPECT_EQ(codesIn("SUS_0002.DBF"), QStringList{"A"});
    EXPECT_EQ(codesIn("SUS_0003.DBF"), QStringList{"B"});
    EXPECT_EQ(events.filter("moved"), QStringList{"moved T1 T2"});
}

TEST_F(TransferTest, RefusedTransferParksTheWholeOrderOnFrom)
{
    transferFile("SUS_0001.DBF", {"A", "B"});
    transferFile("SUS_0002.DBF", {});
    // The third RESUME finds A still on T1, as the refused TRANSFER left it there. Parking only
    // the staying B would then lose A, hence both are expected in this file.
    transferFile("SUS_0003.DBF", {"A"});
    resumeFiles << "SUS_0001.DBF" << "SUS_0002.DBF" << "SUS_0003.DBF";
    transfer->Seams.ChooseItems = [](TSplitLists &l, const QString &, const QString &) {
        l.MoveRow(TSide::Now, 1);
        return l.AcceptResult();
    };
    refuse << "TRANSFER";
    EXPECT_EQ(transfer->TransferTable("T1", "T2"), TOutcome::Failed);
    EXPECT_EQ(table().last(), "UNHOLD|T1|T2");
    EXPECT_EQ(codesIn("SUS_0003.DBF"), (QStringList{"A", "B"}));
    EXPECT_TRUE(events.filter("moved").isEmpty());
}

// A TRANSFER whose answer never came is judged by From's RESUME: empty, the moving items left and
// the staying ones are parked; still holding them, the whole order is parked again.
TEST_F(TransferTest, UnansweredTransferIsJudgedByFromsResume)
{
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved" : "not moved");
        sent.clear();
        events.clear();
        transferFile("SUS_0001.DBF", {"A", "B"});
        transferFile("SUS_0002.DBF", {});
        if (moved)
            transferFile("SUS_0003.DBF", {});
        else
            transferFile("SUS_0003.DBF", {"A"});
        // The third file is what decides: it is empty when the server did move A, and holds A when
        // it did not.
        resumeFiles = {"SUS_0001.DBF", "SUS_0002.DBF", "SUS_0003.DBF"};
        transfer->Seams.ChooseItems = [](TSplitLists &l, const QString &, const QString &) {
            l.MoveRow(TSide::Now, 1);
            return l.AcceptResult();
        };
        // Set again in each pass, since the scripted server removes the entry once it has been
        // used.
        silent << "TRANSFER";
        EXPECT_EQ(transfer->TransferTable("T1", "T2"), moved ? TOutcome::Moved : TOutcome::Failed);
        EXPECT_EQ(codesIn("SUS_0003.DBF"), moved ? QStringList{"B"} : (QStringList{"A", "B"}));
        EXPECT_EQ(table().last(), "UNHOLD|T1|T2");
        EXPECT_TRUE(events.filter("moved").isEmpty()) << "no docket without an accepted TRANSFER";
    }
}

TEST_F(TransferTest, ResumeListAndUnlock)
{
    // None, one and several parked sales.
    QStringList names;
    // The names are held by reference, so each new value below changes what the next call finds.
    transfer->Seams.GetTableNames = [&names](QStringList &list) { list = names; };
    transfer->Seams.ChooseResume = [this](const QStringList &shown, const QStringList &items) {
        events << "asked " + shown.join(u',') + " with " + QString::number(items.size()) + " items";
        return QString();
    };
    EXPECT_EQ(transfer->SelectResumeSale(), "");
    names = {"SMITH "};
    EXPECT_EQ(transfer->SelectResumeSale(), "SMITH");
    EXPECT_TRUE(sent.filter("PREVIEW").isEmpty()) << "one sale resumes without a preview";
    // Several: the first (sorted) is previewed before the choice.
    transferFile("SUS_0006.DBF", {"A", "B"});
    resumeFiles = {"SUS_0006.DBF"};
    names = {"ZED", "ANN"};
    EXPECT_EQ(transfer->SelectResumeSale(), "");
    // This is the full list of events, so the calls with no sale and with one sale asked nothing.
    // The empty answer to the question is handed back as "no sale chosen".
    EXPECT_EQ(events, QStringList{"asked ANN,ZED with 2 items"});
    EXPECT_EQ(sent.filter("PREVIEW"), QStringList{"TABLE|100|PREVIEW|ANN"});
    EXPECT_FALSE(QFile::exists(data + "/Table/SUS_0006.DBF"));

    // Only busy tables are listed; each ticked one is unlocked.
    tableRepliesAll = {bar("F|ID|NAME|STAT|STATX|RESVD|VALUE"), "DATA", bar("1|T1|B| ||0"), bar("2|T2|U| ||0"),
                       bar("3|T3|b| ||0"), bar("|DATA"), bar("STAT|OK|0")};
    till.Server.OnSendQuery = [this](TRxTx &rx, int) {
        sent << piped(rx.RequestLines.value(0));
        rx.ReplyLines = tableRepliesAll;
        return true;
    };
    // T2 with U is not offered, while both B and b count as busy. T9 is ticked without having been
    // offered and must be ignored, so only T3 is unlocked.
    transfer->Seams.TickUnlock = [](const QStringList &busy) {
        EXPECT_EQ(busy, (QStringList{"T1", "T3"}));
        return QStringList{"T3", "T9"};
    };
    EXPECT_EQ(transfer->UnlockTables(), QStringList{"T3"});
    EXPECT_EQ(sent.filter("UNLOCK"), QStringList{"TABLE|100|UNLOCK|T3"});
}

TEST_F(TransferTest, PreviewReadsOnlyAServerTransferFile)
{
    transferFile("SUS_0004.DBF", {"A", "B"});
    tableReplies.clear();
    QByteArray file = "SUS_0004.DBF";
    till.Server.OnSendQuery = [&file](TRxTx &rx, int) {
        rx.ReplyLines = {bar("RESUME|") + file, bar("STAT|OK|0")};
        return true;
    };
    QStringList items;
    EXPECT_TRUE(transfer->Preview("T1", items));
    EXPECT_EQ(items.size(), 2);
    // A preview reads the items and then deletes the file the server wrote for it.
    EXPECT_FALSE(QFile::exists(data + "/Table/SUS_0004.DBF"));

    transferFile("SUS_0005.DBF", {"A"});
    // The same folder reached through a path: a name with a directory part is refused even though
    // the file exists. The file must then stay on disk, and the two items of the earlier preview
    // must be cleared from the list.
    file = "../Table/SUS_0005.DBF";
    EXPECT_FALSE(transfer->Preview("T1", items));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(QFile::exists(data + "/Table/SUS_0005.DBF"));
}

} // namespace
