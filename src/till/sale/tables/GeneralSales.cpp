// General (non-table) sales parked under a name, resumed by name, and the sales form's
// suspend/resume button.
#include "TableActions.h"
#include "till/sale/items/KavMain.h"

#include "till/sale/values/ParkedNames.h"

#include "core/base/Cp1252.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"


namespace norvik {

// Parks the sale in up to two stages of one loop. Without a transfer file, a pass finds a name,
// opens it on the server and stores the file name it gets; the next pass sees that file and parks
// the sale. Name stays empty on every way out that did not park, which is how the caller
// recognises a cancel or failure.
void TTableActions::SuspendGeneral(bool CallHospitalityDone, QString &Name)
{
    Name.clear();
    TSell &sale = Main.Sale();
    const SaleServices &globals = Main.Services();
    if (sale.LineCount() == 0)
        return;
    // The shopper's account is offered as a name once only. If the server refuses it, the next
    // pass asks the clerk instead of sending the same name for ever.
    bool shopperTried = false;
    for (;;) {
        if (!m_suspendFileName.isEmpty()) {
            const QString table = globals.State.GetTableName();
            if (table.isEmpty() || table == OverTheCounterTable()) {
                // The counter's transfer file (a till whose outlet changed to general sales), or one
                // left without its name, is no name to park under: it goes and a name is asked.
                DropSuspendFile();
                Main.SetTableName(QString());
                continue;
            }
            SendToKitchen(true);
            if (!SuspendTable()) {
                // A refused park keeps the sale: the cycle must not start a new one over it.
                globals.Ui.MessageOk(QStringLiteral("The sale could not be parked under ") + table +
                                         QStringLiteral(".\n\nIt stays on the selling screen."),
                                     QStringLiteral("Park Sale"));
                return;
            }
            // Filled in before the cycle runs, because HospitalityDone clears the table name for
            // general sales. The local copy taken above keeps the name.
            Name = table;
            if (CallHospitalityDone)
                HospitalityDone(QStringLiteral("TPosMain.SuspendGeneral"));
            return;
        }
        if (globals.State.GetTableName().isEmpty()) {
            if (!shopperTried) {
                shopperTried = true;
                Main.SetTableName(Main.Collaborators().ShopperAccount().trimmed());
            }
            if (globals.State.GetTableName().isEmpty())
                Main.SetTableName(Main.View.OnSetGeneralSuspendName());
            if (globals.State.GetTableName().isEmpty())
                return;
        }
        const QString store_ = Main.Store().GetStoreNumber();
        // A name the server does not accept is cleared, so the next pass has to find another; the
        // sale itself is untouched.
        if (!globals.Server.Tx(commandLine({QStringLiteral("TABLE"), store_, QStringLiteral("NEW"),
                                            globals.State.GetTableName(), QStringLiteral("9998"),
                                            QStringLiteral(" "),
                                            QStringLiteral(" "), QString(), QStringLiteral("0"), QString()}),
                               3, false)) {
            Main.SetTableName(QString());
            continue;
        }
        Main.RxTx.Clear();
        Main.RxTx.AddLine(
            commandBytes({QStringLiteral("TABLE"), store_, QStringLiteral("RESUME"),
                          globals.State.GetTableName()}));
        const QString file =
            globals.Server.SendQuery(Main.RxTx, 3) ? Cp1252::toUnicode(Main.RxTx.GetValue("RESUME")).trimmed()
                                                   : QString();
        // The reply is used as a file name, so only one that passes the transfer-name check is
        // kept. An empty reply is reported with the server's status, anything else with the
        // rejected name.
        if (!IsServerTransferName(file)) {
            const QString why = file.isEmpty() ? Cp1252::toUnicode(Main.RxTx.GetStat())
                                               : QStringLiteral("Invalid transfer file name : ") + file;
            globals.Ui.BugTrack(QStringLiteral("ResumeGeneral ") + why);
            globals.Ui.MessageOk(why, QStringLiteral("ResumeGeneral"));
            return;
        }
        // With the file set, the next pass takes the parking branch above.
        m_suspendFileName = file;
    }
}

void TTableActions::ResumeGeneralSale()
{
    const QString name = Main.View.OnGetGeneralResumedName().trimmed();
    // Tested before the reset, so cancelling the choice changes nothing.
    if (name.isEmpty())
        return;
    Main.ResetForNewSale();
    Main.SetTableName(name);
    if (name != OverTheCounterTable())
        ResumeTable(true, false);
    // Nothing was loaded, so a general-sales till drops the name; otherwise the next sale would be
    // parked under it without asking.
    if (Main.Sale().LineCount() == 0 && Main.Store().GetIndustry() == 0)
        Main.SetTableName(QString());
}

void TTableActions::SuspendResumeButton()
{
    const SaleServices &globals = Main.Services();
    TSell &sale = Main.Sale();
    if (Main.Store().GetIndustry() != 0) {
        // A bistro table with lines stays on screen; the press only shows its status and returns
        // to the grid.
        if (m_bistroTable && sale.LineCount() > 0) {
            Main.SetStatusMsg(TStatMsg::msBistro);
            Main.FocusSellGrid(false);
            return;
        }
        // Must be set before the call: it makes the clerk-interrupt cycle ask for a clerk even
        // when the sale had no lines, and HospitalityDone clears it at its end. The text passed is
        // compared there too, so it must stay identical to that file's constant.
        m_fromSuspendButton = true;
        HospitalityDone(QStringLiteral("TKavMain.SuspendResumeButton"));
        return;
    }
    if (sale.LineCount() == 0) {
        ResumeGeneralSale();
        Main.SetStatusMsg(Main.StatusMsg);
        return;
    }
    QString name;
    // The tests run left to right, so the question appears only when nothing is part paid and the
    // setting is on.
    if (Main.Money().PartPaidAmount().isZero() &&
        Main.Ini().ReadBool(Setting::AskQuotation) &&
        globals.Ui.MessageYesNo(QStringLiteral("Is this a quotation?"), QStringLiteral("Quotation"))) {
        // Parked without the closing cycle, so that the quotation has a name to print under. The
        // sale is then resumed under that name for the print.
        SuspendGeneral(false, name);
        Main.SetTableName(name);
        if (!name.trimmed().isEmpty()) {
            ResumeTable(true, false);
            globals.State.StampTime(globals.Clock.Now());
            globals.Ui.PrintInvoice(globals.State.GetTableName(), true, false, 1, true);
        }
    }
    // Parks the sale, including a quotation just resumed and printed, and this time runs the cycle
    // that starts the next sale.
    SuspendGeneral(true, name);
    Main.FocusSellGrid(false);
}

} // namespace norvik
