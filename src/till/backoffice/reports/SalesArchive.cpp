#include "SalesArchive.h"

#include "core/Cp1252.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "till/foundation/DbfDataSet.h"

#include <algorithm>
#include <unordered_map>

namespace norvik {

namespace {

// A whole number as an xBase reading of the stored text gives it.
Currency amountOf(const QString &Stored)
{
    Currency c;
    return Currency::tryParse(Stored.trimmed().toStdString(), c) ? c : Currency();
}

// Text set as its CP1252 bytes; plain ASCII, the usual case, without a conversion.
void setArchiveText(dbf::DbfTable &Table, int At, const QString &Text)
{
    char ascii[64];
    if (Text.size() <= qsizetype(sizeof ascii)) {
        std::size_t n = 0;
        for (const QChar c : Text) {
            if (c.unicode() >= 0x80)
                break;
            ascii[n++] = char(c.unicode());
        }
        if (n == std::size_t(Text.size())) {
            Table.setText(At, std::string_view(ascii, n));
            return;
        }
    }
    const QByteArray bytes = Cp1252::fromUnicode(Text);
    Table.setText(At, std::string_view(bytes.constData(), std::size_t(bytes.size())));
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

} // namespace

namespace SalesArchive {

std::string RecordOf(dbf::DbfTable &Table, const ArchiveRow &Row)
{
    return RecordMaker(Table).Of(Row);
}

std::string RecordMaker::Of(const ArchiveRow &Row)
{
    dbf::DbfTable &t = m_table;
    if (!t.eof())
        t.goTo(0); // off the records: the blank record of an append replaces no loaded one
    t.append();
    if (m_fields.size() < Row.Values.size()) {
        m_fields.resize(Row.Values.size(), {QString(), -1});
        m_dates.resize(Row.Values.size());
    }
    for (std::size_t i = 0; i < Row.Values.size(); ++i) {
        const ArchiveRow::Value &v = Row.Values[i];
        if (m_fields[i].first != v.Field) {
            m_fields[i] = {v.Field, t.fieldIndex(v.Field.toStdString())};
            m_dates[i] = {};
        }
        const int at = m_fields[i].second;
        if (at < 0)
            continue;
        switch (v.Type) {
        case 'N':
            t.setNumber(at, v.Number, 4);
            break;
        case 'D':
            if (v.Number == 0)
                break;
            if (m_dates[i].first == v.Number) {
                t.setRaw(at, m_dates[i].second);
            } else {
                t.setDate(at, dbf::DbfDate{int(v.Number / 10000), int(v.Number / 100 % 100), int(v.Number % 100), false,
                                           false});
                m_dates[i] = {v.Number, std::string(t.raw(at))};
            }
            break;
        case 'L':
            if (!v.Text.isEmpty())
                t.setLogical(at, v.Text == u"T");
            break;
        default:
            if (!v.Text.isEmpty())
                setArchiveText(t, at, v.Text);
        }
    }
    std::string bytes(t.recordBytes());
    t.cancel();
    return bytes;
}

} // namespace SalesArchive

QString ArchiveRow::Value::text() const
{
    switch (Type) {
    case 'N':
        return QString::number(Number);
    case 'D':
        return Number == 0 ? QString() : QStringLiteral("%1").arg(Number, 8, 10, QLatin1Char('0'));
    default:
        return Text;
    }
}

QStringList ArchiveRow::Fields() const
{
    QStringList out;
    out.reserve(qsizetype(Values.size()));
    for (const Value &v : Values) {
        const QString t = v.text();
        QString f;
        f.reserve(v.Field.size() + 2 + t.size());
        f.append(v.Field).append(u'=').append(QLatin1Char(v.Type)).append(t);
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
        Value v{f.left(eq), char(f[eq + 1].toLatin1()), f.mid(eq + 2)};
        if (v.Type == 'N' || v.Type == 'D') {
            // An empty amount or date stays empty, as it did when rows carried their texts.
            if (v.Text.isEmpty())
                continue;
            v.Number = v.Text.toLongLong();
            v.Text.clear();
        }
        r.Values.push_back(std::move(v));
    }
    return r;
}

bool ArchiveRow::operator==(const ArchiveRow &o) const
{
    if (Values.size() != o.Values.size())
        return false;
    for (std::size_t i = 0; i < Values.size(); ++i)
        if (Values[i].Field != o.Values[i].Field || Values[i].Type != o.Values[i].Type ||
            Values[i].Text != o.Values[i].Text || Values[i].Number != o.Values[i].Number)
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
    r.Values.reserve(21);
    const Currency qtyPerSale = amountOf(Item.QtyPerSale);
    r.Text(QStringLiteral("PLU_NUM"), Item.PluNum);
    r.Text(QStringLiteral("CAPTION"), Item.Caption);
    r.Amount(QStringLiteral("QTYPERSALE"), qtyPerSale);
    r.Amount(QStringLiteral("PRICE1"), amountOf(Item.Price1));
    r.Amount(QStringLiteral("GROUP"), amountOf(Item.Group));
    r.Amount(QStringLiteral("DEPT"), amountOf(Item.Dept));
    r.Text(QStringLiteral("STOKCODE"), Item.StokCode);
    r.Amount(QStringLiteral("DSALEP_YES"), Item.Value);
    r.Amount(QStringLiteral("QSALEP_YES"), Item.Qty);
    r.Amount(QStringLiteral("DCOSTP_YES"), Item.Cost);
    const qint64 perSale = whole(qtyPerSale);
    Currency lastCost;
    if (Item.StockFound)
        lastCost = whole(Item.UnitsRatio) != 0 && perSale != 0
                       ? quotient(qtyPerSale, Item.StockLastCost, Item.UnitsRatio)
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
    if (Item.StockFound && !qtyPerSale.isZero())
        r.Amount(QStringLiteral("ONHAND"), quotient(Item.TotalStock, Currency::fromInt(1), qtyPerSale));
    return r;
}

ArchiveRow StockLogRow(const ArchiveItem &Item, const QDate &Today)
{
    ArchiveRow r;
    r.Values.reserve(9);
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
    dbf::DbfTable &t = Table.Table().table();
    std::string records;
    records.reserve(Rows.size() * std::size_t(t.recordLength()));
    RecordMaker maker(t);
    for (const ArchiveRow &row : Rows)
        records += maker.Of(row);
    AppendRecords(Table, records, From);
}

void AppendRecords(TDbfDataSet &Table, std::string_view Records, std::uint32_t From)
{
    if (Records.empty())
        return;
    dbf::NtxTable &indexed = Table.Table();
    dbf::DbfTable &t = indexed.table();
    const auto length = std::size_t(t.recordLength());
    if (Records.size() % length != 0)
        throw std::runtime_error("The archive rows do not fit " + t.path() + " (its layout changed)");
    dbf::DbfTable::AppendHold hold(t);
    // Rows of this batch already there (a resumed closing): each found once after From. They may
    // have been cut off before their index entries: those are made again.
    std::string after;
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t n = From + 1; n <= count; ++n) {
        indexed.indexRecord(n);
        after.append(t.recordBytes());
    }
    std::unordered_map<std::string_view, int> there;
    for (std::size_t at = 0; at + length <= after.size(); at += length)
        ++there[std::string_view(after).substr(at, length)];
    std::string batch;
    for (std::size_t at = 0; at < Records.size(); at += length) {
        const std::string_view row = Records.substr(at, length);
        if (const auto found = there.find(row); found != there.end() && found->second > 0) {
            --found->second;
            continue;
        }
        batch.append(row);
    }
    // One write of the rows, one count update, their index entries as one sorted batch.
    t.appendRecords(batch);
    t.flush();
}

} // namespace SalesArchive

} // namespace norvik
