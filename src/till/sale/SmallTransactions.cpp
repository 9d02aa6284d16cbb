// The till's small transactions in the sales summary and the refund toggle.
#include "KavCalcs.h"

#include "KavSellItem.h"
#include "PosMoney.h"
#include "schema/SalesSummary.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/SaleState.h"

namespace norvik {

namespace {

const Currency One = Currency::fromInt(1);

} // namespace

void TCalc::PaidOut(Currency Amount)
{
    WithTrSum(QStringLiteral("PaidOut"), [&] {
        // Cash leaves the drawer while the row counts upwards: paying out 20.00 books -20.00 to
        // the drawer and +20.00 with a count of 1 to PaidOut.
        AddCashInDrawer(-Amount);
        // FindOrAddTrSum picks the summary row that the following AddTrSum adds to, so the two
        // stay in this order.
        FindOrAddTrSum(trsum::PaidOut);
        AddTrSum(Amount, One);
    });
}

void TCalc::NoSale()
{
    WithTrSum(QStringLiteral("NoSale"), [&] {
        FindOrAddTrSum(trsum::NoSale);
        // No money moves, so only the row's count goes up.
        AddTrSum(Currency(), One);
    });
}

void TCalc::OpenDrawer()
{
    WithTrSum(QStringLiteral("OpenDrawer"), [&] {
        FindOrAddTrSum(trsum::OpenDrawer);
        AddTrSum(Currency(), One);
    });
    WriteOpenDrawerHead();
}

void TCalc::VoidItem(const TISell &Line)
{
    WithTrSum(QStringLiteral("VoidItem"), [&] {
        FindOrAddTrSum(trsum::VoidItem);
        AddTrSum(Line.GetPrice(0), One);
    });
}

void TCalc::CancelSale()
{
    // Reads the items total as it stands, so this has to run before the sale's totals are cleared.
    const Currency items = money().GetItemsTotal();
    WithTrSum(QStringLiteral("CancelSale"), [&] {
        FindOrAddTrSum(trsum::CancelledSales);
        AddTrSum(items, One);
    });
}

// Turns the signs of the sale already entered instead of recalculating it, so lines keyed before
// the switch follow the new mode. The lines, the tender totals and State's totals must turn
// together, or they would disagree.
void TCalc::ToggleRefund()
{
    const SaleServices &h = services();
    TSell &s = sell();
    h.State.RefundMode = !h.State.RefundMode;
    for (int i = 1; i <= s.LineCount(); ++i)
        s.GetItem(i).Negate();
    h.State.GrossTotal = -h.State.GrossTotal;
    money().Negate();
    h.State.TaxTotal = -h.State.TaxTotal;
    h.State.TaxedTotalNoTax = -h.State.TaxedTotalNoTax;
    h.State.TaxFreeTotal = -h.State.TaxFreeTotal;
}

} // namespace norvik
