/*
 * Talks to a server over loopback TCP and runs the server program as a child process. Client keeps
 * received bytes in one buffer that its readers share, so what one call leaves over is seen by the
 * next. ServerProcess prepares the config and data folders in its constructor, picks ports at
 * start and counts the program as up once it prints its serving line. EchoServer answers from a
 * thread of its own that lives as long as the object.
 */
#include "TestClient.h"

#include "core/IniFile.h"
#include "TestPaths.h"
#include "TestText.h"
#include "TestWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace norvik::test {

namespace {

// Binds on every local address, so a port held on just one of them also counts as taken. The
// socket is closed again at once, so the answer holds only for that moment; ServerProcess::start
// therefore tries several bases.
bool bindable(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

int freePortBase()
{
    // Below the kernel's ephemeral range, so no client connection of a parallel test can take it.
    static std::mt19937 random(std::random_device{}());
    // Candidates run from 20000 to 31999, and the port after each must be free too. After 200
    // failed tries the result is 0.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + int(random() % 12000);
        if (bindable(port) && bindable(port + 1))
            return port;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

Client::~Client()
{
    close();
}

Client::Client(Client &&other) noexcept : m_fd(other.m_fd), m_buffer(std::move(other.m_buffer))
{
    // Without this both objects would own the descriptor, and the destructor of the moved-from one
    // would close it under the new owner.
    other.m_fd = -1;
}

Client &Client::operator=(Client &&other) noexcept
{
    // Assigning to itself must do nothing, as close() would drop the very socket that is about to
    // be taken over.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_buffer = std::move(other.m_buffer);
        other.m_fd = -1;
    }
    return *this;
}

bool Client::connectTo(int port, const char *fromAddress)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fromAddress) {
        // The source port stays zero, so the kernel picks one and only the address is fixed.
        // Binding has to come before connect, which would otherwise choose the address itself.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (::inet_pton(AF_INET, fromAddress, &from.sin_addr) != 1
            || ::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            close();
            return false;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close();
        return false;
    }
    // Small requests go out at once instead of waiting for the peer to acknowledge earlier data,
    // which would distort round-trip times.
    int yes = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return true;
}

void Client::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Bytes left from the old connection would otherwise be read as the start of a reply on the
    // next one.
    m_buffer.clear();
}

bool Client::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // The kernel may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a write to a closed peer into an error return; a SIGPIPE would end the whole test
        // program.
        ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += n;
    }
    return m_fd >= 0;
}

bool Client::sendRequest(const QList<QByteArray> &lines)
{
    if (lines.size() == 1)
        return send(lines.front() + "\r\n");
    QByteArray body;
    for (const QByteArray &line : lines)
        body += line + "\r\n";
    // The count covers the body with its line ends: the lines "A" and "BC" make 3 + 4 bytes, so
    // the header carries 7. The literal is split before C because the hex escape would otherwise
    // take that letter as another digit.
    return send("B\xA6" + QByteArray::number(body.size()) + "\xA6" "C\r\n" + body);
}

// Waits up to ms for more bytes; false on time-out, close or error.
bool Client::fill(int ms)
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    char buffer[65536];
    ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    m_buffer.append(buffer, got);
    return true;
}

// Hands over everything buffered, including bytes an earlier read left behind. The until value is
// only a threshold for stopping, so the result can be longer than that.
QByteArray Client::receive(int ms, qsizetype until)
{
    QElapsedTimer timer;
    timer.start();
    while ((until <= 0 || m_buffer.size() < until) && timer.elapsed() < ms) {
        // Time may run out between the loop test and this call; a negative wait would make poll
        // block without limit, hence at least 1.
        if (!fill(int(std::max<qint64>(1, ms - timer.elapsed()))))
            break;
    }
    QByteArray out = m_buffer;
    m_buffer.clear();
    return out;
}

