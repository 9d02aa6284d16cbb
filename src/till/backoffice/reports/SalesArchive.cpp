/*
 * Builds archive rows as raw record bytes in memory and appends them to their table in one batch.
 * RecordWriter holds a template one record long; what is set before the first Begin lands in that
 * template, what is set later lands in the record at the end of the caller's buffer. The three row
 * classes name their fields once and then fill them by place number, so each enum must keep the
 * order of its name list. AppendRecords compares a batch with the records that stand after a given
 * count and adds just the missing ones, which lets an interrupted append be repeated.
 */
#include "SalesArchive.h"

#include "core/base/Cp1252.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "till/foundation/base/DbfDataSet.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace norvik {

// The result is a view into Raw, so it is valid only as long as the bytes behind it. Text made of
// padding alone comes back empty.
std::string_view SalesArchive::Unpadded(std::string_view Raw)
{
    auto padding = [](char c) {
        // Without the cast a signed char of 0xA0 would be negative and would not match the
        // no-break space.
        const auto u = static_cast<unsigned char>(c);
        return u == ' ' || (u >= '\t' && u <= '\r') || u == 0xA0;
    };
    while (!Raw.empty() && padding(Raw.front()))
        Raw.remove_prefix(1);
    while (!Raw.empty() && padding(Raw.back()))
        Raw.remove_suffix(1);
    return Raw;
}

namespace {

// A whole number as an xBase reading of the stored text gives it.
Currency amountOf(std::string_view Stored)
{
    // Text that is empty, or that neither reading below accepts, yields a default Currency instead
    // of an error.
    const std::string_view text = SalesArchive::Unpadded(Stored);
    // The usual stored number ([-]digits[.digits], at most 14 and 4 of them) read at once; any
    // other text as Currency reads it.
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Both loops may take one digit more than is accepted, 15 and 5. A number that is too long is
    // thereby noticed by the test below and not silently cut, and units cannot overflow on the
    // way.
    std::int64_t units = 0, part = 0;
    int wholeDigits = 0, partDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && wholeDigits < 15; ++i, ++wholeDigits)
        units = units * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9' && partDigits < 5; ++i, ++partDigits)
            part = part * 10 + (text[i] - '0');
    // Reaching the end of the text rules out trailing characters, and the digit count rules out a
    // lone sign or point. With at most 14 whole digits the raw value stays below 10^18, which fits
    // 64 bits.
    if (i == text.size() && wholeDigits + partDigits > 0 && wholeDigits <= 14 && partDigits <= 4) {
        static constexpr std::int64_t scale[] = {10000, 1000, 100, 10, 1};
        // "12.5" gives units 12, part 5 and one decimal digit: 120000 + 5 * 1000 = 125000, which
        // is 12.5 at four decimals.
        const std::int64_t raw = units * 10000 + part * scale[partDigits];
        return Currency::fromRaw(text[0] == '-' ? -raw : raw);
    }
    Currency c;
    return Currency::tryParse(text, c) ? c : Currency();
}

// The raw value has four decimals and the division cuts toward zero: 0.5 (raw 5000) gives 0 and
// -1.5 gives -1.
qint64 whole(Currency Value)
{
    return Value.raw() / 10000;
}

// A times B divided by C. A zero divisor gives a default amount, so callers need no check of their
// own.
Currency quotient(Currency A, Currency B, Currency C)
{
    return C.isZero() ? Currency() : Currency::mulDiv(A, B, C, Rounding::HalfAwayFromZero);
}

// The tax contained in an amount that already includes it: 110 at a rate of 10 gives 110 * 10 /
// 110 = 10.
Currency salesTax(Currency Value, Currency Rate)
{
    return quotient(Value, Rate, Currency::fromInt(100) + Rate);
}

} // namespace

