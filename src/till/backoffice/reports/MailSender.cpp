#include "MailSender.h"

#include "core/FileResolver.h"
#include "core/IniFile.h"
#include "core/UnixFile.h"
#include "core/base/VardoPassword.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QUrl>
#include <curl/curl.h>
#include <cstddef>
#include <cstring>
#include <string>

namespace norvik {

namespace {

struct Upload {
    QByteArray bytes;
    qsizetype at = 0;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const size_t n = std::min(size * count, size_t(u->bytes.size() - u->at));
    std::memcpy(buffer, u->bytes.constData() + u->at, n);
    u->at += qsizetype(n);
    return n;
}

// Base64 in lines of 76.
QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray all = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + "\r\n";
    return out;
}

QByteArray crlf(QByteArray text)
{
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    return text;
}

bool validAddress(const QString &a)
{
    for (QChar c : a)
        if (c == u'\r' || c == u'\n' || c == u' ' || c == u'<' || c == u'>' || c == u'\t')
            return false;
    return true;
}

} // namespace

MailSender::MailSender(MailAccount Account, std::function<void(const QString &, const QString &)> Message,
                       std::function<void(const QString &)> Log)
    : m_account(std::move(Account)), m_message(std::move(Message)), m_log(std::move(Log))
{
}

namespace {

// A Server text with a user or password in it ("smtp://user:secret@host"): the text without them,
// and them apart. Anything else as it stands.
struct ServerText {
    QString shown;
    QString user, password;
};

ServerText splitServer(const QString &server)
{
    ServerText t{server, {}, {}};
    const QUrl url(server, QUrl::StrictMode);
    if (!url.isValid() || url.userInfo().isEmpty())
        return t;
    t.user = url.userName(QUrl::FullyDecoded);
    t.password = url.password(QUrl::FullyDecoded);
    t.shown = url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    return t;
}

} // namespace

QString MailSender::ClientName() const
{
    // Never the user or password a Server text may carry.
    return m_account.Server.isEmpty() ? QStringLiteral("unknown") : splitServer(m_account.Server).shown;
}

QStringList MailSender::Split(const QString &Recipients, bool *TooMany)
{
    QStringList taken;
    QString rest = Recipients;
    while (taken.size() < 5 && rest.contains(u';')) {
        const qsizetype at = rest.indexOf(u';');
        taken << rest.left(at);
        rest = rest.mid(at + 1);
    }
    const bool more = taken.size() == 5;
    if (!more)
        taken << rest;
    if (TooMany)
        *TooMany = more;
    QStringList out;
    for (const QString &a : taken)
        if (!a.trimmed().isEmpty())
            out << a.trimmed();
    return out;
}

QByteArray MailSender::Compose(const QString &From, const QStringList &To, const QString &Subject,
                               const QString &Body, const QString &AttachmentPath)
{
    const QByteArray boundary = "norvik-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: <" + From.toUtf8() + ">\r\n";
    QByteArray to;
    for (const QString &a : To)
        to += (to.isEmpty() ? "" : ", ") + ("<" + a.toUtf8() + ">");
    m += "To: " + to + "\r\n";
    m += "Subject: " + Subject.toUtf8() + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    const QByteArray text = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            base64Lines(crlf(Body.toUtf8()));
    if (AttachmentPath.isEmpty()) {
        m += text;
        return m;
    }
    // The attachment is a report kept in the data folder: a regular file only, of a report's size.
    constexpr std::size_t attachmentLimit = 16 * 1024 * 1024;
    std::string read;
    const QByteArray data = ReadRegularFile(FileResolver::nativePath(AttachmentPath).c_str(), read, attachmentLimit)
                                ? QByteArray::fromStdString(read)
                                : QByteArray();
    const QByteArray name = QFileInfo(AttachmentPath).fileName().toUtf8();
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + text;
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(data);
    m += "--" + boundary + "--\r\n";
    return m;
}

void MailSender::fail(long Code)
{
    if (m_message)
        m_message(QStringLiteral("Error sending mail (%1), client was \"%2\"").arg(Code).arg(ClientName()),
                  QStringLiteral("Email Error"));
    if (m_log)
        m_log(QStringLiteral("Email Error - %1").arg(Code));
}

