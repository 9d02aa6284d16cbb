// The date-to-date report of the report engine: sums of the day archives between two dates,
// printed in the layout of the period reports.

#include "P_EndOfDay.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "ByteKeyMap.h"
#include "ReportTables.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace norvik {

namespace date_to_date {

const QByteArray Dashes(40, '-');

// CATEG (its first character) + NUMBR right-aligned to 5, both trimmed: the work rows' key, made
// in Out, which has room for 1 + max(5, Numbr's length) bytes; the key's view.
std::string_view rowKey(char *Out, std::string_view Categ, std::string_view Numbr)
{
    // Only the first character of CATEG counts; a blank CATEG adds nothing, so such a key is the
    // number part alone. CATEG "2" with NUMBR "01" gives "2   01", while a number longer than five
    // characters stays whole.
    const std::string_view c = ReportTables::trimmedView(Categ).substr(0, 1),
                           n = ReportTables::trimmedView(Numbr);
    char *p = Out;
    if (!c.empty())
        *p++ = c[0];
    // The length is compared before subtracting because the sizes are unsigned: 5 - 7 would wrap
    // to a huge count of blanks.
    for (std::size_t pad = n.size() < 5 ? 5 - n.size() : 0; pad > 0; --pad)
        *p++ = ' ';
    std::memcpy(p, n.data(), n.size());
    p += n.size();
    return std::string_view(Out, std::size_t(p - Out));
}

// The same key as an owned string. The buffer is sized from the untrimmed Numbr, which can't be
// shorter than the trimmed one, then cut to the length really written.
std::string rowKey(std::string_view Categ, std::string_view Numbr)
{
    std::string key(1 + std::max<std::size_t>(5, Numbr.size()), ' ');
    key.resize(rowKey(key.data(), Categ, Numbr).size());
    return key;
}

// Borrows the bytes without copying, so the view must not outlive the array or any change to it.
std::string_view viewOf(const QByteArray &Bytes)
{
    return std::string_view(Bytes.constData(), std::size_t(Bytes.size()));
}

bool exists(const QString &Path)
{
    // LocalPath gives a path in the file system's encoding, so it is decoded again for QFileInfo.
    return QFileInfo::exists(QFile::decodeName(LocalPath(Path).c_str()));
}

QByteArray longDate(const QDate &Date)
{
    // The locale is fixed to English, so month names don't follow the machine's settings and fit
    // Latin-1, as in "3 March 2024".
    return QLocale(QLocale::English).toString(Date, QStringLiteral("d MMMM yyyy")).toLatin1();
}

// The sums of an archive's rows dated Start to End by key, in one pass: Key(scan) gives a row's
// key (valid until its next call); the quantity and value fields are summed. Each key comes
// with the row met first in date order (equal dates by record number), and the keys in that
// order; Rows counts the rows summed.
struct KeySums {
    // The stored bytes of the key fields when it comes from sumsByKey; the callers then build a
    // second list under the normalised key.
    std::string key;
    std::uint32_t recNo; // the first row's
    Currency qty, value;
};

// The first record dated Start or later, found by halving over the record numbers: a day Z
// appends its rows after the earlier days', so the archive's natural order is by date (a first
// row already dated Start or later starts the pass there). Reads adds the records read.
std::uint32_t firstRecordFrom(dbf::DbfTable &t, int Date, const QDate &Start, std::uint64_t &Reads)
{
    const std::uint32_t count = t.recordCount();
    // Without a date column there is nothing to halve on, and an empty table has no record to go
    // to; the pass then begins at record 1.
    if (Date < 0 || count == 0)
        return 1;
    const QByteArray from = Start.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    // Dates are compared as yyyyMMdd text, whose byte order is the order of the days.
    const std::string_view wanted(from.constData(), std::size_t(from.size()));
    t.goTo(1);
    ++Reads;
    if (!(t.raw(Date) < wanted))
        return 1;
    // An answer of count + 1 means that no row is dated Start or later. With records 1 to 5 dated
    // the 1st, 1st, 2nd, 4th and 5th and Start on the 3rd, mid is 4 (high becomes 4), then 3 (low
    // becomes 4), and the answer is 4.
    std::uint32_t low = 2, high = count + 1; // the answer lies in [low, high]
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        t.goTo(mid);
        ++Reads;
        if (t.raw(Date) < wanted)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Gathers per key in a hash map while scanning, then sorts the finished sums by their first row.
// Start is applied twice: the halving search only chooses where to begin, and the range test on
// each row decides what is summed, so rows out of date order are still judged by their own date.
template <class Key>
std::vector<KeySums> sumsByKey(dbf::DbfTable &t, const QDate &Start, const QDate &End, const char *Qty,
                               const char *Value, int &Rows, std::uint64_t &Reads, Key key)
{
    const int date = t.fieldIndex("TR_DATE");
    const std::uint32_t first = firstRecordFrom(t, date, Start, Reads);
    dbf::DbfScan scan(t);
    scan.startAt(first);
    const int qty = scan.optionalColumn(Qty), value = scan.optionalColumn(Value);
    const QByteArray to = End.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const std::string_view last(to.constData(), std::size_t(to.size()));
    ReportTables::StoredDateRange range(Start, End);
    struct Sum {
        // Starts at the largest value so that the first row booked replaces it. With the day in
        // the high half and the record number in the low half, one integer comparison orders by
        // date, then by record.
        std::uint64_t first = ~0ull; // date << 32 | record number
        Currency qty, value;
    };
    ByteKeyMap<Sum> sums;
    Rows = 0;
    const auto readsBefore = Reads;
    // The pass ends at the first row after End while the rows come in date order; once a row is
    // dated before the one before it, the archive is read to its end.
    std::string previous;
    // Once this turns false it stays false, and a date past End no longer stops the scan.
    bool ordered = true;
    while (scan.next()) {
        const std::string_view stored = scan.raw(date);
        // A blank date neither ends the pass nor counts as a step back; previous keeps the last
        // date that was filled in.
        if (stored.find_first_not_of(' ') != std::string_view::npos) {
            if (ordered && !previous.empty() && stored < std::string_view(previous))
                ordered = false;
            if (ordered && stored > last)
                break;
            previous.assign(stored);
        }
        // Zero stands for a row outside the range. The test is needed even after the search, since
        // an archive out of order can bring rows from before Start.
        const int day = range.day(stored);
        if (day == 0)
            continue;
        // Counts rows, not keys: three rows sharing one key add 3 here and one entry to the
        // result.
        ++Rows;
        Sum &sum = *sums.insert(key(scan)).first;
        sum.first = std::min(sum.first, std::uint64_t(day) << 32 | scan.recNo());
        // Both sides hold four implied decimals, so 12.50 travels as the integer 125000 and no
        // rounding enters the sums.
        sum.qty += Currency::fromRaw(scan.scaled(qty, 4));
        sum.value += Currency::fromRaw(scan.scaled(value, 4));
    }
    // Reads already holds the records touched by the halving search; the scan's own count is added
    // on top.
    Reads = readsBefore + scan.recordsRead();
    std::vector<std::pair<std::uint64_t, KeySums>> met;
    met.reserve(sums.size());
    sums.forEach([&met](std::string_view k, const Sum &sum) {
        // The cast drops the day in the high half and leaves the record number.
        met.push_back({sum.first, {std::string(k), std::uint32_t(sum.first), sum.qty, sum.value}});
    });
    // A row belongs to one key only, so no two entries share the same first value and an unstable
    // sort is enough.
    std::sort(met.begin(), met.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<KeySums> out;
    out.reserve(met.size());
    for (auto &m : met)
        out.push_back(std::move(m.second));
    return out;
}

} // namespace date_to_date

// Builds Snapshot in three steps: the rows of the sales summary table are taken without amounts,
// the archive's sums for the period are added to them, and keys found only in the archive get new
// rows. The result is false when no archive row fell in the period, even though Snapshot may then
// hold the summary's rows.
bool TfP_EndOfDay::sumSalesArchive()
{
    using namespace date_to_date;
    TDM &data = dm();
    // The map's order becomes Snapshot's order: by category, then by number. The right-aligned
    // number makes "    9" sort before "   10", because a blank is lower than a digit.
    std::map<std::string, TReportSumRow> rows;
    data.CheckTrSum(QStringLiteral("Day to Day"));
    {
        dbf::DbfTable t;
        t.open(LocalPath(data.tTrSum.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        dbf::DbfScan scan(t);
        const int categ = scan.optionalColumn("CATEG"), numbr = scan.optionalColumn("NUMBR"),
                  descrip = scan.optionalColumn("DESCRIP");
        auto bytesOf = [](std::string_view raw) { return QByteArray(raw.data(), qsizetype(raw.size())); };
        while (scan.next()) {
            TReportSumRow row;
            row.RecNo = scan.recNo();
            row.Categ = bytesOf(ReportTables::trimmedView(scan.raw(categ)).substr(0, 1));
            row.Numbr = bytesOf(ReportTables::trimmedView(scan.raw(numbr))).rightJustified(5, ' ');
            std::string_view text = scan.raw(descrip);
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            row.Descrip = Cp1252::toUnicode(bytesOf(text)).left(20);
            // Made by the same function as the archive's keys, which trims the number and pads it
            // afresh, so both sources meet on equal bytes.
            std::string key = rowKey(viewOf(row.Categ), viewOf(row.Numbr));
            // emplace leaves an existing entry alone, so of two summary rows with the same key the
            // earlier record stays.
            rows.emplace(std::move(key), std::move(row));
        }
    }
    // Reset before the archive is looked for, so a missing archive ends as a period without
    // records and not as an error.
    RowCount = 0;
    Gauge(QString(), 25);
    const QString archive = data.tTRSSA_.FilePath();
    if (exists(archive)) {
        dbf::DbfTable t;
        t.open(LocalPath(archive), dbf::DbfTable::OpenMode::ReadOnly);
        const int categField = t.fieldIndex("CATEG"), numbrField = t.fieldIndex("NUMBR");
        // A missing field counts as zero bytes wide and so adds nothing to the stored key.
        auto width = [&t](int field) {
            return field < 0 ? std::size_t(0) : std::size_t(t.fields()[std::size_t(field)].length);
        };
        const std::size_t categWidth = width(categField), numbrWidth = width(numbrField);
        // Summed by the stored CATEG and NUMBR bytes (one view of the record when they stand side
        // by side, as the table is made), then the spellings of one row key joined: the sums come
        // in order of their first row, so the first of a key's spellings holds its first row.
        const bool adjacent = categField >= 0 && numbrField >= 0 &&
                              t.fields()[std::size_t(numbrField)].offset ==
                                  t.fields()[std::size_t(categField)].offset + int(categWidth);
        const std::size_t categAt = categField < 0 ? 0 : std::size_t(t.fields()[std::size_t(categField)].offset);
        // The buffer belongs to the lambda and is overwritten on each call, hence mutable; the
        // returned view holds only until the next row.
        auto stored = [&, buffer = std::string(categWidth + numbrWidth, ' ')](
                          const dbf::DbfScan &scan) mutable -> std::string_view {
            if (adjacent)
                return scan.record().substr(categAt, categWidth + numbrWidth);
            const std::string_view c = scan.raw(categField), n = scan.raw(numbrField);
            std::memcpy(buffer.data(), c.data(), c.size());
            std::memcpy(buffer.data() + c.size(), n.data(), n.size());
            return std::string_view(buffer.data(), c.size() + n.size());
        };
        const std::vector<KeySums> spelt = sumsByKey(t, StartDate, EndDate, "QYES", "DYES", RowCount,
                                                     ArchiveRecordsRead, stored);
        std::vector<KeySums> sums;
        sums.reserve(spelt.size());
        ByteKeyMap<std::size_t> byKey;
        for (const KeySums &s : spelt) {
            const std::string_view k(s.key);
            // Splits the stored bytes back into the two fields. NUMBR stored as "01   " or as "
            // 01" under CATEG "2" gives "2   01" both times. The min keeps substr from throwing
            // should the key be shorter than the CATEG field.
            const std::string key = rowKey(k.substr(0, categWidth), k.substr(std::min(k.size(), categWidth)));
            // The value offered is the index the entry will get if it is new, so the push_back
            // must follow directly; for a known key, at gives the earlier index.
            const auto [at, isNew] = byKey.insert(key, sums.size());
            if (isNew) {
                sums.push_back({key, s.recNo, s.qty, s.value});
            } else {
                sums[*at].qty += s.qty;
                sums[*at].value += s.value;
            }
        }
        std::uint32_t added = 0;
        for (const KeySums &keySums : sums) {
            auto it = rows.find(keySums.key);
            if (it == rows.end()) {
                // Goes back to the key's first row by date, which supplies the new row's category,
                // number and description.
                t.goTo(keySums.recNo);
                const QByteArray categ = ReportTables::bytes(t, categField);
                const QByteArray numbr = ReportTables::bytes(t, numbrField);
                TReportSumRow row;
                // Numbers for rows absent from the summary start at 0x80000000, apart from record
                // numbers below that, and rise in the order the keys first appear in the archive.
                row.RecNo = 0x80000000u + added++;
                row.Categ = categ.trimmed().left(1);
                row.Numbr = numbr.trimmed().rightJustified(5, ' ');
                row.Descrip = ReportTables::text(t, ReportTables::field(t, "DESCRIP")).left(20);
                // A blank description is only logged; the row is kept so that its amounts still
                // reach the report.
                if (row.Descrip.trimmed().isEmpty())
                    log(QStringLiteral("TfP_EndOfDay.OpenSection - No DESCRIP : CATEG=%1 NUMBR=%2")
                            .arg(QString::fromLatin1(categ), QString::fromLatin1(numbr)));
                it = rows.emplace(keySums.key, std::move(row)).first;
            }
            it->second.Qty += keySums.qty;
            it->second.Value += keySums.value;
        }
    }
    Snapshot.clear();
    Snapshot.reserve(rows.size());
    // Moves the rows out in key order; the map is not used again after this.
    for (auto &[key, row] : rows)
        Snapshot.push_back(std::move(row));
    Cursor = 0;
    return RowCount > 0;
}

// Fills Items with one entry per item sold in the period, in the order of first appearance by
// date. It sums by stored code, joins codes that share a PluKey, then revisits each item's first
// row for its caption, department and group.
void TfP_EndOfDay::sumItemArchive()
{
    using namespace date_to_date;
    Items.clear();
    m_captions.clear();
    // Set before the archive is looked for, so a missing file also counts as summed, with no
    // items.
    m_itemsSummed = true;
    TDM &data = dm();
    const QString archive = data.tPLUSA_.FilePath();
    Gauge(QString(), 75);
    if (!exists(archive))
        return;
    dbf::DbfTable t;
    t.open(LocalPath(archive), dbf::DbfTable::OpenMode::ReadOnly);
    const int pluField = t.fieldIndex("PLU_NUM");
    // Kept local so that the item archive's row count doesn't overwrite RowCount, which
    // sumSalesArchive uses for its result.
    int rowCount = 0;
    // Summed by the stored code, then the spellings of one item's key joined: the sums come in
    // order of their first row, so the first of a key's spellings holds its first row.
    auto key = [pluField](const dbf::DbfScan &scan) { return scan.raw(pluField); };
    const std::vector<KeySums> spelt = sumsByKey(t, StartDate, EndDate, "QSALEP_YES", "DSALEP_YES", rowCount,
                                                     ArchiveRecordsRead, key);
    std::vector<KeySums> sums;
    sums.reserve(spelt.size());
    ByteKeyMap<std::size_t> byKey;
    for (const KeySums &s : spelt) {
        // PluKey brings different spellings of a code to the same 16 bytes, and the amounts of
        // equal keys are then added together.
        const std::array<char, 16> plu = PluKey(QByteArrayView(s.key.data(), qsizetype(s.key.size())));
        const auto [at, added] = byKey.insert(std::string_view(plu.data(), plu.size()), sums.size());
        if (added) {
            sums.push_back({std::string(plu.data(), plu.size()), s.recNo, s.qty, s.value});
        } else {
            sums[*at].qty += s.qty;
            sums[*at].value += s.value;
        }
    }
    Items.reserve(sums.size());
    const int caption = ReportTables::field(t, "CAPTION");
    for (const KeySums &sum : sums) {
        // The descriptive fields come from the earliest row in the period, so an item whose
        // caption or department changed later is reported under the first one.
        t.goTo(sum.recNo);
        TReportItem item;
        item.RecNo = std::uint32_t(Items.size() + 1);
        // The key copied here was built from a full 16-byte PluKey above, so the copy has all the
        // bytes it reads.
        std::memcpy(item.PluKey.data(), sum.key.data(), item.PluKey.size());
        keepCaption(item, caption < 0 ? std::string_view() : t.raw(caption));
        // The raw amount counts ten-thousandths: department 12 is held as 120000 and comes out as
        // 12.
        item.Dept = int(ReportTables::amount(t, ReportTables::field(t, "DEPT")).raw() / 10000);
        item.Group = int(ReportTables::amount(t, ReportTables::field(t, "GROUP")).raw() / 10000);
        // Padded on the left and then cut on the left, so the key is exactly three bytes: 7 gives
        // "  7" and 1234 gives "234". The group key does the same with two.
        const QByteArray dept = QByteArray::number(item.Dept).rightJustified(3, ' ').right(3);
        const QByteArray group = QByteArray::number(item.Group).rightJustified(2, ' ').right(2);
        std::copy(dept.begin(), dept.end(), item.DeptKey.begin());
        std::copy(group.begin(), group.end(), item.GroupKey.begin());
        item.Qty = sum.qty;
        item.Value = sum.value;
        Items.push_back(std::move(item));
    }
}

// Adds the averages below the sales summary, from rows looked up in Snapshot. It also sets
// SectionValue to the net value, zero when that row is missing, and the head spend is worked out
// from it.
void TfP_EndOfDay::workExtras()
{
    WriteReportLine();
    // Put back at the end, so the sections that follow go on from where the summary stopped,
    // whatever the lookups do to the position.
    const std::size_t saved = Cursor;
    const TReportSumRow *net = findRow("2", "02");
    // The quantity is tested first because it is the divisor. A net value of 250.00 over 20 sales
    // prints 12.50.
    if (net && !net->Qty.isZero())
        WriteReportLine(QByteArray("Average Sale Value ").leftJustified(30, ' ') +
                        ReportFormat::fixed(ReportFormat::quotient(net->Value, net->Qty), 2, 9));
    SectionValue = net ? net->Value : Currency();
    if (m_printer.Foundation().Store().IsTableService()) {
        const TReportSumRow *covers = findRow("3", "72");
        // Only a positive number of covers gives an average; zero or a negative count leaves the
        // line out.
        if (covers && covers->Qty > Currency())
            WriteReportLine(QByteArray("Average Head Spend ").leftJustified(30, ' ') +
                            ReportFormat::fixed(ReportFormat::quotient(SectionValue, covers->Qty), 2, 9));
    }
    Cursor = saved;
}

// Runs the report from checks to paper: the dates, the report definition, the archive sums and the
// gross sales must all hold before a transaction number is asked for and printing starts. Each
// early return leaves Finished false, which is how a caller can tell that the report did not run
// through.
void TfP_EndOfDay::dateToDate()
{
    using namespace date_to_date;
    OutputOn = true;
    ExportOpen = false;
    Finished = false;
    GrandValue = GrandQty = Currency();
    TillUi &ui = m_printer.Foundation().Ui();
    auto noRecords = [&ui] {
        ui.MessageOk(QLatin1String(NoRecordsText), QStringLiteral("Sorry, No records!"));
    };
    // Equal dates pass and give a one-day report; a reversed or invalid range gets the same
    // message as an empty period.
    if (!StartDate.isValid() || !EndDate.isValid() || EndDate < StartDate) {
        noRecords();
        return;
    }
    Gauge(QString(), 0);
    // Hides the gauge on every way out, exceptions included. The explicit calls further down hide
    // it sooner, before a message or the printing.
    const auto hideGauge = qScopeGuard([this] { Gauge(QString(), -1); });
    loadDefinition(6);
    if (m_definition.isEmpty()) {
        ui.MessageOk(QStringLiteral("No report definitions in REPORTS.DBF."), QStringLiteral("Unable to generate report."));
        return;
    }
    if (!sumSalesArchive()) {
        Gauge(QString(), -1);
        noRecords();
        return;
    }
    Gauge(QString(), 50);
    // 1 fills the heading lists with departments and 2 with groups; with another value both stay
    // empty.
    const int orderBy = Definition(QStringLiteral("ORDERBY")).toInt();
    Names.clear();
    Numbers.clear();
    if (orderBy == 1)
        dm().AddDepartments(Names, &Numbers);
    else if (orderBy == 2)
        dm().AddGroups(Names, &Numbers);
    // The item archive is read only when the definition asks for the item section, which tests the
    // same flag further down.
    if (Flag(QStringLiteral("PLUSALES")))
        sumItemArchive();
    Gauge(QString(), 100);
    Gauge(QString(), -1);
    if (OnProgress)
        OnProgress(QStringLiteral("Printing report"));
    const TReportSumRow *gross = findRow("2", "01");
    RatioBase = gross ? gross->Value : Currency();
    // A missing gross row is treated like one that sums to zero, so the report stops here before a
    // number is taken.
    if (RatioBase.isZero()) {
        ui.MessageOk(QStringLiteral("There are zero gross sales for the selected period."),
                     QStringLiteral("Unable to generate report."));
        return;
    }
    // Only SilentAbort is taken as a quiet end; other exceptions pass on to the caller.
    try {
        TransNo = dm().GetTransactionNumber();
    } catch (const SilentAbort &) {
        return; // no transaction number: nothing printed or journalled
    }
    printHeadLines();
    WriteReportLine("Date to Date Report :");
    WriteReportLine("Start : " + longDate(StartDate));
    WriteReportLine("End   : " + longDate(EndDate));
    WriteReportLine();
    WriteReportLine(QByteArray(19, ' ') + "% Ratio   Qty     $");
    static const struct {
        const char *title, *categ, *prefix, *include;
        bool total;
    } sections[] = {
        {"DEPARTMENT SALES", "1", "DPT", "DPTSALES", true},   {"SALES SUMMARY", "2", "SALES", "SALES_SUM", false},
        {"TRANSACTION SUMMARY", "3", "TRANS", "TRANS_SUM", false}, {"SALES BY TIME", "4", "TIME", "TIMESALES", true},
        {"SALES BY CLERK", "5", "CLERK", "CLERKSALES", true}, {"SALES BY OFFER", "7", "OFFER", "OFFERS", true},
        {"SALES BY GROUP", "8", "GROUP", "GROUPS", true},     {"DEBTOR SALES", "9", "DEBT", "DEBTSALES", false},
    };
    for (std::size_t i = 0; i < std::size(sections); ++i) {
        // The first five sections are handed to printSection even when no rows are left; the last
        // three are passed over once the cursor has reached the end of Snapshot.
        if (i >= 5 && Cursor >= Snapshot.size())
            continue;
        // A section switched off is still passed to printSection, with output off, rather than
        // skipped.
        OutputOn = Flag(QLatin1String(sections[i].include));
        printSection(sections[i].title, sections[i].categ, QLatin1String(sections[i].prefix), sections[i].total);
        if (i == 1 && Flag(QStringLiteral("SALES_SUM")))
            workExtras();
    }
    // The last section's flag may have left output off, so it is turned on again for the items and
    // the closing lines.
    OutputOn = true;
    if (Flag(QStringLiteral("PLUSALES")))
        itemSection();
    WriteReportLine(Dashes);
    WriteReportLine();
    PostJournal(QStringLiteral("X"));
    WriteReportLine(PrintMarkup::plain(Definition(QStringLiteral("RNAME"))) + "             X Report");
    WriteReportLine();
    WriteReportLine("----------- END OF REPORT -------------");
    m_printer.OpenDrawer();
    m_printer.CutPaper();
    // Reached only when every step above has returned without an exception.
    Finished = true;
}

} // namespace norvik
