// Times the archive of old sales (scan and swap, without the final reindex) against copying both
// tables byte for byte, in the same run and on the same files; then a run where nothing is old.
// Both the archive and the baseline copy flush their files to disk.

#include "BenchTiming.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "server/archive/Backup.h"
#include "server/protocol/DataType.h"
#include "server/tables/SrvDM.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace norvik;
using namespace norvik::bench;

namespace
{

#ifdef NORVIK_SANITIZED
// Slower sanitized builds get a tenth of the headers in a full run; the smoke size is 300 either
// way.
const int Headers = sized(10000, 300);
#else
const int Headers = sized(100000, 300);
#endif
constexpr int LinesPerHeader = 5;
const int Runs = sized(3, 1);

std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Throwing rather than exiting lets main's objects unwind, so the temporary folder is removed
// before the handler returns 1.
void fail(const char *what)
{
    throw std::runtime_error(std::string("archive_bench: ") + what);
}

// The pristine tables with their indexes: every 30th header is older than 30 days.
void makeTables(const QString &dir)
{
    TSrvDM dm;
    dm.SetDataPath(dir);
    for (const char *name : {"POSHEAD.DBF", "POSLINE.DBF"})
        dm.CreateFromSite(*FindGeneralTableDef(name), QString::fromLatin1(name));
    const QDate today = QDate::currentDate();
    dbf::DbfTable head, line;
    head.open(local(dir + "/POSHEAD.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    line.open(local(dir + "/POSLINE.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    for (int i = 1; i <= Headers; ++i) {
        // Every 30th header lands 31 to 37 days back and the others 1 to 29, so no date falls on
        // the 30-day limit itself. For example, i = 30 gives 31 + 30 % 7 = 33 days ago, and i = 31
        // gives 1 day ago. With 100000 headers, 3333 are old.
        const QDate date = i % 30 == 0 ? today.addDays(-31 - i % 7) : today.addDays(-(i % 30));
        // Starting above 100000 keeps every number six digits wide (100001 to 200000 at full
        // size). The header and its five lines share it, which ties them together.
        const std::string number = std::to_string(100000 + i);
        head.append();
        head.setText("NUMBER", number);
        head.setText("TR_TYPE", "PUR");
        head.setText("INVDATE", date.toString(QStringLiteral("yyyyMMdd")).toStdString());
        head.setText("INVTOTAL", "12.50");
        head.post();
        for (int l = 0; l < LinesPerHeader; ++l) {
            line.append();
            line.setText("CODE", "ITEM" + std::to_string(l));
            line.setText("TRSNUM", number);
            line.setText("DESC", "Bench item");
            line.setText("QTY", "1");
            line.setText("LINETOT", "2.50");
            line.post();
        }
    }
    // Both tables are open exclusively here, so they are closed before the loop below opens them
    // again to build their indexes.
    head.close();
    line.close();
    for (const TableIndexes &table : GeneralIndexes()) {
        if (table.table != "POSHEAD.DBF" && table.table != "POSLINE.DBF")
            continue;
        dbf::NtxTable t;
        t.open(local(dir + "/" + QString::fromStdString(table.table)));
        // The indexes are built once over the filled tables, so the appends above have none to
        // keep up.
        for (const IndexDef &index : table.indexes)
            t.createIndex(local(dir + "/" + QString::fromStdString(index.file)), index.key,
                          index.forCondition);
    }
}

void copyFile(const QString &from, const QString &to)
{
    const int in = ::open(local(from).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(local(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        fail("cannot copy a table");
    std::vector<char> buffer(1 << 20);
    ssize_t n;
    // A write that takes fewer bytes than were read counts as a failure; the rest is not retried.
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), size_t(n)) != n)
            fail("cannot write a copy");
    if (::fsync(out) != 0)
        fail("cannot flush a copy");
    ::close(in);
    ::close(out);
}

// A fresh copy of the pristine folder (not timed).
void restore(const QString &pristine, const QString &work)
{
    // The folder is emptied first because QFile::copy does not overwrite an existing file, and the
    // last run left archived tables and the baseline's copies in it.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    for (const QString &name : QDir(pristine).entryList(QDir::Files))
        QFile::copy(pristine + "/" + name, work + "/" + name);
}

// Runs one archive on the folder and returns its seconds. Only the ArchiveOldSales call is timed;
// setting up the data module and the request is not.
double archive(const QString &dir)
{
    TSrvDM dm;
    dm.SetDataPath(dir);
    TArchiveEnv env;
    env.dataPath = dir;
    env.skipReindex = true;
    // The callback holds dm by reference, so dm has to live as long as env is in use.
    env.checkTable = [&dm](const QString &fileName, const std::vector<std::string> &specs) {
        dm.CheckTableSpecs(fileName, specs, TableDef::Kind::Full);
    };
    TSvrRxTx c("bench");
    // The literal is split before 30 because a hex escape takes every hex digit that follows it:
    // written in one piece, the 3 and the 0 would become part of the \xA6 escape.
    c.RequestLines = {"BACKUP\xA6POSDATA\xA6"
                      "30"};
    c.BeginRequest();
    const double seconds = timed([&] { ArchiveOldSales(c, 30, env); });
    // A run that stopped early could look very fast and win the best time, so the last reply line
    // must report OK before the time is used.
    if (c.ReplyLines.isEmpty() || !c.ReplyLines.back().startsWith("STAT\xA6OK"))
        fail("the archive run failed");
    return seconds;
}

} // namespace

int main()
try {
    QTemporaryDir root;
    const QString pristine = root.filePath(QStringLiteral("pristine"));
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(pristine);
    std::printf("making %d headers and %d lines...\n", Headers, Headers * LinesPerHeader);
    makeTables(pristine);

    double bestArchive = 1e9, bestCopy = 1e9, bestIdle = 1e9;
    for (int run = 0; run < Runs; ++run) {
        // An archive changes the tables, so each run starts from the pristine ones. The copy is
        // timed first, while they still have their full size.
        restore(pristine, work);
        bestCopy = std::min(bestCopy, timed([&] {
                                copyFile(work + "/POSHEAD.DBF", work + "/HEADCOPY.DBF");
                                copyFile(work + "/POSLINE.DBF", work + "/LINECOPY.DBF");
                            }));
        bestArchive = std::min(bestArchive, archive(work));
        bestIdle = std::min(bestIdle, archive(work)); // the same tables: nothing is old any more
    }
    const double ratio = bestArchive / bestCopy;
    std::printf("archive  %8.3f s   copy of both tables %8.3f s   ratio %5.2f (target <= 10)\n", bestArchive,
                bestCopy, ratio);
    std::printf("nothing old  %8.1f ms (target < 100 ms)\n", bestIdle * 1000);
    // Exit status 0 means both goals were met or this is a smoke run, 2 that a goal was missed,
    // and 1 that an exception ended the run. An archive of 2.0 s against a copy of 0.25 s has
    // ratio 8 and passes if the idle run stays under 0.1 s.
    return goalMet(ratio <= 10 && bestIdle < 0.1) ? 0 : 2;
} catch (...) {
    return norvik::bench::endedBy();
}
