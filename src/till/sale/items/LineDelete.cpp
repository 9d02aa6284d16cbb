// Deleting a line of the current sale with the lines that belong to it.
#include "KavMain.h"

#include "core/base/Exceptions.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"

#include <string>
#include <utility>

namespace norvik {

namespace {

bool isSubLine(const TISell &Line) { return Line.GetItemKind() != 0; }

} // namespace

void TPosMain::removeSaleRow(int Row)
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    TSell &sale = Sale();
    TGridUpdate update(grid);
    sale.DeleteItem(Row);
    const int blank = sale.LineCount() + 1;
    sale.GetItem(blank).Clear();
    grid.SetRowCount(blank + 1);
    for (int i = Row; i <= blank; ++i)
        DrawLine(i);
}

void TPosMain::copyToKitchenCancel(int First, int Last, bool ZeroQty)
{
    TSell &kitchen = m_kitchenCancel;
    TSell &sale = Sale();
    for (int i = First; i <= Last; ++i) {
        TISell &copy = kitchen.GetItem(kitchen.AddItem(sale.GetItem(i)));
        if (ZeroQty)
            copy.SetQty(Currency());
        else
            copy.KPQTY = Currency();
    }
}

void TPosMain::RemoveLine(int Row)
{
    if (Row < 1 || Row > Sale().LineCount())
        throw AssertionFailure(Module, "RemoveLine: there is no line " + std::to_string(Row));
    TISell &line = Sale().GetItem(Row);
    if (m_collaborators.IsCountDownItem(line.CODE)) {
        m_collaborators.ReduceCountDown(line.CODE, -line.QTY);
        m_countDownRemoved = true;
    }
    if (line.Suspended || !Store().IsTableService())
        m_calc.VoidItem(line);
    removeSaleRow(Row);
}

void TPosMain::DeleteItem(int Row, bool Confirm, const TRightGrant *Grant)
{
    // The gate's answers are checked before anything changes, whichever path asks them.
    for (const auto &[seam, name] : {std::pair{&OnManagerPassword, "OnManagerPassword"},
                                     std::pair{&OnClerkPassword, "OnClerkPassword"}})
        if (!*seam)
            throw AssertionFailure(Module, std::string(name) + " must be assigned");
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    TSell &sale = Sale();
    if (Row < 1 || Row > sale.LineCount())
        return;
    TPosClerk &clerk = m_clerk;

    // A parked line: the clerk's own ID with the right, else a manager's; an open line: a manager's ID
    // only without the right.
    const bool parkedLine = sale.GetItem(Row).Suspended;
    const TClerkRight right =
        parkedLine ? TClerkRight::ItemDeleteAfterSuspend : TClerkRight::ItemDeleteBeforeSuspend;
    const bool held = clerk.Has(right);
    const TAsk how = parkedLine ? TAsk::HolderElseManager : TAsk::HolderUnasked;
    const bool allowed = Grant ? Gate.Admit(&clerk, right, Grant) : Gate.Allow(&clerk, right, how);
    if (!allowed) {
        if (!held) {
            SetStatusMsg(TStatMsg::msNotPermit);
            Services().Ui.BadBeep();
        }
        return;
    }

    if (Confirm && !Services().Ui.MessageYesNo(QStringLiteral("Delete item : ") + grid.Cell(Columns().Descr, Row) + "?",
                                               QStringLiteral("Delete Item")))
        return;

    auto codeAt = [&](int R) { return R <= sale.LineCount() && !grid.Cell(Columns().Code, R).trimmed().isEmpty(); };
    // The last line of the group that starts at Main.
    auto groupEnd = [&](int Main) {
        int last = Main;
        while (codeAt(last + 1) && isSubLine(sale.GetItem(last + 1)))
            ++last;
        return last;
    };

    m_countDownRemoved = false;
    TISell &line = sale.GetItem(Row);
    if (isSubLine(line)) {
        // A parked group goes to the kitchen as cancelled, then as it now stands; without a main
        // line above it the group is the row alone.
        int main = Row;
        while (main >= 1 && isSubLine(sale.GetItem(main)))
            --main;
        const bool parked = line.Suspended;
        if (parked)
            copyToKitchenCancel(main >= 1 ? main : Row, main >= 1 ? groupEnd(main) : Row, true);
        const bool setPart = line.GetItemKind() == 1;
        RemoveLine(Row);
        while (setPart && codeAt(Row) && sale.GetItem(Row).GetItemKind() == 2)
            RemoveLine(Row);
        if (parked && main >= 1)
            copyToKitchenCancel(main, groupEnd(main), false);
    } else {
        for (;;) {
            if (sale.GetItem(Row).Suspended)
                copyToKitchenCancel(Row, Row, true);
            RemoveLine(Row);
            if (!codeAt(Row) || !isSubLine(sale.GetItem(Row)))
                break;
        }
    }

    grid.SetCurrentRow(grid.RowCount() - 1);
    m_collaborators.ApplyOffers();
    CalcTotals();
    if (m_countDownRemoved)
        View.OnCountDown();
}

} // namespace norvik
