#pragma once

// While it lives, the waits between two tries of a lock (dbf::retry, in this process) are counted
// instead of slept, so a test asserts how often a lock was tried rather than how long it took.

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace norvik::test {

class RetryWaits {
public:
    RetryWaits();
    ~RetryWaits();
    RetryWaits(const RetryWaits &) = delete;
    RetryWaits &operator=(const RetryWaits &) = delete;

    // The waits asked for so far, each with its gap.
    std::vector<std::chrono::milliseconds> waits() const;
    void clear();
    // Runs action in place of the n-th wait from now (1: the next one), on the thread that tries.
    void onWait(int n, std::function<void()> action);

private:
    mutable std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_waits;
    int m_actionAt = 0;
    std::function<void()> m_action;
};

} // namespace norvik::test
