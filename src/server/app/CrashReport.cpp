/*
 * Leaves a text report when a fatal signal ends the process. What the handler needs is prepared
 * beforehand: install stores the version and registers the handler, setFolder builds the file
 * path. The handler formats with the small writers here, and g_current tells it which path to use;
 * at -1, as before the first setFolder, no report is written.
 */
#include "server/app/CrashReport.h"

#include "Version.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace norvik::CrashReport {

namespace {

// Two buffers so that a handler never reads one that is being rewritten.
char g_paths[2][4096];
std::atomic<int> g_current{-1};
char g_version[32];
// Serialises setFolder calls only; the handler must not wait for a lock that the interrupted
// thread may hold.
std::mutex g_setMutex;

void writeAll(int fd, const char *text, size_t n)
{
    // write may take only part of the text, so the rest is tried again; an error drops it.
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= size_t(w);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, long long n)
{
    char buf[24];
    int i = sizeof buf;
    bool neg = n < 0;
    // Negating as unsigned keeps the smallest long long from overflowing.
    unsigned long long u =
        neg ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    // Digits fill the buffer from its end: 11 leaves i at 22 and writes two bytes. The loop runs
    // once even for 0.
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg)
        buf[--i] = '-';
    writeAll(fd, buf + i, sizeof buf - size_t(i));
}

void onFatalSignal(int sig)
{
    const int current = g_current.load();
    if (current >= 0) {
        int fd = ::open(g_paths[current], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeText(fd, "Norvik_Server ");
            writeText(fd, g_version);
            writeText(fd, " ended by signal ");
            writeNumber(fd, sig);
            writeText(fd, " (");
            writeText(fd, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
            writeText(fd, ") at ");
            writeNumber(fd, static_cast<long long>(::time(nullptr)));
            writeText(fd, " seconds since 1970\nBacktrace:\n");
            void *frames[64];
            int n = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, n, fd);
            ::close(fd);
        }
    }
    // The handler was installed with SA_RESETHAND: raising again ends the process as the signal would.
    ::raise(sig);
}

} // namespace

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::strncpy(g_version, versionText().c_str(), sizeof g_version - 1);
    // backtrace() loads its unwinder on first use; do that now, not inside a handler.
    void *frames[4];
    ::backtrace(frames, 4);

    // After a stack overflow the normal stack has no room left for the handler.
    static char altStack[64 * 1024];
    stack_t ss = {};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa = {};
    sa.sa_handler = onFatalSignal;
    // SA_NODEFER leaves the signal unblocked, so the raise inside the handler takes effect at
    // once.
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
}

void setFolder(const QString &folder)
{
    std::lock_guard lock(g_setMutex);
    if (folder.isEmpty()) {
        g_current = -1;
        return;
    }
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    path += QStringLiteral("crash-%1.txt").arg(::getpid());
    const QByteArray bytes = QFile::encodeName(path);
    // The terminator needs a byte too, so 4095 bytes is the longest path.
    if (size_t(bytes.size()) >= sizeof g_paths[0]) {
        g_current = -1;
        return;
    }
    // Fills the buffer not in use and publishes it only afterwards: 0 gives 1, while 1 and -1 give
    // 0.
    const int next = g_current.load() == 0 ? 1 : 0;
    std::memcpy(g_paths[next], bytes.constData(), size_t(bytes.size()) + 1);
    g_current = next;
}

QString reportFile()
{
    const int current = g_current.load();
    return current < 0 ? QString() : QFile::decodeName(g_paths[current]);
}

} // namespace norvik::CrashReport
