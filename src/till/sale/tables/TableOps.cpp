// Tables and parked sales: resuming a table's sale from the server, parking it again, releasing
// the table, saving an over-the-counter sale to a table and sending kitchen items.
#include "ParkedRows.h"
#include "core/FileResolver.h"
#include "TableActions.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/values/KavClerk.h"

#include "till/sale/values/ParkedNames.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/SalesView.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QList>

namespace norvik {

namespace {

// The data module's general table pointed at a transfer file, put back however the work ends.
class TransferTable {
public:
    // Keeps a reference to the shared table, not a table of its own, so nothing else may use
    // tGeneric while this object lives. Opening is left to the user, who chooses exclusive or
    // shared.
    TransferTable(TDM &Dm, const QString &Folder, const QString &File) : m_table(Dm.tGeneric)
    {
        // Closed before the names change; the old folder and name are noted so the destructor can
        // put them back.
        m_table.Close();
        m_folder = m_table.DatabaseName;
        m_name = m_table.TableName;
        m_table.DatabaseName = Folder;
        m_table.TableName = File;
    }
    ~TransferTable()
    {
        // A destructor that throws while another exception is under way would end the program, so
        // a failing close is swallowed. The names are put back either way, and the table is left
        // closed.
        try {
            m_table.Close();
        } catch (...) {
        }
        m_table.DatabaseName = m_folder;
        m_table.TableName = m_name;
    }
    TransferTable(const TransferTable &) = delete;
    TransferTable &operator=(const TransferTable &) = delete;
    TDbfDataSet &operator*() { return m_table; }

private:
    TDbfDataSet &m_table;
    QString m_folder;
    QString m_name;
};

// The lines of Sale's kitchen items not yet sent: lines of a kitchen-flagged item, or lines that
// belong to one (they follow its kitchens), whose quantity sent differs from their quantity.
QList<int> unsentKitchenLines(const TSell &Sale)
{
    // One pass over the lines, returning 1-based line numbers in ascending order.
    QList<int> unsent;
    bool kitchen = false;
    for (int i = 1; i <= Sale.LineCount(); ++i) {
        const TISell &l = Sale.GetItem(i);
        if (l.GetItemKind() == 0 || i == 1)
            kitchen = l.KP1 || l.KP2 || l.KP3 || l.KP4 || l.KP5;
        // Any difference counts, not just a shortfall: 3 sent and a quantity now of 2 is also news
        // for the kitchen.
        if (kitchen && l.KPQTY != l.QTY)
            unsent << i;
    }
    return unsent;
}

} // namespace

TTableActions::TTableActions(TPosMain &Controller) : Main(Controller) {}

void TTableActions::WriteSuspendFile()
{
    // The file is opened exclusively, checked for misfits, emptied and only then written. The
    // order matters: a sale that does not fit is refused while the former rows are still there.
    TSell &sale = Main.Sale();
    TransferTable t(Main.DataModule("A table's transfer file"), Main.Services().Paths.GetTablePath(),
                    m_suspendFileName);
    (*t).OpenExclusive();
    // The open file is passed along so that its actual field widths are used in the check.
    const QString misfit = ParkMisfit(sale, &*t);
    if (!misfit.isEmpty()) {
        Main.Services().Ui.MessageOk(misfit, QStringLiteral("Park Sale"));
        // The clerk has already seen the reason. Throwing, rather than returning, keeps
        // SuspendTable from telling the server about a file that was not written.
        throw SilentAbort();
    }
    const int rows = sale.LineCount() + sale.PartPayCount;
    // Progress is shown from four rows on.
    const bool shown = rows > 3;
    if (shown)
        Main.View.OnShowProgress(1, 1, rows);
    // Takes the progress display away on a thrown error as well as on a normal end.
    struct Hide {
        TPosMain &main;
        bool shown;
        ~Hide()
        {
            if (shown)
                main.View.OnHideProgress();
        }
    } hide{Main, shown};
    // The shopper's account from the controller's collaborators unless the sale has its own hook.
    const auto keepAccount = sale.Park.ShopperAccount;
    // Holds keepAccount by reference, which works because that local is declared earlier and so is
    // destroyed later.
    struct Restore {
        TSell &sale;
        const std::function<QString()> &hook;
        ~Restore() { sale.Park.ShopperAccount = hook; }
    } restore{sale, keepAccount};
    if (!keepAccount)
        sale.Park.ShopperAccount = [&shopper = Main.Collaborators()] { return shopper.ShopperAccount(); };
    (*t).Table().table().zap();
    SaveParkedSale(sale, *t, [this, shown](int done) {
        if (shown)
            Main.View.OnShowProgress(-1, done, -1);
    });
    (*t).Table().table().flush();
}

void TTableActions::ReadSuspendFile(bool Append)
{
    TSell &sale = Main.Sale();
    // Copies, not references: the sale's own hooks may be replaced below, and these are what is
    // put back afterwards.
    const auto keepShopperHook = sale.Park.SetFrequentShopper;
    const auto keepExtras = sale.Park.ItemExtras;
    Main.Busy = true;
    // Declared outside the guard, which refers to it, because its value is known only once the
    // file is open and its rows are counted.
    bool shown = false;
    // Progress, the shopper hook and Busy are put back however the reading ends.
    struct Done {
        TPosMain &main;
        TSell &sale;
        const std::function<void(const QString &)> &hook;
        bool &shown;
        const std::function<void(TISell &)> &extras;
        ~Done()
        {
            sale.Park.SetFrequentShopper = hook;
            sale.Park.ItemExtras = extras;
            if (shown)
                main.View.OnHideProgress();
            main.Busy = false;
        }
    };
    {
        // Created before the table object, so on leaving the block the file is closed first and
        // then the hooks, the progress display and Busy are put back. The grid work after the
        // block thus runs with Busy already false.
        Done done{Main, sale, keepShopperHook, shown, keepExtras};
        // Breaks, stock code and kitchen caption come from the item cache when one is open.
        TDMS *data = Main.Data.ItemCache();
        // The controller's own cache comes first, then the one of the data module's item cache;
        // with neither, lines keep only what their rows hold.
        TSQL_PLU *cache = Main.ItemCache ? Main.ItemCache : (data ? data->SQL_PLU() : nullptr);
        // A hook the sale already has takes precedence over the cache lookup.
        if (!keepExtras && cache)
            sale.Park.ItemExtras = [cache](TISell &line) {
                // An item the cache does not know leaves the line as it was parked.
                if (!cache->Find(line.CODE))
                    return;
                const Currency breaks[5] = {cache->PB1(), cache->PB2(), cache->PB3(), cache->PB4(),
                                            cache->PB5()};
                for (int n = 1; n <= 5; ++n)
                    line.SetQtyBreak(n, breaks[n - 1]);
                line.STOCKCODE = cache->GetExtraText(0);
                line.KPCAPTION = cache->GetExtraText(1);
            };
        // DoSaveTable appends to join an over-the-counter sale to a table's sale; otherwise the
        // lines on screen give way to the file's.
        if (!Append)
            sale.ClearItems();
        TransferTable t(Main.DataModule("A table's transfer file"), Main.Services().Paths.GetTablePath(),
                    m_suspendFileName);
        (*t).Open();
        const int rows = int((*t).Table().table().recordCount());
        shown = rows > 3;
        if (shown)
            Main.View.OnShowProgress(1, 1, rows);
        (*t).First();
        // As with the extras, the view is only used when the sale has no hook of its own.
        if (!keepShopperHook)
            sale.Park.SetFrequentShopper = [&view = Main.View](const QString &Account) {
                view.OnSetFrequentShopper(Account);
            };
        LoadParkedSale(sale, *t, Append, [this, shown](int row) {
            if (shown)
                Main.View.OnShowProgress(-1, row, -1);
        });
    }
    if (Main.HasViewPart(TSalesViewPart::SellGrid)) {
        Main.AppendBlankRow();
        Main.FocusSellGrid(true);
    }
}

bool TTableActions::ResumeTable(bool AskPrompts, bool AskSeat)
{
    const SaleServices &globals = Main.Services();
    Main.RxTx.Clear();
    // The server is asked for the table and answers with the name of its transfer file. Up to the
    // check of that name a failure returns false with the sale on screen and the current file name
    // untouched, which DoSaveTable relies on when it asks for another table.
    Main.RxTx.AddLine(commandBytes(
        {QStringLiteral("TABLE"), Main.Store().GetStoreNumber(), QStringLiteral("RESUME"),
         globals.State.GetTableName()}));
    if (!globals.Server.SendQuery(Main.RxTx, 3)) {
        globals.Ui.BugTrack(QStringLiteral("ResumeTable ") + Cp1252::toUnicode(Main.RxTx.GetStat()));
        return false;
    }
    const QString file = Cp1252::toUnicode(Main.RxTx.GetValue("RESUME")).trimmed();
    if (file.isEmpty())
        return false;
    // The name is later joined to the table folder to read, write and remove the file, so it must
    // have the form of a transfer name before it is kept.
    if (!IsServerTransferName(file)) {
        globals.Ui.BugTrack(QStringLiteral("ResumeTable - Invalid transfer file name : ") + file);
        return false;
    }
    // Taken from the reply now but shown only after the file is read, when there is a bill on
    // screen to compare.
    const QString mismatch = Cp1252::toUnicode(Main.RxTx.GetValue("ERROR")).trimmed();
    m_suspendFileName = file;
    Main.ResetForNewSale();
    // The sale of a bistro table stays empty here, so the test below marks that table as fresh.
    if (!m_bistroTable)
        ReadSuspendFile(false);
    // A table that holds no order yet may start a bistro order at the payment.
    m_freshTable = Main.Sale().LineCount() == 0 && Main.Sale().PartPayCount == 0;
    if (!mismatch.isEmpty()) {
        globals.Ui.BugTrack(mismatch);
        if (TDM *dm = Main.Data.DataModule())
            dm->NoteMismatch();
        globals.Ui.MessageOk(QStringLiteral("Please verify that all items are present on the bill."),
                             QStringLiteral("Check the bill"));
    }
    if (AskPrompts) {
        // A bistro order already under way counted its covers with its first payment: a later
        // payment asks none and books none.
        if (!m_bistroTable && globals.State.GetCovers() == 0 &&
            globals.State.GetTableName() != OverTheCounterTable() &&
            Main.Store().IsTableService() && Main.Ini().ReadBool(Setting::GetCovers))
            globals.State.SetCovers(Main.View.OnGetCovers());
        // Asks for a shopper only if the resumed sale did not bring one.
        if (Main.Store().GetFreqStart() && Main.View.OnGetFrequentShopper().trimmed().isEmpty())
            Main.FrequentShopper();
        // The parameter has the same name as the method and hides it, hence the explicit this.
        this->AskSeat(AskSeat);
    }
    Main.GetHappyHour();
    return true;
}

bool TTableActions::SuspendTable()
{
    const SaleServices &globals = Main.Services();
    // Both names go into the command, so without either there is nothing to park and the sale
    // stays.
    if (globals.State.GetTableName().isEmpty() || m_suspendFileName.isEmpty())
        return false;
    // The file is complete before the server hears of it. A misfit throws here, so no command goes
    // out and the sale stays on screen.
    WriteSuspendFile();
    QStringList fields{QStringLiteral("TABLE"), Main.Store().GetStoreNumber()};
    if (m_bistroTable)
        fields << QStringLiteral("BISTRO") << QStringLiteral("ADD");
    else
        fields << QStringLiteral("SUSPEND");
    // For an ordinary table the command reads TABLE, store number, SUSPEND, table name, file name;
    // a bistro table has BISTRO and ADD in place of SUSPEND.
    fields << globals.State.GetTableName() << m_suspendFileName;
    Main.RxTx.Clear();
    Main.RxTx.AddLine(commandBytes(fields));
    const bool ok = globals.Server.SendQuery(Main.RxTx, 3);
    if (ok) {
        // Told while the parked sale is still the current one, since the reset below starts
        // another. If the server refuses, none of these steps run and table name, file name and
        // sale are kept for a new try.
        Main.Collaborators().SaleParked(Main.Sale().Identity());
        Main.SetTableName(QString());
        Main.ResetForNewSale();
        m_suspendFileName.clear();
    } else {
        globals.Ui.BugTrack(QStringLiteral("SuspendTable ") + Cp1252::toUnicode(Main.RxTx.GetStat()));
    }
    return ok;
}

bool TTableActions::CompleteBistroSale(const QString &Table)
{
    // Must be off before the resume: with it on, ResumeTable would skip the file and there would
    // be no items to send.
    m_bistroTable = false;
    Main.SetTableName(Table);
    if (!ResumeTable(false, false))
        return false;
    // Comes before the release, which resets the sale and with it the items to send. No bill is
    // asked for.
    SendToKitchen(false);
    ClearTable();
    return true;
}

void TTableActions::SetTableCustomer(const QString &Text)
{
    const SaleServices &globals = Main.Services();
    QStringList fields{QStringLiteral("TABLE"), Main.Store().GetStoreNumber(), QStringLiteral("SET"),
                       globals.State.GetTableName()};
    // Number, both letters, reservation and value left as they are; the text is the display field.
    for (int i = 0; i < 5; ++i)
        fields << QString();
    // Four fields and five empty ones come before it, so the text is the tenth field of the
    // command.
    fields << Text;
    globals.Server.Tx(commandLine(fields), 3, true);
}

void TTableActions::DropSuspendFile()
{
    // With an empty name the path below would be the table folder itself.
    if (m_suspendFileName.isEmpty())
        return;
    FileResolver::removeInSubfolder(Main.Services().Paths.GetTablePath() + m_suspendFileName);
    m_suspendFileName.clear();
}

void TTableActions::ClearTable()
{
    const SaleServices &globals = Main.Services();
    if (globals.State.GetTableName().isEmpty())
        return;
    const bool counter = globals.State.GetTableName() == OverTheCounterTable();
    // The counter has no table row on the server: nothing to set or clear there.
    if (!counter)
        SetTableCustomer(QStringLiteral("."));
    const QString store_ = Main.Store().GetStoreNumber();
    // If the server does not clear the table, the file and the sale on screen are left alone, so
    // the table keeps its contents. Only after a clear, or for the counter, does the release go
    // on.
    if (!counter &&
        !globals.Server.Tx(
            commandLine({QStringLiteral("TABLE"), store_, QStringLiteral("CLEAR"),
                         globals.State.GetTableName()}),
            3, true))
        return;
    DropSuspendFile();
    if (Main.Store().GetIndustry() == 0)
        globals.Server.Tx(
            commandLine({QStringLiteral("TABLE"), store_, QStringLiteral("DELETE"),
                         globals.State.GetTableName()}),
            3, true);
    // Last, because the commands above still take the table name from the state.
    Main.ResetForNewSale();
}

bool TTableActions::SaveTable(const QString &Caller)
{
    // Counts down when the call ends, even by an exception such as the one for a misfit; otherwise
    // one refused park would block all later saves.
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_saveTableDepth);
    // This call has already counted itself, so the outermost one sees 1 and one started inside it
    // sees 2 and is refused.
    if (m_saveTableDepth > 1) {
        Main.Services().Ui.BugTrack(QStringLiteral("TPosMain.SaveTable - Re-entrancy problem : ") + Caller);
        return false;
    }
    return DoSaveTable();
}

