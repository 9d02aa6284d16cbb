#pragma once

#include <QByteArray>
#include <cstdint>

namespace norvik {

// Stopwatch over a monotonic counter (steady_clock, nanoseconds). Runs add up until Reset.
// One object per thread.
class TStopWatch {
public:
    // Counter value now, in counts of Frequency per second.
    using Counter = int64_t (*)();
    static int64_t SteadyCounter();

    // Tests pass their own counter; its frequency is 10^9 too.
    explicit TStopWatch(Counter counter = &SteadyCounter);

    void Reset();
    void Start();
    void Stop();
    bool Running() const { return m_running; }

    // Whole milliseconds of the completed runs plus the current one, truncated.
    int64_t ElapsedMilliseconds();
    // The milliseconds in decimal ("STAT¦OK¦" + ElapsedText()).
    QByteArray ElapsedText();
    // The milliseconds as a 32-bit integer; beyond that range std::range_error.
    int32_t ElapsedMs();

    int64_t Frequency() const { return m_frequency; }
    int64_t Accumulated() const { return m_accumulated; }

private:
    Counter m_counter;
    int64_t m_frequency = 1000000000;
    int64_t m_accumulated = 0;
    int64_t m_startCount = 0;
    int64_t m_stopCount = 0;
    bool m_running = false;
};

} // namespace norvik