namespace SalesArchive {

// A place is the position of a name in Fields. Until the first Begin m_at points into the
// template, whose length stays as set here, so the pointer holds.
RecordWriter::RecordWriter(dbf::DbfTable &Table, std::initializer_list<const char *> Fields) : m_table(Table)
{
    const std::vector<dbf::DbfField> &fields = Table.fields();
    for (const char *name : Fields) {
        Field f;
        f.index = Table.fieldIndex(name);
        if (f.index >= 0)
            f.field = fields[std::size_t(f.index)];
        // A field the table lacks is kept with index -1; leaving it out would shift the places of
        // the names after it.
        m_fields.push_back(std::move(f));
    }
    m_template.assign(std::size_t(Table.recordLength()), ' ');
    m_at = m_template.data();
}

// The blank append that viaTable may have begun is dropped here. A failure is swallowed because a
// destructor must not throw.
RecordWriter::~RecordWriter()
{
    if (m_appending) {
        try {
            m_table.cancel();
        } catch (...) {
        }
    }
}

void RecordWriter::Begin(std::string &Out)
{
    Out += m_template;
    // Taken after the append, which may move Out's memory. Nothing else may grow Out until the
    // record's last setter has run.
    m_at = Out.data() + (Out.size() - m_template.size());
}

// Lets the table convert the value in its own append record, then copies the stored bytes of that
// field into the record being built. One append is begun at the first such value and shared by the
// later ones; it is not posted.
template <class Set> void RecordWriter::viaTable(const Field &F, Set S)
{
    if (!m_appending) {
        if (!m_table.eof())
            m_table.goTo(0); // off the records: the blank record of an append replaces no loaded one
        m_table.append();
        m_appending = true;
    }
    S(m_table, F.index);
    const std::string_view stored = m_table.raw(F.index);
    std::memcpy(m_at + F.field.offset, stored.data(), std::min(stored.size(), std::size_t(F.field.length)));
}

// Bytes beyond the length of a character field are cut off. An empty text does not blank the
// field: a value put into the template stays.
void RecordWriter::Text(int Place, std::string_view Cp1252)
{
    const Field &f = m_fields[std::size_t(Place)];
    if (f.index < 0 || Cp1252.empty())
        return;
    if (f.field.type != 'C') {
        viaTable(f, [Cp1252](dbf::DbfTable &t, int at) { t.setText(at, Cp1252); });
        return;
    }
    const auto length = std::size_t(f.field.length);
    const std::size_t n = std::min(Cp1252.size(), length);
    std::memcpy(m_at + f.field.offset, Cp1252.data(), n);
    // Blanks the rest of the field, so a shorter text leaves no tail of a longer template value.
    std::memset(m_at + f.field.offset + n, ' ', length - n);
}

void RecordWriter::Text(int Place, const QString &Text)
{
    // Plain ASCII, the usual case, without a conversion.
    char ascii[64];
    if (Text.size() <= qsizetype(sizeof ascii)) {
        std::size_t n = 0;
        for (const QChar c : Text) {
            if (c.unicode() >= 0x80)
                break;
            ascii[n++] = char(c.unicode());
        }
        // The two counts are equal only if the loop met no character outside ASCII; otherwise the
        // whole text is converted below.
        if (n == std::size_t(Text.size())) {
            this->Text(Place, std::string_view(ascii, n));
            return;
        }
    }
    const QByteArray bytes = Cp1252::fromUnicode(Text);
    this->Text(Place, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void RecordWriter::Amount(int Place, Currency Amount)
{
    const Field &f = m_fields[std::size_t(Place)];
    if (f.index < 0)
        return;
    // The 4 is the number of decimals in the raw value. When encodeNumber reports that it could
    // not write the number, the table's own setter gets it.
    if ((f.field.type == 'N' || f.field.type == 'F') &&
        dbf::encodeNumber(f.field, Amount.raw(), 4, m_at + f.field.offset))
        return;
    viaTable(f, [Amount](dbf::DbfTable &t, int at) { t.setNumber(at, Amount.raw(), 4); });
}

void RecordWriter::Date(int Place, const QDate &Date)
{
    const Field &f = m_fields[std::size_t(Place)];
    if (f.index < 0 || !Date.isValid())
        return;
    const int y = Date.year(), m = Date.month(), d = Date.day();
    // Four digits hold the years 1 to 9999; other years, and fields of another type, are left to
    // the table.
    if (f.field.type != 'D' || y < 1 || y > 9999) {
        viaTable(f, [y, m, d](dbf::DbfTable &t, int at) { t.setDate(at, dbf::DbfDate{y, m, d, false, false}); });
        return;
    }
    char *to = m_at + f.field.offset;
    // 7 March 2024 becomes the digits 2 0 2 4 0 3 0 7, the stored form yyyyMMdd.
    const int digits[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
    for (const int digit : digits)
        *to++ = char('0' + digit);
}

void RecordWriter::Logical(int Place, bool On)
{
    const Field &f = m_fields[std::size_t(Place)];
    if (f.index < 0)
        return;
    if (f.field.type != 'L') {
        viaTable(f, [On](dbf::DbfTable &t, int at) { t.setLogical(at, On); });
        return;
    }
    // Off is written as F, which differs from the blank of a field that was not set.
    m_at[f.field.offset] = On ? 'T' : 'F';
}

namespace {

// Positions in the name list of SalesRows: SCateg is 0 for CATEG, STerminal is 8 for TERMINAL. A
// change in one needs the same change in the other.
enum SalesPlace { SCateg, SNumbr, SDescrip, SQty, SValue, SDate, STime, SStore, STerminal };

} // namespace

SalesRows::SalesRows(dbf::DbfTable &Table)
    : m_writer(Table, {"CATEG", "NUMBR", "DESCRIP", "QYES", "DYES", "TR_DATE", "TR_TIME", "STORE", "TERMINAL"})
{
}

void SalesRows::Add(std::string &Out, const TtrssaItem &Item)
{
    RecordWriter &w = m_writer;
    w.Begin(Out);
    w.Text(SCateg, Item.Categ);
    w.Text(SNumbr, Item.Numbr);
    w.Text(SDescrip, Item.Descrip.left(40));
    w.Amount(SQty, Item.Qty);
    w.Amount(SValue, Item.Value);
    w.Date(SDate, Item.Date);
    w.Text(STime, Item.Time);
    w.Text(SStore, Item.Store);
    w.Text(STerminal, Item.Terminal);
}

namespace {

// Same order as the name list in the ItemRows constructor; inserting in one alone would put values
// into the wrong fields.
enum ItemPlace {
    IPPlu, IPCaption, IPQtyPerSale, IPPrice1, IPGroup, IPDept, IPStokCode, IPValue, IPQty, IPCost, IPLastCost,
    IPDate, IPTime, IPStore, IPTerminal, IPOnSpecial, IPSaleGst, IPCostGst, IPOnHand
};

} // namespace

ItemRows::ItemRows(dbf::DbfTable &Table, const QDate &Today, const QString &Time, const QString &Store,
                   const QString &Terminal)
    : m_writer(Table, {"PLU_NUM", "CAPTION", "QTYPERSALE", "PRICE1", "GROUP", "DEPT", "STOKCODE", "DSALEP_YES",
                       "QSALEP_YES", "DCOSTP_YES", "LASTCOST", "TR_DATE", "TR_TIME", "STORE", "TERMINAL", "ONSPECIAL",
                       "SALEGST", "COSTGST", "ONHAND"}),
      m_today(Today)
{
    // These four go in before any Begin, so they enter the template and Add need not repeat them.
    m_writer.Date(IPDate, Today);
    m_writer.Text(IPTime, Time);
    m_writer.Text(IPStore, Store);
    m_writer.Text(IPTerminal, Terminal);
}

void ItemRows::Add(std::string &Out, const ArchiveItem &Item)
{
    RecordWriter &w = m_writer;
    w.Begin(Out);
    const Currency qtyPerSale = amountOf(Item.QtyPerSale);
    w.Text(IPPlu, Item.PluNum);
    w.Text(IPCaption, Item.Caption);
    w.Amount(IPQtyPerSale, qtyPerSale);
    w.Amount(IPPrice1, amountOf(Item.Price1));
    w.Amount(IPGroup, amountOf(Item.Group));
    w.Amount(IPDept, amountOf(Item.Dept));
    w.Text(IPStokCode, Item.StokCode);
    w.Amount(IPValue, Item.Value);
    w.Amount(IPQty, Item.Qty);
    w.Amount(IPCost, Item.Cost);
    // Only the whole parts decide whether the cost is scaled. With 2 per sale, a stock cost of 12
    // and a ratio of 24 the item's cost is 2 * 12 / 24 = 1; with a ratio of 0.5, whole part 0, the
    // stock cost is taken as it is.
    const qint64 perSale = whole(qtyPerSale);
    Currency lastCost;
    if (Item.StockFound)
        lastCost = whole(Item.UnitsRatio) != 0 && perSale != 0
                       ? quotient(qtyPerSale, Item.StockLastCost, Item.UnitsRatio)
                       : Item.StockLastCost;
    w.Amount(IPLastCost, lastCost);
    // Both end dates count as part of the special. The day compared is the one given to the
    // constructor, and a missing date on either side makes the item not on special.
    w.Logical(IPOnSpecial, Item.StartDate.isValid() && Item.EndDate.isValid() && Item.StartDate <= m_today &&
                               m_today <= Item.EndDate);
    w.Amount(IPSaleGst, salesTax(Item.Value, Item.TaxRate));
    w.Amount(IPCostGst, salesTax(Item.Cost, Item.TaxRate));
    // Stock on hand in sales units: a total of 48 with 2 per sale gives 24. Without a stock record
    // or a quantity per sale the field stays blank.
    if (Item.StockFound && !qtyPerSale.isZero())
        w.Amount(IPOnHand, quotient(Item.TotalStock, Currency::fromInt(1), qtyPerSale));
}

namespace {

// Same order as the name list in the StockLogRows constructor.
enum StockLogPlace { LPCode, LPDate, LPType, LPQuantity, LPOnHand, LPComment, LPCost, LPSell, LPSellGst };

} // namespace

StockLogRows::StockLogRows(dbf::DbfTable &Table, const QDate &Today)
    : m_writer(Table,
               {"STKCODE", "TRDATE", "TRTYPE", "QUANTITY", "ONHAND", "COMMENT", "COST", "SELL", "SELLGST"})
{
    m_writer.Date(LPDate, Today);
    m_writer.Text(LPType, std::string_view("SAL"));
    m_writer.Text(LPComment, std::string_view("POS READ"));
}

void StockLogRows::Add(std::string &Out, const ArchiveItem &Item)
{
    RecordWriter &w = m_writer;
    w.Begin(Out);
    w.Text(LPCode, Item.StokCode);
    // A zero ratio leaves quantity and stock on hand blank. Otherwise 12 sales of 2 units at a
    // ratio of 24 are logged as a quantity of 1.
    if (!Item.UnitsRatio.isZero()) {
        w.Amount(LPQuantity, quotient(Item.Qty, amountOf(Item.QtyPerSale), Item.UnitsRatio));
        w.Amount(LPOnHand, quotient(Item.TotalStock, Currency::fromInt(1), Item.UnitsRatio));
    }
    w.Amount(LPCost, Item.AvgCost);
    w.Amount(LPSell, Item.Value);
    w.Amount(LPSellGst, salesTax(Item.Value, Item.TaxRate));
}

void AppendRecords(TDbfDataSet &Table, std::string_view Records, std::uint32_t From)
{
    if (Records.empty())
        return;
    dbf::NtxTable &indexed = Table.Table();
    dbf::DbfTable &t = indexed.table();
    const auto length = std::size_t(t.recordLength());
    // Rows are cut out of Records by the record length alone, so a table of another length than
    // the one they were built for is refused before anything is written.
    if (Records.size() % length != 0)
        throw std::runtime_error("The archive rows do not fit " + t.path() + " (its layout changed)");
    // Held from before the count is read until the append is done, so that no row of another
    // writer under the same hold slips in between the comparison and the write.
    dbf::DbfTable::AppendHold hold(t);
    // Rows of this batch already there (a resumed closing): each found once after From. They may
    // have been cut off before their index entries: those are made again.
    std::string after;
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t n = From + 1; n <= count; ++n) {
        indexed.indexRecord(n);
        after.append(t.recordBytes());
    }
    // Counts equal rows instead of just noting them: of two identical rows with one already on
    // file, exactly one is still appended. The keys are views into after, which must not change
    // from here on.
    std::unordered_map<std::string_view, int> there;
    for (std::size_t at = 0; at + length <= after.size(); at += length)
        ++there[std::string_view(after).substr(at, length)];
    if (there.empty()) {
        // None there yet (the first try): the rows as they are.
        t.appendRecords(Records);
        t.flush();
        return;
    }
    std::string batch;
    batch.reserve(Records.size());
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
    // Reached also when the batch came out empty because each row was already there.
    t.flush();
}

} // namespace SalesArchive

} // namespace norvik
