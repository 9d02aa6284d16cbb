// Deleting lines of the current sale: groups of main lines, set parts, condiments, the clerk's
// rights, kitchen-cancellation copies of parked lines, voids (read back with python3-dbf) and
// countdown give-backs.
#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"
#include "support/till/SaleEventScript.h"

#include "core/base/Exceptions.h"
#include "till/foundation/KavIni.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/TextSalesView.h"

using namespace norvik;
using namespace data_test;

namespace {

// 'M' main line, 'C' condiment, 'S' set part, 'H' set header.
struct Line {
    // Codes that begin with "CD" count as countdown items, because the IsCountDownItem hook in
    // SetUp decides by that prefix alone.
    const char *code;
    char kind;
    bool parked;
    // Goes into both QTY and KPQTY, so each line starts with equal sale and kitchen quantities.
    int qty;
};

// SetUp reads industry, rights and lines to build the sale. The test body reads the rest: what to
// delete, the replies to give and the results expected.
struct DeleteCase {
    const char *name;
    int industry; // 1: table service, 0: retail
    const char *rights;
    std::vector<Line> lines;
    int row;
    bool confirm;
    // The key "yes" answers the yes/no question of a confirmed delete; any other key is the name
    // of the script event that gets the reply.
    std::vector<std::pair<const char *, const char *>> answers;
    // Lines left, then the kitchen-cancellation sale as "CODE:QTY:KPQTY".
    const char *left;
    // A changed group is cancelled whole and what stays is sent again. Removing CHEESE from a
    // parked burger gives BURGER, CHEESE and ONION as 0:1, then BURGER and ONION as 1:0.
    const char *kitchen;
    // QYES of "Void Item"; empty: no void row.
    const char *voids;
    bool notPermit;
    // Countdown give-backs "CODE=QTY"; non-empty also means OnCountDown fired.
    const char *countDown;
};

const char *const AllRights = "11111111111111111111";
// The right missing here, the tenth character, is the one a fresh line needs. Without it
// OnManagerPassword decides whether the delete goes on.
const char *const NoDeleteBefore = "11111111101111111111";
// The eleventh character covers parked lines in the same way. A manager's refusal shows
// msNotPermit and beeps, whereas a refusal through OnClerkPassword leaves the line without either.
const char *const NoDeleteAfter = "11111111110111111111";

class LineDelete : public sale_test::ScriptedSaleTest, public ::testing::WithParamInterface<DeleteCase> {
protected:
    void SetUp() override
    {
        SetUpBooks(true, GetParam().rights);
        ini->Industry.SetValue(GetParam().industry);
        wire(kitchen);
        startController();
        collaborators.Hooks.IsCountDownItem = [](const QString &code) { return code.startsWith("CD"); };
        // Records the signed quantity passed in. Deleting two CDPIE must arrive as "CDPIE=-2.00",
        // since a negative reduction gives stock back.
        collaborators.Hooks.ReduceCountDown = [this](const QString &code, Currency qty) {
            reductions << code + "=" + QString::fromStdString(qty.toFixed(2));
            return qty.raw();
        };
        collaborators.Hooks.ApplyOffers = [this] { ++offersApplied; };
        // The capture takes the handler already installed before this assignment replaces it, and
        // the new one calls it first. Without that chaining, whatever the earlier handler does
        // with events would be lost.
        till.Ui.OnFired = [this, fired = till.Ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name == u"BadBeep")
                ++badBeeps;
        };
        startScript();
        main->ResetForNewSale();
        for (const Line &l : GetParam().lines) {
            // AddItem returns the new line's number, counted from 1, and GetItem turns it into a
            // reference, so the settings below change the line held by the sale and not a copy.
            TISell &line = sale.GetItem(sale.AddItem(TISell(&sale)));
            line.SetCode(l.code);
            line.SetDescr(QString("Item ") + l.code);
            line.SetAllPrices(Currency::fromInt(2));
            line.QTY = line.KPQTY = Currency::fromInt(l.qty);
            line.LCOND = l.kind == 'C';
            line.PSTATUS = l.kind == 'S' ? "S" : l.kind == 'H' ? "SP" : "";
            line.Suspended = l.parked;
        }
        // The rows are drawn once the whole sale exists, so the grid matches it before the delete.
        for (int i = 1; i <= sale.LineCount(); ++i)
            main->DrawLine(i);
        // Forgets the events caused by the set-up, so that the test sees just those fired by
        // DeleteItem.
        script->Fired.clear();
    }
    // Writes a sale as one text in line order, so a single comparison checks content and order. A
    // sale without lines gives an empty text.
    static QString codes(TSell &s, bool kitchenForm)
    {
        QStringList out;
        for (int i = 1; i <= s.LineCount(); ++i) {
            const TISell &l = s.GetItem(i);
            out << (kitchenForm ? l.CODE + ":" + QString::fromStdString(l.QTY.toFixed(0)) + ":" +
                                      QString::fromStdString(l.KPQTY.toFixed(0))
                                : l.CODE);
        }
        return out.join(' ');
    }