bool TTableActions::DoSaveTable()
{
    const SaleServices &globals = Main.Services();
    TSell &sale = Main.Sale();
    if (globals.State.GetTableName().isEmpty()) {
        // Nothing is on screen that could be lost, so this counts as success.
        if (sale.LineCount() == 0 && sale.PartPayCount == 0)
            return true;
        // A sale is only emptied once parked, booked or cancelled: without a table it stays.
        globals.Ui.MessageOk(QStringLiteral("The sale has no table name, so it was not saved to a table.\n\n"
                                            "It stays on the selling screen."),
                             QStringLiteral("Nothing Saved"));
        return false;
    }
    if (globals.State.InRefundMode()) {
        Main.Calc().ToggleRefund();
        if (Main.HasViewPart(TSalesViewPart::RefundLabel))
            Main.View.SetRefundVisible(false);
    }
    if (globals.State.GetTableName() == OverTheCounterTable()) {
        // An empty counter sale needs no table. Its leftover file is removed, and false tells the
        // caller that nothing was saved.
        if (sale.LineCount() == 0 && sale.PartPayCount == 0) {
            DropSuspendFile();
            return false;
        }
        if (!globals.Ui.MessageYesNo(QStringLiteral("Incomplete Sale - What Now?\n\nSave the current sale to a table?"),
                                     QStringLiteral("Incomplete Sale - What Now?")))
            return false;
        // No table can be chosen without a plan: the sale stays instead of asking for ever.
        if (!Main.View.HasTablePlan()) {
            globals.Ui.MessageOk(QStringLiteral("There is no table plan to choose a table from, so the sale was "
                                                "not saved to a table.\n\nIt stays on the selling screen."),
                                 QStringLiteral("Nothing Saved"));
            return false;
        }
        WriteSuspendFile();
        // Remembered because ResumeTable replaces the current file name with that of the chosen
        // table.
        const QString otcFile = m_suspendFileName;
        // Ends only when a table other than the counter has been chosen and resumed. The counter
        // sale is already in its file by then.
        while (globals.State.GetTableName() == OverTheCounterTable()) {
            // Read before the resume, which resets the sale and may bring the table's own shopper.
            const QString shopper = Main.View.OnGetFrequentShopper();
            const QString table = Main.View.OnTableArrayResume(true);
            Main.SetTableName(table);
            // Closing the plan without a choice puts the counter's name back, so the loop asks
            // again.
            if (table.isEmpty() || table == OverTheCounterTable()) {
                Main.SetTableName(OverTheCounterTable());
                continue;
            }
            if (ResumeTable(true, false)) {
                // ReadSuspendFile works on the current file name, so the names are swapped for the
                // append. If the counter's file is A and the table's is B, B is read by the
                // resume, A is appended and removed, and B is current again for SuspendTable to
                // write the joined sale into.
                const QString resumedFile = m_suspendFileName;
                m_suspendFileName = otcFile;
                ReadSuspendFile(true);
                FileResolver::removeInSubfolder(globals.Paths.GetTablePath() + otcFile);
                m_suspendFileName = resumedFile;
                // A shopper given on the counter sale takes the place of the table's.
                if (!shopper.trimmed().isEmpty())
                    Main.View.OnSetFrequentShopper(shopper);
            } else {
                Main.SetTableName(OverTheCounterTable());
            }
        }
    }
    // Goes before the park, so the quantities sent are on the lines when they are written to the
    // file.
    SendToKitchen(true);
    // A refused park keeps the sale: the cycle must not start a new one over it.
    return SuspendTable();
}

