#include "SalesArchive.h"

#include "core/Cp1252.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "till/foundation/DbfDataSet.h"

#include <algorithm>

namespace norvik {

namespace {

// A whole number as an xBase reading of the stored text gives it.
Currency amountOf(const QString &Stored)
{
    Currency c;
    return Currency::tryParse(Stored.trimmed().toStdString(), c) ? c : Currency();
}

qint64 whole(Currency Value)
{
    return Value.raw() / 10000;
}

Currency quotient(Currency A, Currency B, Currency C)
{
    return C.isZero() ? Currency() : Currency::mulDiv(A, B, C, Rounding::HalfAwayFromZero);
}

Currency salesTax(Currency Value, Currency Rate)
{
    return quotient(Value, Rate, Currency::fromInt(100) + Rate);
}

// The row as the table holds it after the append, for finding it again.
ArchiveRow readBack(const dbf::DbfTable &t, const ArchiveRow &Like)
{
    ArchiveRow r;
    for (const ArchiveRow::Value &v : Like.Values) {
        const std::string name = v.Field.toStdString();
        if (t.fieldIndex(name) < 0)
            continue;
        const std::string_view raw = t.raw(name);
        QString text = Cp1252::toUnicode(QByteArrayView(raw.data(), qsizetype(raw.size()))).trimmed();
        if (v.Type == 'N')
            text = text.isEmpty() ? QString() : QString::number(amountOf(text).raw());
        r.Values.push_back({v.Field, v.Type, text});
    }
    return r;
}

const qint64 Units[] = {10000, 1000, 100, 10, 1};

ArchiveRow stored(const dbf::DbfTable &t, const ArchiveRow &Row)
{
    // What a field keeps of a value: text cut to the field, amounts to the field's decimals.
    ArchiveRow r;
    for (const ArchiveRow::Value &v : Row.Values) {
        const std::string name = v.Field.toStdString();
        const int at = t.fieldIndex(name);
        if (at < 0)
            continue;
        QString text = v.Text;
        const auto &f = t.fields()[std::size_t(at)];
        if (v.Type == 'C')
            text = text.left(int(f.length)).trimmed();
        else if (v.Type == 'N')
            text = QString::number(Currency::fromRaw(text.toLongLong())
                                       .roundTo(Currency::fromRaw(Units[std::clamp(f.decimals, 0, 4)]),
                                                Rounding::HalfAwayFromZero)
                                       .raw());
        r.Values.push_back({v.Field, v.Type, text});
    }
    return r;
}

// The record bytes of Row as an append of it would write them: a blank record with its values set
// on the table by field number. The table is left where it was, in browse state.
std::string recordOf(dbf::DbfTable &t, const ArchiveRow &Row)
{
    t.append();
    for (const ArchiveRow::Value &v : Row.Values) {
        const int at = t.fieldIndex(v.Field.toStdString());
        if (at < 0 || v.Text.isEmpty())
            continue;
        switch (v.Type) {
        case 'N':
            t.setNumber(at, v.Text.toLongLong(), 4);
            break;
        case 'D':
            t.setDate(at, dbf::DbfDate{v.Text.left(4).toInt(), v.Text.mid(4, 2).toInt(), v.Text.mid(6, 2).toInt(),
                                       false, false});
            break;
        case 'L':
            t.setLogical(at, v.Text == u"T");
            break;
        default:
            t.setText(at, Cp1252::fromUnicode(v.Text).toStdString());
        }
    }
    std::string bytes(t.recordBytes());
    t.cancel();
    return bytes;
}

} // namespace

QStringList ArchiveRow::Fields() const
{
    QStringList out;
    out.reserve(qsizetype(Values.size()));
    for (const Value &v : Values) {
        QString f;
        f.reserve(v.Field.size() + 2 + v.Text.size());
        f.append(v.Field).append(u'=').append(QLatin1Char(v.Type)).append(v.Text);
        out.append(std::move(f));
    }
    return out;
}

ArchiveRow ArchiveRow::FromFields(const QStringList &Fields)
{
    ArchiveRow r;
    for (const QString &f : Fields) {
        const qsizetype eq = f.indexOf(u'=');
        if (eq <= 0 || eq + 1 >= f.size())
            continue;
        r.Values.push_back({f.left(eq), char(f[eq + 1].toLatin1()), f.mid(eq + 2)});
    }
    return r;
}

bool ArchiveRow::operator==(const ArchiveRow &o) const
{
    if (Values.size() != o.Values.size())
        return false;
    for (std::size_t i = 0; i < Values.size(); ++i)
        if (Values[i].Field != o.Values[i].Field || Values[i].Text != o.Values[i].Text)
            return false;
    return true;
}

namespace SalesArchive {

ArchiveRow SalesRow(const TtrssaItem &Item)
{
    ArchiveRow r;
    r.Text(QStringLiteral("CATEG"), Item.Categ);
    r.Text(QStringLiteral("NUMBR"), Item.Numbr);
    r.Text(QStringLiteral("DESCRIP"), Item.Descrip.left(40));
    r.Amount(QStringLiteral("QYES"), Item.Qty);
    r.Amount(QStringLiteral("DYES"), Item.Value);
    r.Date(QStringLiteral("TR_DATE"), Item.Date);
    r.Text(QStringLiteral("TR_TIME"), Item.Time);
    r.Text(QStringLiteral("STORE"), Item.Store);
    r.Text(QStringLiteral("TERMINAL"), Item.Terminal);
    return r;
}

ArchiveRow ItemRow(const ArchiveItem &Item, const QDate &Today, const QString &Time, const QString &Store,
                   const QString &Terminal)
{
    ArchiveRow r;
    r.Text(QStringLiteral("PLU_NUM"), Item.PluNum);
    r.Text(QStringLiteral("CAPTION"), Item.Caption);
    r.Amount(QStringLiteral("QTYPERSALE"), amountOf(Item.QtyPerSale));
    r.Amount(QStringLiteral("PRICE1"), amountOf(Item.Price1));
    r.Amount(QStringLiteral("GROUP"), amountOf(Item.Group));
    r.Amount(QStringLiteral("DEPT"), amountOf(Item.Dept));
    r.Text(QStringLiteral("STOKCODE"), Item.StokCode);
    r.Amount(QStringLiteral("DSALEP_YES"), Item.Value);
    r.Amount(QStringLiteral("QSALEP_YES"), Item.Qty);
    r.Amount(QStringLiteral("DCOSTP_YES"), Item.Cost);
    const qint64 perSale = whole(amountOf(Item.QtyPerSale));
    Currency lastCost;
    if (Item.StockFound)
        lastCost = whole(Item.UnitsRatio) != 0 && perSale != 0
                       ? quotient(amountOf(Item.QtyPerSale), Item.StockLastCost, Item.UnitsRatio)
                       : Item.StockLastCost;
    r.Amount(QStringLiteral("LASTCOST"), lastCost);
    r.Date(QStringLiteral("TR_DATE"), Today);
    r.Text(QStringLiteral("TR_TIME"), Time);
    r.Text(QStringLiteral("STORE"), Store);
    r.Text(QStringLiteral("TERMINAL"), Terminal);
    r.Logical(QStringLiteral("ONSPECIAL"), Item.StartDate.isValid() && Item.EndDate.isValid() &&
                                               Item.StartDate <= Today && Today <= Item.EndDate);
    r.Amount(QStringLiteral("SALEGST"), salesTax(Item.Value, Item.TaxRate));
    r.Amount(QStringLiteral("COSTGST"), salesTax(Item.Cost, Item.TaxRate));
    const Currency qtyPerSale = amountOf(Item.QtyPerSale);
    if (Item.StockFound && !qtyPerSale.isZero())
        r.Amount(QStringLiteral("ONHAND"), quotient(Item.TotalStock, Currency::fromInt(1), qtyPerSale));
    return r;
}

ArchiveRow StockLogRow(const ArchiveItem &Item, const QDate &Today)
{
    ArchiveRow r;
    r.Text(QStringLiteral("STKCODE"), Item.StokCode);
    r.Date(QStringLiteral("TRDATE"), Today);
    r.Text(QStringLiteral("TRTYPE"), QStringLiteral("SAL"));
    if (!Item.UnitsRatio.isZero()) {
        r.Amount(QStringLiteral("QUANTITY"), quotient(Item.Qty, amountOf(Item.QtyPerSale), Item.UnitsRatio));
        r.Amount(QStringLiteral("ONHAND"), quotient(Item.TotalStock, Currency::fromInt(1), Item.UnitsRatio));
    }
    r.Text(QStringLiteral("COMMENT"), QStringLiteral("POS READ"));
    r.Amount(QStringLiteral("COST"), Item.AvgCost);
    r.Amount(QStringLiteral("SELL"), Item.Value);
    r.Amount(QStringLiteral("SELLGST"), salesTax(Item.Value, Item.TaxRate));
    return r;
}

void Append(TDbfDataSet &Table, const std::vector<ArchiveRow> &Rows, std::uint32_t From)
{
    if (Rows.empty())
        return;
    dbf::NtxTable &indexed = Table.Table();
    dbf::DbfTable &t = indexed.table();
    dbf::DbfTable::AppendHold hold(t);
    // Rows of this batch already there (a resumed closing): each found once after From. They may
    // have been cut off before their index entries: those are made again.
    std::vector<std::uint32_t> there;
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t n = From + 1; n <= count; ++n) {
        there.push_back(n);
        indexed.indexRecord(n);
    }
    std::string batch;
    for (const ArchiveRow &row : Rows) {
        if (!there.empty()) {
            const ArchiveRow want = stored(t, row);
            auto found = std::find_if(there.begin(), there.end(), [&](std::uint32_t n) {
                t.goTo(n);
                const ArchiveRow r = readBack(t, row);
                if (r.Values.size() != want.Values.size())
                    return false;
                for (std::size_t i = 0; i < r.Values.size(); ++i)
                    if (r.Values[i].Text != want.Values[i].Text)
                        return false;
                return true;
            });
            if (found != there.end()) {
                there.erase(found);
                continue;
            }
        }
        if (batch.empty()) {
            batch.reserve(Rows.size() * std::size_t(t.recordLength()));
            t.goTo(0); // off the records: the blank record of an append replaces no loaded one
        }
        batch += recordOf(t, row);
    }
    // One write of the rows, one count update, their index entries as one sorted batch.
    t.appendRecords(batch);
    t.flush();
}

} // namespace SalesArchive

} // namespace norvik
