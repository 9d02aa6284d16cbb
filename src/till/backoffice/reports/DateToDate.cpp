// The date-to-date report of the report engine: sums of the day archives between two dates,
// printed in the layout of the period reports.

#include "P_EndOfDay.h"

#include "core/Exceptions.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillUi.h"
#include "till/print/KavPrint.h"
#include "till/print/PrintMarkup.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace norvik {

namespace date_to_date {

const QByteArray Dashes(40, '-');

std::string_view trimmedWhite(std::string_view s)
{
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!s.empty() && white(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && white(s.back()))
        s.remove_suffix(1);
    return s;
}

// CATEG (its first character) + NUMBR right-aligned to 5, both trimmed: the work rows' key, made
// without allocating (short strings).
std::string rowKey(std::string_view Categ, std::string_view Numbr)
{
    const std::string_view c = trimmedWhite(Categ).substr(0, 1), n = trimmedWhite(Numbr);
    std::string key(c);
    key.append(n.size() < 5 ? 5 - n.size() : 0, ' ').append(n);
    return key;
}

std::string_view viewOf(const QByteArray &Bytes)
{
    return std::string_view(Bytes.constData(), std::size_t(Bytes.size()));
}

bool exists(const QString &Path)
{
    return QFileInfo::exists(QFile::decodeName(LocalPath(Path).c_str()));
}

QByteArray longDate(const QDate &Date)
{
    return QLocale(QLocale::English).toString(Date, QStringLiteral("d MMMM yyyy")).toLatin1();
}

// The rows of an archive dated Start to End in date order, equal dates by record number, in one
// pass: Setup finds the columns, Take reads what the sums need from each row of the range, and
// Read then gets them in that order with the table, to look up a row's other fields (goTo).
template <class Row, class Setup, class Take, class Read>
void inDateOrder(const QString &Path, const QDate &Start, const QDate &End, Setup setup, Take take, Read read)
{
    dbf::DbfTable t;
    t.open(LocalPath(Path), dbf::DbfTable::OpenMode::ReadOnly);
    dbf::DbfScan scan(t);
    const int date = scan.optionalColumn("TR_DATE");
    setup(scan);
    // Stored "YYYYMMDD" bytes compare as the dates do: only rows in range are decoded.
    const std::string from = Start.toString(QStringLiteral("yyyyMMdd")).toStdString(),
                      to = End.toString(QStringLiteral("yyyyMMdd")).toStdString();
    struct Entry {
        int day;
        std::uint32_t recNo;
        Row row;
    };
    std::vector<Entry> rows;
    while (scan.next()) {
        const std::string_view stored = scan.raw(date);
        if (stored.size() != 8 || stored < from || stored > to)
            continue;
        const dbf::DbfDate d = scan.date(date);
        if (d.isValid())
            rows.push_back({d.year * 10000 + d.month * 100 + d.day, scan.recNo(), take(scan)});
    }
    const auto before = [](const Entry &a, const Entry &b) {
        return a.day != b.day ? a.day < b.day : a.recNo < b.recNo;
    };
    // Archives are appended day by day: mostly in order already.
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::sort(rows.begin(), rows.end(), before);
    for (Entry &e : rows)
        read(t, e.recNo, e.row);
}

} // namespace date_to_date