void TTableActions::SendToKitchen(bool PrintBill)
{
    TSell &cancel = Main.KitchenCancel();
    TSell &sale = Main.Sale();
    const SaleServices &globals = Main.Services();
    if (cancel.LineCount() == 0 && sale.LineCount() == 0)
        return;
    auto dockets = [this](TSell &s) {
        return Main.Collaborators().PrintKitchenDockets(s, false);
    };
    // Kept items of earlier sales go out first; if that fails, the current sale's items are still
    // tried.
    KeptKitchenOut();
    if (globals.State.InRefundMode()) {
        Main.Calc().ToggleRefund();
        if (Main.HasViewPart(TSalesViewPart::RefundLabel))
            Main.View.SetRefundVisible(false);
    }
    // Noted before the run so that a server that returns during it can be told from one that was
    // there all along.
    const bool serverUp = globals.Server.ServerConnected();
    // Stays true if either run printed. In the second run the call stands before the || because an
    // earlier true would otherwise skip it.
    bool printed = dockets(sale);
    // The server came back while the failure was shown: the items go out now, not left unsent.
    if (!serverUp && KitchenUnsent(sale) && globals.Server.ServerConnected())
        printed = dockets(sale) || printed;
    // Stores the sale's identity rather than a plain flag, so that a later sale is not taken for
    // the one that failed.
    m_kitchenFailed = KitchenUnsent(sale) ? sale.Identity() : 0;
    const int copies = Main.Ini().ReadInteger(Setting::SuspendCopies);
    // The bill needs dockets that went out in this run, lines on the sale and a copy count above
    // zero. The surcharge is set before the totals are worked out, and the totals before the bill
    // is printed.
    if (printed && PrintBill && sale.LineCount() > 0 && copies > 0) {
        if (TDM *dm = Main.Data.DataModule())
            globals.State.SetSurchargePercent(dm->GetSurchargePercent());
        Main.CalcTotals();
        Main.Collaborators().PrintBill(globals.State.GetTableName(), copies);
    }
}

