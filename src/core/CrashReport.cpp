#include "CrashReport.h"

#include "UnixFile.h"
#include "Version.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvik::CrashReport {

namespace {

// Everything a signal handler reads is prepared beforehand in static storage.
constexpr size_t PathMax = 4096;
// Two folder buffers, so that a handler never reads one that is being rewritten.
char folderBuffers[2][PathMax];
std::atomic<int> activeFolder{-1};
char programText[256]; // "<program> <version>", empty before install
std::atomic<Style> reportStyle{Style::PerEvent};
alignas(16) char altStack[64 * 1024];

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// An event reported from another thread takes the main thread's backtrace: SIGUSR2 runs a handler
// on it that writes into the open report and posts the semaphore (PerEvent only).
pthread_t mainThread;
std::atomic<bool> mainThreadTraced{false};
std::atomic<int> mainTraceFd{-1};
sem_t mainTraceDone;

size_t textLength(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void writeText(int fd, const char *s)
{
    WriteAll(fd, s, textLength(s));
}

// Appends to buf (capacity cap, kept NUL-terminated); returns the new length.
size_t append(char *buf, size_t len, size_t cap, const char *s)
{
    while (*s && len + 1 < cap)
        buf[len++] = *s++;
    buf[len] = '\0';
    return len;
}

size_t appendNumber(char *buf, size_t len, size_t cap, long long value)
{
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 22);
    if (negative)
        digits[n++] = '-';
    char out[24];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
    return append(buf, len, cap, out);
}

// Makes every missing level of path (absolute).
void makeFolders(char *path)
{
    size_t len = textLength(path);
    for (size_t i = 1; i <= len; ++i) {
        if (path[i] == '/' || path[i] == '\0') {
            char saved = path[i];
            path[i] = '\0';
            ::mkdir(path, 0700);
            path[i] = saved;
        }
    }
}

// Opens the report file for appending; -1 when there is no folder or no file. Writes its name
// into name.
int openReport(char *name, size_t cap, long long seconds)
{
    int idx = activeFolder.load();
    if (idx < 0)
        return -1;
    char folder[PathMax];
    size_t len = append(folder, 0, sizeof folder, folderBuffers[idx]);
    if (len == 0)
        return -1;
    makeFolders(folder);
    size_t n = append(name, 0, cap, folder);
    n = append(name, n, cap, "/crash-");
    if (reportStyle.load() == Style::PerEvent) {
        n = appendNumber(name, n, cap, seconds);
        n = append(name, n, cap, "-");
    }
    n = appendNumber(name, n, cap, (long long)::getpid());
    append(name, n, cap, ".txt");
    // A link, FIFO or folder planted under the name is refused, never followed or waited on.
    return OpenSharedForWrite(name, O_WRONLY | O_CREAT | O_APPEND, 0600);
}

void writeBacktrace(int fd)
{
    void *frames[64];
    int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
}

void onMainTraceSignal(int)
{
    int savedErrno = errno;
    int fd = mainTraceFd.load();
    if (fd >= 0) {
        writeBacktrace(fd);
        ::sem_post(&mainTraceDone);
    }
    errno = savedErrno;
}

// From a thread other than the main one: the main thread's backtrace, waiting at most 2 s for it
// (a main thread stuck with signals blocked gives none).
void writeMainThreadBacktrace(int fd)
{
    writeText(fd, "Main thread backtrace:\n");
    while (::sem_trywait(&mainTraceDone) == 0) {
    }
    mainTraceFd.store(fd);
    bool done = false;
    if (::pthread_kill(mainThread, SIGUSR2) == 0) {
        struct timespec until {};
        ::clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 2;
        while (!done) {
            int rc = ::sem_timedwait(&mainTraceDone, &until);
            if (rc == 0)
                done = true;
            else if (errno != EINTR)
                break;
        }
    }
    mainTraceFd.store(-1);
    if (!done)
        writeText(fd, "(no answer from the main thread)\n");
}

// One report; async-signal-safe. Returns true when written.
bool writeReport(const char *what, char *name, size_t cap, bool mainThreadToo)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int fd = openReport(name, cap, (long long)now.tv_sec);
    if (fd < 0)
        return false;
    char line[128];
    if (reportStyle.load() == Style::PerProcess) {
        writeText(fd, programText);
        writeText(fd, " ");
        writeText(fd, what);
        size_t n = append(line, 0, sizeof line, " at ");
        n = appendNumber(line, n, sizeof line, (long long)now.tv_sec);
        append(line, n, sizeof line, " seconds since 1970\nBacktrace:\n");
        writeText(fd, line);
        writeBacktrace(fd);
        ::close(fd);
        return true;
    }
    if (*programText) {
        writeText(fd, programText);
        writeText(fd, "\n");
    }
    writeText(fd, what);
    writeText(fd, "\n");
    size_t n = append(line, 0, sizeof line, "Time ");
    n = appendNumber(line, n, sizeof line, (long long)now.tv_sec);
    n = append(line, n, sizeof line, "\nPid ");
    n = appendNumber(line, n, sizeof line, (long long)::getpid());
    append(line, n, sizeof line, "\n");
    writeText(fd, line);
    if (mainThreadToo)
        writeMainThreadBacktrace(fd);
    writeText(fd, "Backtrace:\n");
    writeBacktrace(fd);
    writeText(fd, "\n");
    ::close(fd);
    return true;
}

