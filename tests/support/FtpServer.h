#pragma once

// tests/server/bi/ftp_server.py (pyftpdlib) on a free loopback port: one user, plain FTP or explicit
// FTPS, every upload kept in received/ in the order it came.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace norvik::test {

inline const QString FtpPassword = QStringLiteral("Pw-9f3k2Xq");

class FtpServer {
public:
    struct Options {
        QString password = FtpPassword; // of the user "vardo"
        bool anonymous = false;
        QString tlsCert;
        int throttle = 0; // bytes a second, 0 for no limit
    };

    // Serves folder/root and keeps uploads in folder/received; port() is 0 when it did not start.
    FtpServer(const QString &folder, const Options &o);
    ~FtpServer();
    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Reads the server's output, a line after each login and store, until condition holds.
    bool awaitNotes(const std::function<bool()> &condition);
    // The server's log lines ("login failed"...).
    QStringList log() const;
    // Stored files in the order received: name and the contents of each upload.
    std::vector<std::pair<QString, QByteArray>> uploads() const;

private:
    QString m_received;
    QProcess m_process;
    int m_port = 0;
};

} // namespace norvik::test