bool TfP_EndOfDay::sumSalesArchive()
{
    using namespace date_to_date;
    TDM &data = dm();
    std::map<std::string, TReportSumRow> rows;
    data.CheckTrSum(QStringLiteral("Day to Day"));
    {
        dbf::DbfTable t;
        t.open(LocalPath(data.tTrSum.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        const int categ = ReportTables::field(t, "CATEG"), numbr = ReportTables::field(t, "NUMBR"),
                  descrip = ReportTables::field(t, "DESCRIP");
        for (t.goTop(); !t.eof(); t.skip()) {
            TReportSumRow row;
            row.RecNo = t.recNo();
            row.Categ = ReportTables::bytes(t, categ).trimmed().left(1);
            row.Numbr = ReportTables::bytes(t, numbr).trimmed().rightJustified(5, ' ');
            row.Descrip = ReportTables::text(t, descrip).left(20);
            rows.emplace(rowKey(viewOf(row.Categ), viewOf(row.Numbr)), std::move(row));
        }
    }
    RowCount = 0;
    if (exists(data.tTRSSA_.FilePath())) {
        struct Sums {
            std::string key;
            Currency qty, value;
        };
        std::uint32_t added = 0;
        int categField = -1, numbrField = -1, qField = -1, dField = -1;
        inDateOrder<Sums>(
            data.tTRSSA_.FilePath(), StartDate, EndDate,
            [&](const dbf::DbfScan &scan) {
                categField = scan.optionalColumn("CATEG");
                numbrField = scan.optionalColumn("NUMBR");
                qField = scan.optionalColumn("QYES");
                dField = scan.optionalColumn("DYES");
            },
            [&](const dbf::DbfScan &scan) {
                const std::string_view categ = scan.raw(categField), numbr = scan.raw(numbrField);
                return Sums{rowKey(categ, numbr), Currency::fromRaw(scan.scaled(qField, 4)),
                            Currency::fromRaw(scan.scaled(dField, 4))};
            },
            [&](dbf::DbfTable &t, std::uint32_t recNo, const Sums &sums) {
                ++RowCount;
                auto it = rows.find(sums.key);
                if (it == rows.end()) {
                    t.goTo(recNo);
                    const QByteArray categ = ReportTables::bytes(t, categField);
                    const QByteArray numbr = ReportTables::bytes(t, numbrField);
                    TReportSumRow row;
                    row.RecNo = 0x80000000u + added++;
                    row.Categ = categ.trimmed().left(1);
                    row.Numbr = numbr.trimmed().rightJustified(5, ' ');
                    row.Descrip = ReportTables::text(t, ReportTables::field(t, "DESCRIP")).left(20);
                    if (row.Descrip.trimmed().isEmpty())
                        log(QStringLiteral("TfP_EndOfDay.OpenSection - No DESCRIP : CATEG=%1 NUMBR=%2")
                                .arg(QString::fromLatin1(categ), QString::fromLatin1(numbr)));
                    it = rows.emplace(sums.key, std::move(row)).first;
                }
                it->second.Qty += sums.qty;
                it->second.Value += sums.value;
            });
    }
    Snapshot.clear();
    for (auto &[key, row] : rows)
        Snapshot.push_back(std::move(row));
    Cursor = 0;
    return RowCount > 0;
}

void TfP_EndOfDay::sumItemArchive()
{
    using namespace date_to_date;
    Items.clear();
    m_itemsSummed = true;
    TDM &data = dm();
    if (!exists(data.tPLUSA_.FilePath()))
        return;
    std::unordered_map<std::array<char, 16>, std::size_t, PluKeyHash> at;
    struct Sums {
        std::array<char, 16> key;
        Currency qty, value;
    };
    int pluField = -1, qField = -1, dField = -1;
    inDateOrder<Sums>(
        data.tPLUSA_.FilePath(), StartDate, EndDate,
        [&](const dbf::DbfScan &scan) {
            pluField = scan.optionalColumn("PLU_NUM");
            qField = scan.optionalColumn("QSALEP_YES");
            dField = scan.optionalColumn("DSALEP_YES");
        },
        [&](const dbf::DbfScan &scan) {
            const std::string_view raw = scan.raw(pluField);
            return Sums{PluKey(QByteArrayView(raw.data(), qsizetype(raw.size()))),
                        Currency::fromRaw(scan.scaled(qField, 4)), Currency::fromRaw(scan.scaled(dField, 4))};
        },
        [&](dbf::DbfTable &t, std::uint32_t recNo, const Sums &sums) {
            auto it = at.find(sums.key);
            if (it == at.end()) {
                t.goTo(recNo);
                TReportItem item;
                item.RecNo = std::uint32_t(Items.size() + 1);
                item.PluKey = sums.key;
                item.Caption = ReportTables::bytes(t, ReportTables::field(t, "CAPTION"));
                item.Dept = int(ReportTables::amount(t, ReportTables::field(t, "DEPT")).raw() / 10000);
                item.Group = int(ReportTables::amount(t, ReportTables::field(t, "GROUP")).raw() / 10000);
                const QByteArray dept = QByteArray::number(item.Dept).rightJustified(3, ' ').right(3);
                const QByteArray group = QByteArray::number(item.Group).rightJustified(2, ' ').right(2);
                std::copy(dept.begin(), dept.end(), item.DeptKey.begin());
                std::copy(group.begin(), group.end(), item.GroupKey.begin());
                it = at.emplace(sums.key, Items.size()).first;
                Items.push_back(std::move(item));
            }
            TReportItem &item = Items[it->second];
            item.Qty += sums.qty;
            item.Value += sums.value;
        });
}

void TfP_EndOfDay::workExtras()
{
    WriteReportLine();
    const std::size_t saved = Cursor;
    const TReportSumRow *net = findRow("2", "02");
    if (net && !net->Qty.isZero())
        WriteReportLine(QByteArray("Average Sale Value ").leftJustified(30, ' ') +
                        ReportFormat::fixed(ReportFormat::quotient(net->Value, net->Qty), 2, 9));
    SectionValue = net ? net->Value : Currency();
    if (m_printer.Foundation().Store().IsTableService()) {
        const TReportSumRow *covers = findRow("3", "72");
        if (covers && covers->Qty > Currency())
            WriteReportLine(QByteArray("Average Head Spend ").leftJustified(30, ' ') +
                            ReportFormat::fixed(ReportFormat::quotient(SectionValue, covers->Qty), 2, 9));
    }
    Cursor = saved;
}

void TfP_EndOfDay::dateToDate()
{
    using namespace date_to_date;
    OutputOn = true;
    ExportOpen = false;
    Finished = false;
    GrandValue = GrandQty = Currency();
    TillUi &ui = m_printer.Foundation().Ui();
    auto noRecords = [&ui] {
        ui.MessageOk(QStringLiteral("There were no records to process for the Date to Date report!"),
                     QStringLiteral("Sorry, No reords!"));
    };
    if (!StartDate.isValid() || !EndDate.isValid() || EndDate < StartDate) {
        noRecords();
        return;
    }
    loadDefinition(6);
    if (m_definition.isEmpty()) {
        ui.MessageOk(QStringLiteral("No report definitions in REPORTS.DBF."), QStringLiteral("Unable to generate report."));
        return;
    }
    if (!sumSalesArchive()) {
        noRecords();
        return;
    }
    const int orderBy = Definition(QStringLiteral("ORDERBY")).toInt();
    Names.clear();
    Numbers.clear();
    if (orderBy == 1)
        dm().AddDepartments(Names, &Numbers);
    else if (orderBy == 2)
        dm().AddGroups(Names, &Numbers);
    if (Flag(QStringLiteral("PLUSALES")))
        sumItemArchive();
    if (OnProgress)
        OnProgress(QStringLiteral("Printing report"));
    const TReportSumRow *gross = findRow("2", "01");
    RatioBase = gross ? gross->Value : Currency();
    if (RatioBase.isZero()) {
        ui.MessageOk(QStringLiteral("There are zero gross sales for the selected period."),
                     QStringLiteral("Unable to generate report."));
        return;
    }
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
        if (i >= 5 && Cursor >= Snapshot.size())
            continue;
        OutputOn = Flag(QLatin1String(sections[i].include));
        printSection(sections[i].title, sections[i].categ, QLatin1String(sections[i].prefix), sections[i].total);
        if (i == 1 && Flag(QStringLiteral("SALES_SUM")))
            workExtras();
    }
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
    Finished = true;
}

} // namespace norvik
