// The ranked locks: one total order, re-entry, and the long-wait report.
#include "core/base/Exceptions.h"
#include "server/protocol/LockOrder.h"
#include "server/protocol/StatusLog.h"
#include "support/TestWait.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include <QDir>
#include <QTemporaryDir>

using namespace norvik;
using namespace std::chrono_literals;

namespace {

// These tests take ranked locks on real threads and check three things: a blocking lock out of
// rank order throws in strict mode, it goes through when strict mode is off, and a wait past the
// limit names the locks the holder has. Strict mode, the wait limit and the status log path are
// set through static or free functions, so they outlast a test. A test that changes one therefore
// puts it back before it ends.
struct Strict {
    Strict() { TRankedMutex::SetStrict(true); }
};

TEST(LockOrder, LaterRanksOnlyAndReentry)
{
    Strict strict;
    TRankedMutex registry(LockRank::Registry, "store registry");
    TRankedMutex clerk(LockRank::Clerk, "ClerkLock 101");
    TRankedMutex suspend(LockRank::Suspend, "SuspendLock 101");
    TRankedMutex table(LockRank::Table, "TableLock 101");
    TRankedMutex countDown(LockRank::CountDown, "CountDownLock 101");

    {
        std::lock_guard a(registry);
        std::lock_guard b(clerk);
        std::lock_guard c(table);
        std::lock_guard again(table); // re-entry
        std::lock_guard clerkAgain(clerk); // a lock held already may be taken again whatever else is held
        // Re-entry adds no entry: five guards are alive here, but the list has three names, in the
        // order first taken.
        EXPECT_EQ(TRankedMutex::HeldByThisThread(),
                  (std::vector<std::string>{"store registry", "ClerkLock 101", "TableLock 101"}));
    }
    EXPECT_TRUE(TRankedMutex::HeldByThisThread().empty());

    struct Case {
        TRankedMutex *held;
        TRankedMutex *taken;
    };
    // In each pair the second lock may not follow the first, for example a clerk lock asked for
    // while the table lock is held.
    for (const Case &c : {Case{&table, &clerk}, Case{&table, &countDown}, Case{&clerk, &suspend},
                          Case{&table, &registry}, Case{&clerk, &registry}}) {
        std::lock_guard first(*c.held);
        // The refusal has to come before the lock is taken, or the thread would still hold it
        // after the loop.
        EXPECT_THROW(c.taken->lock(), AssertionFailure) << c.held->name() << " then " << c.taken->name();
        // A try never waits, so it is allowed.
        ASSERT_TRUE(c.taken->try_lock());
        c.taken->unlock();
    }
    // Nothing stays held after a refusal.
    EXPECT_TRUE(TRankedMutex::HeldByThisThread().empty());
    std::lock_guard ok(registry);
}

TEST(LockOrder, OutOfOrderIsOnlyLoggedWhenNotStrict)
{
    TRankedMutex::SetStrict(false);
    TRankedMutex low(LockRank::Clerk, "low");
    TRankedMutex high(LockRank::Table, "high");
    {
        std::lock_guard a(high);
        EXPECT_NO_THROW(low.lock());
        // With strict mode off the lock was really taken, so it must be given back.
        low.unlock();
    }
    TRankedMutex::SetStrict(true);
}

TEST(LockOrder, LongWaitNamesTheLocks)
{
    Strict strict;
    // With a limit of zero, having to wait at all is enough to bring the report.
    TRankedMutex::SetWaitLimit(0ms);
    // The report also goes to the status log; the holder lets go once it is there.
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkdir("Debug"));
    SetStatusLogDataPath(data.path());
    const QString status = StatusLogPath();
    TRankedMutex registry(LockRank::Registry, "store registry");
    TRankedMutex table(LockRank::Table, "TableLock 101");
    std::atomic<bool> holding{false};
    test::Notice held;
    bool reported = false;
    std::thread holder([&] {
        std::lock_guard a(registry);
        std::lock_guard b(table);
        holding = true;
        held.notify();
        reported = test::awaitFileText(status, "Lock wait over");
    });
    // Without this wait the main thread could get the table lock first and never block.
    EXPECT_TRUE(held.waitUntil([&] { return holding.load(); }));
    testing::internal::CaptureStderr();
    {
        std::lock_guard waited(table);
    }
    const std::string report = testing::internal::GetCapturedStderr();
    // The join also makes the plain bool written by the holder readable here without a race.
    holder.join();
    SetStatusLogDataPath({});
    TRankedMutex::SetWaitLimit(10s);
    EXPECT_TRUE(reported);
    EXPECT_NE(report.find("Lock wait over 0 s for TableLock 101"), std::string::npos) << report;
    EXPECT_NE(report.find("the holding thread holds: store registry, TableLock 101"), std::string::npos)
        << report;
}

} // namespace
