/*
 * Exercises a lock, held through a file in a given folder, that admits one holder at a time. The
 * tests cover a second holder that times out, release at the end of a scope, release by the death
 * of the holding process, and folders or lock files that are refused. Each test uses a temporary
 * folder of its own, so locks of different tests never meet.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using Result = SingleInstance::Result;

TEST(SingleInstance, SecondHolderWaitsThenGivesUp)
{
    QTemporaryDir dir;
    SingleInstance first;
    ASSERT_EQ(first.acquire(dir.path()), Result::Obtained);
    EXPECT_TRUE(first.held());
    QFileInfo lock(dir.path() + "/KAV_Tillex.lock");
    EXPECT_TRUE(lock.exists());
    const auto others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    // No group or other bits may be set on the lock file; the owner's bits are left unchecked.
    EXPECT_EQ(lock.permissions() & others, QFile::Permissions());

    SingleInstance second;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.acquire(dir.path(), 200), Result::Running);
    // The lower bound shows that acquire keeps waiting for its full 200 ms instead of giving up at
    // the first refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(second.held());
}

TEST(SingleInstance, ReleasedOrCrashedHolderLetsTheNextOneIn)
{
    QTemporaryDir dir;
    {
        SingleInstance first;
        ASSERT_EQ(first.acquire(dir.path()), Result::Obtained);
    }
    SingleInstance after;
    EXPECT_EQ(after.acquire(dir.path()), Result::Obtained);
}

TEST(SingleInstance, LockOfAKilledProcessIsFree)
{
    QTemporaryDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child keeps the lock in a live object and then pauses, so its destructor has not run
        // when the kill comes.
        SingleInstance held;
        char ok = held.acquire(dir.path()) == Result::Obtained ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // This read blocks until the child has tried the lock; without it the parent could get there
    // first.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    SingleInstance blocked;
    EXPECT_EQ(blocked.acquire(dir.path(), 50), Result::Running);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child was reaped just before, so its descriptors are closed by now. The same object that
    // was refused can try again.
    EXPECT_EQ(blocked.acquire(dir.path(), 50), Result::Obtained);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(SingleInstance, WorldWritableOrMissingFolderFails)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    SingleInstance s;
    QString why;
    EXPECT_EQ(s.acquire(dir.path(), 10, &why), Result::Failed);
    EXPECT_TRUE(why.contains("writable")) << why.toStdString();
    // A refused folder must be left without a lock file.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/KAV_Tillex.lock"));
    EXPECT_EQ(s.acquire(dir.path() + "/missing", 10, &why), Result::Failed);
}

TEST(SingleInstance, SymlinkedLockFileIsRefused)
{
    QTemporaryDir dir;
    QFile target(dir.path() + "/elsewhere");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The link points at an existing ordinary file, so the refusal is due to the link and not to a
    // missing target.
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", dir.path() + "/KAV_Tillex.lock"));
    SingleInstance s;
    EXPECT_EQ(s.acquire(dir.path(), 10), Result::Failed);
}
