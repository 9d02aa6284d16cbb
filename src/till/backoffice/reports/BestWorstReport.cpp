#include "BestWorstReport.h"

#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "P_EndOfDay.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/print/PrintMarkup.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <string>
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
    dbf::DbfScan scan(t);
    const int value = scan.optionalColumn(name), plu = scan.optionalColumn("PLU_NUM"),
              caption = scan.optionalColumn("CAPTION"), prep = scan.optionalColumn("PREPITEM"),
              cond = scan.optionalColumn("CONDIMENT");
    std::vector<Ranked> items;
    while (scan.next()) {
        if (C.ExcludePrep && (scan.logical(prep) || scan.logical(cond)))
            continue;
        const std::string_view number = scan.trimmed(plu);
        std::string_view text = scan.raw(caption);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        items.push_back({QByteArray(number.data(), qsizetype(number.size())),
                         QByteArray(text.data(), qsizetype(text.size())), Currency::fromRaw(scan.scaled(value, 4))});
    }
    return items;
}

// One pass over the lines of the range's sales. Each key keeps the line met first in the scan
// (headers in sale-date order, their lines in record order) for its description and its rank
// among equal values.
std::vector<Ranked> dateRange(TDM &Data, const Choice &C)
{
    QHash<QByteArray, std::uint32_t> ordinal; // transaction number -> position in date order
    {
        std::uint32_t n = 0;
        const std::vector<QByteArray> numbers = ReportTables::HeadNumbers(Data, C.Start, C.End, {"PUR", "LBY", "RCH"});
        ordinal.reserve(qsizetype(numbers.size()));
        for (const QByteArray &number : numbers)
            ordinal.insert(number, n++);
    }
    if (ordinal.isEmpty())
        return {};
    struct Sum {
        std::uint64_t First = ~0ull; // ordinal << 32 | record number
        QByteArray Desc;
        Currency Value;
    };
    std::unordered_map<std::array<char, 16>, Sum, TfP_EndOfDay::PluKeyHash> sums;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosLine.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    dbf::DbfScan scan(t);
    const int trsnum = scan.optionalColumn("TRSNUM"), code = scan.optionalColumn("CODE"),
              desc = scan.optionalColumn("DESC"), status = scan.optionalColumn("PSTATUS"),
              value = scan.optionalColumn(C.ByDollars ? "LINETOT" : "QTY"), cond = scan.optionalColumn("LCOND"),
              prep = scan.optionalColumn("LPREP");
    if (trsnum < 0 || code < 0)
        return {};
    sums.reserve(std::size_t(ordinal.size()));
    // A transaction's lines follow each other: its number is looked up once for them.
    std::string last;
    bool looked = false;
    std::optional<std::uint32_t> lastOrdinal;
    while (scan.next()) {
        const std::string_view number = scan.trimmed(trsnum);
        if (!looked || number != last) {
            looked = true;
            last.assign(number);
            const auto at = ordinal.constFind(QByteArray::fromRawData(number.data(), qsizetype(number.size())));
            lastOrdinal = at == ordinal.cend() ? std::nullopt : std::optional<std::uint32_t>(*at);
        }
        if (!lastOrdinal)
            continue;
        const std::uint32_t found = *lastOrdinal;
        if (scan.trimmed(status) == "PP")
            continue;
        if (C.ExcludePrep && (scan.logical(cond) || scan.logical(prep)))
            continue;
        const std::string_view raw = scan.raw(code);
        Sum &sum = sums[TfP_EndOfDay::PluKey(QByteArrayView(raw.data(), qsizetype(raw.size())))];
        const std::uint64_t at = (std::uint64_t(found) << 32) | scan.recNo();
        if (at < sum.First) {
            sum.First = at;
            std::string_view text = scan.raw(desc);
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            sum.Desc = QByteArray(text.data(), qsizetype(text.size()));
        }
        sum.Value += Currency::fromRaw(scan.scaled(value, 4));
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
