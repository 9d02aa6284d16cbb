#include "BestWorstReport.h"

#include "dbf/DbfTable.h"
#include "P_EndOfDay.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/print/PrintMarkup.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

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

std::string_view trimmedView(std::string_view raw)
{
    while (!raw.empty() && raw.back() == ' ')
        raw.remove_suffix(1);
    while (!raw.empty() && raw.front() == ' ')
        raw.remove_prefix(1);
    return raw;
}

struct KeyHash {
    std::size_t operator()(const std::array<char, 16> &k) const
    {
        std::size_t h = 1469598103934665603ull;
        for (char c : k)
            h = (h ^ std::size_t(static_cast<unsigned char>(c))) * 1099511628211ull;
        return h;
    }
};

// One pass over the lines of the range's sales. Each key keeps the line met first in the scan
// (headers in sale-date order, their lines in record order) for its description and its rank
// among equal values.
std::vector<Ranked> dateRange(TDM &Data, const Choice &C)
{
    QHash<QByteArray, std::uint32_t> ordinal; // transaction number -> position in date order
    {
        const std::vector<JournalHead> heads = ReportTables::Heads(Data, C.Start, C.End);
        std::uint32_t n = 0;
        for (const JournalHead &h : heads)
            if (h.Type == "PUR" || h.Type == "LBY" || h.Type == "RCH")
                ordinal.insert(h.Number.trimmed(), n++);
    }
    if (ordinal.isEmpty())
        return {};
    struct Sum {
        std::uint64_t First = ~0ull; // ordinal << 32 | record number
        QByteArray Desc;
        Currency Value;
    };
    std::unordered_map<std::array<char, 16>, Sum, KeyHash> sums;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosLine.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    t.setReadAhead(true);
    const int trsnum = ReportTables::field(t, "TRSNUM"), code = ReportTables::field(t, "CODE"),
              desc = ReportTables::field(t, "DESC"), status = ReportTables::field(t, "PSTATUS"),
              value = ReportTables::field(t, C.ByDollars ? "LINETOT" : "QTY"), cond = ReportTables::field(t, "LCOND"),
              prep = ReportTables::field(t, "LPREP");
    if (trsnum < 0 || code < 0)
        return {};
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string_view number = trimmedView(t.raw(trsnum));
        const auto found = ordinal.constFind(QByteArray::fromRawData(number.data(), qsizetype(number.size())));
        if (found == ordinal.cend())
            continue;
        if (status >= 0 && trimmedView(t.raw(status)) == "PP")
            continue;
        if (C.ExcludePrep && (ReportTables::logical(t, cond) || ReportTables::logical(t, prep)))
            continue;
        const std::string_view raw = t.raw(code);
        Sum &sum = sums[TfP_EndOfDay::PluKey(QByteArrayView(raw.data(), qsizetype(raw.size())))];
        const std::uint64_t at = (std::uint64_t(*found) << 32) | t.recNo();
        if (at < sum.First) {
            sum.First = at;
            sum.Desc = ReportTables::bytes(t, desc);
        }
        sum.Value += ReportTables::amount(t, value);
    }
    std::vector<std::pair<std::uint64_t, Ranked>> met;
    met.reserve(sums.size());
    for (auto &[key, sum] : sums)
        met.push_back({sum.First, {QByteArray(key.data(), 16).trimmed(), std::move(sum.Desc), sum.Value}});
    std::sort(met.begin(), met.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Ranked> items;
    items.reserve(met.size());
    for (auto &m : met)
        items.push_back(std::move(m.second));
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
