#pragma once

// The loopback side of process tests: a blocking client, the real server program on free ports, and
// an echo server as a raw baseline. Only core is needed: the server is a separate program.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <thread>

namespace norvik::test {

// Two consecutive free TCP ports on loopback; returns the first.
int freePortBase();

// A blocking loopback client with time-outs; never hangs a test.
class Client {
public:
    Client() = default;
    explicit Client(int port) { connectTo(port); }
    ~Client();
    Client(Client &&other) noexcept;
    Client &operator=(Client &&other) noexcept;
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // fromAddress: the loopback address to connect from, such as "127.0.0.2".
    bool connectTo(int port, const char *fromAddress = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    void close();
    int fd() const { return m_fd; }

    bool send(const QByteArray &bytes);
    // Sends one request: a bare line with CR LF, or several lines as a "B¦n¦C" block.
    bool sendRequest(const QList<QByteArray> &lines);
    // Bytes that arrive within ms (stops early once `until` bytes arrived when until > 0).
    QByteArray receive(int ms, qsizetype until = 0);
    // Reads one reply as the till does: progress lines are collected apart; a block is the whole
    // reply, else lines up to one beginning "STAT¦". Empty on time-out or close.
    QList<QByteArray> readReply(int ms = 10000, QList<QByteArray> *progress = nullptr);
    // True when the server closed the connection within ms (no byte arriving meanwhile).
    bool closedWithin(int ms);
    // Reads pushed lines until one equal to line arrives (those before it are passed over); false
    // when none came within ms.
    bool awaitLine(const QByteArray &line, int ms = 10000);
    // On a push connection, before the first push is awaited: the server pushes only to a connection
    // it has seated, which a connect alone does not show; its answer to a "NOW" on it does. Lines
    // pushed meanwhile are read with the answer.
    bool awaitPushSeated(int ms = 60000);

    // One request on a new connection, as a terminal sends it to the second port.
    static QList<QByteArray> request(int port, const QList<QByteArray> &lines, int ms = 10000);

private:
    bool fill(int ms);
    int m_fd = -1;
    QByteArray m_buffer;
};

// The real server program (or the shopper server) on free ports with a temporary config and data
// folder.
class ServerProcess {
public:
    enum class Program { Site, Shopper };
    explicit ServerProcess(Program program = Program::Site);
    ~ServerProcess();

    QString dataDir() const { return m_data.path(); }
    QString configDir() const { return m_sharedConfig.isEmpty() ? m_config.path() : m_sharedConfig; }
    // Runs on other's config folder (and so its data folder), beside it.
    void shareConfigOf(const ServerProcess &other) { m_sharedConfig = other.configDir(); }
    // Runs on an existing config folder (and the data folder its Halcyon.cfg names).
    void useConfigDir(const QString &dir) { m_sharedConfig = dir; }
    int base() const { return m_base; }
    // Writes ServerConfig.ini with the debug switch.
    void setDebug(bool on);
    // An environment variable for the program (before start).
    void setEnvironment(const QString &name, const QString &value);
    // Starts and waits until both ports accept; false when the program did not come up.
    bool start();
    // Starts again on the ports of the last start (after stop), as a restarted server comes back.
    bool restart();
    // SIGTERM and wait; the exit code, or -1 when it had to be killed.
    int stop();
    QProcess &process() { return m_process; }
    // Makes folder a data folder: an empty POSSETUP.DBF of one field, which the server upgrades
    // and beside which it makes the other general tables.
    static bool makeDataFolder(const QString &folder);

private:
    bool launch(int base);

    QTemporaryDir m_config;
    QTemporaryDir m_data;
    QProcess m_process;
    QProcessEnvironment m_environment;
    int m_base = 0;
    Program m_program;
    QString m_sharedConfig;
};

QString serverProgram();
QString shopperProgram();

// Accepts loopback connections and sends back what each sends until it closes (a raw baseline for
// round-trip benchmarks).
class EchoServer {
public:
    EchoServer();
    ~EchoServer();
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace norvik::test
