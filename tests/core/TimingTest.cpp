/*
 * Checks the timing and locking helpers: TAppLock pumps Qt events while dropping key and mouse
 * input, TStopWatch adds up runs of a nanosecond counter, and TLockSection is a re-entrant section
 * with a trace hook. The event tests post events and start due timers first, then call
 * ProcessMessages and look at what the recording objects saw. Two stop watch tests move a shared
 * fake counter by hand, and the section tests read the order of trace lines. main creates the Qt
 * application that the event tests need before it runs them.
 */
#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "core/base/MiscFuncs.h"
#include "support/TestWait.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace norvik;

namespace {

const QEvent::Type Nested = QEvent::Type(QEvent::User + 1);
const QEvent::Type Throw = QEvent::Type(QEvent::User + 2);

// Records what reaches it; two user events run a nested pump or throw.
class Receiver : public QObject {
public:
    std::vector<QEvent::Type> seen;
    std::function<void()> onNested;

    bool event(QEvent *e) override
    {
        // Recorded before the nested call and the throw, so the event counts as seen even when the
        // handler fails.
        seen.push_back(e->type());
        if (e->type() == Nested && onNested)
            onNested();
        if (e->type() == Throw)
            throw std::runtime_error("handler failed");
        return true;
    }
    bool got(QEvent::Type t) const { return std::find(seen.begin(), seen.end(), t) != seen.end(); }
};

// An earlier application filter, as the till's own key filter would be.
class EarlierFilter : public QObject {
public:
    std::vector<QEvent::Type> seen;
    bool eventFilter(QObject *, QEvent *e) override
    {
        seen.push_back(e->type());
        return false;
    }
    bool got(QEvent::Type t) const { return std::find(seen.begin(), seen.end(), t) != seen.end(); }
};

void postInput(QObject *to)
{
    // The event queue takes ownership of posted events, so they must come from new.
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(to, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

// A real timer that is already due when the pump runs, so one pass fires it.
void dueTimer(QTimer &timer, bool &fired)
{
    timer.setSingleShot(true);
    timer.setInterval(0);
    // The slot writes through a reference, so the flag must outlive the timer; declared before it,
    // the flag is destroyed after it.
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start();
}

TEST(AppLock, DropsInputWhileTimersRun)
{
    EarlierFilter earlier;
    // Qt runs the newest application filter first, which is why input dropped inside
    // ProcessMessages must not show up in this earlier one.
    qApp->installEventFilter(&earlier);
    Receiver r;
    bool fired = false;
    QTimer timer;
    postInput(&r);
    QCoreApplication::postEvent(&r, new QEvent(QEvent::User));
    dueTimer(timer, fired);
    TAppLock lock;
    lock.ProcessMessages();
    qApp->removeEventFilter(&earlier);

    EXPECT_TRUE(fired);
    EXPECT_TRUE(r.got(QEvent::User));
    EXPECT_FALSE(r.got(QEvent::KeyPress));
    EXPECT_FALSE(r.got(QEvent::KeyRelease));
    EXPECT_FALSE(r.got(QEvent::MouseButtonPress));
    EXPECT_TRUE(earlier.got(QEvent::Timer));       // the earlier filter still sees the rest
    EXPECT_TRUE(earlier.got(QEvent::User));
    EXPECT_FALSE(earlier.got(QEvent::KeyPress));
    EXPECT_EQ(lock.Nesting(), 0);

    // Dropped, not deferred.
    QCoreApplication::processEvents();
    EXPECT_FALSE(r.got(QEvent::KeyPress));
    // The filter is gone afterwards.
    postInput(&r);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.got(QEvent::KeyPress));
}

TEST(AppLock, NestedCallPumpsNothing)
{
    Receiver r;
    bool nestedFired = false, otherFired = false;
    QTimer timer;
    int nestingSeen = -1;
    TAppLock &lock = MiscFuncs::AppLock;
    r.onNested = [&] {
        nestingSeen = lock.Nesting();
        dueTimer(timer, nestedFired);
        lock.ProcessMessages();               // same lock: nothing
        // The flag is copied between the two pumps: still false here proves that the same lock ran
        // nothing, and the later true shows that the other lock fired the timer.
        otherFired = nestedFired;
        KavMiscFuncs::AppLock.ProcessMessages();   // the other lock is independent
    };
    QCoreApplication::postEvent(&r, new QEvent(Nested));
    lock.ProcessMessages();
    EXPECT_EQ(nestingSeen, 1);
    EXPECT_FALSE(otherFired);
    EXPECT_TRUE(nestedFired);
    EXPECT_EQ(lock.Nesting(), 0);
    EXPECT_EQ(KavMiscFuncs::AppLock.Nesting(), 0);
}

TEST(AppLock, ExceptionRestoresFilters)
{
    Receiver r;
    TAppLock lock;
    QCoreApplication::postEvent(&r, new QEvent(Throw));
    EXPECT_THROW(lock.ProcessMessages(), std::runtime_error);
    EXPECT_EQ(lock.Nesting(), 0);
    // Input reaching the receiver proves that the drop filter went away although ProcessMessages
    // was left by an exception.
    postInput(&r);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.got(QEvent::KeyPress));
    // And the lock pumps again.
    bool fired = false;
    QTimer timer;
    dueTimer(timer, fired);
    lock.ProcessMessages();
    EXPECT_TRUE(fired);
}

TEST(AppLock, OtherThreadDoesNothing)
{
    TAppLock lock;
    // Starts at -1 so that the 0 read in the thread cannot be mistaken for an unset value.
    int nesting = -1;
    std::thread t([&] {
        lock.ProcessMessages();
        nesting = lock.Nesting();
    });
    t.join();
    EXPECT_EQ(nesting, 0);
}

int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}

