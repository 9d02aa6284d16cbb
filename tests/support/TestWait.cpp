/*
 * Sleeps until a wake-up arrives, then checks the caller's condition again, up to a bound. Notice
 * wakes its waiters through a counter or a posted Qt event, EventWait through the thread's event
 * queue, and awaitFileText through inotify.
 */
#include "TestWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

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
            // A last look after the deadline, without the lock, as in the loop, so the condition
            // may take locks of its own.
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
        // Cleared under the lock before waker is destroyed, so notify cannot post to a dead
        // object. There is one such slot, so one waitUntilEvents at a time per Notice.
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
    // The timeout is itself an event, so it also ends a processEvents call that would otherwise
    // sleep on.
    QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    timer.start(bound);
    while (!m_condition()) {
        if (timedOut)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool awaitFileText(const QString &file, const QByteArray &text, std::chrono::milliseconds bound)
{
    const auto holds = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    };
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return false;
    // Watch before the first look, so that no write falls between the two.
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    // Watches the folder because the file may not exist yet or may be replaced by a rename.
    // Without a watch, for instance when the folder is missing, the file is looked at just once.
    const bool watched = ::inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) >= 0;
    const QDeadlineTimer deadline(bound);
    bool met = holds();
    while (watched && !met) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char events[4096];
        // Drains the queued events before looking again; a write after the drain queues a new
        // event and wakes the next poll.
        while (::read(fd, events, sizeof events) > 0) {
        }
        met = holds();
    }
    ::close(fd);
    return met;
}

} // namespace norvik::test