// Parses the buffer line by line and reads more only when it holds no complete line or block.
// Bytes after the end of the reply stay buffered for the next call.
QList<QByteArray> Client::readReply(int ms, QList<QByteArray> *progress)
{
    QList<QByteArray> reply;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf >= 0) {
            QByteArray line = m_buffer.left(lf);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith("B\xA6")) {
                // Takes the digits between the two separators: in a header with the count 7 the
                // second separator is at index 3, so one character is read.
                const qsizetype n = line.mid(2, line.indexOf('\xA6', 2) - 2).toLongLong();
                // The header stays in the buffer until the whole body is there, so after each fill
                // the same header is parsed again.
                if (m_buffer.size() >= lf + 1 + n) {
                    QList<QByteArray> lines = splitLines(QByteArrayView(m_buffer).sliced(lf + 1, n));
                    m_buffer.remove(0, lf + 1 + n);
                    // Plain lines that came before the block are kept in front of its lines.
                    return reply + lines;
                }
            } else {
                m_buffer.remove(0, lf + 1);
                if (line.startsWith("PROGRESS\xA6")) {
                    // The prefix is nine bytes long, so only the text after the separator is
                    // passed on. Progress lines are dropped when the caller gave no list.
                    if (progress)
                        progress->append(line.mid(9));
                    continue;
                }
                reply.append(line);
                // A STAT line ends the reply only if something follows its separator; with nothing
                // after it, it is collected like any other line and reading goes on.
                if (line.startsWith("STAT") && line.indexOf('\xA6') >= 0
                    && line.indexOf('\xA6') + 1 < line.size())
                    return reply;
                continue;
            }
        }
        // The limit covers the whole reply, not each read. When it runs out, lines already
        // collected are discarded, so a caller never takes a partial reply for a full one.
        const qint64 left = ms - timer.elapsed();
        if (left <= 0 || !fill(int(left)))
            return {};
    }
}

bool Client::closedWithin(int ms)
{
    if (m_fd < 0)
        return true;
    // Poll reports the socket readable both for data and for an orderly close. The peek tells them
    // apart, zero bytes meaning closed, and leaves a waiting byte for the next read.
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    return ::recv(m_fd, &c, 1, MSG_PEEK) == 0 || errno == ECONNRESET;
}

// Each line is taken off the buffer as it is compared, while those after the match stay for the
// next call. Two awaited lines must therefore be asked for in the order they arrive.
bool Client::awaitLine(const QByteArray &line, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        qsizetype lf;
        while ((lf = m_buffer.indexOf('\n')) >= 0) {
            QByteArray got = m_buffer.left(lf);
            m_buffer.remove(0, lf + 1);
            if (got.endsWith('\r'))
                got.chop(1);
            if (got == line)
                return true;
        }
        const qint64 left = ms - timer.elapsed();
        if (left <= 0 || !fill(int(left)))
            return false;
    }
}

bool Client::awaitPushSeated(int ms)
{
    return sendRequest({"NOW"}) && !readReply(ms).isEmpty();
}

QList<QByteArray> Client::request(int port, const QList<QByteArray> &lines, int ms)
{
    Client c(port);
    // The constructor cannot report a failed connect, so it is checked here. The connection closes
    // when c goes out of scope, after the reply is read.
    if (!c.isOpen() || !c.sendRequest(lines))
        return {};
    return c.readReply(ms);
}

// ---------------------------------------------------------------------------------------------

QString serverProgram()
{
    // Benchmarks compare another build's program through NORVIK_SERVER_PROGRAM.
    const QString other = qEnvironmentVariable("NORVIK_SERVER_PROGRAM");
    return other.isEmpty() ? norvik::test::binaryDir() + QStringLiteral("/bin/Norvik_Server") : other;
}

QString shopperProgram()
{
    return norvik::test::binaryDir() + QStringLiteral("/bin/Norvik_Shopper");
}

