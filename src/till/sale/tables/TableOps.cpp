// Tables and parked sales: resuming a table's sale from the server, parking it again, releasing
// the table, saving an over-the-counter sale to a table and sending kitchen items.
#include "till/sale/items/KavMain.h"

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
#include "till/foundation/base/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>

namespace norvik {

namespace {

// The data module's general table pointed at a transfer file, put back however the work ends.
class TransferTable {
public:
    TransferTable(TDM &Dm, const QString &Folder, const QString &File) : m_table(Dm.tGeneric)
    {
        m_table.Close();
        m_folder = m_table.DatabaseName;
        m_name = m_table.TableName;
        m_table.DatabaseName = Folder;
        m_table.TableName = File;
    }
    ~TransferTable()
    {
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

} // namespace

void TPosMain::WriteSuspendFile()
{
    Required(OnShowProgress, "OnShowProgress");
    Required(OnHideProgress, "OnHideProgress");
    TSell &sale = Sale();
    TransferTable t(DataModule("A table's transfer file"), Services().Paths.GetTablePath(), SuspendFileName);
    (*t).OpenExclusive();
    const QString misfit = sale.SuspendMisfit(&*t);
    if (!misfit.isEmpty()) {
        Services().Ui.MessageOk(misfit, QStringLiteral("Park Sale"));
        throw SilentAbort();
    }
    const int rows = sale.LineCount() + sale.PartPayCount;
    const bool shown = rows > 3;
    if (shown)
        OnShowProgress(1, 1, rows);
    struct Hide {
        TPosMain &main;
        bool shown;
        ~Hide()
        {
            if (shown)
                main.OnHideProgress();
        }
    } hide{*this, shown};
    // The shopper's account from the controller's seam unless the sale has its own hook.
    const auto keepAccount = sale.Park.ShopperAccount;
    struct Restore {
        TSell &sale;
        const std::function<QString()> &hook;
        ~Restore() { sale.Park.ShopperAccount = hook; }
    } restore{sale, keepAccount};
    if (!keepAccount && Seams.ShopperAccount)
        sale.Park.ShopperAccount = Seams.ShopperAccount;
    (*t).Table().table().zap();
    sale.SaveToSuspend(*t, [this, shown](int done) {
        if (shown)
            OnShowProgress(-1, done, -1);
    });
    (*t).Table().table().flush();
}

void TPosMain::ReadSuspendFile(bool Append)
{
    Required(OnShowProgress, "OnShowProgress");
    Required(OnHideProgress, "OnHideProgress");
    TStringEvent &setShopper = Required(OnSetFrequentShopper, "OnSetFrequentShopper");
    TSell &sale = Sale();
    const auto keepShopperHook = sale.Park.SetFrequentShopper;
    const auto keepExtras = sale.Park.ItemExtras;
    Busy = true;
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
                main.OnHideProgress();
            main.Busy = false;
        }
    };
    {
        Done done{*this, sale, keepShopperHook, shown, keepExtras};
        // Breaks, stock code and kitchen caption come from the item cache when one is open.
        TDMS *data = Data.ItemCache();
        TSQL_PLU *cache = ItemCache ? ItemCache : (data ? data->SQL_PLU() : nullptr);
        if (!keepExtras && cache)
            sale.Park.ItemExtras = [cache](TISell &line) {
                if (!cache->Find(line.CODE))
                    return;
                const Currency breaks[5] = {cache->PB1(), cache->PB2(), cache->PB3(), cache->PB4(),
                                            cache->PB5()};
                for (int n = 1; n <= 5; ++n)
                    line.SetQtyBreak(n, breaks[n - 1]);
                line.STOCKCODE = cache->GetExtraText(0);
                line.KPCAPTION = cache->GetExtraText(1);
            };
        if (!Append)
            sale.ClearItems();
        TransferTable t(DataModule("A table's transfer file"), Services().Paths.GetTablePath(), SuspendFileName);
        (*t).Open();
        const int rows = int((*t).Table().table().recordCount());
        shown = rows > 3;
        if (shown)
            OnShowProgress(1, 1, rows);
        (*t).First();
        if (!keepShopperHook)
            sale.Park.SetFrequentShopper = setShopper;
        sale.LoadFromSuspend(*t, Append, [this, shown](int row) {
            if (shown)
                OnShowProgress(-1, row, -1);
        });
    }
    if (View) {
        AppendBlankRow();
        FocusSellGrid(true);
    }
}

bool TPosMain::ResumeTable(bool AskPrompts, bool AskSeat)
{
    TGetStringEvent &getShopper = Required(OnGetFrequentShopper, "OnGetFrequentShopper");
    const SaleServices &globals = Services();
    RxTx.Clear();
    RxTx.AddLine(commandBytes(
        {QStringLiteral("TABLE"), Store().GetStoreNumber(), QStringLiteral("RESUME"),
         globals.State.GetTableName()}));
    if (!globals.Server.SendQuery(RxTx, 3)) {
        globals.Ui.BugTrack(QStringLiteral("ResumeTable ") + Cp1252::toUnicode(RxTx.GetStat()));
        return false;
    }
    const QString file = Cp1252::toUnicode(RxTx.GetValue("RESUME")).trimmed();
    if (file.isEmpty())
        return false;
    if (!IsServerTransferName(file)) {
        globals.Ui.BugTrack(QStringLiteral("ResumeTable - Invalid transfer file name : ") + file);
        return false;
    }
    const QString mismatch = Cp1252::toUnicode(RxTx.GetValue("ERROR")).trimmed();
    SuspendFileName = file;
    ResetForNewSale();
    if (!BistroTable)
        ReadSuspendFile(false);
    // A table that holds no order yet may start a bistro order at the payment.
    FreshTable = Sale().LineCount() == 0 && Sale().PartPayCount == 0;
    if (!mismatch.isEmpty()) {
        globals.Ui.BugTrack(mismatch);
        if (TDM *dm = Data.DataModule())
            dm->NoteMismatch();
        globals.Ui.MessageOk(QStringLiteral("Please verify that all items are present on the bill."),
                             QStringLiteral("Check the bill"));
    }
    if (AskPrompts) {
        // A bistro order already under way counted its covers with its first payment: a later
        // payment asks none and books none.
        if (OnGetCovers && !BistroTable && globals.State.GetCovers() == 0 &&
            globals.State.GetTableName() != OverTheCounterTable() &&
            Store().IsTableService() && Ini().ReadBool(Setting::GetCovers))
            globals.State.SetCovers(OnGetCovers());
        if (Store().GetFreqStart() && getShopper().trimmed().isEmpty())
            FrequentShopper();
        this->AskSeat(AskSeat);
    }
    GetHappyHour();
    return true;
}

bool TPosMain::SuspendTable()
{
    const SaleServices &globals = Services();
    if (globals.State.GetTableName().isEmpty() || SuspendFileName.isEmpty())
        return false;
    WriteSuspendFile();
    QStringList fields{QStringLiteral("TABLE"), Store().GetStoreNumber()};
    if (BistroTable)
        fields << QStringLiteral("BISTRO") << QStringLiteral("ADD");
    else
        fields << QStringLiteral("SUSPEND");
    fields << globals.State.GetTableName() << SuspendFileName;
    RxTx.Clear();
    RxTx.AddLine(commandBytes(fields));
    const bool ok = globals.Server.SendQuery(RxTx, 3);
    if (ok) {
        if (ParkSeams.Parked)
            ParkSeams.Parked(Sale().Identity());
        SetTableName(QString());
        ResetForNewSale();
        SuspendFileName.clear();
    } else {
        globals.Ui.BugTrack(QStringLiteral("SuspendTable ") + Cp1252::toUnicode(RxTx.GetStat()));
    }
    return ok;
}

bool TPosMain::CompleteBistroSale(const QString &Table)
{
    BistroTable = false;
    SetTableName(Table);
    if (!ResumeTable(false, false))
        return false;
    SendToKitchen(false);
    ClearTable();
    return true;
}

void TPosMain::SetTableCustomer(const QString &Text)
{
    const SaleServices &globals = Services();
    QStringList fields{QStringLiteral("TABLE"), Store().GetStoreNumber(), QStringLiteral("SET"),
                       globals.State.GetTableName()};
    // Number, both letters, reservation and value left as they are; the text is the display field.
    for (int i = 0; i < 5; ++i)
        fields << QString();
    fields << Text;
    globals.Server.Tx(commandLine(fields), 3, true);
}

void TPosMain::ClearTable()
{
    const SaleServices &globals = Services();
    if (globals.State.GetTableName().isEmpty())
        return;
    const bool counter = globals.State.GetTableName() == OverTheCounterTable();
    // The counter has no table row on the server: nothing to set or clear there.
    if (!counter)
        SetTableCustomer(QStringLiteral("."));
    const QString store_ = Store().GetStoreNumber();
    if (!counter &&
        !globals.Server.Tx(
            commandLine({QStringLiteral("TABLE"), store_, QStringLiteral("CLEAR"),
                         globals.State.GetTableName()}),
            3, true))
        return;
    if (!SuspendFileName.isEmpty()) {
        QFile::remove(globals.Paths.GetTablePath() + SuspendFileName);
        SuspendFileName.clear();
    }
    if (Store().GetIndustry() == 0)
        globals.Server.Tx(
            commandLine({QStringLiteral("TABLE"), store_, QStringLiteral("DELETE"),
                         globals.State.GetTableName()}),
            3, true);
    ResetForNewSale();
}

bool TPosMain::SaveTable(const QString &Caller)
{
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(SaveTableDepth);
    if (SaveTableDepth > 1) {
        Services().Ui.BugTrack(QStringLiteral("TPosMain.SaveTable - Re-entrancy problem : ") + Caller);
        return false;
    }
    return DoSaveTable();
}

bool TPosMain::DoSaveTable()
{
    TGetStringEvent &getShopper = Required(OnGetFrequentShopper, "OnGetFrequentShopper");
    TStringEvent &setShopper = Required(OnSetFrequentShopper, "OnSetFrequentShopper");
    const SaleServices &globals = Services();
    TSell &sale = Sale();
    if (globals.State.GetTableName().isEmpty()) {
        if (sale.LineCount() == 0 && sale.PartPayCount == 0)
            return true;
        // A sale is only emptied once parked, booked or cancelled: without a table it stays.
        globals.Ui.MessageOk(QStringLiteral("The sale has no table name, so it was not saved to a table.\n\n"
                                            "It stays on the selling screen."),
                             QStringLiteral("Nothing Saved"));
        return false;
    }
    if (globals.State.InRefundMode()) {
        if (DeleteSeams.Calc)
            DeleteSeams.Calc->ToggleRefund();
        else
            globals.State.LeaveRefundMode();
        if (HasViewPart(TSalesViewPart::RefundLabel))
            View->SetRefundVisible(false);
    }
    if (globals.State.GetTableName() == OverTheCounterTable()) {
        if (sale.LineCount() == 0 && sale.PartPayCount == 0) {
            if (!SuspendFileName.isEmpty())
                QFile::remove(globals.Paths.GetTablePath() + SuspendFileName);
            SuspendFileName.clear();
            return false;
        }
        if (!globals.Ui.MessageYesNo(QStringLiteral("Incomplete Sale - What Now?\n\nSave the current sale to a table?"),
                                     QStringLiteral("Incomplete Sale - What Now?")))
            return false;
        // No table can be chosen without a plan: the sale stays instead of asking for ever.
        if (!OnTableArrayResume) {
            globals.Ui.MessageOk(QStringLiteral("There is no table plan to choose a table from, so the sale was "
                                                "not saved to a table.\n\nIt stays on the selling screen."),
                                 QStringLiteral("Nothing Saved"));
            return false;
        }
        TTableResumeEvent &plan = OnTableArrayResume;
        WriteSuspendFile();
        const QString otcFile = SuspendFileName;
        while (globals.State.GetTableName() == OverTheCounterTable()) {
            const QString shopper = getShopper();
            const QString table = plan(true);
            SetTableName(table);
            if (table.isEmpty() || table == OverTheCounterTable()) {
                SetTableName(OverTheCounterTable());
                continue;
            }
            if (ResumeTable(true, false)) {
                const QString resumedFile = SuspendFileName;
                SuspendFileName = otcFile;
                ReadSuspendFile(true);
                QFile::remove(globals.Paths.GetTablePath() + otcFile);
                SuspendFileName = resumedFile;
                if (!shopper.trimmed().isEmpty())
                    setShopper(shopper);
            } else {
                SetTableName(OverTheCounterTable());
            }
        }
    }
    SendToKitchen(true);
    // A refused park keeps the sale: the cycle must not start a new one over it.
    return SuspendTable();
}

void TPosMain::SendToKitchen(bool PrintBill)
{
    TSell *cancelSale = ParkSeams.KitchenCancel ? ParkSeams.KitchenCancel : DeleteSeams.KitchenCancel;
    if (!cancelSale)
        throw AssertionFailure(Module, "SendToKitchen without a kitchen-cancellation sale");
    TSell &cancel = *cancelSale;
    TSell &sale = Sale();
    const SaleServices &globals = Services();
    if (cancel.LineCount() == 0 && sale.LineCount() == 0)
        return;
    auto dockets = [this](TSell &s) {
        return ParkSeams.PrintKitchenDockets && ParkSeams.PrintKitchenDockets(s, false);
    };
    if (cancel.LineCount() > 0 && dockets(cancel))
        cancel.Clear();
    if (globals.State.InRefundMode()) {
        if (DeleteSeams.Calc)
            DeleteSeams.Calc->ToggleRefund();
        else
            globals.State.LeaveRefundMode();
        if (HasViewPart(TSalesViewPart::RefundLabel))
            View->SetRefundVisible(false);
    }
    const bool printed = dockets(sale);
    const int copies = Ini().ReadInteger(Setting::SuspendCopies);
    if (printed && PrintBill && sale.LineCount() > 0 && copies > 0) {
        if (TDM *dm = Data.DataModule())
            globals.State.SetSurchargePercent(dm->GetSurchargePercent());
        CalcTotals();
        if (ParkSeams.PrintBill)
            ParkSeams.PrintBill(globals.State.GetTableName(), copies);
    }
}

} // namespace norvik