void onFatalSignal(int sig)
{
    int savedErrno = errno;
    const char *abbrev = sigabbrev_np(sig);
    char what[64];
    size_t n = 0;
    if (reportStyle.load() == Style::PerProcess) {
        n = append(what, n, sizeof what, "ended by signal ");
        n = appendNumber(what, n, sizeof what, sig);
        n = append(what, n, sizeof what, " (");
        n = append(what, n, sizeof what, abbrev ? abbrev : "?");
        append(what, n, sizeof what, ")");
    } else {
        n = append(what, n, sizeof what, "Signal ");
        n = appendNumber(what, n, sizeof what, sig);
        n = append(what, n, sizeof what, abbrev ? " SIG" : " signal");
        append(what, n, sizeof what, abbrev ? abbrev : "");
    }
    char name[PathMax + 64];
    writeReport(what, name, sizeof name, false);
    errno = savedErrno;
    // SA_RESETHAND put the default action back: the signal ends the process once we return.
    ::raise(sig);
}

} // namespace

void install(const QString &programName, Style style)
{
    const QByteArray head = programName.toLocal8Bit() + ' ' + QByteArray::fromStdString(versionText());
    append(programText, 0, sizeof programText, head.constData());
    reportStyle.store(style);

    static bool handlersInstalled = false;
    if (handlersInstalled)
        return;
    handlersInstalled = true;

    // The first backtrace() loads its unwinder; do it here, not in a handler.
    void *frames[4];
    ::backtrace(frames, 4);

    if (style == Style::PerEvent) {
        mainThread = ::pthread_self();
        ::sem_init(&mainTraceDone, 0, 0);
        struct sigaction trace {};
        trace.sa_handler = onMainTraceSignal;
        sigemptyset(&trace.sa_mask);
        trace.sa_flags = SA_RESTART | SA_ONSTACK;
        ::sigaction(SIGUSR2, &trace, nullptr);
        mainThreadTraced = true;
    }

    stack_t ss {};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int sig : fatalSignals)
        ::sigaction(sig, &sa, nullptr);
}

void setFolder(const QString &folder)
{
    QByteArray bytes = QFile::encodeName(folder);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    if (bytes.size() >= qsizetype(PathMax))
        return;
    int next = activeFolder.load() == 0 ? 1 : 0;
    std::memcpy(folderBuffers[next], bytes.constData(), size_t(bytes.size()));
    folderBuffers[next][bytes.size()] = '\0';
    activeFolder.store(next);
}

QString folder()
{
    int idx = activeFolder.load();
    return idx < 0 ? QString() : QFile::decodeName(folderBuffers[idx]);
}

QString writeEvent(const QByteArray &text)
{
    char name[PathMax + 64];
    const bool otherThread = mainThreadTraced && !::pthread_equal(::pthread_self(), mainThread);
    if (!writeReport(text.constData(), name, sizeof name, otherThread))
        return QString();
    return QFile::decodeName(name);
}

} // namespace norvik::CrashReport