bool MailSender::SendMail(const QString &Recipients, const QString &AttachmentPath, const QString &Body)
{
    if (Recipients.trimmed().isEmpty())
        return true;
    bool tooMany = false;
    const QStringList to = Split(Recipients, &tooMany);
    if (tooMany && m_message)
        m_message(QStringLiteral("Only up to 5 recipients can receive the end of day email."),
                  QStringLiteral("Too many recipients"));
    for (const QString &a : to)
        if (!validAddress(a)) {
            if (m_message)
                m_message(QStringLiteral("Invalid e-mail address: ") + a, QStringLiteral("Email Error"));
            return false;
        }
    if (to.isEmpty())
        return true;
    if (m_account.Server.isEmpty()) {
        fail(CURLE_URL_MALFORMAT);
        return false;
    }
    const QString subject =
        AttachmentPath.trimmed().isEmpty() ? QStringLiteral("Order Supplies") : QFileInfo(AttachmentPath).fileName();
    Upload upload{Compose(m_account.From, to, subject, Body, AttachmentPath.trimmed()), 0};

    CURL *curl = curl_easy_init();
    if (!curl) {
        fail(CURLE_FAILED_INIT);
        return false;
    }
    // Credentials in the Server text are the account's when it names none of its own; either way they
    // leave the URL and are as secret as the Password.
    const ServerText server = splitServer(m_account.Server);
    const bool own = !m_account.User.isEmpty() || !m_account.Password.isEmpty();
    const QByteArray url = server.shown.toUtf8(), from = "<" + m_account.From.toUtf8() + ">",
                     user = (own ? m_account.User : server.user).toUtf8(),
                     password = (own ? m_account.Password : server.password).toUtf8(),
                     ca = m_account.CAFile.toUtf8();
    std::vector<QByteArray> rcpt;
    curl_slist *list = nullptr;
    for (const QString &a : to) {
        rcpt.push_back("<" + a.toUtf8() + ">");
        list = curl_slist_append(list, rcpt.back().constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, list);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_account.TimeOutSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // A password only ever goes over an encrypted link: smtps, else STARTTLS required.
    const bool secret = !user.isEmpty() || !password.isEmpty();
    if (m_account.Tls || secret)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    const CURLcode rc = curl_easy_perform(curl);
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK)
        return true;
    if (rc == CURLE_USE_SSL_FAILED && secret) {
        const QString text = QStringLiteral("The mail server \"%1\" offers no encrypted link (STARTTLS): the mail "
                                            "password is not sent in clear. Use a server with STARTTLS or smtps://.")
                                 .arg(ClientName());
        if (m_message)
            m_message(text, QStringLiteral("Email Error"));
        if (m_log)
            m_log(QStringLiteral("Email Error - ") + text);
        return false;
    }
    // A refusal by the server names its reply code; anything else libcurl's result.
    fail(reply >= 400 ? reply : long(rc));
    return false;
}

bool MailSender::StorePassword(const QString &ExeFolder, const QString &Plain, QString *Error)
{
    const QString file = FileResolver::join(ExeFolder, QStringLiteral("ClientConfig.ini"));
    IniFile ini;
    if (!ini.load(file) && QFileInfo::exists(file)) {
        *Error = file + QStringLiteral(" cannot be read");
        return false;
    }
    const QString stored = VardoPassword::protect(Plain, ExeFolder, Error);
    if (stored.isEmpty())
        return false;
    ini.writeString(QStringLiteral("Mail"), QStringLiteral("Password"), stored);
    if (!ini.saveAs(file, 0600)) {
        *Error = file + QStringLiteral(" cannot be written");
        return false;
    }
    return true;
}

MailAccount MailSender::TerminalAccount(const QString &ExeFolder, bool *PasswordOk)
{
    const IniFile ini(FileResolver::join(ExeFolder, QStringLiteral("ClientConfig.ini")));
    const QString s = QStringLiteral("Mail");
    MailAccount a;
    a.Server = ini.readString(s, QStringLiteral("Server"));
    a.From = ini.readString(s, QStringLiteral("From"));
    a.User = ini.readString(s, QStringLiteral("User"));
    bool ok = true;
    a.Password = VardoPassword::unprotect(ini.readString(s, QStringLiteral("Password")), ExeFolder, &ok);
    if (PasswordOk)
        *PasswordOk = ok;
    a.Tls = ini.readInteger(s, QStringLiteral("TLS"), 0) == 1;
    a.CAFile = ini.readString(s, QStringLiteral("CAFile"));
    return a;
}

} // namespace norvik
