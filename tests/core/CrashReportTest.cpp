/*
 * Crashes forked child processes on purpose and reads the report each one leaves in a temporary
 * folder. The parent waits for the child, checks that the signal ended it, then checks the
 * report's name and text for the style in use. The remaining tests write event reports from the
 * test process itself, which goes on running. The report folder is a process-wide setting, so each
 * test sets its own before anything is written.
 */
#include "core/CrashReport.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using norvik::test::readFile;

namespace {

QStringList reports(const QString &folder)
{
    return QDir(folder).entryList({"crash-*.txt"}, QDir::Files, QDir::Name);
}

struct FatalCase {
    const char *name;
    int signal;
    CrashReport::Style style;
};

// Forks a child that installs the reporter and raises the signal; returns the child's pid.
pid_t crashChild(const FatalCase &c, const QString &program, const QString &folder)
{
    pid_t child = ::fork();
    // The child must not return into the test runner. If the raised signal did not end it,
    // _exit(0) would, and the parent's WIFSIGNALED check would then fail.
    if (child == 0) {
        CrashReport::install(program, c.style);
        CrashReport::setFolder(folder);
        ::raise(c.signal);
        ::_exit(0);
    }
    return child;
}

class FatalSignal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalSignal, WritesAReportAndStillDies)
{
    const FatalCase &c = GetParam();
    QTemporaryDir dir;
    // The report folder is made when missing.
    const QString folder = dir.path() + "/data/Debug";
    // Makes only the parent folder, so that Debug is left to the reporter.
    QDir().mkpath(dir.path() + "/data");
    const bool till = c.style == CrashReport::Style::PerEvent;
    const pid_t child = crashChild(c, till ? "Norvik_Client" : "Norvik_Server", folder);
    ASSERT_GE(child, 0);
    int status = 0;
    // Once the child has been reaped its report can no longer change, so it is read only after
    // this.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const QStringList files = reports(folder);
    ASSERT_EQ(files.size(), 1);
    const QByteArray text = readFile(folder + "/" + files[0]);
    const QByteArray number = QByteArray::number(c.signal);
    if (till) {
        EXPECT_TRUE(files[0].endsWith(QString("-%1.txt").arg(child))) << files[0].toStdString();
        // The bare name would pass the endsWith check as well; this line demands something more
        // between "crash-" and the pid.
        EXPECT_NE(files[0], QString("crash-%1.txt").arg(child));
        // sigabbrev_np returns the name without its prefix, SEGV for example, hence the added
        // "SIG".
        EXPECT_TRUE(text.startsWith("Norvik_Client 07.19.09\nSignal " + number + " SIG"
                                    + sigabbrev_np(c.signal) + "\n"));
        EXPECT_TRUE(text.contains("\nTime "));
        EXPECT_TRUE(text.contains("\nPid " + QByteArray::number(child) + "\n"));
        EXPECT_TRUE(text.contains("\nBacktrace:\n"));
        EXPECT_GT(text.count('\n'), 6);
    } else {
        EXPECT_EQ(files[0], QString("crash-%1.txt").arg(child));
        EXPECT_TRUE(text.startsWith("Norvik_Server 07.19.09 ended by signal " + number + " ("
                                    + sigabbrev_np(c.signal) + ") at "));
        EXPECT_TRUE(text.contains(" seconds since 1970\nBacktrace:\n"));
        // The heading and "Backtrace:" use up two line ends, so a third means that something
        // follows them.
        EXPECT_GT(text.count('\n'), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CrashReport, FatalSignal,
    ::testing::Values(FatalCase{"TillSegv", SIGSEGV, CrashReport::Style::PerEvent},
                      FatalCase{"TillAbrt", SIGABRT, CrashReport::Style::PerEvent},
                      FatalCase{"TillFpe", SIGFPE, CrashReport::Style::PerEvent},
                      FatalCase{"TillBus", SIGBUS, CrashReport::Style::PerEvent},
                      FatalCase{"TillIll", SIGILL, CrashReport::Style::PerEvent},
                      FatalCase{"ServerSegv", SIGSEGV, CrashReport::Style::PerProcess},
                      FatalCase{"ServerAbrt", SIGABRT, CrashReport::Style::PerProcess}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CrashReport, EventReportLetsTheProgramGoOn)
{
    QTemporaryDir dir;
    CrashReport::setFolder(dir.path() + "/Debug/");
    // The trailing slash is dropped, so joining a file name does not double it.
    EXPECT_EQ(CrashReport::folder(), dir.path() + "/Debug");
    const QString first = CrashReport::writeEvent("First event");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(dir.path() + "/Debug/crash-"));
    const QByteArray text = readFile(first);
    EXPECT_TRUE(text.contains("First event\nTime ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n\n"));
}

TEST(CrashReport, NoFolderNoReport)
{
    QTemporaryDir dir;
    // A file in the way of the report folder.
    QFile f(dir.path() + "/Debug");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CrashReport::setFolder(dir.path() + "/Debug");
    EXPECT_TRUE(CrashReport::writeEvent("Event").isEmpty());
    // An unset folder also means no report, and the setting no longer points into the temporary
    // directory.
    CrashReport::setFolder(QString());
    EXPECT_TRUE(CrashReport::writeEvent("Event").isEmpty());
}

} // namespace
