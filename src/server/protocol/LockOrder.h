#pragma once

// The server's locks in one total order. A thread may take a lock only when every lock it already
// holds ranks lower (taking a lock it holds again is fine: they are all recursive). A lock taken out
// of order throws AssertionFailure where the order is enforced (debug builds, and every build when
// NORVIK_LOCK_ORDER=strict is set, as the tests do); elsewhere it is written to the status log.
// A thread that waits longer than the wait limit (10 s) for a lock writes one status-log line that
// names the lock, the locks the waiting thread holds and those held by the owner.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvik {

enum class LockRank : int {
    Main = 10,      // the server window's lock: numbers, REINDEX, BACKUP, data folder
    Registry = 20,  // the store registry
    StockRegistry = 22, // the stock registry
    Suspend = 30,   // a store's parked sales
    Clerk = 30,     // a store's clerk sign-on
    CountDown = 34, // a store's item table
    HappyHour = 36, // a store's happy-hour lookup
    HappyHourTable = 37, // the one happy-hour table of all stores
    Table = 40,     // a store's table status, hold list and sales summary
    Stock = 45,     // a stock store's update and reindex
    WorkTable = 50  // the work tables of the data module
};

class TRankedMutex {
public:
    TRankedMutex(LockRank rank, std::string name);
    TRankedMutex(const TRankedMutex &) = delete;
    TRankedMutex &operator=(const TRankedMutex &) = delete;

    void lock();
    bool try_lock();
    void unlock();

    LockRank rank() const { return m_rank; }
    const std::string &name() const { return m_name; }
    bool heldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

    // Whether an out-of-order lock throws (default: debug builds or NORVIK_LOCK_ORDER=strict).
    static void SetStrict(bool strict);
    static bool Strict();
    static void SetWaitLimit(std::chrono::milliseconds limit);
    // Names of the locks the calling thread holds, outermost first.
    static std::vector<std::string> HeldByThisThread();

private:
    void checkOrder() const;
    void acquired();
    void reportLongWait(std::chrono::milliseconds waited) const;

    std::recursive_timed_mutex m_mutex;
    const LockRank m_rank;
    const std::string m_name;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // touched by the owner only
};

} // namespace norvik
