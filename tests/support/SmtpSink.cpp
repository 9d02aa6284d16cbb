/*
 * Runs the Python mail server as a child process and reads its results from files in a temporary
 * folder that both sides share. The constructor blocks until the child prints its port, and the
 * readers open the files afresh on each call.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace norvik::test {

SmtpSink::SmtpSink()
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments({QStringLiteral(NORVIK_SOURCE_DIR "/tests/support/smtp_sink.py"), m_dir.path()});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted())
        return;
    // The first line is the port (a blocking read of the child's pipe, no timing).
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(-1);
    // If the child ended without printing a line, toInt gives 0, which callers see as not started.
    m_port = m_process.readLine().trimmed().toInt();
}

SmtpSink::~SmtpSink()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

QStringList SmtpSink::AuthLines() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("auth.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QList<QJsonObject> SmtpSink::Messages() const
{
    QList<QJsonObject> out;
    // Files are numbered from 1 and the first missing number ends the list: with 1.json and
    // 2.json, opening 3.json fails.
    for (int n = 1;; ++n) {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        out << QJsonDocument::fromJson(f.readAll()).object();
    }
}

} // namespace norvik::test
