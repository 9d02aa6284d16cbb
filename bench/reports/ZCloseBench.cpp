// A day Z with export and archives over the bench site (20,000 items sold, 5,000 stock records
// sold in the day), each run on a fresh copy of the site, median of 3; against, in the same copy
// and process, one plain read of the DBF files the run reads, a pwrite of each record it changes
// and one write per archive table. Prints both, the ratio and the closing's fsyncs.
#include "BenchServices.h"
#include "BenchTiming.h"
#include "ReportBench.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "site/SiteGenerator.h"
#include "support/TestFiles.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/backoffice/reports/ZClosing.h"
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
#include <fcntl.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::bench;

namespace {

// Leaves a single definition, a day Z, in the table. It is written into the seed site, so every
// round's copy carries it.
void writeDefinition(const QString &data)
{
    dbf::DbfTable t;
    t.open(QFile::encodeName(data + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    t.zap();
    t.append();
    t.setText("RNAME", "Day Z");
    t.setText("RTYPE", "D");
    t.setText("XORZ", "Z");
    t.setText("ORDERBY", "1");
    for (const char *include : {"DPTSALES", "SALES_SUM", "TRANS_SUM", "TIMESALES", "CLERKSALES", "OFFERS", "GROUPS",
                                "DEBTSALES", "PLUSALES"})
        t.setText(include, "T");
    t.setText("PLU_0", "T");
    t.post();
}

// Row counts that set how much writing the plain work does, so that it matches the closing's own
// changes.
struct Counts {
    std::uint32_t trsum = 0, items = 0, stock = 0;
};

// Records of the sales summary, items sold and stock sold: what the closing changes.
Counts changed(TDM &dm)
{
    // Has to be taken before the closing runs, because it counts the sold figures the closing is
    // about to change. One table object serves all three files, closed before each new open.
    Counts c;
    dbf::DbfTable t;
    t.open(LocalPath(dm.tTrSum.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    // Every summary record counts as changed, whatever it holds; only items and stock are filtered
    // by their sold quantity.
    c.trsum = t.recordCount();
    t.close();
    t.open(LocalPath(dm.tPLU_.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    t.setReadAhead(true);
    // Adds one for each row whose sold quantity is not zero. The test uses the value scaled to
    // four decimals, so a quantity of 0.5 is seen as 5000 and still counts.
    for (t.goTop(); !t.eof(); t.skip())
        c.items += t.number("QSALEP_YES").scaled(4) != 0;
    t.close();
    t.open(LocalPath(dm.tStock.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    t.setReadAhead(true);
    for (t.goTop(); !t.eof(); t.skip())
        c.stock += t.number("QSALES_YES").scaled(4) != 0;
    return c;
}

// The plain work: read the files once, pwrite one record per changed record, one write per archive.
void plainWork(TDM &dm, const Counts &c, const QString &scratch)
{
    // Six files are read but only the first three are written below; tracker, reports and rpconsec
    // add reading alone.
    for (const QString &f : {dm.tTrSum.FilePath(), dm.tPLU_.FilePath(), dm.tStock.FilePath(),
                             dm.tTracker.FilePath(), dm.tReports.FilePath(), dm.tRpConsec.FilePath()})
        readWhole(f);
    struct Target {
        QString file;
        std::uint32_t records;
        int length;
    };
    // The record lengths are fixed here and not taken from the tables.
    const Target targets[] = {{dm.tTrSum.FilePath(), c.trsum, 300},
                              {dm.tPLU_.FilePath(), c.items, 600},
                              {dm.tStock.FilePath(), c.stock, 300}};
    // Shared by all targets, so it must be at least as long as the longest length above, now 600;
    // a longer one would read past its end.
    std::vector<char> record(600, ' ');
    for (const Target &t : targets) {
        // Writes go to a file of the same name in the scratch folder, so the tables the closing is
        // about to work on stay untouched.
        const int fd = ::open(QFile::encodeName(scratch + "/" + QFileInfo(t.file).fileName()).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // Leaves two record lengths free after each write, so the writes are scattered: with
        // length 300 they land at 0, 900 and 1800. Converting n to off_t first keeps the product
        // in that type.
        for (std::uint32_t n = 0; n < t.records; ++n)
            (void)!::pwrite(fd, record.data(), std::size_t(t.length), off_t(n) * t.length * 3);
        ::close(fd);
    }
    // Each archive goes out in a single write: 20,000 items at 250 bytes make one block of
    // 5,000,000 bytes. Nothing here calls fsync, which is why the closing's fsyncs are printed
    // next to the times.
    for (const auto &[name, rows, length] : {std::tuple{"trssa", c.trsum, 120}, std::tuple{"plusa", c.items, 250},
                                             std::tuple{"stlog", c.stock, 120}}) {
        const std::vector<char> bytes(std::size_t(rows) * std::size_t(length), ' ');
        const int fd = ::open(QFile::encodeName(scratch + "/" + name).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                              0644);
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
try {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString seed = dir.path() + "/seed", prog = dir.path() + "/prog";
    QDir().mkpath(prog);
    SiteSize size;
    size.items = 20000;
    size.soldItems = 20000;
    size.stockRows = 5000;
    size.soldStockRows = 5000;
    size.posHeadRows = 2000;
    size.posLineRows = 10000;
    size.archiveDays = 30;
    // Comes after the fields are set, so siteSized has the last word on them.
    size = siteSized(size);
    const double generated = timed([&] { writeSite(seed, size); });
    std::printf("site written in %.1f s\n", generated);
    writeDefinition(seed);
    QDir().mkpath(seed + "/Print");

    // The times gather over all rounds, while syncs and counts keep only the last round's values.
    std::vector<double> closing, baseline;
    long syncs = 0;
    Counts counts;
    for (int round = 0; round < sized(3, 1); ++round) {
        // A closing changes its data, so a second one on the same folder would find other work to
        // do; each round gets its own copy.
        const QString data = dir.path() + QStringLiteral("/run%1").arg(round);
        test::copyFolder(seed, data);
        useSiteFolder(prog, data);
        {
            ReportTill site(data);
            FoundationModules &foundation = site.foundation;
            TPosPrinter &printer = site.printer;
            QuietReportHost host;
            TDM &dm = *foundation.Data().DataModule();
            counts = changed(dm);
            const QString scratch = data + "/scratch";
            QDir().mkpath(scratch);
            // Runs before the closing, while the tables still hold what was counted.
            baseline.push_back(timed([&] { plainWork(dm, counts, scratch); }));
            ZClosing *z = nullptr;
            // The hook hands out the closing that the run creates, the only way here to reach its
            // fsync count. Until the hook is called z is null.
            const TReportHooks hooks = ZClosing::Hooks(printer, [&z](ZClosing &made) { z = &made; });
            closing.push_back(timed([&] { TReportRun(printer, host, hooks).Run(1); }));
            syncs = z->Syncs();
            // A journal still there after the run is only printed; the exit code rests on the
            // ratio and the time.
            if (QFile::exists(data + "/ZCLOSE100.JNL"))
                std::printf("the closing was left open\n");
        }
        // Every round rewrites the same Halcyon.cfg with a new data path, so the loaded
        // configuration is dropped before the next one. The till has closed by now, and its folder
        // can be removed.
        FreeConfig();
        SetProgramFolder(QString());
        QDir(data).removeRecursively();
    }
    std::printf("changed: %u sales-summary rows, %u items, %u stock records; fsyncs %ld\n", counts.trsum,
                counts.items, counts.stock, syncs);
    std::printf("z closing %8.3f s, plain work %8.3f s\n", median(closing), median(baseline));
    // Two goals must hold: the ratio to the plain work with its limit of 6, and a median under 2
    // seconds.
    bool ok = reportRatio("z closing", median(closing), median(baseline), 6.0);
    ok = goalMet(median(closing) < 2.0) && ok;
    return ok ? 0 : 1;
} catch (...) {
    return norvik::bench::endedBy();
}