TEST(StopWatch, AddsRuns)
{
    constexpr int64_t Ms = 1000000;
    fakeNow = 5 * Ms;
    TStopWatch w(&fakeCounter);
    EXPECT_EQ(w.ElapsedMs(), 0);
    w.Start();
    fakeNow += 50 * Ms;
    w.Stop();
    fakeNow += 1000 * Ms;   // stopped: not counted
    w.Start();
    fakeNow += 30 * Ms;
    EXPECT_EQ(w.ElapsedMs(), 80);   // the current run counts while running
    // 50 + 30 + 20 ms less 1 ns is 99.999999 ms, which reads as 99.
    fakeNow += 20 * Ms - 1;
    w.Stop();
    EXPECT_EQ(w.ElapsedMs(), 99);   // truncated
    EXPECT_EQ(w.ElapsedText(), "99");
    w.Stop();
    EXPECT_EQ(w.ElapsedMs(), 99);
    w.Start();
    // The missing nanosecond completes 100 ms, so the sum must be kept in nanoseconds and not cut
    // at each Stop.
    fakeNow += 1;
    w.Stop();
    EXPECT_EQ(w.ElapsedMs(), 100);
    EXPECT_EQ(w.Frequency(), 1000000000);
    w.Reset();
    EXPECT_EQ(w.ElapsedMs(), 0);
    EXPECT_FALSE(w.Running());
}

TEST(StopWatch, RangeError)
{
    fakeNow = 0;
    TStopWatch w(&fakeCounter);
    w.Start();
    // The largest millisecond count that fits 32 bits is still returned; one more makes ElapsedMs
    // throw, while ElapsedText goes on to 2147483648.
    fakeNow = int64_t(INT32_MAX) * 1000000;
    EXPECT_EQ(w.ElapsedMs(), INT32_MAX);
    fakeNow += 1000000;
    EXPECT_THROW(w.ElapsedMs(), std::range_error);
    EXPECT_EQ(w.ElapsedText(), "2147483648");
    fakeNow = INT64_MAX;   // no overflow on the way to milliseconds
    EXPECT_EQ(w.ElapsedText(), QByteArray::number(qlonglong(INT64_MAX / 1000000)));
}

