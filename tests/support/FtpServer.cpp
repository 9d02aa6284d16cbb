/*
 * Runs the Python FTP server as a child process over a test's folder. The constructor starts it
 * and waits for the port it prints, awaitNotes() then uses its later output as a wake-up, and the
 * destructor kills it. What happened is read back from the log and numbered files under received/,
 * not from that output.
 */
#include "support/FtpServer.h"

#include "support/TestFiles.h"
#include "support/TestWait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>

namespace norvik::test {

FtpServer::FtpServer(const QString &folder, const Options &o) : m_received(folder + "/received")
{
    QDir().mkpath(folder + "/root");
    QDir().mkpath(m_received);
    QStringList args = {QStringLiteral(NORVIK_SOURCE_DIR "/tests/server/bi/ftp_server.py"),
                        "--root",
                        folder + "/root",
                        "--received",
                        m_received,
                        "--user",
                        "vardo",
                        "--password",
                        o.password};
    if (o.anonymous)
        args << "--anonymous";
    if (!o.tlsCert.isEmpty())
        args << "--tls-cert" << o.tlsCert;
    if (o.throttle)
        args << "--throttle" << QString::number(o.throttle);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    QElapsedTimer t;
    t.start();
    // Ends at the first full line, at the child's exit or after 30 seconds. An empty or
    // non-numeric line leaves the port 0.
    while (t.elapsed() < 30000 && !m_process.canReadLine() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(200);
    m_port = m_process.readLine().trimmed().toInt();
}

FtpServer::~FtpServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool FtpServer::awaitNotes(const std::function<bool()> &condition)
{
    const QDeadlineTimer bound(HangGuard);
    while (!condition()) {
        // The lines are discarded, as only their arrival matters: each one leads to another test
        // of the condition.
        m_process.readAllStandardOutput();
        if (!m_process.waitForReadyRead(int(bound.remainingTime())))
            return condition();
    }
    return true;
}

QStringList FtpServer::log() const
{
    return QString::fromUtf8(readFile(m_received + "/log.txt")).split(u'\n', Qt::SkipEmptyParts);
}

std::vector<std::pair<QString, QByteArray>> FtpServer::uploads() const
{
    std::vector<std::pair<QString, QByteArray>> out;
    // The four-digit prefix makes name order the order of arrival, and mid(5) strips it:
    // "0001-a.txt" gives "a.txt".
    for (const QString &f :
         QDir(m_received).entryList({QStringLiteral("[0-9][0-9][0-9][0-9]-*")}, QDir::Files, QDir::Name))
        out.emplace_back(f.mid(5), readFile(m_received + "/" + f));
    return out;
}

} // namespace norvik::test
