#include "BestWorstReport.h"

#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "P_EndOfDay.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/print/printer/PrintMarkup.h"

#include <algorithm>
#include <string>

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
// among equal values. Only the Count ranked first are made into report rows; Any tells whether
// the range sold any item at all.
std::vector<Ranked> dateRange(TDM &Data, const Choice &C, bool &Any, const TShowProgressEvent &Progress)
{
    Any = false;
    // transaction number -> its place in date order
    ReportTables::HeadPlaces heads(Data, C.Start, C.End, {"PUR", "LBY", "RCH"});
    if (heads.empty())
        return {};
    // A line's place in the scan: its transaction's, then its record number.
    using Place = std::pair<std::uint64_t, std::uint32_t>;
    // Held in 4-byte parts, so that a map slot (16-byte key, its length and the sum) is 40 bytes:
    // the pass looks up every line in a map of all the items sold.
    struct Sum {
        std::uint32_t Parts[5] = {~0u, ~0u, ~0u, 0, 0}; // the first line's place, the value
        Place first() const { return {std::uint64_t(Parts[0]) << 32 | Parts[1], Parts[2]}; }
        Currency value() const
        {
            return Currency::fromRaw(std::int64_t(std::uint64_t(Parts[3]) << 32 | Parts[4]));
        }
        void set(Place First, Currency Value)
        {
            const auto raw = std::uint64_t(Value.raw());
            Parts[0] = std::uint32_t(First.first >> 32);
            Parts[1] = std::uint32_t(First.first);
            Parts[2] = First.second;
            Parts[3] = std::uint32_t(raw >> 32);
            Parts[4] = std::uint32_t(raw);
        }
    };
    static_assert(alignof(Sum) == 4 && sizeof(Sum) == 20);
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosLine.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    if (Progress)
        Progress(0, 0, std::max(int(t.recordCount()), 1));
    dbf::DbfScan scan(t);
    const int trsnum = scan.optionalColumn("TRSNUM"), code = scan.optionalColumn("CODE"),
              desc = scan.optionalColumn("DESC"), status = scan.optionalColumn("PSTATUS"),
              value = scan.optionalColumn(C.ByDollars ? "LINETOT" : "QTY"), cond = scan.optionalColumn("LCOND"),
              prep = scan.optionalColumn("LPREP");
    if (trsnum < 0 || code < 0)
        return {};
    ByteKeyMap<Sum> sums; // by the item number right-aligned to 16 (TfP_EndOfDay::PluKey)
    sums.reserve(heads.size());
    auto merge = [](Sum &At, const Sum &Line) {
        At.set(std::min(At.first(), Line.first()), At.value() + Line.value());
    };
    ByteKeyMap<Sum>::Batch<decltype(merge)> batch(sums, merge);
    // A transaction's lines follow each other: its number is looked up once for them (the stored
    // bytes compared, trimmed only when they change).
    std::string last;
    bool looked = false;
    const std::uint64_t *lastHead = nullptr;
    while (scan.next()) {
        if (Progress && (scan.recNo() & 4095) == 0)
            Progress(-1, int(scan.recNo()), -1);
        const std::string_view stored = scan.raw(trsnum);
        if (!looked || stored != last) {
            looked = true;
            last.assign(stored);
            lastHead = heads.find(scan.trimmed(trsnum));
        }
        if (!lastHead)
            continue;
        if (scan.trimmed(status) == "PP")
            continue;
        if (C.ExcludePrep && (scan.logical(cond) || scan.logical(prep)))
            continue;
        const std::string_view raw = scan.raw(code);
        const std::array<char, 16> key = TfP_EndOfDay::PluKey(QByteArrayView(raw.data(), qsizetype(raw.size())));
        Sum line;
        line.set({*lastHead, scan.recNo()}, Currency::fromRaw(scan.scaled(value, 4)));
        batch.add(std::string_view(key.data(), key.size()), line);
    }
    batch.flush();
    Any = !sums.empty();
    // Best: highest first; Worst: lowest first; equal values in the order met.
    struct Entry {
        std::string_view key;
        Currency value;
        Place first;
    };
    std::vector<Entry> order;
    order.reserve(sums.size());
    sums.forEach([&order](std::string_view key, const Sum &sum) {
        order.push_back({key, sum.value(), sum.first()});
    });
    const auto before = [worst = C.Worst](const Entry &a, const Entry &b) {
        if (a.value != b.value)
            return worst ? a.value < b.value : b.value < a.value;
        return a.first < b.first;
    };
    const std::size_t kept = std::min(order.size(), std::size_t(std::max(0, C.Count)));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(kept), order.end(), before);
    std::vector<Ranked> items;
    items.reserve(kept);
    for (std::size_t n = 0; n < kept; ++n) {
        const Entry &entry = order[n];
        const std::string_view key = entry.key;
        // The description of the line met first, read again from its record.
        t.goTo(entry.first.second);
        QByteArray text;
        if (desc >= 0) {
            std::string_view d = t.raw(desc);
            while (!d.empty() && d.back() == ' ')
                d.remove_suffix(1);
            text = QByteArray(d.data(), qsizetype(d.size()));
        }
        items.push_back({QByteArray(key.data(), qsizetype(key.size())).trimmed(), std::move(text), entry.value});
    }
    return items;
}

} // namespace

QList<QByteArray> Lines(TDM &Data, const QString &Store, const Choice &C, const TShowProgressEvent &Progress)
{
    std::vector<Ranked> items;
    if (C.DateRange) {
        bool any = false;
        items = dateRange(Data, C, any, Progress); // ranked already
        if (!any)
            return {};
    } else {
        items = runningTotals(Data, C);
        rank(items, C.Worst, C.Count);
    }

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
        const QByteArray head = ReportTables::itemColumns(PrintMarkup::plain(r.Number), PrintMarkup::plain(r.Caption));
        if (C.DateRange)
            out << head + ReportFormat::fixed(r.Value, 2, 9);
        else
            out << head + (C.ByDollars ? ReportFormat::fixed(r.Value, 2, 7) : ReportFormat::fixed(r.Value, 0, 9));
    }
    out << QByteArray() << Rule << "            END OF REPORT" << Rule << QByteArray();
    return out;
}

} // namespace norvik::BestWorstReport