ServerProcess::ServerProcess(Program program)
    : m_environment(QProcessEnvironment::systemEnvironment()), m_program(program)
{
    // The child starts from the test's own environment, and a home folder set there must not reach
    // it.
    m_environment.remove(QStringLiteral("NORVIK_HOME"));
    // Online at once rather than after the window's one-second pause.
    m_environment.insert(QStringLiteral("NORVIK_ONLINE_DELAY_MS"), QStringLiteral("0"));
    // The config folder names the data folder, which is why sharing another process's config also
    // shares its data.
    writeProfileString(m_config.filePath(QStringLiteral("Halcyon.cfg")), QStringLiteral("Alias"),
                       QStringLiteral("POSPATH"), m_data.path());
    makeDataFolder(m_data.path());
}

bool ServerProcess::makeDataFolder(const QString &folder)
{
    // dBase III header (no records, header 65 bytes, records 11), one field NAME C(10), end marks.
    QByteArray table(32, '\0');
    table[0] = '\x03';
    table[1] = char(126);
    table[2] = 1;
    table[3] = 1;
    // Header length is 32 bytes of header, 32 for the field and one end mark, so 65; a record is
    // one deletion flag plus ten characters, so 11.
    table[8] = 65;
    table[10] = 11;
    QByteArray field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 10;
    table += field + "\r\x1a";
    QFile setup(folder + QStringLiteral("/POSSETUP.DBF"));
    return setup.open(QIODevice::WriteOnly) && setup.write(table) == table.size();
}

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::setDebug(bool on)
{
    writeProfileString(m_config.filePath(QStringLiteral("ServerConfig.ini")), QStringLiteral("Debug"),
                       QStringLiteral("Enabled"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void ServerProcess::setEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

bool ServerProcess::start()
{
    // Another process can take a port between the check and the program's own bind, so each
    // attempt picks a new base.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (launch(freePortBase()))
            return true;
    return false;
}

// Needs an earlier start to have set the base, and stop() to have ended the program, since
// QProcess does not start a second one while the first runs.
bool ServerProcess::restart()
{
    return m_base != 0 && launch(m_base);
}

bool ServerProcess::launch(int base)
{
    m_base = base;
    QProcessEnvironment env = m_environment;
    const bool shopper = m_program == Program::Shopper;
    env.insert(shopper ? QStringLiteral("NORVIK_SHOPPER_PORT_BASE") : QStringLiteral("NORVIK_PORT_BASE"),
               QString::number(m_base));
    m_process.setProcessEnvironment(env);
    // Errors show up in the test's output, while standard output stays readable here for the
    // serving line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(shopper ? shopperProgram() : serverProgram(),
                    {QStringLiteral("--headless"), QStringLiteral("--config-dir"), configDir()});
    if (!m_process.waitForStarted(10000))
        return false;
    // Online once it says where it serves; a port in use ends the program instead.
    QByteArray said;
    // Output may arrive in pieces, so the loop also waits for a line end. It stops early when the
    // program ends or stays silent for the guard time.
    while (!said.contains("Serving ") || !said.endsWith('\n')) {
        if (!m_process.waitForReadyRead(int(HangGuard.count())))
            break;
        said += m_process.readAllStandardOutput();
    }
    if (said.contains("Serving ") && m_process.state() == QProcess::Running)
        return true;
    // Leaves m_process stopped, so that the next attempt can start it again.
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

int ServerProcess::stop()
{
    // Calling stop() again, or after the program ended by itself, just reports how it ended: its
    // exit code, or -1 after a crash.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (m_process.waitForFinished(15000))
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.kill();
    m_process.waitForFinished(5000);
    return -1;
}

EchoServer::EchoServer()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    // Port 0 was bound, so the kernel chose one; only getsockname tells which.
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::listen(m_fd, 128);
    m_thread = std::thread([this] {
        for (;;) {
            // Clients are served one after another; further ones wait in the listen queue until
            // the current one closes.
            int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(c, buffer, sizeof buffer, 0)) > 0)
                ::send(c, buffer, size_t(n), MSG_NOSIGNAL);
            ::close(c);
        }
    });
}

// Shutting the listening socket down makes the blocked accept fail, which ends the thread so that
// join returns. Clients must have closed by then, as a thread still receiving would keep join
// waiting.
EchoServer::~EchoServer()
{
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_thread.join();
}

} // namespace norvik::test
