#include "ReportTables.h"

#include "core/Cp1252.h"
#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "till/foundation/DbfDataSet.h"
#include "till/foundation/KavData.h"

#include <algorithm>

namespace norvik::ReportTables {

int field(const dbf::DbfTable &T, const char *Name)
{
    return T.fieldIndex(Name);
}

QByteArray bytes(const dbf::DbfTable &T, int Field)
{
    if (Field < 0)
        return QByteArray();
    std::string_view raw = T.raw(Field);
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

QString text(const dbf::DbfTable &T, int Field)
{
    return Cp1252::toUnicode(bytes(T, Field));
}

Currency amount(const dbf::DbfTable &T, int Field)
{
    return Field < 0 ? Currency() : Currency::fromRaw(T.number(Field).scaled(4));
}

QDate date(const dbf::DbfTable &T, int Field)
{
    if (Field < 0)
        return QDate();
    const dbf::DbfDate d = T.date(Field);
    return d.isValid() ? QDate(d.year, d.month, d.day) : QDate();
}

bool logical(const dbf::DbfTable &T, int Field)
{
    return Field >= 0 && T.logical(Field);
}

QByteArray cutRight(const QByteArray &Text, int Width)
{
    return Text.left(Width).rightJustified(Width, ' ');
}

QByteArray money(Currency Value)
{
    const QByteArray digits = ReportFormat::fixed(Value < Currency() ? -Value : Value, 2, 0);
    const bool negative = Value < Currency() && digits != "0.00";
    return (negative ? "-$" : "$") + digits;
}

std::vector<JournalHead> Heads(TDM &Data, const QDate &From, const QDate &To)
{
    std::vector<JournalHead> out;
    if (!From.isValid() || !To.isValid() || To < From)
        return out;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosHead.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    const int invdate = field(t, "INVDATE"), type = field(t, "TR_TYPE"), time = field(t, "TRN_TIME"),
              clerk = field(t, "CLERK"), terminal = field(t, "TERMINAL"), store = field(t, "STORNUM"),
              number = field(t, "NUMBER"), saleId = field(t, "SALE_ID"), customer = field(t, "CUSTOMER"),
              cash = field(t, "CASH_AMT"), cheque = field(t, "CHQ_AMT"), fs = field(t, "FS_AMT"),
              voucher = field(t, "VOUCH_AMT");
    std::array<int, 6> cards{};
    for (int n = 0; n < 6; ++n)
        cards[std::size_t(n)] = t.fieldIndex("CCARD" + std::to_string(n + 1) + "_AMT");
    t.setReadAhead(true);
    for (t.goTop(); !t.eof(); t.skip()) {
        const QDate day = date(t, invdate);
        if (!day.isValid() || day < From || day > To)
            continue;
        JournalHead h;
        h.RecNo = t.recNo();
        h.Date = day;
        h.Type = bytes(t, type);
        h.Time = bytes(t, time);
        h.Clerk = bytes(t, clerk);
        h.Terminal = bytes(t, terminal);
        h.Store = bytes(t, store);
        h.Number = bytes(t, number);
        h.SaleId = bytes(t, saleId);
        h.Customer = bytes(t, customer);
        h.Cash = amount(t, cash);
        h.Cheque = amount(t, cheque);
        h.Fs = amount(t, fs);
        h.Voucher = amount(t, voucher);
        for (std::size_t n = 0; n < 6; ++n)
            h.Card[n] = amount(t, cards[n]);
        out.push_back(std::move(h));
    }
    std::stable_sort(out.begin(), out.end(), [](const JournalHead &a, const JournalHead &b) {
        if (a.Date != b.Date)
            return a.Date < b.Date;
        // Types are stored without trailing blanks: the same order as the padded key.
        return a.Type < b.Type;
    });
    return out;
}

QHash<QByteArray, std::vector<JournalLine>> Lines(TDM &Data, const QSet<QByteArray> &Numbers)
{
    QHash<QByteArray, std::vector<JournalLine>> out;
    if (Numbers.isEmpty())
        return out;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosLine.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    const int trsnum = field(t, "TRSNUM"), code = field(t, "CODE"), desc = field(t, "DESC"), clerk = field(t, "CLERK"),
              status = field(t, "PSTATUS"), qty = field(t, "QTY"), price = field(t, "PRICE"),
              linetot = field(t, "LINETOT"), dept = field(t, "DEPT"), group = field(t, "GROUP"),
              cond = field(t, "LCOND"), prep = field(t, "LPREP");
    t.setReadAhead(true);
    for (t.goTop(); !t.eof(); t.skip()) {
        // Looked up without a copy; most lines of a long journal are not asked for.
        std::string_view raw = trsnum < 0 ? std::string_view() : t.raw(trsnum);
        while (!raw.empty() && raw.back() == ' ')
            raw.remove_suffix(1);
        while (!raw.empty() && raw.front() == ' ')
            raw.remove_prefix(1);
        if (!Numbers.contains(QByteArray::fromRawData(raw.data(), qsizetype(raw.size()))))
            continue;
        const QByteArray number(raw.data(), qsizetype(raw.size()));
        JournalLine l;
        l.RecNo = t.recNo();
        l.TrsNum = number;
        l.Code = bytes(t, code);
        l.Desc = bytes(t, desc);
        l.Clerk = bytes(t, clerk);
        l.Status = bytes(t, status).trimmed();
        l.Qty = amount(t, qty);
        l.Price = amount(t, price);
        l.LineTotal = amount(t, linetot);
        l.Dept = int(amount(t, dept).raw() / 10000);
        l.Group = int(amount(t, group).raw() / 10000);
        l.Condiment = logical(t, cond);
        l.Prep = logical(t, prep);
        out[number].push_back(std::move(l));
    }
    return out;
}

} // namespace norvik::ReportTables
