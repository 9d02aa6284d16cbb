#pragma once

#include <QDateTime>
#include <functional>
#include <mutex>

namespace norvik {

// The till's clocks: milliseconds of a steady clock for trace timings, and the sale engine's "now"
// (special-price windows, the day's surcharge). Both are the system's unless injected; an empty
// source restores it. Safe from any thread.
class TillClock {
public:
    using TickSource = std::function<qint64()>;
    using ClockSource = std::function<QDateTime()>;

    TillClock();

    void SetTickSource(TickSource source);
    qint64 Ticks() const;
    void SetClock(ClockSource source);
    QDateTime Now() const;

private:
    mutable std::mutex m_mutex;
    TickSource m_tickSource;
    ClockSource m_clock;
};

} // namespace norvik
