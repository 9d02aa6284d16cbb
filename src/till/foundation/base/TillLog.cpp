/*
 * Writes status lines through a fresh writer per call, taking the clerk name and optional clock
 * from globals that one mutex guards.
 */
#include "TillLog.h"

#include "CliConfig.h"

#include <mutex>

namespace norvik {

namespace {

std::mutex logMutex;
QString clerkName;
StatusLogWriter::Clock clock;

} // namespace

void TillLog(const QString &text)
{
    // Any failure drops the line, so logging cannot break its caller.
    try {
        StatusLogWriter writer(Config().StatusFileName(), true);
        QString who;
        {
            // Held only for copying; the write itself runs unlocked.
            std::lock_guard lock(logMutex);
            who = clerkName;
            if (clock)
                writer.setClock(clock);
        }
        writer.write(who, text);
    } catch (...) {
    }
}

void SetLogClerkName(const QString &name)
{
    std::lock_guard lock(logMutex);
    clerkName = name;
}

QString LogClerkName()
{
    std::lock_guard lock(logMutex);
    return clerkName;
}

void SetTillLogClock(StatusLogWriter::Clock c)
{
    std::lock_guard lock(logMutex);
    clock = std::move(c);
}

} // namespace norvik