bool TTableActions::KitchenUnsent(const TSell &Sale)
{
    return !unsentKitchenLines(Sale).isEmpty();
}

bool TTableActions::kitchenFailedHere() const
{
    // 0 means no failed run and must not match, whatever identity the current sale has.
    return m_kitchenFailed != 0 && m_kitchenFailed == Main.Sale().Identity();
}

bool TTableActions::SendUnsentKitchen()
{
    TSell &sale = Main.Sale();
    // A sale whose last run did not fail counts as done here, even if it has unsent items that no
    // run has tried yet.
    if (!kitchenFailedHere() || !KitchenUnsent(sale))
        return true;
    // While the server is away the run would only fail again.
    if (Main.Services().Server.ServerConnected())
        Main.Collaborators().PrintKitchenDockets(sale, false);
    // Judged by the lines themselves, not by the printer's answer. The failure mark stays set so
    // that KeepUnsentKitchen can still take the items over.
    if (KitchenUnsent(sale))
        return false;
    m_kitchenFailed = 0;
    return true;
}

void TTableActions::KeepUnsentKitchen()
{
    if (!kitchenFailedHere())
        return;
    m_kitchenFailed = 0;
    TSell &sale = Main.Sale();
    TSell &kept = Main.KitchenCancel();
    // The list is made once, before the loop, so marking lines as sent inside it does not change
    // which lines are visited.
    for (int i : unsentKitchenLines(sale)) {
        TISell &l = sale.GetItem(i);
        // The order matters: a line with quantity 3 and 1 sent is handed over as such, with 2
        // still open. Marked first, it would arrive as fully sent and never go out.
        kept.AddItem(l);
        l.KPQTY = l.QTY;
    }
}