    // Another name for the fixture's own cancellation sale: SetUp wires it and the test reads the
    // copies from it.
    TSell &kitchen = kitchenCancel;
    QStringList reductions;
    int offersApplied = 0;
    int badBeeps = 0;
};

TEST_P(LineDelete, RemovesTheGroupUnderTheClerksRights)
{
    const DeleteCase &c = GetParam();
    for (const auto &[event, value] : c.answers) {
        if (QString(event) == "yes")
            answers << (QString(value) == "true");
        else
            script->Answer(event, value);
    }
    // Kept to tell a delete that went through from a refused one, as the checks on the current row
    // and the offers apply just to the first.
    const int before = sale.LineCount();
    main->DeleteItem(c.row, c.confirm);

    EXPECT_EQ(codes(sale, false).toStdString(), c.left);
    EXPECT_EQ(codes(kitchen, true).toStdString(), c.kitchen);
    QString voids;
    // The text stays empty when no row matches, which is what the cases without a void expect. The
    // number is compared with its leading blanks.
    for (const auto &row : test::readDbfRows(data + "/TRSUM100.DBF"))
        if (row.value("CATEG") == "3" && row.value("NUMBR") == "   97")
            voids = row.value("QYES");
    EXPECT_EQ(voids.toStdString(), c.voids);
    const QString notPermit = "OnSetStatusMsgEvent|" + QString::number(int(TStatMsg::msNotPermit));
    EXPECT_EQ(script->Fired.contains(notPermit), c.notPermit);
    EXPECT_EQ(badBeeps, c.notPermit ? 1 : 0);
    EXPECT_EQ(reductions.join(' ').toStdString(), c.countDown);
    // Tests the first character of the expected text, so an empty countDown demands that the event
    // did not fire.
    EXPECT_EQ(script->Fired.contains("OnCountDown"), *c.countDown != 0);

    // The grid shows the sale as it now stands, with the blank entry row current.
    ASSERT_EQ(view.RowCount(), sale.LineCount() + 2);
    // Sale lines and grid rows share their numbers from 1. Row 0 and the blank entry row make up
    // the two extra rows counted above.
    for (int i = 1; i <= sale.LineCount(); ++i)
        EXPECT_EQ(view.Cell(view.Layout.Code, i), sale.GetItem(i).CODE) << i;
    EXPECT_TRUE(view.Cell(view.Layout.Code, sale.LineCount() + 1).isEmpty());
    if (sale.LineCount() != before) {
        EXPECT_EQ(view.CurrentRow(), sale.LineCount() + 1);
        // Offers are worked out once for the whole delete, even when a main line takes several
        // condiments with it.
        EXPECT_EQ(offersApplied, 1);
    }
}

