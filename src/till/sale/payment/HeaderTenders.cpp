/*
 * Puts a stored transaction header back into the money, sale and state objects. Load finds the row
 * by number and passes it to FromRow, which does the copying and can also be used alone on a row
 * that is already current. Load borrows the shared header table, so it puts the index name and the
 * open or closed state back afterwards.
 */
#include "HeaderTenders.h"

#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TenderCatalogue.h"

namespace norvik {

HeaderTenders HeaderTenders::FromRow(const TDbfDataSet &t, TPosMoney &Money, TSell &Sell, SaleState &State,
                                     const QDateTime &Now)
{
    const auto money = [&t](const char *Field) { return t.AsCurrency(QLatin1String(Field)); };
    HeaderTenders h;
    // Number and Customer keep the field's padding, unlike the trimmed fields, so trim Number
    // before comparing it.
    h.Number = t.AsString(QStringLiteral("NUMBER"));
    h.Type = t.AsString(QStringLiteral("TR_TYPE")).trimmed();
    h.Customer = t.AsString(QStringLiteral("CUSTOMER"));
    h.DebtorAccount = t.AsString(QStringLiteral("DEBTOR_ACC")).trimmed();
    h.Clerk = t.AsString(QStringLiteral("CLERK")).trimmed();
    h.Total = money("INVTOTAL");
    // Both resets come before the first setter; placed later they would wipe values just read from
    // the row.
    Money.Reset();
    Sell.Clear();
    State.SetSaleType(h.Type);
    State.SetTableName(t.AsString(QStringLiteral("SALE_ID")).trimmed());
    Money.SetSaleTotal(h.Total);
    Money.SetCashOut(money("CASHOUT"));
    // The totals are read, changed and recorded again so that only the surcharge is replaced.
    SaleState::Totals totals = State.GetTotals();
    totals.Surcharge = money("SURCH_AMT");
    State.RecordTotals(totals);
    for (const TenderEntry *e : TenderCatalogue::InHead())
        Money.SetAmount(*e, money(e->HeadAmount));
    Money.SetTip(money("TIP_AMT"));
    State.StampTime(Now);
    State.SetHeaderUserText(QString());
    State.SetOrderRef(t.AsString(QStringLiteral("ORDERNO")).trimmed());
    return h;
}

std::optional<HeaderTenders> HeaderTenders::Load(TDM &Dm, TPosMoney &Money, TSell &Sell, SaleState &State,
                                                 const QString &Number, const QDateTime &Now)
{
    TDbfDataSet &t = Dm.tPosHead;
    const QString wanted = Number.trimmed();
    const bool wasOpen = t.Active();
    const QString tag = t.IndexName();
    t.SetIndexName(QString());
    if (!wasOpen)
        t.Open();
    const auto done = [&] {
        if (!wasOpen)
            t.Close();
        t.SetIndexName(tag);
    };
    std::optional<HeaderTenders> head;
    try {
        bool found = false;
        // Walking backwards makes the newest row win when a number occurs twice. A blank number
        // matches no row, not even one with a blank NUMBER.
        for (t.Last(); !t.Bof(); t.Prior())
            if (t.AsString(QStringLiteral("NUMBER")).trimmed() == wanted && !wanted.isEmpty()) {
                found = true;
                break;
            }
        // FromRow has to run before done, which may close the table it reads from.
        if (found)
            head = FromRow(t, Money, Sell, State, Now);
    } catch (...) {
        done();
        throw;
    }
    done();
    return head;
}

} // namespace norvik
