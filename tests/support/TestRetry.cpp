/*
 * Hooks the pause between lock tries, recording each gap and running a planned action at a chosen
 * one.
 */
#include "TestRetry.h"

#include "dbf/DbfTable.h"

namespace norvik::test {

RetryWaits::RetryWaits()
{
    dbf::setRetryPause([this](std::chrono::milliseconds gap) {
        std::function<void()> action;
        {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(gap);
            if (m_actionAt == int(m_waits.size()))
                action = std::move(m_action);
        }
        // Runs after the lock is released, so the action may itself call waits, clear or onWait.
        if (action)
            action();
    });
}

RetryWaits::~RetryWaits()
{
    dbf::setRetryPause({});
}

std::vector<std::chrono::milliseconds> RetryWaits::waits() const
{
    std::lock_guard lock(m_mutex);
    return m_waits;
}

void RetryWaits::clear()
{
    std::lock_guard lock(m_mutex);
    m_waits.clear();
    m_actionAt = 0;
    m_action = nullptr;
}

void RetryWaits::onWait(int n, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    // With 2 waits recorded, n = 1 gives 3, the size after the next push.
    m_actionAt = int(m_waits.size()) + n;
    m_action = std::move(action);
}

} // namespace norvik::test
