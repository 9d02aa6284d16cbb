/*
 * Keeps the sale grid and the sales form in step with the current sale. The constructor ties the
 * table label and the tender totals to the view; the form's optional parts are asked for through
 * HasViewPart, which lets a caller skip them, or ViewPart, which throws without them.
 * ResetForNewSale clears sale, grid, held state and tender state in one pass, while
 * FrequentShopper puts the lines back on the sale's level before offers and totals run over them.
 * DrawLine writes a line into its row, takes off the Dirty mark and makes the blank entry row
 * behind the last line.
 */
#include "KavMain.h"

#include "core/base/Exceptions.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/SaleOperations.h"
#include "SaleTotals.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"

#include <QVariant>
#include <string>

namespace norvik {

namespace {

QString gridFigure(Currency value)
{
    return QString::fromStdString(value.toFixed(4));
}

} // namespace

// OnClerkPassword and OnManagerPassword refer to members of Gate, so Gate has to stay declared
// before them in the class: members initialise in declaration order.
TPosMain::TPosMain(QObject *Owner, const TParts &Parts, TSalesView &Form, TSaleCollaborators &Collaborators)
    : QObject(Owner), Gate(Parts.Gate), View(Form), OnClerkPassword(Gate.OnClerkPassword),
      OnManagerPassword(Gate.OnManagerPassword), m_services(Parts.Services), m_sell(Parts.Sell),
      m_money(Parts.Money), m_ini(Parts.Ini), m_store(Parts.Store), m_clerk(Parts.Clerk), m_calc(Parts.Calc),
      m_kitchenCancel(Parts.KitchenCancel), m_tableLabel(new TTableNameLabel(this)),
      m_collaborators(Collaborators)
{
    m_tableLabel->Text = [this] {
        return HasViewPart(TSalesViewPart::TableNameLabel) ? View.TableNameText() : QString();
    };
    m_tableLabel->SetText = [this](const QString &text) {
        if (HasViewPart(TSalesViewPart::TableNameLabel))
            View.SetTableNameText(text);
    };
    // A dynamic property, so code that holds the controller as a plain QObject can still reach the
    // label by name.
    setProperty("TableNameLabel", QVariant::fromValue<QObject *>(m_tableLabel));
    // The totals may outlive the controller and the hook captures a bare this, so it tests the
    // weak token first; the token expires together with m_alive.
    m_money.OnPartPaidChanged = [this, alive = std::weak_ptr<bool>(m_alive)](Currency value) {
        if (alive.lock())
            View.OnPartPaidChanged(value);
    };
    Data = Parts.Data;
}

TPosMain::~TPosMain()
{
    // The answer was the controller's (its form's prompts): a shared gate does not keep it.
    OnClerkPassword = nullptr;
    OnManagerPassword = nullptr;
}

bool TPosMain::HasViewPart(TSalesViewPart Part) const
{
    return View.HasPart(Part);
}

TSalesView &TPosMain::ViewPart(TSalesViewPart Part, const char *Name) const
{
    if (!HasViewPart(Part))
        throw AssertionFailure(Module, std::string(Name) + " must be set");
    return View;
}

const TSaleColumns &TPosMain::Columns() const
{
    return ViewPart(TSalesViewPart::SellGrid, "SellGrid").GridColumns();
}

TDM &TPosMain::DataModule(const char *User) const
{
    return Wired(Data.DataModule(), Module, User, "the data module");
}

void TPosMain::SetTableName(const QString &Name)
{
    SaleOperations::SetTableName(Services().State, &m_store, &m_clerk, this, Name);
}

void TPosMain::SetStatusMsg(TStatMsg Stat)
{
    StatusMsg = Stat;
    View.OnSetStatusMsgEvent(Stat);
}

void TPosMain::ResetForNewSale()
{
    // Both form parts are demanded before anything changes, so a form lacking one leaves the old
    // sale as it was.
    TSalesView &form = ViewPart(TSalesViewPart::CM_VIP, "CM_VIP");
    ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    TSell &sale = Sale();

    {
        TGridUpdate update(form);
        form.SetRowCount(2);
        form.SetCurrentRow(1);
        form.SetCurrentCol(Columns().Code);
        sale.Clear();
        sale.GetItem(1).Clear();
        DrawLine(1);
    }

    HappyHourOn = false;
    // A level held for this sale (scope 1) ends here; one held until cleared (scope 2) carries
    // over into the next sale.
    if (HeldLevelScope == 1)
        HeldLevelOn = false;
    SaleDiscount = Currency();
    PopupQueue.clear();
    QueuedRows.clear();
    PendingPriceOn = false;
    PendingPrice = Currency();

    m_collaborators.SetShopperAccount(QString());
    m_collaborators.SetDebtorAccount(QString());
    m_collaborators.LoadOffers();
    const SaleServices &globals = Services();
    SaleOperations::ResetSale(globals.State, &m_money, DataModule("A new sale"));

    const bool vipSales = Ini().VIPSales.GetValue();
    if (globals.State.GetSurchargePercent() > Currency()) {
        form.SetVIPEnabled(vipSales && Store().GetVIPSurch());
        globals.State.ApplySurchargeOn(true);
    } else {
        form.SetVIPEnabled(vipSales);
        // Zero or a negative percentage gets here: -5 still switches the surcharge on, 0 switches
        // it off.
        globals.State.ApplySurchargeOn(!globals.State.GetSurchargePercent().isZero());
    }

    // The reset leaves StatusMsg unchanged; this shows the remembered status again.
    SetStatusMsg(StatusMsg);
    View.OnResetForNewSale();
}

void TPosMain::FrequentShopper()
{
    if (HasViewPart(TSalesViewPart::ChangePanel))
        View.SetChangeVisible(false);
    View.OnNewFreqShopper();

    const QString message = m_collaborators.ShopperMessage();
    if (!message.trimmed().isEmpty())
        Services().Ui.MessageOk(message, QStringLiteral("Special Note"));

    const QString account = m_collaborators.ShopperAccount();
    // Happy hour outranks a held level, and level 1 applies when neither is on: with happy hour at
    // level 3 and a held level 2, the lines get 3.
    if (account.trimmed().isEmpty()) {
        // Without a shopper the lines go back to the level and discount of the sale.
        const int level = HappyHourOn ? HappyHourLevel : HeldLevelOn ? HeldLevel : 1;
        const int discountNumber = Services().State.GetSaleDiscount();
        TSell &sale = Sale();
        for (int i = 1; i <= sale.LineCount(); ++i) {
            TISell &line = sale.GetItem(i);
            line.LEVEL = level;
            line.Dirty = true;
            line.SetDiscount(SaleDiscount);
            line.SetDiscRate(discountNumber);
        }
    }

    // Offers work on the price of the line's level and the totals sum what the offers leave, so
    // this order matters.
    m_collaborators.ApplyOffers();
    CalcTotals();
    FocusSellGrid(false);
}

void TPosMain::DrawLine(int I)
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    // Drawing changes no price: the line is not marked changed for the totals.
    TSell &sale = Sale();
    TISell &line = I < sale.GetItemCapacity() ? sale.LineToPrice(I) : sale.GetItem(I);
    if (grid.RowCount() <= I)
        grid.SetRowCount(I + 1);
    grid.SetCell(Columns().Line, I, QString::number(I));
    grid.SetCell(Columns().Code, I, line.CODE);
    grid.SetCell(Columns().Descr, I, line.DESCR);
    grid.SetCell(Columns().Seat, I, line.SEAT.trimmed());
    // A line without an item is the blank entry row: no figures.
    const bool blank = line.CODE.trimmed().isEmpty();
    grid.SetCell(Columns().Qty, I, blank ? QString() : gridFigure(line.QTY));
    grid.SetCell(Columns().Price, I, blank ? QString() : gridFigure(line.GetPrice(0)));
    grid.SetCell(Columns().Disc, I, blank ? QString() : gridFigure(line.DISCOUNT));
    grid.SetCell(Columns().Total, I, blank ? QString() : gridFigure(line.LINETOT));
    line.Dirty = false;
    if (I == Sale().LineCount() && grid.RowCount() == I + 1) {
        grid.SetRowCount(I + 2);
        Sale().GetItem(I + 1).Clear();
        DrawLine(I + 1);
    }
}

} // namespace norvik