bool TTableActions::KeptKitchenOut()
{
    return SendKept(Main.KitchenCancel(), [&printer = Main.Collaborators()](TSell &Sale, bool Reprint) {
        return printer.PrintKitchenDockets(Sale, Reprint);
    });
}

bool TTableActions::SendKept(TSell &Kept, const std::function<bool(TSell &Sale, bool Reprint)> &Print)
{
    // Without a usable Print the items stay and the result is false; only an empty sale counts as
    // done.
    if (Kept.LineCount() == 0)
        return true;
    // Cleared once it went out with nothing left unsent (a kitchen that failed keeps its items).
    if (Print && Print(Kept, false) && !KitchenUnsent(Kept))
        Kept.Clear();
    return Kept.LineCount() == 0;
}

bool TTableActions::ElectronicJournal()
{
    const SaleServices &globals = Main.Services();
    TPosClerk *clerk = Main.SignedOnClerk();
    // Checked before anything is parked, so a missing handler leaves the sale as it is.
    if (!Main.OnClerkPassword)
        throw AssertionFailure(TPosMain::Module, "OnClerkPassword must be assigned");
    if (!Main.Gate.Allow(clerk, TReportRight::PrintJournal)) {
        Main.SetStatusMsg(TStatMsg::msPassword);
        return false;
    }
    TSell &sale = Main.Sale();
    // Noted now, because parking starts a new sale and the lines are gone from the screen by the
    // time this is needed again.
    const bool hadLines = sale.LineCount() > 0;
    // A copy, as a successful park clears the table name and the resume after the journal needs
    // it.
    QString table = globals.State.GetTableName();
    bool temporary = false;
    auto askToSuspend = [&globals] {
        globals.Ui.MessageOk(QStringLiteral("Please suspend this sale before using the Electronic Journal."),
                             QStringLiteral("Please Suspend Sale"));
    };
    if (hadLines) {
        if (table == OverTheCounterTable()) {
            Main.SetStatusMsg(TStatMsg::msOTCSave);
            return false;
        }
        if (table.isEmpty()) {
            if (m_generalSaleName.isEmpty()) {
                askToSuspend();
                return false;
            }
            // A general sale has no table, so it is parked under a name made for this terminal:
            // terminal 03 uses LastSale03. The name has to be in the state, where SuspendTable
            // looks for it.
            table = QStringLiteral("LastSale") + globals.Paths.TermID;
            temporary = true;
            Main.SetTableName(table);
        }
        // A park that fails keeps the sale: opening the journal and starting anew would lose it.
        if (!SuspendTable()) {
            // Undoes the made-up name so that the sale is again one without a table.
            if (temporary)
                Main.SetTableName(QString());
            askToSuspend();
            return false;
        }
    }
    Main.Collaborators().ShowJournal();
    Main.ResetForNewSale();
    if (hadLines) {
        // ResumeTable takes the table from the state, so the name goes back first. The sale
        // returns without prompts, as covers and shopper were settled before the park.
        Main.SetTableName(table);
        // A failed resume is only logged: the journal was shown, so the result is still true, and
        // the lines remain in the parked file.
        if (!ResumeTable(false, false))
            globals.Ui.BugTrack(QStringLiteral("Electronic Journal: table ") + table +
                                QStringLiteral(" not resumed; its lines stay parked"));
        if (temporary)
            Main.SetTableName(QString());
    }
    return true;
}

} // namespace norvik
