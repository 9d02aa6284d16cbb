#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

// The terminal's mail account, [Mail] of ClientConfig.ini: Server ("smtp://host[:port]" or
// "smtps://host[:port]"), From, User, Password (kept protected with the state folder's key), TLS=1
// (STARTTLS required, certificate verified), CAFile (certificates to verify with; empty: the
// system's). With a User or Password the link is always encrypted: smtps, or STARTTLS required. A
// user and password written into the Server text ("smtp://user:secret@host") are taken out of it as
// the account's own (when it names none) and are as secret: the link encrypted, never shown.
struct MailAccount {
    QString Server, From, User, Password, CAFile;
    bool Tls = false;
    int TimeOutSeconds = 60;
};

// Sends the till's mail (the day's report with its export file, the order of supplies) over SMTP
// through libcurl. One message: at most five "to" recipients, subject the attachment's file name
// (or "Order Supplies"), a text body and the attachment. Failures go to the user ("Email Error")
// and the status log; nothing is retried. Blocks while it sends (main thread).
class MailSender {
public:
    MailSender(MailAccount Account, std::function<void(const QString &Text, const QString &Caption)> Message,
               std::function<void(const QString &Line)> Log);

    // The addresses of Recipients split at ";" as the mail sender takes them (at most five, the
    // rest dropped; TooMany set when there were more), blank ones left out.
    static QStringList Split(const QString &Recipients, bool *TooMany = nullptr);
    // The whole message as sent (headers, text part, attachment part), CR LF lines.
    static QByteArray Compose(const QString &From, const QStringList &To, const QString &Subject,
                              const QString &Body, const QString &AttachmentPath);

    // Sends one message; true when the server took it. A blank list sends nothing (true).
    bool SendMail(const QString &Recipients, const QString &AttachmentPath, const QString &Body);

    // The terminal's account: [Mail] of ClientConfig.ini in ExeFolder. PasswordOk is cleared when
    // the stored password cannot be read (the account then has none).
    static MailAccount TerminalAccount(const QString &ExeFolder, bool *PasswordOk = nullptr);

    // Stores Plain as [Mail] Password of ClientConfig.ini in ExeFolder, protected with the folder's key
    // (made when missing); the file is left readable by its owner alone (0600). False with Error set
    // when it cannot be stored.
    static bool StorePassword(const QString &ExeFolder, const QString &Plain, QString *Error);

    // The name the messages give the mail client: the Server text, "unknown" when unset.
    QString ClientName() const;

private:
    void fail(long Code);

    MailAccount m_account;
    std::function<void(const QString &, const QString &)> m_message;
    std::function<void(const QString &)> m_log;
};

} // namespace norvik
