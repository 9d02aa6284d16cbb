/*
 * Checks the report written for a debug break, first by direct calls and then through a watcher
 * thread that reacts to signals. Both tests point CrashReport at a temporary folder and look at
 * what lands there. The main form state is kept between calls and shapes the next report, so the
 * first test puts it back at its end.
 */
#include "support/TestFiles.h"
#include "support/TestWait.h"
#include "till/foundation/base/DebugBreak.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace norvik;
using norvik::test::readFile;

namespace {

QStringList reports(const QString &folder)
{
    return QDir(folder).entryList({"crash-*.txt"}, QDir::Files, QDir::Name);
}

} // namespace

TEST(DebugBreak, WritesAndGoesOn)
{
    QTemporaryDir dir;
    CrashReport::setFolder(dir.path() + "/Debug/");
    EXPECT_EQ(CrashReport::folder(), dir.path() + "/Debug");

    DebugBreak::setMainFormState(false, true);
    QString first = DebugBreak::write();
    ASSERT_FALSE(first.isEmpty());
    QByteArray text = readFile(first);
    EXPECT_TRUE(text.contains("Debug break by user pressed Ctrl+Shift+Insert\nTime "));

    DebugBreak::setMainFormState(true, true);
    QString second = DebugBreak::write();
    text = readFile(second);
    // The DISABLED line needs both flags: the first report, written with (false, true), goes
    // straight on to its Time line.
    EXPECT_TRUE(text.contains("Debug break by user pressed Ctrl+Shift+Insert\r\nMain form DISABLED\n"));

    DebugBreak::setMainFormState(true, false);
    QFile::remove(second);
    QFile::remove(first);
    text = readFile(DebugBreak::write());
    EXPECT_FALSE(text.contains("DISABLED"));
    DebugBreak::setMainFormState(false, false);
}

TEST(DebugBreakThread, SignalsReachTheWatcher)
{
    QTemporaryDir dir;
    CrashReport::setFolder(dir.path());
    std::atomic<int> terminations{0};
    test::Notice terminated;
    {
        TDebugBreakThread watcher([&] {
            ++terminations;
            terminated.notify();
        });
        // The lower signal is taken first, so the report is written before the termination.
        ::kill(::getpid(), SIGUSR1);
        ::kill(::getpid(), SIGTERM);
        // The report and the termination arrive separately, so the wait covers both before the
        // watcher is destroyed.
        terminated.waitUntil([&] { return terminations > 0 && !reports(dir.path()).isEmpty(); });
    }
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(reports(dir.path()).size(), 1);
}
