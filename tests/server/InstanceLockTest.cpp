/*
 * Checks that a folder has one lock holder at a time, within a process and between two, and that
 * release or the holder's death frees it.
 */
#include "server/app/InstanceLock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;

TEST(InstanceLock, SecondHolderOnSameFolderIsBusy)
{
    QTemporaryDir dir;
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path()), InstanceLock::Acquired);
    EXPECT_TRUE(QFile::exists(dir.filePath(InstanceLock::fileName())));

    // A separate object in the same process must be refused too, and may try again once the first
    // lets go.
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir.path(), 50), InstanceLock::Busy);
    EXPECT_FALSE(second.held());

    QTemporaryDir other;
    InstanceLock elsewhere;
    EXPECT_EQ(elsewhere.acquire(other.path()), InstanceLock::Acquired);

    first.release();
    EXPECT_EQ(second.acquire(dir.path()), InstanceLock::Acquired);
}

TEST(InstanceLock, KilledHolderDoesNotBlockRestart)
{
    QTemporaryDir dir;
    // The child reports through the pipe once it has tried the lock, so the parent cannot get
    // there first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        char r = lock.acquire(dir.path()) == InstanceLock::Acquired ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &r, 1);
        ::pause();
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ASSERT_EQ(r, 'y');

    InstanceLock parent;
    EXPECT_EQ(parent.acquire(dir.path(), 50), InstanceLock::Busy);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no destructors, so the lock has to go with the process; waitpid has made sure
    // it is gone.
    EXPECT_EQ(parent.acquire(dir.path()), InstanceLock::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, MissingFolderFails)
{
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(QStringLiteral("/nonexistent/norvik-test")), InstanceLock::Failed);
}
