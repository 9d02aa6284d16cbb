#pragma once

#include <QString>
#include <mutex>

namespace norvik {

class TillClock;

// The optional trace lines of the till's status log, written only with ClientConfig.ini [Debug]
// Enabled: a title, the start, points and stop of a named step with its time in milliseconds of
// the clock's ticks. Safe from any thread; a failure to write is swallowed.
class TillTrace {
public:
    explicit TillTrace(const TillClock &ticks);

    void TraceTitle(const QString &Text);
    void TraceStart(const QString &Name);
    void TracePoint(const QString &Name);
    // An empty name stops the last step started or passed.
    void TraceStop(const QString &Name);
    QString GetTraceName() const;

    // The data module's status-log lines are also shown as boxes (a debugging aid).
    bool ShowExceptions = false;

private:
    const TillClock &m_clock;
    mutable std::mutex m_mutex;
    QString m_traceName;
    qint64 m_traceTick = 0;
};

} // namespace norvik
