// The end-of-sale cycle of hospitality outlets: save the sale to its table, start the next sale,
// sign a clerk on and resume the next table, within the configured time-out.
#include "TableActions.h"
#include "till/sale/items/KavMain.h"

#include "till/sale/values/ParkedNames.h"

#include "core/base/Exceptions.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

namespace {

const QString TotalClick = QStringLiteral("TfMain.ID_TotalClick");
const QString SuspendButton = QStringLiteral("TKavMain.SuspendResumeButton");

enum Industry { Manual = 0, FineDining = 1, ClerkInterrupt = 2, Bistro = 3 };

// Rounds of a waiting loop: each starts at least HospitalityRoundMs after the one before, the
// wait spent in the hub's yield; none starts once TimeOut has passed since the first, nor once the
// program is ending (its dialogs then close at once, and each round would only wait).
class Rounds {
public:
    Rounds(const SaleServices &Services, int TimeOut)
        : m_services(Services), m_timeOut(TimeOut), m_start(Services.Clock.Ticks())
    {
    }
    // False when the time is up.
    bool next()
    {
        if (ApplicationTerminating())
            return false;
        if (m_last < 0) {
            m_last = m_services.Clock.Ticks();
            return true;
        }
        for (qint64 now = m_services.Clock.Ticks(); now - m_last < TPosMain::HospitalityRoundMs;
             now = m_services.Clock.Ticks())
            m_services.Ui.YieldFor(int(TPosMain::HospitalityRoundMs - (now - m_last)));
        m_last = m_services.Clock.Ticks();
        return m_last - m_start <= m_timeOut;
    }
    // The time-out counts again from now.
    void restart() { m_start = m_services.Clock.Ticks(); }

private:
    const SaleServices &m_services;
    const qint64 m_timeOut;
    qint64 m_start;
    qint64 m_last = -1;
};

} // namespace

void TTableActions::ChangeClerk()
{
    const SaleServices &globals = Main.Services();
    globals.Trace.TraceStart(QStringLiteral("TPosMain.ChangeClerk"));
    Main.View.OnChangeClerk();
    globals.Trace.TraceStop(QStringLiteral("TPosMain.ChangeClerk"));
}

void TTableActions::AskSeat(bool Ask)
{
    if (Ask && Main.Ini().ReadBool(Setting::GetSeat) &&
        Main.Services().State.GetTableName() != OverTheCounterTable() && Main.Store().IsTableService())
        Main.CurrentSeat = Main.View.OnGetSeat().left(3);
}

void TTableActions::HospitalityDone(const QString &Caller)
{
    const SaleServices &globals = Main.Services();
    globals.Trace.TraceStart(QStringLiteral("TPosMain.HospitalityDone: called from ") + Caller);
    Main.CurrentSeat.clear();
    TPosClerk &clerk = Main.Clerk();
    auto noClerk = [&clerk] { return clerk.Number.trimmed().isEmpty(); };
    TSell &sale = Main.Sale();
    TStore &settings = Main.Store();
    const int industry = settings.GetIndustry();
    const int timeOut = Config().HospitalityTimeOut;

    // The suspend/resume button's press counts for this cycle only.
    auto finish = [&] {
        m_fromSuspendButton = false;
        Main.View.OnHospitalityDone();
        globals.Trace.TraceStop(QStringLiteral("TPosMain.HospitalityDone"));
    };

    if (industry != Manual) {
        const bool hadLines = sale.LineCount() > 0;
        if (!(globals.State.GetTableName().trimmed().isEmpty() && Caller == TotalClick)) {
            globals.Trace.TracePoint(QStringLiteral("SaveTable"));
            if (!SaveTable(Caller) && hadLines) {
                finish();
                return;
            }
        }
        Main.ResetForNewSale();
        settings.UpdateStockAndPLU(2, globals.Paths.DataPath);

        if (industry == FineDining || industry == Bistro) {
            Rounds rounds(globals, timeOut);
            while (rounds.next()) {
                globals.Trace.TracePoint(QStringLiteral("IndWithTables - repeat loop inner"));
                if (settings.GetPopClerk() || noClerk())
                    ChangeClerk();
                if (settings.GetTableDemand() && Caller != SuspendButton) {
                    Main.SetTableName(OverTheCounterTable());
                } else {
                    Main.SetTableName(QString());
                    // Without a table plan no table can be chosen: sell without one at once.
                    if (!Main.View.HasTablePlan())
                        break;
                    m_tableActionDone = false;
                    Main.SetTableName(Main.View.OnTableArrayResume(false));
                }
                if (globals.State.GetTableName().isEmpty()) {
                    // The plan closed after working on a table (kitchen, bill, pay): the clerk
                    // chose none yet, however long the work took.
                    if (m_tableActionDone)
                        rounds.restart();
                    continue;
                }
                m_bistroTable = Main.DataModule("The hospitality cycle")
                                       .GetTableStatus(globals.State.GetTableName()) == u'K';
                if (ResumeTable(true, true))
                    break;
            }
            // The plan closed without a table (its OK, or the time ran out): the sale is sold over
            // the counter, as with the plan's counter button.
            if (globals.State.GetTableName().isEmpty() && Main.View.HasTablePlan() && !ApplicationTerminating()) {
                Main.SetTableName(OverTheCounterTable());
                m_bistroTable = false;
                ResumeTable(true, true);
            }
            m_emptyAfterResume = sale.LineCount() == 0;
        } else if (industry == ClerkInterrupt) {
            globals.Trace.TracePoint(QStringLiteral("IndWaiter"));
            if (hadLines || m_fromSuspendButton || settings.GetPopClerk() || noClerk())
                ChangeClerk();
            Rounds rounds(globals, timeOut);
            for (bool first = true; rounds.next(); first = false) {
                globals.Trace.TracePoint(QStringLiteral("IndWaiter repeat loop"));
                if (!first)
                    ChangeClerk();
                Main.SetTableName(clerk.ShortNumber);
                Main.DataModule("The hospitality cycle").GetTableStatus(globals.State.GetTableName());
                if (ResumeTable(true, false))
                    break;
            }
        } else {
            ChangeClerk();
        }
    } else {
        globals.Trace.TraceStart(QStringLiteral("TPosMain.HospitalityDone indGeneral"));
        Main.ResetForNewSale();
        Main.SetTableName(QString());
        settings.UpdateStockAndPLU(2, globals.Paths.DataPath);
        if (settings.GetPopClerk() || noClerk())
            ChangeClerk();
        if (settings.GetFreqStart()) {
            globals.Trace.TracePoint(QStringLiteral("FrequentShopper"));
            Main.FrequentShopper();
        }
        globals.Trace.TracePoint(QStringLiteral("GetHappyHour"));
        Main.GetHappyHour();
        globals.Trace.TraceStop(QStringLiteral("IndGeneral"));
    }
    // The clerk is on and no sale is on screen: a sale part paid before the till stopped opens
    // again now, on the sales screen.
    if (sale.LineCount() == 0)
        Main.Collaborators().ReopenHeld();
    finish();
}

} // namespace norvik
