/*
 * Writes debug trace lines and times the stretch between a start and a stop. One name and one
 * start tick are kept per object, so a new title or start replaces the running one.
 */
#include "TillTrace.h"

#include "CliConfig.h"
#include "TillClock.h"
#include "TillLog.h"

namespace norvik {

TillTrace::TillTrace(const TillClock &ticks) : m_clock(ticks) {}

void TillTrace::TraceTitle(const QString &Text)
{
    if (!Config().DebugEnabled)
        return;
    TillLog(QStringLiteral("+------------ ") + Text);
    std::lock_guard lock(m_mutex);
    // Taken after the title is logged, so writing that line is not counted.
    m_traceTick = m_clock.Ticks();
}

void TillTrace::TraceStart(const QString &Name)
{
    try {
        if (!Config().DebugEnabled)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_traceTick = m_clock.Ticks();
            m_traceName = Name;
        }
        TillLog(QStringLiteral("+--Start: ") + Name);
    } catch (...) {
    }
}

void TillTrace::TracePoint(const QString &Name)
{
    try {
        if (!Config().DebugEnabled)
            return;
        {
            std::lock_guard lock(m_mutex);
            // Leaves the tick alone: a later TraceStop without a name reports this name, but the
            // time since the start.
            m_traceName = Name;
        }
        TillLog(QStringLiteral("+--->>>>: ") + Name);
    } catch (...) {
    }
}

void TillTrace::TraceStop(const QString &Name)
{
    try {
        if (!Config().DebugEnabled)
            return;
        QString name = Name;
        qint64 elapsed;
        {
            std::lock_guard lock(m_mutex);
            if (name.isEmpty())
                name = m_traceName;
            // Started at tick 1000 and stopped at 1250, this gives "[250ms]".
            elapsed = m_clock.Ticks() - m_traceTick;
        }
        TillLog(QStringLiteral("+---Stop: %1 [%2ms]").arg(name).arg(elapsed));
    } catch (...) {
    }
}

QString TillTrace::GetTraceName() const
{
    std::lock_guard lock(m_mutex);
    return m_traceName;
}

} // namespace norvik
