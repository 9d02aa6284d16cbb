// The table plan without its window against a scripted server: the area's poll, the pointer on the
// plan's pixels, the command row and the table actions.
#include "support/till/TableOpsFixture.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/tables/TablePlan.h"
#include "till/sale/tables/TableQueries.h"

#include <QFile>
#include <QFileInfo>
#include <QPoint>

using namespace norvik;
using namespace data_test;

namespace {

using TMode = TTablePlan::TMode;
using TCursor = TTablePlan::TCursor;

// Gives the centre of slot n for a plan laid out seven slots to a row, 112 pixels wide and 60
// high. Slot 10 is column 3 of row 1, so the point is (386, 90).
QPoint slotPoint(int n)
{
    return {(n % 7) * 112 + 50, (n / 7) * 60 + 30};
}

// The command row lies below the slots: slot 48 is at y 390 and this row at 440. Cells are 98
// pixels apart, so cell 4 is pressed at (442, 440).
QPoint commandPoint(int cell)
{
    return {cell * 98 + 50, 440};
}

// Wraps table rows in the frame a good GROUP answer has: field names, DATA, the rows, the closing
// DATA and the OK status. A row reads id, name, STAT, STATX, value and display text, with the id
// made of area times 100 plus slot.
QList<QByteArray> groupReply(const QStringList &rows)
{
    QList<QByteArray> reply{bar("F|ID|NAME|STAT-STATX|VALUE|DISPTEXT"), "DATA"};
    for (const QString &row : rows)
        reply << bar(row.toLatin1());
    reply << bar("|DATA") << bar("STAT|OK|0");
    return reply;
}

class TablePlanTest : public table_test::TableOps {
protected:
    // The base set-up runs first because the plan is built on the objects it prepares. The seams
    // then stand in for dialogs and the payment screen by writing to events, so a test can compare
    // both what was called and in which order.
    void SetUp() override
    {
        TableOps::SetUp();
        addRow(dm->tTrSum, {{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}});
        plan = std::make_unique<TTablePlan>(services, *store, *tables, *menus, sale, *money, *clerk, *dm);
        plan->Seams.AskCovers = [this](int n) {
            events << QStringLiteral("covers %1").arg(n);
            return coversAnswer;
        };
        plan->Seams.Pay = [this] { events << "pay"; };
        plan->Seams.TransferTable = [this](const QString &from, const QString &to) {
            events << "transfer " + from + " " + to;
        };
        plan->Seams.CloseDialog = [this] { events << "close"; };
        // Hiding the panel is left out of the record, so the expected event lists hold its
        // appearance alone.
        plan->Seams.ShowStatusPanel = [this](bool shown) {
            if (shown)
                events << "panel";
        };
        // Area 0: T1 in use, T2 busy, T3 needs cleaning, T4 reserved, T5 bill printed, T6 bistro,
        // T7 available; slot 10 empty.
        tableReplies["GROUP"] = groupReply({"1|T1|U||12.50|SMITH", "2|T2|B||0|", "3|T3| |C|0|",
                                            "4|T4| |R|0|smith 7pm", "5|T5|P||20|", "6|T6|K||0|", "7|T7| | |0|."});
    }
    // The plan goes before the fixture's objects it was built on.
    void TearDown() override
    {
        plan.reset();
        TableOps::TearDown();
    }

    void tap(QPoint p)
    {
        plan->Press(p.x(), p.y());
        plan->Release(p.x(), p.y());
    }
    // The cursor is taken between the move and the release, because the release puts it back to
    // normal and the drag's verdict would be lost.
    TCursor drag(QPoint from, QPoint to)
    {
        plan->Press(from.x(), from.y());
        const TCursor cursor = plan->Move(to.x(), to.y());
        plan->Release(to.x(), to.y());
        return cursor;
    }
    QStringList groups() const { return requests.filter("|GROUP|"); }
    // Opens the plan over area 0 and forgets the requests so far.
    void open(bool counterSale = false)
    {
        // Opening sends a poll of its own. Clearing afterwards lets a test count just the requests
        // its own taps cause, while the slots stay filled from that poll. Events are not cleared
        // here.
        plan->Open(counterSale);
        requests.clear();
        sent.clear();
    }
    // Signs on the clerk added in SetUp and sets position 14 of the rights. Together these take a
    // new table past the refusal that the "not a manager" case expects.
    void makeManager()
    {
        clerk->SetClerk("7");
        clerk->OptionRights[14] = u'1';
    }

