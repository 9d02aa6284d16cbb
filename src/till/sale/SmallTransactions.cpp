// The till's small transactions in the sales summary and the refund toggle.
#include "KavCalcs.h"

#include "KavGlobals.h"
#include "KavSellItem.h"
#include "PosMoney.h"

namespace norvik {

namespace {

const Currency One = Currency::fromInt(1);

} // namespace

void TCalc::PaidOut(Currency Amount)
{
    WithTrSum(QStringLiteral("PaidOut"), [&] {
        AddCashInDrawer(-Amount);
        FindOrAddTrSum("3", "90", "Paid Out");
        AddTrSum(Amount, One);
    });
}

void TCalc::NoSale()
{
    WithTrSum(QStringLiteral("NoSale"), [&] {
        FindOrAddTrSum("3", "79", "No Sale");
        AddTrSum(Currency(), One);
    });
}

void TCalc::OpenDrawer()
{
    WithTrSum(QStringLiteral("OpenDrawer"), [&] {
        FindOrAddTrSum("3", "95", "No Sale");
        AddTrSum(Currency(), One);
    });
    WriteOpenDrawerHead();
}

void TCalc::VoidItem(const TISell &Line)
{
    WithTrSum(QStringLiteral("VoidItem"), [&] {
        FindOrAddTrSum("3", "97", "Void Item");
        AddTrSum(Line.GetPrice(0), One);
    });
}

void TCalc::CancelSale()
{
    const Currency items = money().GetItemsTotal();
    WithTrSum(QStringLiteral("CancelSale"), [&] {
        FindOrAddTrSum("2", "20", "Cancelled Sales");
        AddTrSum(items, One);
    });
}

void TCalc::ToggleRefund()
{
    TPosGlobals &h = hub();
    TSell &s = sell();
    h.RefundMode = !h.RefundMode;
    for (int i = 1; i <= s.LineCount(); ++i)
        s.GetItem(i).Negate();
    h.GrossTotal = -h.GrossTotal;
    money().Negate();
    h.TaxTotal = -h.TaxTotal;
    h.TaxedTotalNoTax = -h.TaxedTotalNoTax;
    h.TaxFreeTotal = -h.TaxFreeTotal;
}

} // namespace norvik
