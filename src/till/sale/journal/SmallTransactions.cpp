// The till's small transactions in the sales summary and the refund toggle.
#include "KavCalcs.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/values/PosMoney.h"
#include "schema/SalesSummary.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"

namespace norvik {

namespace {

const Currency One = Currency::fromInt(1);

} // namespace

// A payout of 20.00 takes 20.00 from the drawer figure but adds +20.00 and a count of one to the
// PaidOut row. AddTrSum is given no row, so FindOrAddTrSum has to come directly before it.
void TCalc::BookPaidOut(Currency Amount)
{
    AddCashInDrawer(-Amount);
    FindOrAddTrSum(trsum::PaidOut);
    AddTrSum(Amount, One);
}

void TCalc::BookNoSale()
{
    FindOrAddTrSum(trsum::NoSale);
    // The amount is zero because no money moves; only the count of this row grows by one.
    AddTrSum(Currency(), One);
}

void TCalc::BookOpenDrawer()
{
    FindOrAddTrSum(trsum::OpenDrawer);
    AddTrSum(Currency(), One);
}

void TCalc::PaidOut(Currency Amount)
{
    // The booking is handed over as a callback, so it runs within WithTrSum and under the name
    // given here.
    WithTrSum(QStringLiteral("PaidOut"), [&] { BookPaidOut(Amount); });
}

void TCalc::NoSale()
{
    WithTrSum(QStringLiteral("NoSale"), [&] { BookNoSale(); });
}

void TCalc::OpenDrawer()
{
    WithTrSum(QStringLiteral("OpenDrawer"), [&] { BookOpenDrawer(); });
    // Unlike PaidOut and NoSale, this also writes a head record, after the summary booking.
    WriteOpenDrawerHead();
}

void TCalc::WriteEntryHead(const QString &Type, const QString &Number, const QString &Comment, Currency Cash,
                           const QString &Customer, const QDateTime &When)
{
    using EntryValue = BookingWriter;
    // Date and time come from the same When, and the time has no seconds: five past nine in the
    // morning is stored as 09:05.
    BookingWriter::Values v{EntryValue::Text(QStringLiteral("TERMINAL"), UsedServices().Paths.TermID),
                            EntryValue::Text(QStringLiteral("CLERK"), UsedClerk().GetClerkNumber()),
                            EntryValue::Text(QStringLiteral("TR_TYPE"), Type),
                            EntryValue::Text(QStringLiteral("COMMENT"), Comment),
                            EntryValue::Money(QLatin1String(TenderCatalogue::Cash().HeadAmount), Cash),
                            EntryValue::Text(QStringLiteral("INVDATE"), When.date().toString(QStringLiteral("yyyyMMdd"))),
                            EntryValue::Text(QStringLiteral("TRN_TIME"), When.toString(QStringLiteral("hh:mm"))),
                            EntryValue::Text(QStringLiteral("STORNUM"), UsedStore().GetStoreNumber()),
                            EntryValue::Text(QStringLiteral("NUMBER"), Number)};
    // Without a customer the field is left out of the record instead of being written empty.
    if (!Customer.isEmpty())
        v.push_back(EntryValue::Text(QStringLiteral("CUSTOMER"), Customer));
    writeHead(v, false);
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
    // The total is read before WithTrSum starts, so nothing done in there can change the figure
    // that is booked.
    const Currency items = UsedMoney().GetItemsTotal();
    WithTrSum(QStringLiteral("CancelSale"), [&] {
        FindOrAddTrSum(trsum::CancelledSales);
        AddTrSum(items, One);
    });
}

void TCalc::ToggleRefund()
{
    const SaleServices &h = UsedServices();
    TSell &s = UsedSale();
    // State, lines and totals have to turn together, otherwise the signs of the sale no longer
    // match its refund state. Lines count from 1, so the loop includes LineCount itself.
    h.State.ToggleRefund();
    for (int i = 1; i <= s.LineCount(); ++i)
        s.GetItem(i).Negate();
    UsedMoney().Negate();
}

} // namespace norvik
