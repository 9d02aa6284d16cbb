// The sale controller's recomputation of the sale, its grid rows and the grid's focus.
#include "KavMain.h"

#include "core/Exceptions.h"
#include "KavSellItem.h"
#include "PosMoney.h"
#include "till/foundation/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/SaleState.h"

#include <stdexcept>
#include <string>

namespace norvik {

// Rebuilds the sale's totals from nothing on each call: the tender totals are cleared, each line
// is recalculated and added up, and the sums then go to State and the view. A caller that changes
// a line therefore only has to call this afterwards.
void TPosMain::CalcTotals()
{
    view(TSalesViewPart::SellGrid, "SellGrid");
    if (Busy)
        throw AssertionFailure(Module, "CalcTotals while a parked sale is read back (Busy)");
    TSell &sale = sell();
    TPosMoney &totals = money();
    const SaleServices &globals = services();

    totals.ClearTotals();
    Currency totalQty, gross, tax, taxedNoTax, taxFree, noSurcharge, surcharge, itemCount;

    if (sale.LineCount() > 0 && hasPart(TSalesViewPart::ChangePanel))
        View->SetChangeVisible(false);

    const Currency hundred = Currency::fromInt(100);
    // Called inside the loop's try, so that an overflow in any of these sums can be traced to its
    // line.
    const auto add = [&](const TISell &line) {
        totalQty += line.QTY;
        gross += line.GrossTotal;
        totals.AddToItemsTotal(line.LINETOT);
        if (line.PSTATUS.contains(u'N'))
            noSurcharge += line.LINETOT;
        surcharge += line.SurchargeAmount;
        // The tax is taken out of the total, not added to it: a LINETOT of 115.00 at 15 % holds
        // 115 x 15 / 115 = 15.00 tax and leaves 100.00.
        if (line.TAX != 0 && line.TaxRate > Currency()) {
            // The tax contained in a tax-inclusive total.
            const Currency lineTax = Currency::mulDiv(line.LINETOT, line.TaxRate, line.TaxRate + hundred);
            tax += lineTax;
            taxedNoTax += line.LINETOT - lineTax;
        } else {
            taxFree += line.LINETOT;
        }
        // An LCALC line counts as one item whatever its quantity: QTY 0.350 adds 1, while a plain
        // line with QTY 3 adds 3.
        if (line.GetItemKind() == 0)
            itemCount += line.LCALC ? Currency::fromInt(1) : line.QTY;
    };
    for (int i = 1; i <= sale.LineCount(); ++i) {
        TISell &line = sale.GetItem(i);
        line.CalcLineTotal();
        try {
            add(line);
        } catch (const std::overflow_error &) {
            throw std::overflow_error("Line " + std::to_string(i) + " (" + line.CODE.trimmed().toStdString() +
                                      "): the sale total is beyond the currency range");
        }
        if (line.Dirty)
            DrawLine(i);
    }

    // Recorded only once the loop has ended, so an overflow leaves State with its earlier totals.
    globals.State.RecordTotals({totalQty, gross, tax, taxedNoTax, taxFree, noSurcharge, surcharge});

    if (hasPart(TSalesViewPart::TotalEdit)) {
        totals.SetSaleTotal(totals.GetItemsTotal());
        View->SetTotalText(FormatMoney(true, totals.GetAmountDue()));
    }
    if (hasPart(TSalesViewPart::ItemCount))
        View->SetItemCountText(QString::fromStdString(itemCount.toFixed(0, Rounding::HalfAwayFromZero)));
}

void TPosMain::AppendBlankRow()
{
    TSalesView &grid = view(TSalesViewPart::SellGrid, "SellGrid");
    TSell &sale = sell();
    TGridUpdate update(grid);
    // Row 0 is the heading, so a row has its line's number: with 3 lines the blank one is row 4
    // and the grid needs 5 rows.
    const int blank = sale.LineCount() + 1;
    grid.SetRowCount(blank + 1);
    sale.GetItem(blank).Clear();
    DrawLine(blank);
    CalcTotals();
}

void TPosMain::ClearLastRow()
{
    TSalesView &grid = view(TSalesViewPart::SellGrid, "SellGrid");
    const int row = grid.RowCount() - 1;
    // Only the heading row is left, so there is no line to clear.
    if (row < 1)
        return;
    sell().GetItem(row).Clear();
    grid.SetCell(columns().Line, row, QString::number(row));
    DrawLine(row);
}

void TPosMain::FocusSellGrid(bool ToEnd)
{
    TSalesView &grid = view(TSalesViewPart::SellGrid, "SellGrid");
    // Enabled before the focus is asked for, since a disabled form cannot take it.
    grid.SetFormEnabled(true);
    if (grid.GridCanFocus())
        grid.FocusGrid();
    if (ToEnd) {
        grid.SetCurrentRow(grid.RowCount() - 1);
        grid.SetCurrentCol(columns().Code);
    }
}

} // namespace norvik