TEST(StopWatch, RealClock)
{
    // The default counter is the steady clock: a run that the test sees last 5 ms lasts at least that.
    TStopWatch w;
    w.Start();
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(5)) {
    }
    w.Stop();
    EXPECT_GE(w.ElapsedMs(), 5);
}

TEST(LockSection, GuardsAndTraces)
{
    std::vector<QByteArray> lines;
    TLockSection::SetTraceHook([&](TLockSection::TraceKind kind, const QByteArray &text) {
        lines.push_back((kind == TLockSection::TraceKind::Start ? "S:" : "E:") + text);
    });
    TLockSection s;
    EXPECT_FALSE(s.Locked("Total"));
    s.Lock("Total");
    EXPECT_TRUE(s.Locked("Total"));
    s.Unlock("Total");
    EXPECT_FALSE(s.Locked("Total"));
    // The hook holds a reference to the local lines, so it is removed before they go away.
    TLockSection::SetTraceHook({});
    EXPECT_EQ(lines, std::vector<QByteArray>({
        "S:LockSection.Locked:Total", "E:LockSection.Locked:Total result:FALSE",
        "S:LockSection.Lock:Total", "S:EnterCriticalSection", "E:EnterCriticalSection",
        "E:LockSection.Lock:Total",
        "S:LockSection.Locked:Total", "E:LockSection.Locked:Total result:TRUE***",
        "S:LockCsection.Unlock:Total", "E:LockCsection.Unlock:Total",
        "S:LockSection.Locked:Total", "E:LockSection.Locked:Total result:FALSE"}));
    EXPECT_THROW(s.Unlock("Total"), AssertionFailure);
}

TEST(LockSection, SameThreadReentersOtherThreadWaits)
{
    TLockSection s;
    s.Lock("a");
    s.Lock("a");
    EXPECT_EQ(s.Count(), 2);
    // From here on the trace shows the other thread waiting at the section and getting in.
    std::mutex traceMutex;
    std::vector<QByteArray> lines;
    test::Notice traced;
    // Set after the two Lock calls, so an EnterCriticalSection line in the trace can come from the
    // second thread alone.
    TLockSection::SetTraceHook([&](TLockSection::TraceKind kind, const QByteArray &text) {
        {
            // Both threads trace, so the list needs its own mutex; it is given back before notify
            // because the waiting condition takes it too.
            std::lock_guard lock(traceMutex);
            lines.push_back((kind == TLockSection::TraceKind::Start ? "S:" : "E:") + text);
        }
        traced.notify();
    });
    auto trace = [&] {
        std::lock_guard lock(traceMutex);
        return lines;
    };
    std::atomic<bool> entered{false};
    std::thread t([&] {
        TLockSectionGuard g(s, "b");
        entered = true;
    });
    EXPECT_TRUE(traced.waitUntil([&] {
        const auto now = trace();
        return std::find(now.begin(), now.end(), "S:EnterCriticalSection") != now.end();
    }));
    // Takes the count from 2 to 1, so the other thread must go on waiting.
    s.Unlock("a");
    EXPECT_FALSE(entered.load());   // still held once
    s.Unlock("a");
    t.join();
    // Removed after the join, since the thread still traces its own unlock on the way out.
    TLockSection::SetTraceHook({});
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(s.Count(), 0);
    // It got in only after the last unlock began.
    const auto all = trace();
    // The inner find gives the first of the two unlocks, + 1 starts past it, and the outer find
    // then gives the second.
    const auto lastUnlock = std::find(std::find(all.begin(), all.end(), "S:LockCsection.Unlock:a") + 1,
                                      all.end(), "S:LockCsection.Unlock:a");
    EXPECT_LT(lastUnlock - all.begin(),
              std::find(all.begin(), all.end(), "E:EnterCriticalSection") - all.begin());
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before RUN_ALL_TESTS, as the tests use qApp and post events, and it lives until
    // they are done. It also takes Qt's own arguments out of argv before GoogleTest reads them.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
