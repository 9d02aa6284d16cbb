/*
 * Supplies elapsed milliseconds and the current time from replaceable sources, which a mutex
 * guards while they are swapped or copied.
 */
#include "TillClock.h"

#include <chrono>

namespace norvik {

namespace {
qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TillClock::TillClock() : m_tickSource(steadyMilliseconds) {}

void TillClock::SetTickSource(TickSource source)
{
    std::lock_guard lock(m_mutex);
    m_tickSource = source ? std::move(source) : TickSource(steadyMilliseconds);
}

qint64 TillClock::Ticks() const
{
    // The source is copied under the lock and called after its release, so a slow source blocks
    // nobody and one that calls SetTickSource does not deadlock.
    TickSource source;
    {
        std::lock_guard lock(m_mutex);
        source = m_tickSource;
    }
    return source();
}

void TillClock::SetClock(ClockSource source)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(source);
}

QDateTime TillClock::Now() const
{
    ClockSource clock;
    {
        std::lock_guard lock(m_mutex);
        clock = m_clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace norvik
