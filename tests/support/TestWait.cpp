#include "TestWait.h"

#include <QCoreApplication>
#include <QTimer>
#include <thread>

namespace norvik::test {

void Notice::notify()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_changed.notify_all();
    // Wakes a waiter that runs events.
    if (m_waker)
        QMetaObject::invokeMethod(m_waker, [] {}, Qt::QueuedConnection);
}

bool Notice::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds guard)
{
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        unsigned long long seen;
        {
            std::lock_guard lock(m_mutex);
            seen = m_count;
        }
        // A change after this check bumps the count, so the wait below returns at once.
        if (condition())
            return true;
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_until(lock, deadline, [&] { return m_count != seen; })) {
            lock.unlock();
            return condition();
        }
    }
}

bool Notice::waitUntilEvents(const std::function<bool()> &condition, std::chrono::milliseconds guard)
{
    EventWait wait(condition);
    QObject waker;
    {
        std::lock_guard lock(m_mutex);
        m_waker = &waker;
    }
    const bool met = wait.run(guard);
    {
        std::lock_guard lock(m_mutex);
        m_waker = nullptr;
    }
    return met;
}

bool EventWait::run(std::chrono::milliseconds bound)
{
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    timer.start(bound);
    while (!m_condition()) {
        if (timedOut)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool pollUntil(const std::function<bool()> &condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace norvik::test
