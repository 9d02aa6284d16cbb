#include "DebugBreak.h"
#include "TestFiles.h"
#include "TestWait.h"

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

} // namespace

class FatalSignal : public ::testing::TestWithParam<int> {};

TEST_P(FatalSignal, WritesAReportAndStillDies)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/data/Debug";
    QDir().mkpath(dir.path() + "/data");
    const int sig = GetParam();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashReport::install("Norvik_Client");
        CrashReport::setFolder(folder);
        ::raise(sig);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    const QStringList files = reports(folder);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QString("-%1.txt").arg(child))) << files[0].toStdString();
    const QByteArray text = readFile(folder + "/" + files[0]);
    EXPECT_TRUE(text.startsWith("Norvik_Client 07.19.09\nSignal " + QByteArray::number(sig) + " "));
    EXPECT_TRUE(text.contains("\nTime "));
    EXPECT_TRUE(text.contains("\nBacktrace:\n"));
    EXPECT_GT(text.count('\n'), 6);
}

INSTANTIATE_TEST_SUITE_P(CrashReport, FatalSignal,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL));

TEST(CrashReport, DebugBreakWritesAndGoesOn)
{
    QTemporaryDir dir;
    CrashReport::setFolder(dir.path() + "/Debug/");
    EXPECT_EQ(CrashReport::folder(), dir.path() + "/Debug");

    CrashReport::setMainFormState(false, true);
    QString first = CrashReport::writeDebugBreak();
    ASSERT_FALSE(first.isEmpty());
    QByteArray text = readFile(first);
    EXPECT_TRUE(text.contains("Debug break by user pressed Ctrl+Shift+Insert\nTime "));

    CrashReport::setMainFormState(true, true);
    QString second = CrashReport::writeDebugBreak();
    text = readFile(second);
    EXPECT_TRUE(text.contains("Debug break by user pressed Ctrl+Shift+Insert\r\nMain form DISABLED\n"));

    CrashReport::setMainFormState(true, false);
    QFile::remove(second);
    QFile::remove(first);
    text = readFile(CrashReport::writeDebugBreak());
    EXPECT_FALSE(text.contains("DISABLED"));
    CrashReport::setMainFormState(false, false);
}

TEST(CrashReport, NoFolderNoReport)
{
    QTemporaryDir dir;
    // A file in the way of the report folder.
    QFile f(dir.path() + "/Debug");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CrashReport::setFolder(dir.path() + "/Debug");
    EXPECT_TRUE(CrashReport::writeDebugBreak().isEmpty());
}

TEST(DebugBreakThread, SignalsReachTheWatcher)
{
    QTemporaryDir dir;
    CrashReport::setFolder(dir.path());
    std::atomic<int> terminations{0};
    {
        TDebugBreakThread watcher([&] { ++terminations; });
        ::kill(::getpid(), SIGUSR1);
        ::kill(::getpid(), SIGTERM);
        test::waitFor([&] { return terminations > 0 && !reports(dir.path()).isEmpty(); });
    }
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(reports(dir.path()).size(), 1);
}
