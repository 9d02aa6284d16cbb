#include "ClerkReport.h"

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "NumberSteps.h"
#include "P_EndOfDay.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillServer.h"
#include "till/print/printer/PrintMarkup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace norvik::ClerkReport {

namespace {

const QByteArray Rule(40, '-');

QByteArray qtyValue(Currency Qty, Currency Value)
{
    return ReportFormat::fixed(Qty, 0, 5) + ' ' + ReportFormat::fixed(Value, 2, 8);
}

// One journal line of a clerk as the report reads it; texts in the pass's arena.
struct ClerkLine {
    std::uint32_t Clerk = 0; // position among the clerks asked for
    std::array<char, 16> Plu{}; // TfP_EndOfDay::PluKey of the code
    int Heading = 0; // the department or group the report groups by; 0 without grouping
    Currency Qty, LineTotal;
    std::uint32_t DescAt = 0, DescLength = 0, CodeAt = 0, CodeLength = 0; // without trailing blanks
};

using ReportTables::trimmedView;

QByteArray bytesOf(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

struct Amounts {
    Currency SaleQty, SaleValue, RefundQty, RefundValue;
    bool zero() const { return SaleQty.isZero() && SaleValue.isZero() && RefundQty.isZero() && RefundValue.isZero(); }
    void book(const ClerkLine &L)
    {
        if (L.Qty > Currency()) {
            SaleQty += L.Qty;
            SaleValue += L.LineTotal;
        } else if (L.Qty < Currency()) {
            RefundQty -= L.Qty;
            RefundValue -= L.LineTotal;
        }
    }
};

class Section {
public:
    Section(QList<QByteArray> &Out, const Choice &C, const QStringList &Names, const QStringList &Numbers,
            const std::string &Texts)
        : out(Out), c(C), names(Names), numbers(Numbers), texts(Texts)
    {
    }

    void run(const std::vector<const ClerkLine *> &Lines)
    {
        showItems = c.ShowItems || c.By == Grouping::None;
        itemDesc = trimmedView(desc(*Lines.front()).substr(0, 25));
        itemCode = trimmedView(code(*Lines.front()).substr(0, 16));
        if (c.By == Grouping::None)
            out << Rule;
        for (const ClerkLine *l : Lines) {
            if (showItems)
                itemStep(*l, false);
            if (c.By != Grouping::None)
                groupStep(l->Heading);
            group.book(*l);
            if (showItems)
                item.book(*l);
        }
        if (showItems)
            itemStep(*Lines.back(), true);
        groupTotals();
    }

private:
    std::string_view desc(const ClerkLine &L) const { return std::string_view(texts).substr(L.DescAt, L.DescLength); }
    std::string_view code(const ClerkLine &L) const { return std::string_view(texts).substr(L.CodeAt, L.CodeLength); }

    // Desc (cut to 25) made plain (PrintMarkup::plain) and padded to 25, the quantity and the
    // value: built on the stack and copied once into the line.
    void itemLine(std::string_view Desc, Currency Qty, Currency Value)
    {
        char text[25 + 22 + 1 + 22];
        Desc = Desc.substr(0, 25);
        char *to = PrintMarkup::writePlain(text, QByteArrayView(Desc.data(), qsizetype(Desc.size())));
        std::fill(to, text + 25, ' ');
        to = ReportFormat::writeFixed(text + 25, Qty, 0, 5);
        *to++ = ' ';
        to = ReportFormat::writeFixed(to, Value, 2, 8);
        out.push_back(QByteArray(text, qsizetype(to - text)));
    }
    void itemStep(const ClerkLine &L, bool Last)
    {
        if (!Last && trimmedView(code(L)) == itemCode)
            return;
        const bool sold = !item.SaleQty.isZero() || !item.SaleValue.isZero(),
                   refunded = !item.RefundQty.isZero() || !item.RefundValue.isZero();
        if (sold)
            itemLine(itemDesc, item.SaleQty, item.SaleValue);
        if (refunded)
            itemLine(itemDesc, -item.RefundQty, item.RefundValue);
        itemDesc = trimmedView(desc(L).substr(0, 25));
        itemCode = trimmedView(code(L).substr(0, 16));
        item = Amounts();
    }
    void groupStep(int G)
    {
        if (G == current)
            return;
        groupTotals();
        current = G;
        out << Rule;
        out << ReportTables::heading(G, names, numbers);
    }
    void groupTotals()
    {
        if (group.zero())
            return;
        if (showItems)
            out << QByteArray(26, ' ') + QByteArray(14, '-');
        auto average = [this](Currency Qty, Currency Value) {
            if (c.ShowAverages && !Qty.isZero())
                out << "    Average                    " + ReportFormat::fixed(ReportFormat::quotient(Value, Qty), 2, 8);
        };
        if (!group.SaleQty.isZero() || !group.SaleValue.isZero()) {
            out << "  Gross Sales            " + qtyValue(group.SaleQty, group.SaleValue);
            average(group.SaleQty, group.SaleValue);
        }
        if (!group.RefundQty.isZero() || !group.RefundValue.isZero()) {
            out << "  Gross Refunds          " + qtyValue(group.RefundQty, group.RefundValue);
            average(group.RefundQty, group.RefundValue);
        }
        group = Amounts();
    }

    QList<QByteArray> &out;
    const Choice &c;
    const QStringList &names, &numbers;
    const std::string &texts;
    bool showItems = false;
    std::string_view itemDesc, itemCode; // in texts
    Amounts item, group;
    int current = -1;
};

// The heads dated Start to End as the clerk report reads them: their numbers (trimmed), and the
// clerk (trimmed) of each cancelled sale.
struct RangeHeads {
    bool any = false;
    std::uint32_t all = 0; // heads read, in the range or not
    NumberSteps numbers;
    std::vector<QByteArray> cancelledBy;
};

void rangeHeads(TDM &Data, const QDate &From, const QDate &To, RangeHeads &Out)
{
    ReportTables::HeadScan heads(Data, From, To);
    const int number = heads.column("NUMBER"), clerk = heads.column("CLERK"), customer = heads.column("CUSTOMER");
    while (heads.next()) {
        const dbf::DbfScan &scan = heads.row();
        Out.any = true;
        Out.numbers.add(trimmedView(scan.raw(number)));
        std::string_view who = scan.raw(customer);
        while (!who.empty() && who.back() == ' ')
            who.remove_suffix(1);
        if (who == "SALE CANCELED")
            Out.cancelledBy.push_back(bytesOf(trimmedView(scan.raw(clerk))));
    }
    Out.all = heads.read();
    Out.numbers.seal();
}

// The lines of the heads' transactions by the clerks asked for (trimmed), their texts in Texts.
std::vector<ClerkLine> clerkLines(TDM &Data, Grouping By, RangeHeads &Heads, const std::vector<QByteArray> &Clerks,
                                  std::string &Texts)
{
    std::vector<ClerkLine> out;
    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosLine.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    dbf::DbfScan scan(t);
    const int trsnum = scan.optionalColumn("TRSNUM"), code = scan.optionalColumn("CODE"),
              desc = scan.optionalColumn("DESC"), clerk = scan.optionalColumn("CLERK"),
              qty = scan.optionalColumn("QTY"), linetot = scan.optionalColumn("LINETOT"),
              dept = scan.optionalColumn("DEPT"), group = scan.optionalColumn("GROUP");
    // Room for the range's share of the lines, as its share of the heads (up to a quarter of a
    // million lines: past that the vectors grow as they fill).
    if (Heads.all > 0) {
        const auto share = double(t.recordCount()) * double(Heads.numbers.size()) / Heads.all;
        const auto expected = std::size_t(std::min(share, double(1 << 18)));
        out.reserve(expected + 16);
        Texts.reserve(expected * 32);
    }
    auto keep = [&Texts](std::string_view text, std::uint32_t &At, std::uint32_t &Length) {
        At = std::uint32_t(Texts.size());
        Length = std::uint32_t(text.size());
        Texts.append(text);
    };
    // A transaction's lines follow each other: its stored number is compared as it stands with the
    // last one, and looked up only when it changes. A field of 8 to 16 bytes is compared as two
    // words (its first and its last eight bytes), without a call.
    const std::size_t width = trsnum < 0 ? 0 : std::size_t(t.fields()[std::size_t(trsnum)].length);
    const bool inWords = width >= 8 && width <= 16;
    std::uint64_t lastFirst = 0, lastSecond = 0;
    std::string last;
    bool looked = false, lastAsked = false;
    while (scan.next()) {
        const std::string_view stored = scan.raw(trsnum);
        bool same;
        if (inWords) {
            std::uint64_t first, second;
            std::memcpy(&first, stored.data(), 8);
            std::memcpy(&second, stored.data() + width - 8, 8);
            same = looked && first == lastFirst && second == lastSecond;
            lastFirst = first;
            lastSecond = second;
        } else {
            same = looked && stored == last;
            if (!same)
                last.assign(stored);
        }
        if (!same) {
            looked = true;
            lastAsked = Heads.numbers.contains(scan.trimmed(trsnum));
        }
        if (!lastAsked)
            continue;
        const std::string_view who = trimmedView(scan.raw(clerk));
        const auto asked = std::find_if(Clerks.begin(), Clerks.end(), [who](const QByteArray &c) {
            return who == std::string_view(c.constData(), std::size_t(c.size()));
        });
        if (asked == Clerks.end())
            continue;
        ClerkLine l;
        l.Clerk = std::uint32_t(asked - Clerks.begin());
        const std::string_view c = dbf::withoutTrailingBlanks(scan.raw(code));
        l.Plu = TfP_EndOfDay::PluKey(QByteArrayView(c.data(), qsizetype(c.size())));
        keep(c, l.CodeAt, l.CodeLength);
        keep(dbf::withoutTrailingBlanks(scan.raw(desc)), l.DescAt, l.DescLength);
        l.Qty = Currency::fromRaw(scan.scaled(qty, 4));
        l.LineTotal = Currency::fromRaw(scan.scaled(linetot, 4));
        if (By != Grouping::None)
            l.Heading = int(scan.scaled(By == Grouping::Department ? dept : group, 4) / 10000);
        out.push_back(l);
    }
    return out;
}

// A line's sort key, made once per line: the heading (offset so that it orders as a signed number
// does), then the code's 16 bytes as two big-endian numbers, which order as the bytes do.
struct SortKey {
    std::uint64_t low, high; // the code's last and first eight bytes
    std::uint32_t heading;
    const ClerkLine *line;
};

std::uint64_t bigEndian(const char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Orders the keys by heading, then code, keeping the given order among equal keys (the lines come
// in record order): a radix sort on one byte at a time from the code's last to the heading's first,
// passing over the bytes every key shares.
void sortKeys(std::vector<SortKey> &Keys)
{
    constexpr int Digits = 20;
    auto digit = [](const SortKey &k, int d) {
        const std::uint64_t word = d < 8 ? k.low : d < 16 ? k.high : k.heading;
        return unsigned(word >> (8 * (d % 8))) & 0xFFu;
    };
    SortKey varies{0, 0, 0, nullptr};
    for (const SortKey &k : Keys) {
        varies.low |= k.low ^ Keys.front().low;
        varies.high |= k.high ^ Keys.front().high;
        varies.heading |= k.heading ^ Keys.front().heading;
    }
    std::vector<SortKey> moved(Keys.size());
    for (int d = 0; d < Digits; ++d) {
        if (digit(varies, d) == 0)
            continue;
        std::array<std::uint32_t, 257> at{};
        for (const SortKey &k : Keys)
            ++at[digit(k, d) + 1];
        for (std::size_t b = 1; b < at.size(); ++b)
            at[b] += at[b - 1];
        for (const SortKey &k : Keys)
            moved[at[digit(k, d)]++] = k;
        Keys.swap(moved);
    }
}

// The names and numbers of the report's headings, read from the sales summary at the first
// section that prints lines and kept for the others.
struct Headings {
    bool read = false;
    QStringList names, numbers;
};

void clerkSection(QList<QByteArray> &Out, TDM &Data, const Choice &C, const QByteArray &Clerk, std::uint32_t Asked,
                  const RangeHeads &Heads, const std::vector<ClerkLine> &All, const std::string &Texts,
                  Headings &Titles)
{
    if (!Heads.any) {
        Out << "Nothing to report!";
        return;
    }
    const auto cancelled = std::count(Heads.cancelledBy.begin(), Heads.cancelledBy.end(), Clerk);
    if (cancelled > 0)
        Out << Rule << "Sales Cancelled     " + QByteArray::number(qsizetype(cancelled));

    const Grouping by = C.By;
    std::vector<SortKey> keyed;
    for (const ClerkLine &l : All)
        if (l.Clerk == Asked) {
            keyed.push_back(
                {bigEndian(l.Plu.data() + 8), bigEndian(l.Plu.data()), std::uint32_t(l.Heading) ^ 0x80000000u, &l});
        }
    if (keyed.empty()) {
        Out << "Nothing to report!";
        return;
    }
    sortKeys(keyed);
    std::vector<const ClerkLine *> lines;
    lines.reserve(keyed.size());
    for (const SortKey &k : keyed)
        lines.push_back(k.line);
    if (!Titles.read) {
        if (by == Grouping::Department)
            Data.AddDepartments(Titles.names, &Titles.numbers);
        else if (by == Grouping::Group)
            Data.AddGroups(Titles.names, &Titles.numbers);
        Titles.read = true;
    }
    Section(Out, C, Titles.names, Titles.numbers, Texts).run(lines);
}

} // namespace

bool Clerks(TillServer &Server, const QString &Store, QStringList &Numbers, QStringList &Names)
{
    Numbers.clear();
    Names.clear();
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TRSUM"), Store, QStringLiteral("CLERKS")}));
    if (!Server.SendQuery(rx, 3))
        return false;
    bool data = false;
    for (const QByteArray &line : rx.ReplyLines) {
        if (!data) {
            data = line == "DATA";
            continue;
        }
        if (line == "\xA6" "DATA")
            break;
        const QList<QByteArray> fields = line.split('\xA6');
        Numbers << Cp1252::toUnicode(fields.value(0)).trimmed();
        Names << Cp1252::toUnicode(fields.value(1)).trimmed();
    }
    return true;
}

QList<QByteArray> Lines(TDM &Data, const Choice &C, const QStringList &Numbers, const QStringList &Names)
{
    const QString f = QStringLiteral("dd/MM/yyyy");
    QList<QByteArray> out;
    out << Rule << "   C L E R K    R E P O R T "
        << "   From " + C.Start.toString(f).toLatin1() + " to " + C.End.toString(f).toLatin1();
    if (C.By == Grouping::Department)
        out << "   Sorted by Department";
    else if (C.By == Grouping::Group)
        out << "   Sorted by Group";
    RangeHeads heads;
    rangeHeads(Data, C.Start, C.End, heads);
    // The clerks asked for, each once; their lines are read in one pass.
    std::vector<QByteArray> clerks;
    for (qsizetype n = 0; n < Numbers.size(); ++n) {
        const QByteArray clerk = Cp1252::fromUnicode(Numbers[n].left(5)).trimmed();
        if ((C.DoAll || n == C.Selected) && std::find(clerks.begin(), clerks.end(), clerk) == clerks.end())
            clerks.push_back(clerk);
    }
    std::string texts;
    const std::vector<ClerkLine> lines =
        heads.any && !clerks.empty() ? clerkLines(Data, C.By, heads, clerks, texts) : std::vector<ClerkLine>();
    Headings headings;
    for (qsizetype n = 0; n < Numbers.size(); ++n) {
        if (!C.DoAll && n != C.Selected)
            continue;
        out << (C.DoAll ? QByteArray(" * * * * * * * * * * * * * * * * * * *") : Rule);
        out << "Report for " + PrintMarkup::plain(Names.value(n));
        const QByteArray clerk = Cp1252::fromUnicode(Numbers[n].left(5)).trimmed();
        const auto asked = std::uint32_t(std::find(clerks.begin(), clerks.end(), clerk) - clerks.begin());
        clerkSection(out, Data, C, clerk, asked, heads, lines, texts, headings);
    }
    out << Rule << "            END OF REPORT" << Rule;
    return out;
}

} // namespace norvik::ClerkReport
