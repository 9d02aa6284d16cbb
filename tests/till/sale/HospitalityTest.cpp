// The end-of-sale cycle with a scripted server and an injected tick source: the table plan asked
// again until the time-out, rounds at least 200 ms apart, over-the-counter outlets and waiters.
#include "support/till/TableOpsFixture.h"

#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavIni.h"
#include "till/sale/values/KavClerk.h"

#include <QRegularExpression>

#include <cstdlib>

using namespace norvik;
using namespace data_test;

namespace {

class Hospitality : public table_test::TableOps {
protected:
    void SetUp() override
    {
        TableOps::SetUp();
        till.Clock.SetTickSource([this] { return tick; });
        till.Ui.OnFired = [this, fired = till.Ui.OnFired](const QString &name, const QStringList &args) {
            if (fired)
                fired(name, args);
            if (name != u"YieldFor")
                return;
            const int ms = args.value(0).toInt();
            yields << ms;
            tick += ms;
        };
        clerk->Number = "12";
        clerk->ShortNumber = "   12";
        Config().HospitalityTimeOut = 10000;
    }

    int fired(const QString &event) const
    {
        return script->Fired.filter(QRegularExpression("^" + event)).size();
    }

    qint64 tick = 1000;
    QList<int> yields;
};

TEST_F(Hospitality, TablePlanIsAskedAgainUntilTheTimeOut)
{
    ini->Industry.SetValue(1);
    main->SetTableName("");
    tables->HospitalityDone("TfMain.ID_TotalClick");
    // Rounds at 0, 200, ... 10000 ms: 51 plans, each wait in the yield.
    EXPECT_EQ(fired("OnTableArrayResume"), 51);
    EXPECT_EQ(yields.size(), 51);
    for (int ms : yields)
        EXPECT_EQ(ms, TPosMain::HospitalityRoundMs);
    EXPECT_TRUE(requests.filter("|SUSPEND|").isEmpty()) << "a paid sale without a table saves nothing";
    // No table chosen: the next sale is sold over the counter, as with the plan's counter button.
    EXPECT_EQ(state.GetTableName(), "OTC");
    EXPECT_EQ(requests.filter("|RESUME|"), QStringList{"TABLE|100|RESUME|OTC"});
    EXPECT_EQ(fired("OnHospitalityDone"), 1);
}

// The plan closed after work on a table (kitchen, bill, pay) that took longer than the time-out is
// shown again: the clerk has not chosen a table yet. Closed without a choice, the time-out holds.
TEST_F(Hospitality, TablePlanAfterATableActionIsShownAgain)
{
    ini->Industry.SetValue(1);
    transferFile("SUS_0001.DBF", {});
    resumeFiles << "SUS_0001.DBF";
    int plans = 0;
    script->Hook("OnTableArrayResume", [this, &plans](const QStringList &) {
        ++plans;
        if (plans == 1) {
            tick += 20000;
            tables->NoteTableAction();
            return QString();
        }
        return QStringLiteral("T1");
    });
    main->SetTableName("");
    tables->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(plans, 2);
    EXPECT_EQ(state.GetTableName(), "T1");
    EXPECT_EQ(requests.filter("|RESUME|"), QStringList{"TABLE|100|RESUME|T1"});

    // Without an action the time spent on the plan counts.
    plans = 0;
    script->Hook("OnTableArrayResume", [this, &plans](const QStringList &) {
        ++plans;
        tick += 20000;
        return QString();
    });
    main->SetTableName("");
    requests.clear();
    tables->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(state.GetTableName(), "OTC");
    EXPECT_EQ(requests.filter("|RESUME|"), QStringList{"TABLE|100|RESUME|OTC"});
}

// Suspend without a table: the lines stay, no new sale starts, no table is asked for.
TEST_F(Hospitality, SuspendWithoutATableKeepsTheSale)
{
    ini->Industry.SetValue(1);
    main->SetTableName("");
    addLine("A");
    tables->HospitalityDone("TKavMain.SuspendResumeButton");
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(fired("OnTableArrayResume"), 0);
    EXPECT_EQ(fired("OnHospitalityDone"), 1);
    EXPECT_EQ(boxes.filter("Nothing Saved: ").size(), 1);
}

// A till without a table plan signs the clerk on once and sells without a table at once.
TEST_F(Hospitality, NoTablePlanEndsTheCycleAtOnce)
{
    for (int industry : {1, 3}) {
        script->Fired.clear();
        yields.clear();
        ini->Industry.SetValue(industry);
        store->SetPopClerk(true);
        script->TablePlan = false;
        main->SetTableName("");
        tables->HospitalityDone("TfMain.ID_TotalClick");
        EXPECT_EQ(fired("OnChangeClerk"), 1) << industry;
        EXPECT_TRUE(yields.isEmpty()) << industry;
        EXPECT_EQ(state.GetTableName(), "") << industry;
        EXPECT_TRUE(requests.filter("|RESUME|").isEmpty()) << industry;
        EXPECT_EQ(fired("OnHospitalityDone"), 1) << industry;
    }
}

TEST_F(Hospitality, NextTableIsResumed)
{
    struct Case {
        const char *name;
        int industry;
        bool tableDemand;
        const char *caller;
        const char *resumed;
        int plans;
    };
    const QList<Case> cases = {
        {"fine dining", 1, false, "TfMain.ID_TotalClick", "TABLE|100|RESUME|T7", 1},
        {"table demand", 1, true, "TfMain.ID_TotalClick", "TABLE|100|RESUME|OTC", 0},
        {"table demand from the button", 3, true, "TKavMain.SuspendResumeButton", "TABLE|100|RESUME|T7", 1},
        {"waiter", 2, false, "TfMain.ID_TotalClick", "TABLE|100|RESUME|12", 0},
    };
    for (const Case &c : cases) {
        main->ResetForNewSale();
        transferFile("SUS_0001.DBF", {"A"});
        requests.clear();
        script->Fired.clear();
        ini->Industry.SetValue(c.industry);
        store->SetTableDemand(c.tableDemand);
        main->SetTableName("");
        script->Answer("OnTableArrayResume", "T7");
        resumeFiles = {"SUS_0001.DBF"};
        tables->HospitalityDone(c.caller);
        EXPECT_EQ(requests.filter("|RESUME|"), QStringList{c.resumed}) << c.name;
        EXPECT_EQ(fired("OnTableArrayResume"), c.plans) << c.name;
        EXPECT_EQ(fired("OnHospitalityDone"), 1) << c.name;
        EXPECT_EQ(tables->SuspendFileName(), "SUS_0001.DBF") << c.name;
    }
}

// The suspend/resume button signs a waiter on again for its own cycle only: the next cycle of an
// empty sale keeps the waiter.
TEST_F(Hospitality, TheButtonSignsAWaiterOnForItsCycleOnly)
{
    ini->Industry.SetValue(2);
    store->SetPopClerk(false);
    struct Step {
        const char *name;
        bool button;
        int clerkAsked;
    };
    for (const Step &step : {Step{"button", true, 1}, Step{"total", false, 0}}) {
        script->Fired.clear();
        transferFile("SUS_0001.DBF", {});
        resumeFiles = {"SUS_0001.DBF"};
        if (step.button)
            tables->SuspendResumeButton();
        else
            tables->HospitalityDone("TfMain.ID_TotalClick");
        EXPECT_EQ(fired("OnChangeClerk"), step.clerkAsked) << step.name;
        EXPECT_EQ(fired("OnHospitalityDone"), 1) << step.name;
        EXPECT_FALSE(tables->FromSuspendButton()) << step.name;
        EXPECT_EQ(state.GetTableName().trimmed(), "12") << step.name;
    }
}

TEST_F(Hospitality, ASaleThatCannotBeSavedEndsTheCycle)
{
    ini->Industry.SetValue(1);
    main->SetTableName("T1");
    tables->UseSuspendFile("SUS_0001.DBF");
    transferFile("SUS_0001.DBF", {});
    addLine("A");
    tableReplies["SUSPEND"] = {bar("STAT|TABLE_Suspend - \"T1\" is not locked.")};
    tables->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(sale.LineCount(), 1);
    EXPECT_EQ(fired("OnTableArrayResume"), 0);
    EXPECT_EQ(fired("OnHospitalityDone"), 1);
}

// A program asked to end (SIGTERM at the table plan) closes its dialogs at once: the cycle asks for
// no table and ends without waiting out the time-out. In a child process: the flag is one-way.
TEST_F(Hospitality, AnEndingProgramLeavesTheCycleAtOnce)
{
    ini->Industry.SetValue(1);
    main->SetTableName("");
    EXPECT_EXIT(
        {
            SetApplicationTerminating();
            tables->HospitalityDone("TfMain.ID_TotalClick");
            const bool atOnce = fired("OnTableArrayResume") == 0 && yields.isEmpty() && fired("OnHospitalityDone") == 1;
            std::_Exit(atOnce ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
