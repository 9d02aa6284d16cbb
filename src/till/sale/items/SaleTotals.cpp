// The sale controller's recomputation of the sale, its grid rows and the grid's focus.
#include "KavMain.h"

#include "core/base/Exceptions.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "SaleTotals.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace norvik {

namespace {

// What pricing writes into a line.
struct TLinePriced {
    explicit TLinePriced(const TISell &Line)
        : ValueUnitPrice(Line.ValueUnitPrice), Price(Line.Prices[0]), Level(Line.LEVEL),
          Discount(Line.DISCOUNT), Qty(Line.QTY), Gross(Line.GrossTotal), Surcharge(Line.SurchargeAmount),
          Total(Line.LINETOT)
    {
    }
    bool operator==(const TLinePriced &) const = default;

    Currency ValueUnitPrice, Price;
    int Level;
    Currency Discount, Qty, Gross, Surcharge, Total;
};

// Whether pricing Line once more in Context would leave it as it is (most lines; not, for one, a
// value-entered line whose special price dropped its discount). Priced on a copy.
bool settled(TISell &Scratch, const TISell &Line, const TPriceContext &Context)
{
    Scratch.Assign(Line);
    Scratch.ITEMNUM = Line.ITEMNUM;
    try {
        Scratch.CalcLineTotal(Context);
    } catch (const std::overflow_error &) {
        return false;
    }
    return TLinePriced(Scratch) == TLinePriced(Line);
}

} // namespace

// Every run leaves each line as pricing it once more in the same context would leave it, or notes
// the first line where that is not so. The next run starts from the first line marked changed in
// the sale since (or noted, or added), taking the sums before it from the last run: lines before it
// are priced, drawn and added up as a run over all of them would do it.
void TPosMain::CalcTotals()
{
    ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    if (Busy)
        throw AssertionFailure(Module, "CalcTotals while a parked sale is read back (Busy)");
    TSell &sale = Sale();
    TPosMoney &totals = Money();
    const SaleServices &globals = Services();
    if (!m_totals)
        m_totals = std::make_unique<TTotalsCache>();
    TTotalsCache &cache = *m_totals;

    totals.ClearTotals();
    const int count = sale.LineCount();
    if (count > 0 && HasViewPart(TSalesViewPart::ChangePanel))
        View.SetChangeVisible(false);

    const TPriceContext context = count > 0 ? sale.PriceContext() : TPriceContext();
    int first = 1;
    if (cache.Valid && cache.Identity == sale.Identity() && cache.Context == context)
        first = std::min({sale.FirstChangedLine(cache.Mark), cache.FirstUnsettled, cache.Lines + 1});
    first = std::min(first, count + 1);
    cache.Valid = false;
    cache.Sums.resize(size_t(count) + 1);
    TSaleSums sums = cache.Sums[size_t(first) - 1];
    if (first > 1)
        totals.SetItemsTotal(sums.Items);

    const Currency hundred = Currency::fromInt(100);
    const auto add = [&](const TISell &line) {
        sums.Qty += line.QTY;
        sums.Gross += line.GrossTotal;
        totals.AddToItemsTotal(line.LINETOT);
        sums.Items = totals.GetItemsTotal();
        if (line.PSTATUS.contains(u'N'))
            sums.NoSurcharge += line.LINETOT;
        sums.Surcharge += line.SurchargeAmount;
        if (line.TAX != 0 && line.TaxRate > Currency()) {
            // The tax contained in a tax-inclusive total.
            const Currency lineTax = Currency::mulDiv(line.LINETOT, line.TaxRate, line.TaxRate + hundred);
            sums.Tax += lineTax;
            sums.TaxedNoTax += line.LINETOT - lineTax;
        } else {
            sums.TaxFree += line.LINETOT;
        }
        if (line.GetItemKind() == 0)
            sums.ItemCount += line.LCALC ? Currency::fromInt(1) : line.QTY;
    };
    int unsettled = count + 1;
    for (int i = first; i <= count; ++i) {
        TISell &line = sale.LineToPrice(i);
        const TLinePriced before(line);
        line.CalcLineTotal(context);
        if (unsettled > count && !(TLinePriced(line) == before) && !settled(cache.Scratch, line, context))
            unsettled = i;
        try {
            add(line);
        } catch (const std::overflow_error &) {
            throw std::overflow_error("Line " + std::to_string(i) + " (" + line.CODE.trimmed().toStdString() +
                                      "): the sale total is beyond the currency range");
        }
        cache.Sums[size_t(i)] = sums;
        if (line.Dirty)
            DrawLine(i);
    }
    cache.Identity = sale.Identity();
    cache.Context = context;
    cache.Lines = count;
    cache.FirstUnsettled = unsettled;
    cache.Mark = sale.RestartChangeMark();
    cache.Valid = true;

    globals.State.RecordTotals(
        {sums.Qty, sums.Gross, sums.Tax, sums.TaxedNoTax, sums.TaxFree, sums.NoSurcharge, sums.Surcharge});

    if (HasViewPart(TSalesViewPart::TotalEdit)) {
        totals.SetSaleTotal(totals.GetItemsTotal());
        View.SetTotalText(FormatMoney(true, totals.GetAmountDue()));
    }
    if (HasViewPart(TSalesViewPart::ItemCount))
        View.SetItemCountText(QString::fromStdString(sums.ItemCount.toFixed(0, Rounding::HalfAwayFromZero)));
}

void TPosMain::AppendBlankRow()
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    TSell &sale = Sale();
    TGridUpdate update(grid);
    const int blank = sale.LineCount() + 1;
    grid.SetRowCount(blank + 1);
    sale.GetItem(blank).Clear();
    DrawLine(blank);
    CalcTotals();
}

void TPosMain::ClearLastRow()
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    const int row = grid.RowCount() - 1;
    if (row < 1)
        return;
    Sale().GetItem(row).Clear();
    grid.SetCell(Columns().Line, row, QString::number(row));
    DrawLine(row);
}

void TPosMain::LineChanged(int I)
{
    TSell &sale = Sale();
    const bool grouped = I >= 1 && I <= sale.LineCount() && !sale.GetItem(I).MIX.trimmed().isEmpty();
    if (grouped)
        m_collaborators.RepriceOffers();
    else
        CalcTotals();
}

void TPosMain::FocusSellGrid(bool ToEnd)
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    grid.SetFormEnabled(true);
    if (grid.GridCanFocus())
        grid.FocusGrid();
    if (ToEnd) {
        grid.SetCurrentRow(grid.RowCount() - 1);
        grid.SetCurrentCol(Columns().Code);
    }
}

} // namespace norvik
