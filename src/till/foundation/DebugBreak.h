#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace norvik {

// Crash reports: a fatal signal (SEGV, BUS, FPE, ILL, ABRT) writes the program and version, the
// signal, the time in seconds and a backtrace to <report folder>/crash-<seconds>-<pid>.txt with
// async-signal-safe calls only, then re-raises it. A debug break appends its report to the same
// kind of file and the program goes on.
namespace CrashReport {

// Call from the main thread.
void install(const QString &programName);
// The folder of the reports (made when missing): the state folder's, then the data folder's
// "Debug". Called from the main thread; a signal may arrive at any moment.
void setFolder(const QString &folder);
QString folder();
// The sales form as a debug break reports it; the main thread keeps it current.
void setMainFormState(bool exists, bool disabled);
// "Debug break by user pressed Ctrl+Shift+Insert" (plus CR LF "Main form DISABLED" when the sales
// form exists and is disabled), the time, the main thread's backtrace when called from another
// thread (taken on it through SIGUSR2) and this thread's. Returns the file written to, empty when
// it could not be written.
QString writeDebugBreak();

} // namespace CrashReport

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
