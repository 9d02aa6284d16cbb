#pragma once

// The test kit's SMTP server (smtp_sink.py under /usr/bin/python3): takes every message on a
// loopback port chosen by the system and files it parsed (envelope, To, Subject, text body,
// attachments) for the test to read back. Recipients containing "refuse" are answered 550.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace norvik::test {

class SmtpSink {
public:
    // Starts the server; Port() is 0 when it did not start.
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    int Port() const { return m_port; }
    QString Url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(m_port); }
    // The messages filed so far, in order.
    QList<QJsonObject> Messages() const;
    // The AUTH lines clients sent, in order (credentials in clear).
    QStringList AuthLines() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace norvik::test
