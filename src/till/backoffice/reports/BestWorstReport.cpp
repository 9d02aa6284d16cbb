#include "BestWorstReport.h"

#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/print/PrintMarkup.h"

#include <QSet>
#include <algorithm>

namespace norvik::BestWorstReport {

namespace {

const QByteArray Rule(40, '-');

struct Ranked {
    QByteArray Number, Caption;
    Currency Value;
};

// Best: highest first; Worst: lowest first; equal values in the order met.
void rank(std::vector<Ranked> &Items, bool Worst, int Count)
{
    std::stable_sort(Items.begin(), Items.end(), [Worst](const Ranked &a, const Ranked &b) {
        return Worst ? a.Value < b.Value : b.Value < a.Value;
    });
    if (Items.size() > std::size_t(std::max(0, Count)))
        Items.resize(std::size_t(std::max(0, Count)));
}

std::vector<Ranked> runningTotals(TDM &Data, const Choice &C)
{
    const char *suffix = C.Totals == Period::Year ? "_YTD" : C.Totals == Period::Month ? "_MTD" : "_WTD";
    const std::string name = std::string(C.ByDollars ? "DSALEP" : "QSALEP") + suffix;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPLU_.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    const int value = t.fieldIndex(name), plu = ReportTables::field(t, "PLU_NUM"), caption = ReportTables::field(t, "CAPTION"),
              prep = ReportTables::field(t, "PREPITEM"), cond = ReportTables::field(t, "CONDIMENT");
    std::vector<Ranked> items;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (C.ExcludePrep && (ReportTables::logical(t, prep) || ReportTables::logical(t, cond)))
            continue;
        items.push_back({ReportTables::bytes(t, plu).trimmed(), ReportTables::bytes(t, caption), ReportTables::amount(t, value)});
    }
    return items;
}

std::vector<Ranked> dateRange(TDM &Data, const Choice &C)
{
    std::vector<JournalHead> heads = ReportTables::Heads(Data, C.Start, C.End);
    QSet<QByteArray> numbers;
    std::erase_if(heads, [](const JournalHead &h) { return h.Type != "PUR" && h.Type != "LBY" && h.Type != "RCH"; });
    for (const JournalHead &h : heads)
        numbers.insert(h.Number.trimmed());
    const QHash<QByteArray, std::vector<JournalLine>> lines = ReportTables::Lines(Data, numbers);
    std::vector<Ranked> items;
    QHash<QByteArray, std::size_t> at;
    for (const JournalHead &h : heads) {
        const auto found = lines.constFind(h.Number.trimmed());
        if (found == lines.cend())
            continue;
        for (const JournalLine &l : *found) {
            if (l.Status == "PP" || (C.ExcludePrep && (l.Condiment || l.Prep)))
                continue;
            const QByteArray key = l.Code.trimmed();
            auto it = at.constFind(key);
            if (it == at.cend()) {
                it = at.insert(key, items.size());
                items.push_back({key, l.Desc, Currency()});
            }
            items[*it].Value += C.ByDollars ? l.LineTotal : l.Qty;
        }
    }
    return items;
}

} // namespace

QList<QByteArray> Lines(TDM &Data, const QString &Store, const Choice &C)
{
    std::vector<Ranked> items = C.DateRange ? dateRange(Data, C) : runningTotals(Data, C);
    if (C.DateRange && items.empty())
        return {};
    rank(items, C.Worst, C.Count);

    QList<QByteArray> out;
    out << "Store: " + Store.toLatin1() << QByteArray() << Rule << QByteArray();
    const QByteArray title = QByteArray(C.Worst ? "WOSRT " : "BEST ") + "SELLING PLU ITEMS - ";
    if (C.DateRange) {
        const QString f = QStringLiteral("dd/MM/yy");
        out << title + "DATE TO DATE"
            << "   From " + C.Start.toString(f).toLatin1() + " To " + C.End.toString(f).toLatin1();
    } else {
        out << title + (C.Totals == Period::Year    ? "YEAR TO DATE"
                        : C.Totals == Period::Month ? "MONTH TO DATE"
                                                    : "WEEK TO DATE");
    }
    out << QByteArray() << QByteArray("PLU Code         Description    ") + (C.ByDollars ? "Dollars" : "Quantity")
        << Rule;
    for (const Ranked &r : items) {
        const QByteArray head = ReportTables::cutRight(PrintMarkup::plain(r.Number), 8) + ' ' + ReportTables::cutRight(PrintMarkup::plain(r.Caption), 22);
        if (C.DateRange)
            out << head + ReportFormat::fixed(r.Value, 2, 9);
        else
            out << head + (C.ByDollars ? ReportFormat::fixed(r.Value, 2, 7) : ReportFormat::fixed(r.Value, 0, 9));
    }
    out << QByteArray() << Rule << "            END OF REPORT" << Rule << QByteArray();
    return out;
}

} // namespace norvik::BestWorstReport
