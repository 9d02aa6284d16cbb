/*
 * Checks that one holder at a time gets the lock on a folder, for the server's lock file and for
 * the till's, which also demands a private folder. acquire() tells Busy, where another holder has
 * the lock, from Failed, where the folder or file cannot be used. Crashes are played with a forked
 * child that takes the lock and is killed, so nothing in it can tidy up.
 */
#include "core/InstanceLock.h"
#include "support/TestRetry.h"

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

namespace {

// 50 ms of tries.
const LockRetry Short{6, std::chrono::milliseconds(10)};

} // namespace

// ---- the server's lock

TEST(InstanceLock, SecondHolderOnSameFolderIsBusy)
{
    QTemporaryDir dir;
    InstanceLock first(InstanceLock::serverFileName());
    ASSERT_EQ(first.acquire(dir.path()), InstanceLock::Acquired);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("KAV_Tillex_Server.lock"))));

    // Both objects live in one process, so the lock must belong to the object: a lock owned by the
    // process, as with fcntl record locks, would let the second one in.
    InstanceLock second(InstanceLock::serverFileName());
    EXPECT_EQ(second.acquire(dir.path(), Short), InstanceLock::Busy);
    EXPECT_FALSE(second.held());

    QTemporaryDir other;
    InstanceLock elsewhere(InstanceLock::serverFileName());
    EXPECT_EQ(elsewhere.acquire(other.path()), InstanceLock::Acquired);

    first.release();
    EXPECT_EQ(second.acquire(dir.path()), InstanceLock::Acquired);
}

TEST(InstanceLock, KilledHolderDoesNotBlockRestart)
{
    QTemporaryDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before the parent makes its own lock, so the child inherits no open file of
    // it. The child reports over the pipe once it has tried, and the parent's read waits for that,
    // so there is no race.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock(InstanceLock::serverFileName());
        char r = lock.acquire(dir.path()) == InstanceLock::Acquired ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &r, 1);
        ::pause();
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ASSERT_EQ(r, 'y');

    InstanceLock parent(InstanceLock::serverFileName());
    EXPECT_EQ(parent.acquire(dir.path(), Short), InstanceLock::Busy);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid() has returned, so the child is gone and the system has closed its files. No
    // destructor ran in it, so a lock file still lying in the folder must not count as held.
    EXPECT_EQ(parent.acquire(dir.path()), InstanceLock::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, MissingFolderFails)
{
    InstanceLock lock(InstanceLock::serverFileName());
    EXPECT_EQ(lock.acquire(QStringLiteral("/nonexistent/norvik-test")), InstanceLock::Failed);
}

// ---- the till's lock: a private folder

TEST(InstanceLock, TillSecondHolderWaitsThenGivesUp)
{
    QTemporaryDir dir;
    InstanceLock first(InstanceLock::tillFileName(), true);
    ASSERT_EQ(first.acquire(dir.path()), InstanceLock::Acquired);
    EXPECT_TRUE(first.held());
    QFileInfo lock(dir.path() + "/KAV_Tillex.lock");
    EXPECT_TRUE(lock.exists());
    // Every right of group and others is masked out and must be absent; the owner's rights are not
    // checked.
    const auto others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    EXPECT_EQ(lock.permissions() & others, QFile::Permissions());

    InstanceLock second(InstanceLock::tillFileName(), true);
    {
        // 21 tries: 20 waits of 10 ms (200 ms), counted instead of slept.
        test::RetryWaits retries;
        // RetryWaits has to be alive during this call to count the waits; there is no wait after
        // the last try, hence 20 for 21 tries.
        EXPECT_EQ(second.acquire(dir.path(), LockRetry::Instance), InstanceLock::Busy);
        EXPECT_EQ(retries.waits(), std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(10)));
    }
    EXPECT_FALSE(second.held());
}

TEST(InstanceLock, TillReleasedOrCrashedHolderLetsTheNextOneIn)
{
    QTemporaryDir dir;
    {
        // The first lock is never released by hand; its destructor at the end of the block has to
        // do it.
        InstanceLock first(InstanceLock::tillFileName(), true);
        ASSERT_EQ(first.acquire(dir.path()), InstanceLock::Acquired);
    }
    InstanceLock after(InstanceLock::tillFileName(), true);
    EXPECT_EQ(after.acquire(dir.path()), InstanceLock::Acquired);
}

TEST(InstanceLock, TillLockOfAKilledProcessIsFree)
{
    QTemporaryDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held(InstanceLock::tillFileName(), true);
        char ok = held.acquire(dir.path()) == InstanceLock::Acquired ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    InstanceLock blocked(InstanceLock::tillFileName(), true);
    EXPECT_EQ(blocked.acquire(dir.path(), Short), InstanceLock::Busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The object that was just told Busy is used again, so a failed try must leave it able to
    // acquire later.
    EXPECT_EQ(blocked.acquire(dir.path(), Short), InstanceLock::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, TillWorldWritableOrMissingFolderFails)
{
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner alone, which is why the other till tests pass;
    // opening it to everybody must give Failed, a reason, and no lock file.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    InstanceLock s(InstanceLock::tillFileName(), true);
    QString why;
    EXPECT_EQ(s.acquire(dir.path(), Short, &why), InstanceLock::Failed);
    EXPECT_TRUE(why.contains("writable")) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/KAV_Tillex.lock"));
    EXPECT_EQ(s.acquire(dir.path() + "/missing", Short, &why), InstanceLock::Failed);
}

TEST(InstanceLock, TillSymlinkedLockFileIsRefused)
{
    QTemporaryDir dir;
    QFile target(dir.path() + "/elsewhere");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The link's target exists, so following it would open a file without trouble; the refusal
    // must come from the link itself.
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", dir.path() + "/KAV_Tillex.lock"));
    InstanceLock s(InstanceLock::tillFileName(), true);
    EXPECT_EQ(s.acquire(dir.path(), Short), InstanceLock::Failed);
}
