#include "DbfReader.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace norvik::test {

namespace {

// One request's bound: a reader that says nothing for this long is taken as hung.
constexpr std::chrono::seconds RequestBound{30};

const char *const ScriptPath = NORVIK_SOURCE_DIR "/tests/support/settings_dump.py";

QString systemText(int Error)
{
    return QString::fromLocal8Bit(strerror(Error));
}

// The reader process and the socket its stdin and stdout are joined to. A socket rather than pipes:
// sending to a reader that died fails with EPIPE instead of raising SIGPIPE in the test program.
class Reader {
public:
    ~Reader()
    {
        // A child forked by a test shares the socket; only the program that started the reader ends it.
        if (m_owner == getpid())
            stop(false);
    }

    long pid()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pid;
    }

    std::optional<QByteArray> dump(const QStringList &Paths, QString *Error)
    {
        QByteArray request = QByteArray::number(Paths.size()) + '\n';
        for (const QString &path : Paths) {
            const QByteArray name = QFile::encodeName(path);
            if (name.contains('\n')) {
                *Error = QStringLiteral("a path with a line break cannot be sent to the reader");
                return std::nullopt;
            }
            request += name + '\n';
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        QString failure;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_pid == 0 && !start(&failure))
                break;
            bool ok = false;
            QByteArray body;
            const Outcome outcome = exchange(request, &ok, &body, &failure);
            if (outcome == Outcome::Done) {
                if (ok)
                    return body;
                *Error = QString::fromUtf8(body);
                return std::nullopt;
            }
            stop(true);
            if (outcome == Outcome::Hung)
                break;
        }
        *Error = failure;
        return std::nullopt;
    }

private:
    // Done: the step finished (an answer read, or more of it received).
    enum class Outcome { Done, Broken, Hung };

    bool start(QString *Failure)
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            *Failure = QStringLiteral("no socket for the reader: %1").arg(systemText(errno));
            return false;
        }
        // The child's end becomes its stdin and stdout (dup2 drops close-on-exec there); every other
        // descriptor of ours stays close-on-exec, so no other child the tests start inherits the socket.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        char python[] = "/usr/bin/python3";
        char serve[] = "--serve";
        char *argv[] = {python, const_cast<char *>(ScriptPath), serve, nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, python, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            *Failure = QStringLiteral("cannot start the reader: %1").arg(systemText(rc));
            return false;
        }
        m_pid = pid;
        m_socket = fds[0];
        m_owner = getpid();
        return true;
    }

    // Ends the reader: closing our end is its EOF; Kill also ends one that is hung or answers garbage.
    void stop(bool Kill)
    {
        if (m_pid == 0)
            return;
        if (Kill)
            ::kill(m_pid, SIGKILL);
        close(m_socket);
        m_socket = -1;
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
    }

    Outcome exchange(const QByteArray &Request, bool *Ok, QByteArray *Body, QString *Failure)
    {
        const auto deadline = std::chrono::steady_clock::now() + RequestBound;
        for (qsizetype sent = 0; sent < Request.size();) {
            const ssize_t n =
                send(m_socket, Request.constData() + sent, size_t(Request.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *Failure = QStringLiteral("the reader is gone: %1").arg(systemText(errno));
                return Outcome::Broken;
            }
            sent += n;
        }
        m_buffer.clear();
        qsizetype eol = -1;
        while ((eol = m_buffer.indexOf('\n')) < 0) {
            if (m_buffer.size() > 64) {
                *Failure = QStringLiteral("the reader answered out of turn: ") +
                           QString::fromLatin1(m_buffer.left(64));
                return Outcome::Broken;
            }
            const Outcome got = receive(deadline, Failure);
            if (got != Outcome::Done)
                return got;
        }
        const QByteArray header = m_buffer.left(eol);
        m_buffer.remove(0, eol + 1);
        const qsizetype space = header.indexOf(' ');
        const QByteArray status = header.left(space);
        bool counted = false;
        const qlonglong length = space < 0 ? -1 : header.mid(space + 1).toLongLong(&counted);
        if ((status != "OK" && status != "ERR") || !counted || length < 0) {
            *Failure = QStringLiteral("the reader answered out of turn: ") + QString::fromLatin1(header);
            return Outcome::Broken;
        }
        while (m_buffer.size() < length) {
            const Outcome got = receive(deadline, Failure);
            if (got != Outcome::Done)
                return got;
        }
        if (m_buffer.size() > length) {
            *Failure = QStringLiteral("the reader said more than it announced");
            return Outcome::Broken;
        }
        *Ok = status == "OK";
        *Body = std::move(m_buffer);
        m_buffer = QByteArray();
        return Outcome::Done;
    }

    // Appends what the reader sends next to m_buffer, waiting at most until Deadline.
    Outcome receive(std::chrono::steady_clock::time_point Deadline, QString *Failure)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                Deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                *Failure = QStringLiteral("the reader did not answer within %1 s").arg(RequestBound.count());
                return Outcome::Hung;
            }
            pollfd p{m_socket, POLLIN, 0};
            const int ready = poll(&p, 1, int(left.count()));
            if (ready < 0 && errno != EINTR) {
                *Failure = QStringLiteral("cannot wait for the reader: %1").arg(systemText(errno));
                return Outcome::Broken;
            }
            if (ready <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *Failure = QStringLiteral("the reader ended without an answer");
                return Outcome::Broken;
            }
            m_buffer.append(chunk, n);
            return Outcome::Done;
        }
    }

    std::mutex m_mutex;
    pid_t m_pid = 0;
    pid_t m_owner = 0;
    int m_socket = -1;
    QByteArray m_buffer;
};

Reader &reader()
{
    static Reader instance;
    return instance;
}

} // namespace

std::optional<QByteArray> dumpDbfTables(const QStringList &Paths, QString *Error)
{
    return reader().dump(Paths, Error);
}

long dbfReaderPid()
{
    return reader().pid();
}

} // namespace norvik::test
