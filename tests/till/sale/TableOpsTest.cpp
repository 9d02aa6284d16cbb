// The controller's table operations against a scripted server: resume, park, bistro tables, the
// over-the-counter sale saved to a table, kitchen dockets and the guard against nested saves.
#include "support/till/TableOpsFixture.h"

#include "core/base/Exceptions.h"
#include "till/foundation/KavIni.h"

#include <optional>

using namespace norvik;
using namespace data_test;
using table_test::TableOps;

namespace {

TEST_F(TableOps, ResumeAndParkATable)
{
    transferFile("SUS_0001.DBF", {"A", "B"});
    main->SetTableName("T1");
    resumeFiles << "SUS_0001.DBF";
    ASSERT_TRUE(tables->ResumeTable(false, false));
    EXPECT_EQ(tables->SuspendFileName(), "SUS_0001.DBF");
    EXPECT_EQ(saleCodes(), (QStringList{"A", "B"}));
    EXPECT_TRUE(boxes.isEmpty());

    addLine("C");
    ASSERT_TRUE(tables->SuspendTable());
    EXPECT_EQ(requests.filter("|SUSPEND|"), QStringList{"TABLE|100|SUSPEND|T1|SUS_0001.DBF"});
    EXPECT_EQ(codesIn("SUS_0001.DBF"), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(state.GetTableName(), "");
    EXPECT_EQ(tables->SuspendFileName(), "");
    EXPECT_EQ(sale.LineCount(), 0);
}

TEST_F(TableOps, ResumeEdges)
{
    struct Case {
        const char *name;
        QList<QByteArray> reply;
        bool bistro;
        bool ok;
        QStringList codes;
        QStringList boxes;
        // The table counts as fresh (no order on it yet); a refused resume leaves the flag.
        bool fresh;
    };
    const QList<Case> cases = {
        {"mismatch",
         {bar("ERROR|Table Value = $10.00, Resumed Value = $10.02"), bar("RESUME|SUS_0001.DBF"),
          bar("STAT|OK|0")},
         false,
         true,
         {"A"},
         {"Check the bill: Please verify that all items are present on the bill."},
         false},
        {"bistro", {bar("RESUME|SUS_0001.DBF"), bar("STAT|OK|0")}, true, true, {}, {}, true},
        {"path", {bar("RESUME|../x.DBF"), bar("STAT|OK|0")}, false, false, {}, {}, true},
        {"refused", {bar("STAT|TABLE_Resume - \"T1\" locking failed.")}, false, false, {}, {}, true},
    };
    for (const Case &c : cases) {
        transferFile("SUS_0001.DBF", {"A"});
        sale.Clear();
        boxes.clear();
        tables->ForgetSuspendFile();
        tables->SetBistroTable(c.bistro);
        main->SetTableName("T1");
        tableReplies["RESUME"] = c.reply;
        EXPECT_EQ(tables->ResumeTable(false, false), c.ok) << c.name;
        EXPECT_EQ(saleCodes(), c.codes) << c.name;
        EXPECT_EQ(boxes, c.boxes) << c.name;
        EXPECT_EQ(tables->FreshTable(), c.fresh) << c.name;
    }
    // A table without an order is fresh.
    transferFile("SUS_0001.DBF", {});
    tables->SetBistroTable(false);
    main->SetTableName("T1");
    tableReplies["RESUME"] = {bar("RESUME|SUS_0001.DBF"), bar("STAT|OK|0")};
    ASSERT_TRUE(tables->ResumeTable(false, false));
    EXPECT_TRUE(tables->FreshTable());
    EXPECT_TRUE(bugs.contains("ResumeTable - Invalid transfer file name : ../x.DBF"));

    // A bistro table parks with BISTRO ADD.
    tableReplies.remove("RESUME");
    tables->SetBistroTable(true);
    resumeFiles << "SUS_0001.DBF";
    ASSERT_TRUE(tables->ResumeTable(false, false));
    addLine("K");
    ASSERT_TRUE(tables->SuspendTable());
    EXPECT_EQ(requests.last(), "TABLE|100|BISTRO|ADD|T1|SUS_0001.DBF");
}

TEST_F(TableOps, OverTheCounterSaleGoesOntoTable12)
{
    transferFile("SUS_0002.DBF", {});
    transferFile("SUS_0012.DBF", {"T12A", "T12B"});
    main->SetTableName("OTC");
    tables->UseSuspendFile("SUS_0002.DBF");
    addLine("OTC1");
    answers << true;
    script->Answer("OnTableArrayResume", "12");
    resumeFiles << "SUS_0012.DBF";
    ASSERT_TRUE(tables->SaveTable("test"));
    EXPECT_EQ(codesIn("SUS_0012.DBF"), (QStringList{"T12A", "T12B", "OTC1"}));
    EXPECT_FALSE(QFile::exists(data + "/Table/SUS_0002.DBF"));
    EXPECT_EQ(requests.filter("|SUSPEND|"), QStringList{"TABLE|100|SUSPEND|12|SUS_0012.DBF"});
    EXPECT_EQ(asked, QStringList{"Incomplete Sale - What Now?: Incomplete Sale - What Now?\n\n"
                                 "Save the current sale to a table?"});
}

// An over-the-counter sale on a till without a table plan stays, with the reason.
TEST_F(TableOps, OverTheCounterSaleWithoutATablePlanStays)
{
    transferFile("SUS_0002.DBF", {});
    main->SetTableName("OTC");
    tables->UseSuspendFile("SUS_0002.DBF");
    addLine("OTC1");
    answers << true;
    script->TablePlan = false;
    EXPECT_FALSE(tables->SaveTable("test"));
    EXPECT_EQ(saleCodes(), QStringList{"OTC1"});
    EXPECT_EQ(state.GetTableName(), "OTC");
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(boxes.filter("Nothing Saved: There is no table plan").size(), 1);
}

// Without a table name nothing is parked: a sale with lines stays whole and the clerk is told why;
// an empty one has nothing to save.
TEST_F(TableOps, SaveWithoutATableNameKeepsTheLines)
{
    struct Case {
        const char *name;
        QStringList codes;
        bool saved;
    };
    for (const Case &c : {Case{"lines", {"A", "B"}, false}, Case{"empty", {}, true}}) {
        main->ResetForNewSale();
        boxes.clear();
        requests.clear();
        main->SetTableName("");
        for (const QString &code : c.codes)
            addLine(code);
        EXPECT_EQ(tables->SaveTable("TKavMain.SuspendResumeButton"), c.saved) << c.name;
        EXPECT_EQ(saleCodes(), c.codes) << c.name;
        EXPECT_TRUE(requests.isEmpty()) << c.name;
        EXPECT_TRUE(QDir(data + "/Table").entryList(QDir::Files).isEmpty()) << c.name;
        if (c.saved)
            EXPECT_TRUE(boxes.isEmpty()) << c.name;
        else
            EXPECT_EQ(boxes, QStringList{"Nothing Saved: The sale has no table name, so it was not saved to "
                                         "a table.\n\nIt stays on the selling screen."})
                << c.name;
    }
}

// A save started while one runs (a timer firing while its box is up) is refused; the outer one
// goes on and the next save is not refused.
TEST_F(TableOps, NestedSaveIsRefused)
{
    std::optional<bool> inner;
    int depthInside = 0;
    const auto answer = till.Ui.OnAsked;
    till.Ui.OnAsked = [&](const QString &name, const QStringList &args) {
        if (!inner) {
            depthInside = tables->SaveTableDepth();
            inner = tables->SaveTable("Timer");
        }
        return answer(name, args);
    };
    main->SetTableName("");
    addLine("A");
    EXPECT_FALSE(tables->SaveTable("test"));
    EXPECT_EQ(boxes.filter("Nothing Saved").size(), 1);
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(inner, false);
    EXPECT_TRUE(bugs.contains("TPosMain.SaveTable - Re-entrancy problem : Timer"));
    EXPECT_EQ(tables->SaveTableDepth(), 0);
    bugs.clear();
    sale.Clear();
    EXPECT_TRUE(tables->SaveTable("test"));
    EXPECT_TRUE(bugs.isEmpty());
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(TableOps, FailedKitchenPrintKeepsTheCancellations)
{
    TISell gone(&cancel);
    gone.SetCode("X");
    cancel.AddItem(gone);
    addLine("A");
    printOk = false;
    tables->SendToKitchen(false);
    EXPECT_EQ(cancel.LineCount(), 1);
    printOk = true;
    tables->SendToKitchen(false);
    EXPECT_EQ(cancel.LineCount(), 0);
    EXPECT_EQ(printed, (QStringList{"1 cancelled", "1 items", "1 cancelled", "1 items"}));
}

TEST_F(TableOps, GeneralSaleParksUnderANameTheShopperFirst)
{
    ini->Industry.SetValue(0);
    transferFile("SUS_0005.DBF", {});
    QStringList txs;
    till.Server.OnTx = [&txs](const QString &query, int, bool) {
        txs << QString(query).replace(QChar(0xA6), u'|');
        return !query.contains("CLUB7");
    };
    kit->Collaborators.Hooks.ShopperAccount = [] { return QStringLiteral("CLUB7"); };
    script->Answer("OnSetGeneralSuspendName", "SMITH");
    resumeFiles << "SUS_0005.DBF";
    addLine("A");
    QString name;
    tables->SuspendGeneral(false, name);
    EXPECT_EQ(name, "SMITH");
    EXPECT_EQ(txs, (QStringList{"TABLE|100|NEW|CLUB7|9998| | ||0|", "TABLE|100|NEW|SMITH|9998| | ||0|"}));
    EXPECT_EQ(requests.filter("|SUSPEND|"), QStringList{"TABLE|100|SUSPEND|SMITH|SUS_0005.DBF"});
    EXPECT_EQ(codesIn("SUS_0005.DBF"), QStringList{"A"});
}

// A general sale parks only under a name of its own: the counter's transfer file (left by a till
// whose outlet changed to general sales) or one without a name is dropped and a name asked; a park
// the server refuses keeps the sale on screen and starts no new sale.
TEST_F(TableOps, GeneralSaleParksUnderAName)
{
    struct Case {
        const char *name;
        QString table;
        bool refused;
        QString parkedAs;
        QStringList suspends;
        QStringList boxes;
    };
    const QList<Case> cases = {
        {"counter", "OTC", false, "SMITH", {"TABLE|100|SUSPEND|SMITH|SUS_0005.DBF"}, {}},
        {"no name", "", false, "SMITH", {"TABLE|100|SUSPEND|SMITH|SUS_0005.DBF"}, {}},
        {"refused",
         "BOB",
         true,
         "",
         {"TABLE|100|SUSPEND|BOB|SUS_0002.DBF"},
         {"Park Sale: The sale could not be parked under BOB.\n\nIt stays on the selling screen."}},
    };
    ini->Industry.SetValue(0);
    for (const Case &c : cases) {
        script->Answer("OnSetGeneralSuspendName", "SMITH");
        requests.clear();
        boxes.clear();
        sale.Clear();
        script->Fired.clear();
        transferFile("SUS_0002.DBF", {});
        transferFile("SUS_0005.DBF", {});
        if (c.refused)
            tableReplies["SUSPEND"] = {bar("STAT|TABLE_Suspend - \"BOB\" is not locked.")};
        else
            tableReplies.remove("SUSPEND");
        resumeFiles = {"SUS_0005.DBF"};
        main->SetTableName(c.table);
        tables->UseSuspendFile("SUS_0002.DBF");
        addLine("A");
        QString name;
        tables->SuspendGeneral(true, name);
        EXPECT_EQ(name, c.parkedAs) << c.name;
        EXPECT_EQ(requests.filter("|SUSPEND|"), c.suspends) << c.name;
        EXPECT_EQ(boxes, c.boxes) << c.name;
        EXPECT_EQ(sale.LineCount(), c.refused ? 1 : 0) << c.name;
        EXPECT_EQ(QFile::exists(data + "/Table/SUS_0002.DBF"), c.refused) << c.name;
        EXPECT_EQ(script->Fired.filter("OnHospitalityDone").size(), c.refused ? 0 : 1) << c.name;
    }
}

TEST_F(TableOps, ButtonOnABistroTableWithLinesChangesNothing)
{
    ini->Industry.SetValue(3);
    main->SetTableName("T4");
    tables->SetBistroTable(true);
    addLine("A");
    tables->SuspendResumeButton();
    EXPECT_EQ(main->StatusMsg, TStatMsg::msBistro);
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(state.GetTableName(), "T4");
    EXPECT_TRUE(requests.isEmpty());
}

// Covers are asked when a table is resumed for its order, once: a bistro order already under way
// (its first payment counted them) is resumed for a later payment without them.
TEST_F(TableOps, CoversAreAskedForAnOrderNotForALaterBistroPayment)
{
    ini->Industry.SetValue(1);
    ini->GetCovers.SetValue(true);
    script->Answer("OnGetCovers", "3");
    script->Answer("OnGetFrequentShopper", "");
    for (const bool bistro : {false, true}) {
        SCOPED_TRACE(bistro ? "bistro order under way" : "a table's order");
        script->Fired.clear();
        main->ResetForNewSale();
        transferFile("SUS_0001.DBF", {"A"});
        resumeFiles << "SUS_0001.DBF";
        tables->SetBistroTable(bistro);
        main->SetTableName("T1");
        ASSERT_TRUE(tables->ResumeTable(true, false));
        EXPECT_EQ(script->Fired.filter("OnGetCovers").size(), bistro ? 0 : 1);
        EXPECT_EQ(state.GetCovers(), bistro ? 0 : 3);
    }
    tables->SetBistroTable(false);
}

// A complete bistro sale resumes its paid orders only to send them to the kitchen and release the
// table: their covers were counted with the first order, so none are asked (the rows carry none).
// A table that cannot be resumed is left as it is.
TEST_F(TableOps, ACompleteBistroSaleAsksNoCovers)
{
    ini->Industry.SetValue(3);
    ini->GetCovers.SetValue(true);
    script->Answer("OnGetCovers", "3");
    script->Answer("OnGetFrequentShopper", "");
    for (const bool resumed : {true, false}) {
        SCOPED_TRACE(resumed ? "resumed" : "not resumed");
        script->Fired.clear();
        requests.clear();
        sent.clear();
        if (resumed) {
            transferFile("SUS_0001.DBF", {"A", "B"});
            resumeFiles << "SUS_0001.DBF";
        }
        tables->SetBistroTable(true);
        EXPECT_EQ(tables->CompleteBistroSale("T4"), resumed);
        EXPECT_TRUE(script->Fired.filter("OnGetCovers").isEmpty());
        EXPECT_EQ(state.GetCovers(), 0);
        EXPECT_EQ(requests.filter("|RESUME|"), QStringList{"TABLE|100|RESUME|T4"});
        EXPECT_EQ(sent.contains("TABLE|100|CLEAR|T4"), resumed);
        EXPECT_FALSE(tables->BistroTable());
        EXPECT_EQ(sale.LineCount(), 0);
    }
}

TEST_F(TableOps, ReleasingATable)
{
    struct Case {
        const char *table;
        int industry;
        QStringList sent;
    };
    const QList<Case> cases = {
        {"T1", 1, {"TABLE|100|SET|T1||||||.", "TABLE|100|CLEAR|T1"}},
        {"OTC", 1, {}},
        {"SMITH", 0, {"TABLE|100|SET|SMITH||||||.", "TABLE|100|CLEAR|SMITH", "TABLE|100|DELETE|SMITH"}},
    };
    for (const Case &c : cases) {
        ini->Industry.SetValue(c.industry);
        sent.clear();
        transferFile("SUS_0001.DBF", {"A"});
        main->SetTableName(c.table);
        tables->UseSuspendFile("SUS_0001.DBF");
        addLine("A");
        tables->ClearTable();
        EXPECT_EQ(sent, c.sent) << c.table;
        EXPECT_EQ(sale.LineCount(), 0) << c.table;
        EXPECT_FALSE(QFile::exists(data + "/Table/SUS_0001.DBF")) << c.table;
        EXPECT_EQ(tables->SuspendFileName(), "") << c.table;
    }
}

TEST_F(TableOps, ASaleThatDoesNotFitIsNotParked)
{
    transferFile("SUS_0001.DBF", {"OLD"});
    main->SetTableName("T1");
    tables->UseSuspendFile("SUS_0001.DBF");
    addLine("A");
    // A department of four digits has no room in the line's field.
    sale.GetItem(1).DEPT = 1000;
    EXPECT_THROW(tables->SuspendTable(), SilentAbort);
    EXPECT_EQ(boxes, QStringList{"Park Sale: Sale cannot be parked: DEPT of line 1 does not fit."});
    EXPECT_EQ(codesIn("SUS_0001.DBF"), QStringList{"OLD"});
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(sale.LineCount(), 1);
}

// The last preset discount (number 10) parks and comes back with its number.
TEST_F(TableOps, TheTenthPresetDiscountParksAndResumes)
{
    transferFile("SUS_0001.DBF", {});
    main->SetTableName("T1");
    tables->UseSuspendFile("SUS_0001.DBF");
    addLine("A");
    sale.GetItem(1).DISCRATE = 10;
    ASSERT_TRUE(tables->SuspendTable());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(norvik::test::readDbfRows(data + "/Table/SUS_0001.DBF").value(0).value("DISCRATE"), "10");
    main->SetTableName("T1");
    resumeFiles << "SUS_0001.DBF";
    ASSERT_TRUE(tables->ResumeTable(false, false));
    ASSERT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(sale.GetItem(1).DISCRATE, 10);
}

} // namespace
