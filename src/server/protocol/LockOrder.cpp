/*
 * Wraps a recursive timed mutex with a rank check and a list of the locks each thread holds, so
 * that a wrong order is caught before the thread starts to wait. lock() runs checkOrder(), then
 * the wait, then acquired(), which records the lock; unlock() removes that record before it frees
 * the mutex. The lists are registered in one global table, which reportLongWait() searches for the
 * owner's list. Where both are needed, the table's mutex is taken first and a list's own mutex
 * inside it.
 */
#include "server/protocol/LockOrder.h"

#include "core/base/Exceptions.h"
#include "server/protocol/StatusLog.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace norvik {

namespace {

using namespace std::chrono_literals;

// The locks one thread holds, readable by the watchdog of another thread.
struct ThreadLocks {
    std::mutex mutex;
    std::vector<const TRankedMutex *> held;
    const std::thread::id id = std::this_thread::get_id();

    ThreadLocks();
    ~ThreadLocks();
    std::vector<std::string> names()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        // held has one entry per level of a recursive lock, so a name found already is passed
        // over: entries A, B, A give "A", "B".
        for (const TRankedMutex *m : held)
            if (std::find(out.begin(), out.end(), m->name()) == out.end())
                out.push_back(m->name());
        return out;
    }
};

struct Threads {
    std::mutex mutex;
    std::vector<ThreadLocks *> all;
};

Threads &threads()
{
    static Threads *t = new Threads; // never freed: threads may end after static destruction
    return *t;
}

ThreadLocks::ThreadLocks()
{
    std::lock_guard lock(threads().mutex);
    threads().all.push_back(this);
}

ThreadLocks::~ThreadLocks()
{
    std::lock_guard lock(threads().mutex);
    auto &all = threads().all;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Each thread's record lives on the heap and is freed when the thread ends. A lock taken after that
// (by a destructor running at program end) gets a fresh record that is never freed.
thread_local ThreadLocks *t_locks = nullptr;
thread_local bool t_ended = false;

struct ThreadEnd {
    ~ThreadEnd()
    {
        // The destructor takes the record out of the global table under the table's mutex, so a
        // thread walking the table does not meet a freed record.
        delete t_locks;
        t_locks = nullptr;
        t_ended = true;
    }
};
thread_local ThreadEnd t_end;

ThreadLocks &self()
{
    if (!t_locks) {
        t_locks = new ThreadLocks;
        if (!t_ended)
            (void)&t_end; // arms the clean-up at the thread's end
    }
    return *t_locks;
}

std::atomic<int> g_strict{-1};
std::atomic<long long> g_waitLimitMs{10000};

std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? std::string("none") : out;
}

} // namespace

TRankedMutex::TRankedMutex(LockRank rank, std::string name) : m_rank(rank), m_name(std::move(name))
{
}

void TRankedMutex::SetStrict(bool strict)
{
    g_strict = strict ? 1 : 0;
}

bool TRankedMutex::Strict()
{
    int s = g_strict.load();
    // A negative value means undecided. The environment is read on the first call and the answer
    // kept, so a later change of the variable has no effect. Debug builds enforce the order unless
    // the variable says "log"; builds with NDEBUG enforce it only when it says "strict".
    if (s < 0) {
        const char *env = std::getenv("NORVIK_LOCK_ORDER");
#ifdef NDEBUG
        s = env && std::strcmp(env, "strict") == 0 ? 1 : 0;
#else
        s = env && std::strcmp(env, "log") == 0 ? 0 : 1;
#endif
        g_strict = s;
    }
    return s == 1;
}

void TRankedMutex::SetWaitLimit(std::chrono::milliseconds limit)
{
    g_waitLimitMs = limit.count();
}

std::vector<std::string> TRankedMutex::HeldByThisThread()
{
    return self().names();
}

void TRankedMutex::checkOrder() const
{
    ThreadLocks &t = self();
    std::string conflict;
    {
        std::lock_guard lock(t.mutex);
        // Equal ranks conflict as well: Suspend and Clerk are both 30, so a thread that holds one
        // may not take the other. The first conflict in the order of taking is the one named.
        for (const TRankedMutex *h : t.held)
            if (h != this && h->m_rank >= m_rank) {
                conflict = h->m_name;
                break;
            }
    }
    if (conflict.empty())
        return;
    const std::string text = "Lock order broken: " + m_name + " taken while holding " + conflict;
    if (Strict())
        throw AssertionFailure("Server\\LockOrder", text);
    StatusLog(QByteArray::fromStdString(text));
}

void TRankedMutex::lock()
{
    // The check comes before any waiting, so when it throws, the mutex is not taken and no record
    // needs undoing. A lock this thread owns already skips it, because taking it again cannot
    // block.
    if (!heldByThisThread())
        checkOrder();
    if (!m_mutex.try_lock()) {
        const auto start = std::chrono::steady_clock::now();
        bool reported = false;
        // Waiting in slices of 100 ms gives a chance to look at the clock. With a limit of 10000
        // ms the report follows the first slice that ends at 10 s or later, and comes once per
        // call; after it the wait simply goes on.
        while (!m_mutex.try_lock_for(100ms)) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (!reported && waited.count() >= g_waitLimitMs.load()) {
                reportLongWait(waited);
                reported = true;
            }
        }
    }
    acquired();
}

bool TRankedMutex::try_lock()
{
    // A try never waits, so it cannot close a cycle: no order check.
    if (!m_mutex.try_lock())
        return false;
    // A lock got by trying is recorded too, so later lock() calls of this thread are checked
    // against its rank.
    acquired();
    return true;
}

void TRankedMutex::acquired()
{
    // The mutex is held from here on, which is why m_depth can be a plain int. m_owner is atomic
    // because waiting threads read it.
    m_owner = std::this_thread::get_id();
    ++m_depth;
    ThreadLocks &t = self();
    std::lock_guard lock(t.mutex);
    t.held.push_back(this);
}

void TRankedMutex::unlock()
{
    {
        ThreadLocks &t = self();
        std::lock_guard lock(t.mutex);
        // The search runs from the end to drop the newest entry of this lock. With A, B, A held,
        // releasing A leaves A, B; next(it).base() turns the reverse position into the forward
        // iterator of the same element.
        auto it = std::find(t.held.rbegin(), t.held.rend(), this);
        if (it != t.held.rend())
            t.held.erase(std::next(it).base());
    }
    // The owner is cleared only at the outermost release. This must precede m_mutex.unlock(),
    // since afterwards another thread may already be writing its own id and depth.
    if (--m_depth == 0)
        m_owner = std::thread::id();
    m_mutex.unlock();
}

void TRankedMutex::reportLongWait(std::chrono::milliseconds waited) const
{
    const std::thread::id owner = m_owner.load();
    std::vector<std::string> ownerHolds;
    {
        // The table stays locked while the owner's names are copied, so that thread cannot end and
        // free its record meanwhile. If the lock has been released by now, the empty id matches no
        // record and the text says "none".
        std::lock_guard lock(threads().mutex);
        for (ThreadLocks *t : threads().all)
            if (t->id == owner)
                ownerHolds = t->names();
    }
    const std::string text = "Lock wait over " + std::to_string(waited.count() / 1000) + " s for " + m_name
                             + "; the waiting thread holds: " + joined(self().names())
                             + "; the holding thread holds: " + joined(ownerHolds);
    StatusLog(QByteArray::fromStdString(text));
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace norvik