// Voids count the lines removed: a parked burger with its cheese gives 2.00, the cheese alone
// 1.00. A fresh line is a void at a retail outlet but not at a table outlet.
const DeleteCase deleteCases[] = {
    {"MainWithTwoCondiments", 1, AllRights,
     {{"A", 'M', false, 1}, {"A1", 'C', false, 1}, {"A2", 'C', false, 1}, {"B", 'M', false, 1}}, 1, false, {},
     "B", "", "", false, ""},
    {"CondimentAlone", 1, AllRights,
     {{"A", 'M', false, 1}, {"A1", 'C', false, 1}, {"A2", 'C', false, 1}, {"B", 'M', false, 1}}, 2, false, {},
     "A A2 B", "", "", false, ""},
    {"SetPartWithCondiments", 1, AllRights,
     {{"H", 'H', false, 1}, {"P1", 'S', false, 1}, {"C1", 'C', false, 1}, {"C2", 'C', false, 1},
      {"P2", 'S', false, 1}},
     2, false, {}, "H P2", "", "", false, ""},
    {"CondimentOfResumedBurger", 1, AllRights,
     {{"BURGER", 'M', true, 1}, {"CHEESE", 'C', true, 1}, {"ONION", 'C', true, 1}, {"B", 'M', false, 1}}, 2,
     false, {{"OnClerkPassword", "true"}}, "BURGER ONION B",
     "BURGER:0:1 CHEESE:0:1 ONION:0:1 BURGER:1:0 ONION:1:0", "1.00", false, ""},
    {"ResumedMainGoesWithItsCondiments", 1, AllRights,
     {{"BURGER", 'M', true, 1}, {"CHEESE", 'C', true, 1}, {"B", 'M', false, 1}}, 1, false,
     {{"OnClerkPassword", "true"}}, "B", "BURGER:0:1 CHEESE:0:1", "2.00", false, ""},
    {"FreshLineAtTableOutlet", 1, AllRights, {{"A", 'M', false, 1}, {"B", 'M', false, 1}}, 1, false, {}, "B", "",
     "", false, ""},
    {"FreshLineAtRetailOutlet", 0, AllRights, {{"A", 'M', false, 1}, {"B", 'M', false, 1}}, 1, false, {}, "B",
     "", "1.00", false, ""},
    {"ManagerRefused", 0, NoDeleteBefore, {{"A", 'M', false, 1}}, 1, false, {{"OnManagerPassword", "false"}},
     "A", "", "", true, ""},
    {"ManagerAllows", 1, NoDeleteBefore, {{"A", 'M', false, 1}}, 1, false, {{"OnManagerPassword", "true"}}, "",
     "", "", false, ""},
    {"ParkedManagerRefused", 1, NoDeleteAfter, {{"A", 'M', true, 1}}, 1, false,
     {{"OnManagerPassword", "false"}}, "A", "", "", true, ""},
    {"ParkedClerkRefusesQuietly", 1, AllRights, {{"A", 'M', true, 1}}, 1, false, {{"OnClerkPassword", "false"}},
     "A", "", "", false, ""},
    {"ConfirmDeclined", 1, AllRights, {{"A", 'M', false, 1}}, 1, true, {{"yes", "false"}}, "A", "", "", false,
     ""},
    {"ConfirmAccepted", 1, AllRights, {{"A", 'M', false, 1}}, 1, true, {{"yes", "true"}}, "", "", "", false, ""},
    {"CountDownItemGivesBack", 1, AllRights, {{"CDPIE", 'M', false, 2}, {"B", 'M', false, 1}}, 1, false, {},
     "B", "", "", false, "CDPIE=-2.00"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineDelete, ::testing::ValuesIn(deleteCases),
                         [](const auto &row) { return std::string(row.param.name); });

// A type of its own lets this check run with one simple sale instead of once for each row of
// deleteCases.
class LineDeleteChecks : public LineDelete {};

TEST_P(LineDeleteChecks, ConfirmationNamesTheRowAndEventsMustBeAssigned)
{
    // Declining keeps line A in the sale, which the loop below needs for its own deletes.
    answers << false;
    main->DeleteItem(1, true);
    EXPECT_EQ(asked, QStringList{"Delete Item: Delete item : Item A?"});
    // Both handlers are demanded even though this clerk holds all rights and the line is fresh, so
    // neither would have been asked. The assertion must come before anything is removed.
    for (const char *event : {"OnManagerPassword", "OnClerkPassword"}) {
        startScript();
        script->Unassign(event);
        try {
            main->DeleteItem(1, false);
            ADD_FAILURE() << event << ": no assertion";
        } catch (const AssertionFailure &e) {
            EXPECT_NE(e.text().find(event), std::string::npos) << e.text();
        }
        EXPECT_EQ(sale.LineCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, LineDeleteChecks,
                         ::testing::Values(DeleteCase{"OneLine", 1, AllRights, {{"A", 'M', false, 1}}, 1, false,
                                                      {}, "", "", "", false, ""}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
