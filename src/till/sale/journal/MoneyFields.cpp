/*
 * Tests whether a sale's figures fit the DBF columns they are to be stored in and words a message
 * for the first that does not. SaleMoneyMisfit goes through lines, part payments and totals, then
 * on request the tenders and other header amounts. Each value passes through a lookup of the
 * column's width and then a measure of its formatted text. Nothing is changed or kept.
 */
#include "MoneyFields.h"

#include "schema/TableDefs.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/SaleState.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"

namespace norvik {

namespace {

// Field of the site's definition of Table; an unknown field holds anything.
bool holds(const char *Table, const char *Field, Currency Value)
{
    const TableDef *def = FindTableDef(Table);
    // A table or field without a definition gives no width to test, so the value passes.
    const auto f = def ? def->field(Field) : std::nullopt;
    return !f || FieldHolds(Value, f->length, f->decimals);
}

QString amount(Currency Value)
{
    return QString::fromStdString(Value.toFixed(2));
}

} // namespace

bool FieldHolds(Currency Value, int Length, int Decimals)
{
    // Rounded first, then measured, with sign and point counted. For length 8 and 2 decimals,
    // 99999.99 fits, while 99999.996 becomes 100000.00 and does not.
    return int(Value.toFixed(Decimals, Rounding::HalfAwayFromZero).size()) <= Length;
}

QString SaleMoneyMisfit(TSell &s, const TPosMoney &m, const SaleState &State, bool WithTenders)
{
    for (int i = 1; i <= s.LineCount(); ++i) {
        const TISell &l = s.GetItem(i);
        // Lines without a code are not tested.
        if (l.CODE.isEmpty())
            continue;
        const Currency price = l.LCALC ? l.ValueUnitPrice : l.GetPrice(0);
        if (!holds("tPosLine", "QTY", l.QTY) || !holds("tPosLine", "PRICE", price) ||
            !holds("tPosLine", "LINETOT", l.LINETOT))
            return QStringLiteral("Line %1 (%2 x %3 = %4) is more than a sale line can hold.")
                .arg(i)
                .arg(QString::fromStdString(l.QTY.toFixed(3)), amount(price), amount(l.LINETOT));
    }
    for (int i = 1; i <= s.PartPayCount; ++i)
        if (!holds("tPosLine", "PRICE", s.GetPartPay(i).Amount))
            return QStringLiteral("A part payment of %1 is more than a sale can hold.")
                .arg(amount(s.GetPartPay(i).Amount));
    // Paid in one tender, the total must fit a tender's field.
    for (const Currency total : {m.GetItemsTotal(), m.GetSaleTotal()})
        if (!holds("tPosHead", "INVTOTAL", total) || !holds("tPosHead", "CASH_AMT", total))
            return QStringLiteral("The sale's total of %1 is more than a sale can hold.").arg(amount(total));
    if (!WithTenders)
        return {};
    for (const TenderEntry &t : TenderCatalogue::All())
        if (t.HeadAmount && !holds("tPosHead", t.HeadAmount, m.Amount(t)))
            return QStringLiteral("A tender of %1 is more than a sale can hold.").arg(amount(m.Amount(t)));
    // Change is tested without the cash out, which has its own column: 25.00 back with 20.00 cash
    // out tests 5.00 and 20.00.
    const struct {
        const char *Field;
        const char *Name;
        Currency Value;
    } header[] = {{"CHANGE_AMT", "change", m.GetChange() - m.CashOutAmount()},
                  {"CASHOUT", "cash out", m.CashOutAmount()},
                  {"SURCH_AMT", "surcharge", State.GetTotals().Surcharge},
                  {"TIP_AMT", "tip", m.TipAmount()}};
    for (const auto &h : header)
        if (!holds("tPosHead", h.Field, h.Value))
            return QStringLiteral("The sale's %1 of %2 is more than a sale can hold.")
                .arg(QLatin1String(h.Name), amount(h.Value));
    return {};
}

} // namespace norvik
