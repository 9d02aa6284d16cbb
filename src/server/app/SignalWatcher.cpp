#include "server/app/SignalWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace norvik {

namespace {

int g_fds[2] = {-1, -1};
volatile std::sig_atomic_t g_stopping = 0;

// The end did not come in time (a thread that does not finish): the process goes all the same, with
// the status of a program ended by SIGTERM.
void onHardStop(int)
{
    static const char text[] = "The program did not end within its time after the stop signal; ended now\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(128 + SIGTERM);
}

void onTerminate(int sig)
{
    const int saved = errno;
    if (!g_stopping) {
        g_stopping = 1;
        ::alarm(SignalWatcher::HardStopSeconds);
    }
    const char byte = char(sig);
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignal);

    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction hard = {};
    hard.sa_handler = onHardStop;
    sigemptyset(&hard.sa_mask);
    ::sigaction(SIGALRM, &hard, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // Unless a stop signal came: its hard stop stays armed until the process is gone.
    if (!g_stopping)
        ::signal(SIGALRM, SIG_DFL);
    delete m_notifier;
    for (int &fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatcher::readSignal()
{
    char byte = 0;
    while (::read(g_fds[1], &byte, 1) == 1)
        emit terminateRequested(int(static_cast<unsigned char>(byte)));
}

} // namespace norvik
