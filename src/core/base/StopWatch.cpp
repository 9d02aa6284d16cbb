/*
 * Adds up the time of Start and Stop runs in counter ticks and converts the sum to milliseconds on
 * request. Reading the elapsed time does not stop a run.
 */
#include "StopWatch.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace norvik {

int64_t TStopWatch::SteadyCounter()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

TStopWatch::TStopWatch(Counter counter)
    : m_counter(counter ? counter : &SteadyCounter)
{
}

void TStopWatch::Reset()
{
    m_accumulated = 0;
    m_running = false;
}

// A Start during a run begins that run anew; only Stop adds a run to m_accumulated.
void TStopWatch::Start()
{
    m_running = true;
    m_startCount = m_counter();
}

void TStopWatch::Stop()
{
    if (!m_running)
        return;
    m_stopCount = m_counter();
    m_accumulated += m_stopCount - m_startCount;
    m_running = false;
}

int64_t TStopWatch::ElapsedMilliseconds()
{
    m_frequency = 1000000000;
    m_stopCount = m_counter();
    // In 128 bits, since nanoseconds times 1000 would overflow 64 bits after about 106 days.
    __int128 total = m_accumulated;
    if (m_running)
        total += m_stopCount - m_startCount;
    return int64_t(total * 1000 / m_frequency);
}

QByteArray TStopWatch::ElapsedText()
{
    return QByteArray::number(qlonglong(ElapsedMilliseconds()));
}

int32_t TStopWatch::ElapsedMs()
{
    int64_t ms = ElapsedMilliseconds();
    // The upper limit is reached after about 24.8 days.
    if (ms > std::numeric_limits<int32_t>::max() || ms < std::numeric_limits<int32_t>::min())
        throw std::range_error("Elapsed time out of the 32-bit range");
    return int32_t(ms);
}

} // namespace norvik