    std::unique_ptr<TTablePlan> plan;
    // Calls through the seams in the order they came, as short texts such as "transfer T1 T7".
    QStringList events;
    // What the covers dialog returns when the plan asks through AskCovers.
    int coversAnswer = 0;
};

TEST_F(TablePlanTest, ShownPollsTheAreaUntilClosed)
{
    plan->Open(false);
    EXPECT_EQ(groups(), QStringList{"TABLE|100|GROUP|0"});
    EXPECT_TRUE(plan->TimerRunning());
    EXPECT_EQ(plan->Caption(), "Select Active Table");
    plan->StatusTimerTimer();
    EXPECT_EQ(groups().size(), 2);
    EXPECT_EQ(plan->Finish(), "");
    EXPECT_FALSE(plan->TimerRunning());
    // A tick that arrives after Finish must send nothing, so the count stays at the two polls made
    // by Open and the first tick.
    plan->StatusTimerTimer();
    EXPECT_EQ(groups().size(), 2);

    // The tab change: every slot '?' when repainted first, then the area's poll.
    open();
    QStringList seen;
    // At the first repaint the number of any slot that is not '?' goes into the list ahead of
    // "painted". The first entry is therefore "painted" only if the whole old area was wiped
    // before the new poll filled it.
    plan->Seams.Repaint = [&] {
        if (seen.isEmpty())
            for (int n = 0; n < TTablePlan::SlotCount; ++n)
                if (plan->Slot(n).Stat != u'?')
                    seen << QString::number(n);
        seen << "painted";
    };
    plan->SetArea(3);
    EXPECT_EQ(seen.value(0), "painted");
    EXPECT_EQ(groups(), QStringList{"TABLE|100|GROUP|3"});
    EXPECT_TRUE(plan->TimerRunning());
}

TEST_F(TablePlanTest, RowsFillTheSlots)
{
    // Id 312 is slot 12 of area 3. T12 has both U and C, and U wins; slot 4 has a blank STAT, so
    // its STATX, R, is shown. The last row checks the cuts: the name stops at 8 characters and the
    // text, in capitals, at 25.
    tableReplies["GROUP"] = groupReply({"312|T12|U|C|0|joe", "149|GONE|U||0|", "304| |  |R|0|smith 7pm",
                                        "305|T5|P||0|.", "306|T6|U", "X07|T7| | |0|", "348|LONGNAME1|K||0|"
                                                                                        "a very long customer name text"});
    plan->Open(false);
    plan->SetArea(3);
    // Joins name, status and text so that one comparison checks all three; a slot no row has
    // filled reads "|?|".
    const auto slot = [&](int n) {
        const TTablePlan::TSlot &s = plan->Slot(n);
        return s.Name + "|" + s.Stat + "|" + s.Text;
    };
    EXPECT_EQ(slot(12), "T12|U|JOE");
    EXPECT_EQ(slot(4), "|R|SMITH 7PM");
    EXPECT_EQ(slot(5), "T5|P|.");
    EXPECT_EQ(slot(6), "|?|") << "too few fields";
    EXPECT_EQ(slot(7), "|?|") << "no number";
    EXPECT_EQ(slot(48), "LONGNAME|K|A VERY LONG CUSTOMER NAME");
    // Slot number 49 is one past the last slot, 48. These three would show it if the row wrapped
    // to the start of the plan or landed in the bottom row, which begins at 42.
    for (int n : {0, 1, 49 - 7})
        EXPECT_EQ(slot(n), "|?|") << "149 is not drawn, nothing else is";
}

TEST_F(TablePlanTest, AFailedPollKeepsThePicturesAMalformedOneEverything)
{
    plan->Open(false);
    ASSERT_EQ(plan->Slot(1).Name, "T1");
    // An error status in place of the table blanks the names but leaves status and text as they
    // were, and the timer runs on so that a later tick can fill the names again.
    tableReplies["GROUP"] = {bar("STAT|TABLE_GetGroup - no store")};
    plan->StatusTimerTimer();
    EXPECT_EQ(plan->Slot(1).Name, "");
    EXPECT_EQ(plan->Slot(1).Stat, u'U');
    EXPECT_EQ(plan->Slot(1).Text, "SMITH");
    EXPECT_TRUE(plan->TimerRunning());

    // A good poll brings the name back first; otherwise the next check could not tell a kept name
    // from one already blank.
    tableReplies.remove("GROUP");
    tableReplies["GROUP"] = groupReply({"1|T1|U||12.50|SMITH"});
    plan->StatusTimerTimer();
    // This answer ends in OK but has neither the field names nor the closing DATA. It must be
    // dropped whole, so T1 is not renamed OTHER and does not turn busy.
    tableReplies["GROUP"] = {"DATA", bar("1|OTHER|B||0|"), bar("STAT|OK|0")};
    plan->StatusTimerTimer();
    EXPECT_EQ(plan->Slot(1).Name, "T1");
    EXPECT_EQ(plan->Slot(1).Stat, u'U');
    EXPECT_TRUE(plan->TimerRunning());
}

TEST_F(TablePlanTest, PointerPressMoveRelease)
{
    // One gesture and the state it must leave: the seam calls, the selected name, whether the plan
    // closed and the command mode.
    struct Case {
        const char *name;
        std::function<void()> act;
        QStringList events;
        QString selected;
        bool closed;
        TMode mode;
    };
    // The slot numbers refer to the tables set up in SetUp. Dragging T1, in use, to T7 transfers,
    // while dragging T7, available, to T3 does not: the table dragged must have something to move.
    // Releasing a drag on OK sets the mode but keeps T1 selected and the plan open, unlike a tap
    // on OK, which closes it with no name.
    const QList<Case> cases = {
        {"busy table ignores the press", [&] { tap(slotPoint(2)); }, {}, "", false, TMode::None},
        {"plain click closes with the name", [&] { tap(slotPoint(1)); }, {"close"}, "T1", true, TMode::None},
        {"drag onto an empty slot does nothing",
         [&] { EXPECT_EQ(drag(slotPoint(1), slotPoint(10)), TCursor::No); }, {}, "", false, TMode::None},
        {"drag onto a busy table does nothing",
         [&] { EXPECT_EQ(drag(slotPoint(1), slotPoint(2)), TCursor::No); }, {}, "", false, TMode::None},
        {"in use onto a table transfers",
         [&] { EXPECT_EQ(drag(slotPoint(1), slotPoint(7)), TCursor::Drag); }, {"transfer T1 T7"}, "", false,
         TMode::None},
        {"available onto a table does nothing", [&] { drag(slotPoint(7), slotPoint(3)); }, {}, "", false, TMode::None},
        {"onto OK: the no cursor, nothing", [&] { EXPECT_EQ(drag(slotPoint(1), commandPoint(0)), TCursor::No); },
         {}, "T1", false, TMode::OK},
        {"Kitchen twice: no mode",
         [&] {
             // The second tap on the same command switches it off again, so the next table tapped
             // would be a plain choice.
             tap(commandPoint(1));
             tap(commandPoint(1));
         },
         {}, "", false, TMode::None},
        {"OK: an empty result", [&] { tap(commandPoint(0)); }, {"close"}, "", true, TMode::OK},
        {"OTC", [&] { plan->CashClick(); }, {"close"}, "OTC", true, TMode::None},
        {"Copy then Paste", [&] {
             // The first table tapped is the source and turns the cell's caption to Paste; the
             // second is the destination. T5 then T7 thus gives "transfer T5 T7", and the plan
             // stays open with T7 selected.
             tap(commandPoint(6));
             tap(slotPoint(5));
             EXPECT_EQ(TTablePlan::CommandCaption(6, plan->Mode()), "Paste");
             tap(slotPoint(7));
         },
         {"transfer T5 T7"}, "T7", false, TMode::None},
        {"Copy an empty slot, Paste: nothing", [&] {
             // Slot 10 holds no table, so there is no source. The tap on T7 still counts as the
             // end of the command: it selects T7 without closing the plan, where a plain tap would
             // have closed it.
             tap(commandPoint(6));
             tap(slotPoint(10));
             tap(slotPoint(7));
         },
         {}, "T7", false, TMode::None},
    };
    for (const Case &c : cases) {
        events.clear();
        // All cases share one plan, so Open has to drop the selection, mode and closed flag of the
        // case before. Without that, the T1 and the closed state left by the plain click would
        // fail the next case.
        open();
        c.act();
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(plan->Selected(), c.selected) << c.name;
        EXPECT_EQ(plan->Closed(), c.closed) << c.name;
        EXPECT_EQ(plan->Mode(), c.mode) << c.name;
        // Whatever cursor the drag showed, and whether or not anything was transferred, the
        // gesture must end with the normal cursor and the plan ready for the next press.
        EXPECT_EQ(plan->Cursor(), TCursor::Normal) << c.name;
        EXPECT_FALSE(plan->Busy()) << c.name;
    }
}

// A tap on a table another till holds says so, once, with who holds it as far as the server's
// row says, and selects nothing.
TEST_F(TablePlanTest, BusyTableSaysWhoHoldsIt)
{
    // The wording depends on a seventh field in the row. The first row has six fields, so the
    // message names both possibilities; the second has an empty seventh field, and the third names
    // the till there.
    const struct {
        const char *name;
        const char *row;
        const char *says;
    } cases[] = {
        {"a server that does not say", "2|T2|B||0|",
         "Table T2 is busy: another till has it open, or it is held for a transfer."},
        {"open on another till", "2|T2|B||0||", "Table T2 is busy: another till has it open."},
        {"held by a till the server names", "2|T2|B||0||10.0.0.5", "Table T2 is busy: the till at 10.0.0.5 holds it."},
    };
    for (const auto &c : cases) {
        tableReplies["GROUP"] = groupReply({"1|T1|U||12.50|SMITH", c.row});
        open();
        // Cleared after opening, so the exact list below proves one message for the whole tap,
        // although a tap is both a press and a release.
        till.Ui.Fired.clear();
        tap(slotPoint(2));
        EXPECT_EQ(till.Ui.Fired.filter("Message"), QStringList{QStringLiteral("MessageOk|Table Busy|") + c.says})
            << c.name;
        EXPECT_EQ(plan->Selected(), "") << c.name;
        EXPECT_FALSE(plan->Closed()) << c.name;
    }
}

TEST_F(TablePlanTest, CounterSaleHasNoCommandRow)
{
    open(true);
    EXPECT_EQ(plan->Caption(), "Select Destination Table for Counter Sale");
    // In an ordinary opening this point starts the Kitchen mode, and cell 0 closes the plan. In a
    // counter sale both are dead, and tapping a table is what gives a result.
    tap(commandPoint(1));
    EXPECT_EQ(plan->Mode(), TMode::None);
    tap(commandPoint(0));
    EXPECT_FALSE(plan->Closed());
    EXPECT_TRUE(plan->CounterSale());
    tap(slotPoint(7));
    EXPECT_EQ(plan->Finish(), "T7");
}

TEST_F(TablePlanTest, CleanedAndArrivedTablesBecomeAvailable)
{
    open();
    // The queued yes answers the question that tapping T3 raises.
    answers << true;
    tap(slotPoint(3));
    EXPECT_EQ(asked, QStringList{"Table Status: Has this table been cleaned ?"});
    // The single space is the new STATX and wipes the cleaning mark; the other fields carry
    // nothing. The plan stays open, so the table must be tapped again to be chosen.
    EXPECT_EQ(sent, QStringList{"TABLE|100|SET|T3|||" " " "|||"});
    EXPECT_FALSE(plan->Closed());

    asked.clear();
    sent.clear();
    // The question quotes the reservation from this GET answer, "Smith 7pm" as it was typed, and
    // not the capitals the plan draws. The answer is no, so nothing may be sent.
    tableReplies["GET"] = {bar("STORE|100|TABLE|T4|4| |R|Smith 7pm|0|"), bar("STAT|OK|0")};
    answers << false;
    tap(slotPoint(4));
    EXPECT_EQ(asked, QStringList{"Table Status: Reserved : Smith 7pm\r\nHave the people for this table arrived ?"});
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TablePlanTest, NewTableNeedsAManagerAndAGoodName)
{
    // With no tables in the area, slot 5 is free, which turns the status command into the creation
    // of a table.
    tableReplies["GROUP"] = groupReply({});
    // The first four values drive the case: the clerk's right, the answer to the manager's ID, the
    // typed name and whether the server refuses it. The last two are the NEW requests and message
    // boxes expected.
    struct Case {
        const char *name;
        bool manager;
        bool managerId;
        QString typed;
        bool refused;
        QStringList requests;
        QStringList boxes;
    };
    // The id sent is 205, for slot 5 of area 2, and " T5 " is sent trimmed. OTC in any case of
    // letters tried here is turned down before the server is asked, as is a name with a bar. A
    // blank name and a refused ID end without a message.
    const QList<Case> cases = {
        {"created", true, true, " T5 ", false, {"TABLE|100|NEW|T5|205| | ||0|"}, {}},
        {"in use", true, true, "T5", true, {"TABLE|100|NEW|T5|205| | ||0|"},
         {"Table Create: The table name is already in use : T5"}},
        {"not a manager", false, true, "T5", false, {},
         {"Contact Store Manager: The clerk that is logged on does not have the right \"Manager\": a new table "
          "needs a manager's ID."}},
        {"manager ID refused", true, false, "T5", false, {}, {}},
        {"otc", true, true, "otc", false, {}, {"Table Create: The table name is already in use : otc"}},
        {"broken bar", true, true, QStringLiteral("A\u00A6B"), false, {}, {"Table Create: Invalid table name : A|B"}},
        {"blank", true, true, "  ", false, {}, {}},
    };
    for (const Case &c : cases) {
        // A new clerk in the place the controller holds.
        *clerk = TPosClerk(*dm, *ini, *store);
        // The plan is built anew around the replaced clerk. It has no seams set, so this test
        // looks at requests, boxes and the mode instead of events.
        plan = std::make_unique<TTablePlan>(services, *store, *tables, *menus, sale, *money, *clerk, *dm);
        if (c.manager)
            makeManager();
        // Only the questions that are asked get answers.
        if (c.manager)
            script->Answer("OnManagerPassword", c.managerId ? "true" : "false");
        // The name is asked for once the manager's ID has been accepted, so the refused case must
        // not leave an answer waiting for the next one.
        if (c.manager && c.managerId)
            till.Ui.Answer("KeyBoardText", c.typed);
        // The refusal has to be taken out again, or it would carry over into the cases that
        // follow.
        if (c.refused)
            tableReplies["NEW"] = {bar("STAT|TABLE_New - in use")};
        else
            tableReplies.remove("NEW");
        boxes.clear();
        plan->Open(false);
        plan->SetArea(2);
        requests.clear();
        tap(commandPoint(4));
        tap(slotPoint(5));
        EXPECT_EQ(requests.filter("|NEW|"), c.requests) << c.name;
        EXPECT_EQ(boxes, c.boxes) << c.name;
        EXPECT_EQ(plan->Mode(), TMode::None) << c.name;
    }
}

TEST_F(TablePlanTest, StatusActions)
{
    // Opening clears the sent requests, so each call starts a fresh record. An answer the keyboard
    // will need must be queued before the call, because the tap on the slot asks at once.
    const auto status = [&](int n) {
        open();
        tap(commandPoint(4));
        tap(slotPoint(n));
    };
    // Customer name on a table in use: the answer trimmed, empty becomes ".", bars made safe.
    for (const auto &[typed, line] : {std::pair{QString("  "), QString("TABLE|100|SET|T1||||||.")},
                                      std::pair{QStringLiteral("Ann\u00A6Bo\n"), QString("TABLE|100|SET|T1||||||Ann|Bo")}}) {
        till.Ui.Answer("KeyBoardText", typed);
        status(1);
        EXPECT_EQ(sent, QStringList{line});
    }
    // Bill printed: refused.
    boxes.clear();
    status(5);
    EXPECT_EQ(boxes, QStringList{"Change Status: The status of this table can not be changed at the moment."});
    EXPECT_TRUE(sent.isEmpty());

    // Reserve over a shown customer name keeps the name and stores the text.
    tableReplies["GROUP"] = groupReply({"7|T7| | |0|ANN"});
    events.clear();
    // An available table opens the status panel in place of the keyboard, and the clicks below act
    // on the table picked here.
    status(7);
    EXPECT_EQ(events, QStringList{"panel"});
    till.Ui.Answer("KeyBoardText", "Smith 7pm");
    plan->ReserveClick();
    // The reservation text travels in a field of its own, and the customer's field stays empty.
    // That is why the slot turns to R and still shows ANN.
    EXPECT_EQ(sent, QStringList{"TABLE|100|SET|T7|||R|Smith 7pm||"});
    EXPECT_EQ(plan->Slot(7).Stat, u'R');
    EXPECT_EQ(plan->Slot(7).Text, "ANN");
    sent.clear();
    // T7 is still the selected table. Marking it for cleaning, unlike reserving it, also empties
    // the text shown.
    plan->CleaningClick();
    EXPECT_EQ(sent, QStringList{"TABLE|100|SET|T7|||C|||"});
    EXPECT_EQ(plan->Slot(7).Text, "");
}

TEST_F(TablePlanTest, RemoveOnlyAnEmptyTable)
{
    tableReplies["GROUP"] = groupReply({"1|T1| | |0|"});
    // The poll shows T1 as available with value 0 in both rounds, so the refusal has to come from
    // the VALUE answer asked for at the time. Covers do not matter: with value 0 and 2 covers the
    // table is still removed.
    for (const auto &[value, removed] : {std::pair{"12.50", false}, std::pair{"0", true}}) {
        tableReplies["VALUE"] = {bar(QByteArray("VALUE|") + value), bar("COVERS|2"), bar("STAT|OK|0")};
        boxes.clear();
        asked.clear();
        answers << true;
        open();
        tap(commandPoint(4));
        tap(slotPoint(1));
        plan->RemoveClick();
        if (removed) {
            EXPECT_EQ(asked, QStringList{"Are you Sure ?: Remove the selected table ?"});
            EXPECT_EQ(sent, QStringList{"TABLE|100|DELETE|T1"});
            // The slot is emptied on the plan itself as soon as the table is deleted.
            EXPECT_EQ(plan->Slot(1).Stat, u'?');
        } else {
            EXPECT_EQ(boxes, QStringList{"Invalid Operation: An active table is not able to be removed!"});
            EXPECT_TRUE(sent.isEmpty());
            // The refused round never asks, so its queued yes is dropped here before it can answer
            // a question in the next round.
            answers.clear();
        }
    }
}

TEST_F(TablePlanTest, CoversStartFromTheStoredNumber)
{
    // The stored 2 is passed to the dialog as its starting number, and the dialog's 4 is what gets
    // sent back.
    tableReplies["COVERS"] = {bar("COVERS|2"), bar("STAT|OK|0")};
    coversAnswer = 4;
    open();
    tap(commandPoint(7));
    tap(slotPoint(1));
    EXPECT_EQ(requests.filter("|COVERS|"), QStringList{"TABLE|100|COVERS|GET|T1"});
    EXPECT_EQ(events, QStringList{"covers 2"});
    EXPECT_EQ(sent, QStringList{"TABLE|100|COVERS|SET|T1|4"});

    // A failed GET asks and sends nothing.
    events.clear();
    sent.clear();
    // Without a stored number there is nothing to start the dialog from, so the command stops
    // before asking, and the covers on the server stay untouched.
    tableReplies["COVERS"] = {bar("STAT|TABLE_Covers - no table")};
    tap(commandPoint(7));
    tap(slotPoint(1));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TablePlanTest, KitchenBillAndPayResumeFirst)
{
    QStringList bills;
    // Records the table and the number of copies in place of printing.
    kit->Collaborators.Hooks.PrintBill = [&](const QString &table, int copies) {
        bills << table + " " + QString::number(copies);
    };
    // Bill on a bistro table does nothing.
    open();
    tap(commandPoint(2));
    tap(slotPoint(6));
    EXPECT_TRUE(requests.filter("|RESUME|").isEmpty());
    EXPECT_FALSE(plan->Closed());

    // Kitchen on a bistro table: dockets without the reprint banner, then CLEAR.
    transferFile("SUS_0001.DBF", {"A"});
    // Names the file that the next RESUME hands over; the file itself must already be in place.
    resumeFiles << "SUS_0001.DBF";
    open();
    tap(commandPoint(1));
    tap(slotPoint(6));
    EXPECT_EQ(printed, QStringList{"1 items"});
    EXPECT_TRUE(sent.contains("TABLE|100|CLEAR|T6"));
    EXPECT_TRUE(plan->Closed());
    EXPECT_EQ(plan->Finish(), "");

    // Kitchen on a table in use: the reprint banner, parked again.
    printed.clear();
    // Two rows this time, so the printed count also shows that the new file was read and not the
    // one before.
    transferFile("SUS_0002.DBF", {"A", "B"});
    resumeFiles << "SUS_0002.DBF";
    open();
    tap(commandPoint(1));
    tap(slotPoint(1));
    EXPECT_EQ(printed, QStringList{"2 items reprint"});
    // The order goes back under the same file name it was resumed from.
    EXPECT_EQ(requests.filter("|SUSPEND|"), QStringList{"TABLE|100|SUSPEND|T1|SUS_0002.DBF"});

    // Bill on a table in use: RESUME, the bill, SUSPEND, then "P".
    transferFile("SUS_0003.DBF", {"A"});
    resumeFiles << "SUS_0003.DBF";
    open();
    tap(commandPoint(2));
    tap(slotPoint(1));
    EXPECT_EQ(bills, QStringList{"T1 1"});
    // Keeps the third part of each matching request, so the list shows the order of the table
    // commands. A covers GET would appear as COVERS and break the comparison.
    QStringList order;
    for (const QString &r : requests)
        if (r.contains("|RESUME|") || r.contains("|SUSPEND|") || r.contains("|GET|"))
            order << r.section('|', 2, 2);
    EXPECT_EQ(order, (QStringList{"RESUME", "SUSPEND", "GET"}));
    // The status is set after the order has been parked again: P goes in STAT, and the space
    // clears STATX.
    EXPECT_TRUE(sent.contains("TABLE|100|SET|T1||P| |||")) << sent.join('\n').toStdString();
    EXPECT_EQ(plan->Slot(1).Stat, u'P');

    // Pay on a table in use.
    transferFile("SUS_0004.DBF", {"A"});
    resumeFiles << "SUS_0004.DBF";
    events.clear();
    open();
    tap(commandPoint(3));
    tap(slotPoint(1));
    // Payment starts before the plan closes, and the result is empty because T1 was worked on and
    // not chosen.
    EXPECT_EQ(events, (QStringList{"pay", "close"}));
    EXPECT_EQ(plan->Finish(), "");
    // The plan closed after working on a table, not on a choice.
    EXPECT_TRUE(tables->TableActionDone());
}

// Kitchen resumes a table to print it: a table's order asks its covers as any resume does, a bistro
// table's paid orders (their covers counted with the first) ask none.
TEST_F(TablePlanTest, KitchenAsksCoversOnlyForATablesOrder)
{
    // With these settings resuming T1 asks for its covers, and the two scripted answers let that
    // resume run to its end.
    ini->Industry.SetValue(3);
    ini->GetCovers.SetValue(true);
    script->Answer("OnGetCovers", "3");
    script->Answer("OnGetFrequentShopper", "");
    struct Case {
        int slot;
        int asked;
    };
    // Slot 6 is the bistro table and slot 1 the table in use. Both must resume exactly once, so a
    // missing question cannot be explained by a missing resume.
    for (const Case c : {Case{6, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.slot);
        script->Fired.clear();
        transferFile("SUS_0001.DBF", {"A"});
        resumeFiles << "SUS_0001.DBF";
        open();
        tap(commandPoint(1));
        tap(slotPoint(c.slot));
        EXPECT_EQ(requests.filter("|RESUME|").size(), 1);
        EXPECT_EQ(script->Fired.filter("OnGetCovers").size(), c.asked);
    }
}

TEST_F(TablePlanTest, OnlyThePlansBillAsksForDelivery)
{
    QStringList bills;
    kit->Collaborators.Hooks.PrintBill = [&](const QString &table, int) { bills << table; };
    store->SetAskDelivery(true);
    addLine("A");
    till.Ui.Answer("MessageYesNo", "false");
    // The split dialog's bill, then the plan's own.
    for (const bool ask : {false, true}) {
        // The flag alone decides whether the question comes: the sale, the setting and the answer
        // are the same in both rounds.
        SCOPED_TRACE(ask);
        till.Ui.Fired.clear();
        plan->PrintBill(ask);
        EXPECT_EQ(till.Ui.Fired.filter("Does this sale need to have a delivery charge added?").size(), ask ? 1 : 0)
            << till.Ui.Fired.join('\n').toStdString();
    }
    // Answering no to the delivery charge does not hold the bill back, so both rounds print.
    EXPECT_EQ(bills.size(), 2);
    store->SetAskDelivery(false);
}

TEST_F(TablePlanTest, ARefusedResumeStopsKitchenBillAndPay)
{
    QStringList bills;
    kit->Collaborators.Hooks.PrintBill = [&](const QString &table, int) { bills << table; };
    // The server cannot lock the table, so the plan has no order to work on. Printing, parking,
    // clearing or marking the table now would act on a sale the till does not hold.
    tableReplies["RESUME"] = {bar("STAT|TABLE_Resume - \"T1\" locking failed.")};
    for (int command : {1, 2, 3}) {
        events.clear();
        open();
        tap(commandPoint(command));
        tap(slotPoint(1));
        EXPECT_TRUE(printed.isEmpty()) << command;
        EXPECT_TRUE(bills.isEmpty()) << command;
        EXPECT_TRUE(requests.filter("|SUSPEND|").isEmpty()) << command;
        EXPECT_TRUE(sent.filter("|SET|").isEmpty() && sent.filter("|CLEAR|").isEmpty()) << command;
        EXPECT_TRUE(events.isEmpty()) << command;
        EXPECT_FALSE(plan->Closed()) << command;
        EXPECT_FALSE(tables->TableActionDone()) << command;
        // The sale must not take on the name of a table it failed to get.
        EXPECT_EQ(state.GetTableName(), "") << command;
        EXPECT_EQ(groups().size(), 2) << "the plan refreshes after the press and the release";
    }
}

TEST_F(TablePlanTest, WaitingTimes)
{
    // From 14:05 to 15:20 is 01:15. At 13:00 the order counts as placed the day before, giving
    // 22:55. Text that is not four digits comes back unchanged; "+1-5" has the right length, but
    // its halves would pass as signed numbers.
    EXPECT_EQ(TTablePlan::WaitingTime("1405", QTime(15, 20)), "01:15");
    EXPECT_EQ(TTablePlan::WaitingTime("1405", QTime(13, 0)), "22:55");
    EXPECT_EQ(TTablePlan::WaitingTime("12", QTime(15, 20)), "12");
    EXPECT_EQ(TTablePlan::WaitingTime("+1-5", QTime(15, 20)), "+1-5");

    // Pins the clock to 15:20 so that the 1405 row below shows 01:15.
    till.Clock.SetClock([] { return QDateTime(QDate(2025, 3, 4), QTime(15, 20)); });
    transferFile("SUS_0007.DBF", {"A", "B"});
    {
        // The block closes the table and ends the data set before the plan reads the same file.
        TDbfDataSet t("rows", "SUS_0007.DBF");
        t.DatabaseName = data + "/Table";
        t.Open();
        t.First();
        const QStringList times{"1405", "12"};
        for (const QString &time : times) {
            t.Edit();
            t.SetAsString("DESCR", "Soup " + time);
            t.SetAsString("TIME", time);
            t.SetAsString("CLERK", "7");
            t.Post();
            t.Next();
        }
        t.Close();
    }
    clerk->SetClerk("7");
    const QString path = data + "/Table/SUS_0007.DBF";
    // The second name leads out of the table folder and must give no lines. The empty list also
    // shows that the lines of the first preview are not left standing.
    for (const auto &[file, lines] :
         {std::pair{QByteArray("SUS_0007.DBF"), QStringList{"Soup 1405\t01:15\tANN", "Soup 12\t12\tANN"}},
          std::pair{QByteArray("../x.DBF"), QStringList{}}}) {
        tableReplies["PREVIEW"] = {bar("RESUME|" + file), bar("STAT|OK|0")};
        open();
        tap(commandPoint(5));
        tap(slotPoint(1));
        EXPECT_EQ(plan->TimeOfSaleLines(), lines) << file.constData();
    }
    EXPECT_EQ(plan->TimeOfSaleHeading(), "Table : T1");
    // The preview file is removed once it has been read.
    EXPECT_FALSE(QFile::exists(path));

    // A link in the place of the file is neither read nor deleted.
    const QString target = data + "/Table/real.DBF";
    transferFile("real.DBF", {"A"});
    // The link can be made only because the preview above deleted the file at this path.
    ASSERT_TRUE(QFile::link(target, path));
    tableReplies["PREVIEW"] = {bar("RESUME|SUS_0007.DBF"), bar("STAT|OK|0")};
    open();
    tap(commandPoint(5));
    tap(slotPoint(1));
    EXPECT_TRUE(plan->TimeOfSaleLines().isEmpty());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}

} // namespace

namespace {

TEST_F(TablePlanTest, TableValueWithoutUsableCovers)
{
    // Covers that are no number, or empty, come back as -1 while the call still succeeds and the
    // value is kept. Starting from 0 shows that the result was really set, as no case expects 0.
    for (const auto &[covers, expected] : {std::pair{QByteArray("3"), 3}, std::pair{QByteArray("x"), -1},
                                           std::pair{QByteArray(""), -1}}) {
        tableReplies["VALUE"] = {bar("VALUE|12.50"), bar("COVERS|" + covers), bar("STAT|OK|0")};
        Currency value;
        int got = 0;
        ASSERT_TRUE(TableQueries::GetTableValue(*store, till.Server, "T1", value, got));
        EXPECT_EQ(value, Currency::parse("12.50"));
        EXPECT_EQ(got, expected) << covers.constData();
    }
}

} // namespace
