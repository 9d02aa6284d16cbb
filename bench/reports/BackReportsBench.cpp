// The back office's list reports over the bench site (SiteGenerator.h), same process, warm cache,
// median of 3: the date-to-date report of the whole year against one plain read of both archives;
// best/worst by dollars over the year against one plain read of POSHEAD and POSLINE; the clerk
// report of a month against one plain read of POSLINE; the print journal of one day with items.
#include "BenchTiming.h"
#include "ReportBench.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "site/SiteGenerator.h"
#include "till/backoffice/reports/BestWorstReport.h"
#include "till/backoffice/reports/ClerkReport.h"
#include "till/backoffice/reports/PrintJournalReport.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/sale/modules/SaleModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::bench;

namespace {

// The date page answers the whole year.
class YearHost : public QuietReportHost {
public:
    // Overrides the base host, which cancels the date page; returning true lets the report go on
    // with these dates.
    bool AskDates(QDate &Start, QDate &End) override
    {
        Start = QDate(2023, 2, 1);
        End = QDate(2024, 2, 1);
        return true;
    }
};

// Leaves REPORTS.DBF with exactly one definition, since zap empties the table before the append.
// Both tables are opened exclusively, so this has to run before ReportTill opens the data modules
// over the same folder.
void writeDateToDate(const QString &data)
{
    dbf::DbfTable t;
    t.open(QFile::encodeName(data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    t.zap();
    t.append();
    t.setText("RNAME", "Date to Date");
    t.setText("ORDERBY", "1");
    for (const char *include : {"DPTSALES", "SALES_SUM", "TRANS_SUM", "TIMESALES", "CLERKSALES", "OFFERS", "GROUPS",
                                "DEBTSALES", "PLUSALES"})
        t.setText(include, "T");
    t.post();
    // A gross-sales row for every archived day, so the report prints.
    dbf::DbfTable archive;
    archive.open(QFile::encodeName(data + "/TRSSA100.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    // Both ends are included: 2 February 2023 to 1 February 2024 makes 365 rows, one for each day,
    // and all of them lie inside the range YearHost answers.
    for (QDate day(2023, 2, 2); day <= QDate(2024, 2, 1); day = day.addDays(1)) {
        archive.append();
        archive.setText("CATEG", "2");
        archive.setText("NUMBR", "   01");
        archive.setText("DESCRIP", "Gross Sales");
        archive.setText("QYES", "100");
        archive.setText("DYES", "2500");
        // Dates are stored as eight digits, so the first row holds 20230202.
        archive.setText("TR_DATE", day.toString("yyyyMMdd").toStdString());
        archive.post();
    }
}

// With NORVIK_BENCH_DUMP set, each report's lines are written to a file in that folder, to compare
// the printed text of two builds.
const char *dumpFolder()
{
    // An empty variable counts as unset. The pointer belongs to the environment and must not be
    // freed.
    const char *folder = std::getenv("NORVIK_BENCH_DUMP");
    return folder && *folder ? folder : nullptr;
}

// Callers test dumpFolder() first, because the path is built from it without a null check.
// Truncating keeps the tail of a longer earlier dump out of the comparison; a file that does not
// open is skipped without a word.
void dump(const char *name, const QList<QByteArray> &lines)
{
    QFile f(QFile::decodeName(dumpFolder()) + '/' + QLatin1String(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        for (const QByteArray &line : lines)
            f.write(line + '\n');
}

// Seconds for each run: engine holds the report's samples, baseline those of the plain read.
struct Figure {
    std::vector<double> engine, baseline;
};

// Takes both series in one process through alternate, so the report and its yardstick meet the
// same machine state. The caller takes the medians.
Figure measure(const std::function<void()> &Engine, const QStringList &Files)
{
    Figure f;
    alternate(
        1, 3, [&] { f.engine.push_back(timed(Engine)); },
        [&] {
            // One sample covers all the files together, so the report is held against the sum of
            // its inputs and not against a single table.
            f.baseline.push_back(timed([&] {
                for (const QString &file : Files)
                    readWhole(file);
            }));
        },
        [&] {
            // Empties both series at once, so samples taken before this callback runs count in
            // neither median.
            f.engine.clear();
            f.baseline.clear();
        });
    return f;
}

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString data = dir.path() + "/data", prog = dir.path() + "/prog";
    QDir().mkpath(prog);
    const double generated = timed([&] { writeSite(data, siteSized()); });
    std::printf("site written in %.1f s\n", generated);
    writeDateToDate(data);
    // The configuration must name the data folder before the till is built over it.
    useSiteFolder(prog, data);

    // Each check below stands to the left of "&& ok", so it still runs and prints its figure after
    // an earlier one has failed.
    bool ok = true;
    {
        ReportTill site(data);
        FoundationModules &foundation = site.foundation;
        TPosPrinter &printer = site.printer;
        TPreviewRecorder &preview = site.preview;
        TDM &dm = *foundation.Data().DataModule();

        YearHost host;
        // Every sample builds a new TReportRun, so no state of one run object reaches the next.
        Figure d2d = measure([&] { TReportRun(printer, host).Run(6); },
                             {dm.tTRSSA_.FilePath(), dm.tPLUSA_.FilePath()});
        std::printf("date to date: %lld preview lines\n", (long long)preview.Lines.size());
        if (dumpFolder())
            dump("d2d.txt", preview.Lines);
        ok = reportRatio("d2d", median(d2d.engine), median(d2d.baseline), 3.0) && ok;
        ok = goalMet(median(d2d.engine) < 2.0) && ok;

        // The sales head and line tables, the baseline for best/worst only; the print journal
        // further down has no baseline.
        const QStringList journal{dm.tPosHead.FilePath(), dm.tPosLine.FilePath()};
        BestWorstReport::Choice bw;
        bw.DateRange = true;
        bw.ByDollars = true;
        bw.Start = QDate(2023, 2, 1);
        bw.End = QDate(2024, 2, 1);
        qsizetype bwLines = 0;
        // Lines returns the report's text directly, without the printer or the preview. Only the
        // count leaves the lambda, for the printout below.
        Figure best = measure([&] { bwLines = BestWorstReport::Lines(dm, "100", bw).size(); }, journal);
        if (dumpFolder()) {
            // Built again outside the timing, so that writing the dump never adds to a sample.
            dump("bestwst.txt", BestWorstReport::Lines(dm, "100", bw));
            // The copy keeps the year's range but turns both switches, so the dumps also cover the
            // worst sellers by quantity.
            BestWorstReport::Choice worst = bw;
            worst.Worst = true;
            worst.ByDollars = false;
            dump("worstqty.txt", BestWorstReport::Lines(dm, "100", worst));
        }
        std::printf("best/worst: %lld lines\n", (long long)bwLines);
        ok = reportRatio("bestwst", median(best.engine), median(best.baseline), 3.0) && ok;

        ClerkReport::Choice clerk;
        clerk.Start = QDate(2024, 1, 1);
        clerk.End = QDate(2024, 1, 31);
        clerk.ShowItems = true;
        qsizetype clerkLines = 0;
        Figure clerks = measure([&] { clerkLines = ClerkReport::Lines(dm, clerk, {"7"}, {"ANN"}).size(); },
                                {dm.tPosLine.FilePath()});
        std::printf("clerk report: %lld lines\n", (long long)clerkLines);
        if (dumpFolder()) {
            dump("clerk.txt", ClerkReport::Lines(dm, clerk, {"7"}, {"ANN"}));
            // Starts from the timed choice, so the dates stay January 2024, and changes the
            // grouping, items, averages and clerks to dump a second layout.
            ClerkReport::Choice all = clerk;
            all.ShowItems = false;
            all.By = ClerkReport::Grouping::Group;
            all.DoAll = true;
            all.ShowAverages = true;
            dump("clerkgroup.txt", ClerkReport::Lines(dm, all, {"7", "8"}, {"ANN", "BOB"}));
        }
        ok = reportRatio("clerk", median(clerks.engine), median(clerks.baseline), 3.0) && ok;

        PrintJournalReport::Till till;
        till.Terminal = "001";
        till.Store = "100";
        PrintJournalReport::Choice day;
        day.Start = day.End = QDate(2024, 1, 31);
        day.Items = true;
        qsizetype dayLines = 0;
        // Timed by hand, as there is no plain read to alternate with. No warm-up is dropped, but
        // the median shrugs off one slow first run: 0.5, 0.1 and 0.1 s give 0.1 s.
        std::vector<double> journalDay;
        for (int n = 0; n < 3; ++n)
            journalDay.push_back(timed([&] { dayLines = PrintJournalReport::Lines(dm, till, day).size(); }));
        std::printf("print journal of a day: %8.3f s, %lld lines (limit 0.3)\n", median(journalDay),
                    (long long)dayLines);
        ok = goalMet(median(journalDay) < 0.3) && ok;
    }
    // The block above has ended, so the till is already gone when the configuration it ran on is
    // released.
    FreeConfig();
    SetProgramFolder(QString());
    return ok ? 0 : 1;
} catch (...) {
    // The locals of main are destroyed before this handler runs, the temporary folder among them;
    // the exit code then comes from endedBy.
    return norvik::bench::endedBy();
}
