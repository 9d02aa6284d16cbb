/*
 * Writes debug-break reports and runs a thread that turns signals into such a report or a call of
 * the termination callback. The sales form's state is an atomic, so the signal thread can read it
 * while another thread sets it.
 */
#include "DebugBreak.h"

#include <csignal>
#include <pthread.h>

namespace norvik {

namespace {

std::atomic<int> mainFormState{0}; // 0 no sales form, 1 enabled, 2 disabled

} // namespace

namespace DebugBreak {

void setMainFormState(bool exists, bool disabled)
{
    mainFormState.store(!exists ? 0 : disabled ? 2 : 1);
}

QString write()
{
    const char *text = mainFormState.load() == 2
        ? "Debug break by user pressed Ctrl+Shift+Insert\r\nMain form DISABLED"
        : "Debug break by user pressed Ctrl+Shift+Insert";
    return CrashReport::writeEvent(text);
}

} // namespace DebugBreak

void TDebugBreakThread::blockSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TDebugBreakThread::TDebugBreakThread(std::function<void()> onTerminateSignal)
    : m_onTerminate(std::move(onTerminateSignal))
{
    // sigwait needs its signals blocked, and a new thread inherits its creator's mask, so this
    // must come before the thread starts.
    blockSignals();
    m_thread = std::thread([this] { run(); });
}

TDebugBreakThread::~TDebugBreakThread()
{
    // The flag is set before the signal that wakes sigwait, so run() leaves without writing a
    // report.
    m_stop = true;
    ::pthread_kill(m_thread.native_handle(), SIGUSR1);
    m_thread.join();
}

void TDebugBreakThread::run()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    while (!m_stop) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0)
            continue;
        if (m_stop)
            break;
        // The callback runs on this thread, not the main one, and again for every later SIGTERM or
        // SIGINT, as the loop goes on.
        if (sig == SIGUSR1)
            DebugBreak::write();
        else if (m_onTerminate)
            m_onTerminate();
    }
}

} // namespace norvik
