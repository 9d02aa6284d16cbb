// A day X report with every section, ratios and items by department, SkipZero on, over the bench
// site (SiteGenerator.h), into a print component without a receipt port; median of 5 against one
// plain sequential read (64 KiB read()) of the files the run reads (sales summary, item table,
// shoppers), in the same process with a warm cache. Then the same report into a real receipt job.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "ReportBench.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "site/SiteGenerator.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillPaths.h"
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
#include <fcntl.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::bench;

namespace {

// Replaces all definitions with one day X report. The table is opened exclusively, so this belongs
// before the till is opened.
void writeDefinition(const QString &data)
{
    dbf::DbfTable t;
    t.open(QFile::encodeName(data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    t.zap();
    t.append();
    t.setText("RNAME", "Day Report");
    t.setText("RTYPE", "D");
    t.setText("XORZ", "X");
    t.setText("ORDERBY", "1");
    // Builds the column names from a prefix and a suffix, such as DPT_0 and DPT_R: nine prefixes,
    // eighteen columns switched on.
    for (const char *prefix : {"DPT", "SALES", "TRANS", "TIME", "CLERK", "OFFER", "GROUP", "DEBT", "PLU"}) {
        t.setText(std::string(prefix) + "_0", "T");
        t.setText(std::string(prefix) + "_R", "T");
    }
    // The columns that include a section do not follow those prefixes (TIME, but TIMESALES), so
    // they need a list of their own.
    for (const char *include : {"DPTSALES", "SALES_SUM", "TRANS_SUM", "TIMESALES", "CLERKSALES", "OFFERS", "GROUPS",
                                "DEBTSALES", "PLUSALES"})
        t.setText(include, "T");
    t.post();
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
    writeDefinition(data);
    useSiteFolder(prog, data);

    bool ok = true;
    {
        TillPaths paths;
        ReportTill site(data);
        FoundationModules &foundation = site.foundation;
        TPosPrinter &printer = site.printer;
        TPreviewRecorder &preview = site.preview;
        QuietReportHost host;
        TDM &dm = *foundation.Data().DataModule();
        const QStringList files{dm.tTrSum.FilePath(), dm.tPLU_.FilePath(), dm.tTracker.FilePath()};

        std::vector<double> engine, baseline;
        std::size_t bytes = 0;
        // Builds a new run object for every sample; only the till and its open tables are shared
        // between samples.
        auto report = [&] { engine.push_back(timed([&] { TReportRun(printer, host).Run(1); })); };
        auto read = [&] {
            baseline.push_back(timed([&] {
                // Starts from zero in each pass, so the size printed below is that of one pass and
                // not the sum of all rounds.
                bytes = 0;
                for (const QString &f : files)
                    bytes += readWhole(f);
            }));
        };
        // The last callback clears both series together, which keeps them equal in length and
        // leaves warm-up samples out of the medians.
        alternate(1, sized(5, 1), report, read, [&] {
            engine.clear();
            baseline.clear();
        });
        std::printf("read %zu bytes; report lines %lld\n", bytes, (long long)preview.Lines.size());
        ok = reportRatio("report", median(engine), median(baseline), 3.0) && ok;

        // ReportTill left port 1 empty, so the samples above ran without a receipt job. Setting
        // the port any earlier would put the job's cost into the ratio.
        foundation.Store().SetPrintPort(1, QStringLiteral("PRN"));
        // A single run without a median or a baseline, held only to the fixed limit of one second.
        const double withJob = timed([&] { TReportRun(printer, host).Run(1); });
        std::printf("with receipt job %8.3f s (limit 1.0)\n", withJob);
        ok = goalMet(withJob < 1.0) && ok;
    }
    // Done after the block, once the till that used the configuration has been destroyed.
    FreeConfig();
    SetProgramFolder(QString());
    // Zero only if the ratio and the receipt job both met their limits.
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
