#pragma once

#include "core/CrashReport.h"

#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace norvik {

// Debug breaks: a report of the crash-report kind, written on request while the till goes on.
namespace DebugBreak {

// The sales form as a debug break reports it; the main thread keeps it current.
void setMainFormState(bool exists, bool disabled);
// "Debug break by user pressed Ctrl+Shift+Insert" (plus CR LF "Main form DISABLED" when the sales
// form exists and is disabled), with the backtraces. Returns the file written to, empty when it
// could not be written.
QString write();

} // namespace DebugBreak

// Waits on SIGUSR1 (a debug break, for a window that no longer takes keys) and on SIGTERM and
// SIGINT (a normal end of the program, through the given callback) with sigwait, no polling.
class TDebugBreakThread {
public:
    // Blocks the three signals in the calling thread; call first in main, before any thread starts,
    // so that every thread inherits the mask.
    static void blockSignals();

    explicit TDebugBreakThread(std::function<void()> onTerminateSignal);
    ~TDebugBreakThread();
    TDebugBreakThread(const TDebugBreakThread &) = delete;
    TDebugBreakThread &operator=(const TDebugBreakThread &) = delete;

private:
    void run();

    std::function<void()> m_onTerminate;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace norvik
