/*
 * Uploads the three export files over one FTP session and then records the time of the transfer.
 * The sender thread calls Pass about once a second; it reads the settings afresh, decides whether
 * an upload is due and hands over to SendVardoFiles, which can also be called directly and takes a
 * process-wide lock so that two uploads never overlap. Settings, data folder, clock and log are
 * reached through the functions of the environment. LastTransfer is written after the last file,
 * so an upload that fails halfway stays due.
 */
#include "server/bi/SrvVardoBI.h"

#include "core/ExportFile.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "server/protocol/ServerSettings.h"
#include "server/protocol/StatusLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <curl/curl.h>
#include <pthread.h>
#include <stdexcept>

namespace norvik {

const char *const VardoFiles[3] = {"vbiTransaction.txt", "vbiTransactionDetails.txt",
                                   "vbiTransactionPaymentMethods.txt"};

namespace {

// Counted from the start of the last attempt, whether that attempt succeeded or failed.
constexpr qint64 RetryAfterMs = 60000;

// One lock for the whole process, shared by the sender thread and direct callers of
// SendVardoFiles. As a function-local static it is built at first use.
std::mutex &senderLock()
{
    static std::mutex lock;
    return lock;
}

void initCurl()
{
    // libcurl's global setup has to be finished before a handle is made; call_once also makes a
    // second thread wait until the first has done it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// host, host:port or [v6]:port; nothing that could change what the URL names.
bool validServer(const QString &server)
{
    // A host name has 1 to 253 characters (1 + 251 + 1) and starts and ends with a letter or
    // digit. A slash, an @ or a blank does not match, so the text cannot add a path or a login to
    // the URL.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]{2,45}\\])(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = pattern.match(server);
    if (!m.hasMatch())
        return false;
    const QString port = m.captured(1);
    // The pattern lets five digits through, so the range is tested here: 2121 passes, 0 and 99999
    // do not. Without a port curl uses its default.
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

// One FTP control connection: logged in once, then one upload per file.
class FtpSession {
public:
    // The explicit throws all come before a curl handle exists, because the destructor does not
    // run for a constructor that throws.
    FtpSession(const TVardoBISettings &s, const std::atomic<bool> *cancel)
        : m_password(s.password.toUtf8()), m_cancel(cancel)
    {
        const QString server = s.server.trimmed();
        if (server.isEmpty())
            throw std::runtime_error("No FTP server is set");
        if (!validServer(server))
            throw std::runtime_error("Invalid FTP server name \"" + server.toStdString() + "\"");
        if (!s.passwordOk)
            throw std::runtime_error("The FTP password cannot be read: its key file VardoBI.key is missing");
        initCurl();
        m_curl = curl_easy_init();
        if (!m_curl)
            throw std::runtime_error("Cannot start the FTP client");
        m_base = "ftp://" + server.toStdString() + "/";
        const QByteArray user = s.login.toUtf8();
        // curl keeps this pointer and does not copy the buffer, so m_error has to live as long as
        // the handle. The string options below are copied, which is why user and ca may be locals.
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
        // Without this curl may use signals for its timeouts, which does not go together with
        // several threads.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // Gives up when less than 1 byte per second moves for 60 seconds. There is no limit on the
        // total time, so a slow upload that keeps moving can finish.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &FtpSession::progress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
        // curl calls the progress function only when this is 0; without it a cancel would not be
        // noticed.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        if (s.tls) {
            // CURLUSESSL_ALL makes the session fail when the server offers no TLS, instead of
            // going on in plain text.
            curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!s.caFile.isEmpty()) {
                const QByteArray ca = QFile::encodeName(s.caFile);
                curl_easy_setopt(m_curl, CURLOPT_CAINFO, ca.constData());
            }
        }
    }
    ~FtpSession()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    // The handle holds the addresses of m_error and of this object, so a copy would leave curl
    // pointing at the wrong one.
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Connects and logs in without a transfer.
    void login()
    {
        curl_easy_setopt(m_curl, CURLOPT_URL, m_base.c_str());
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        perform("login");
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
    }

    // Stores the open file, from its start, under the name, replacing a file of that name.
    void store(int fd, curl_off_t size, const char *remoteName)
    {
        // Lives on the stack for the one perform below; the next store sets a new READDATA before
        // the handle is used again.
        ReadSource source{fd, 0};
        const std::string url = m_base + remoteName;
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &FtpSession::readBlock);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &source);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, size);
        perform(std::string("sending ") + remoteName);
    }

private:
    struct ReadSource {
        int fd;
        off_t offset;
    };

    // Feeds curl from the descriptor with pread and an offset of its own, so the descriptor's file
    // position does not matter. A return of 0 at the end of the file ends the upload; a read error
    // aborts it.
    static size_t readBlock(char *buffer, size_t size, size_t count, void *data)
    {
        auto *source = static_cast<ReadSource *>(data);
        for (;;) {
            const ssize_t n = ::pread(source->fd, buffer, size * count, source->offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return CURL_READFUNC_ABORT;
            source->offset += n;
            return size_t(n);
        }
    }

    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const std::atomic<bool> *cancel = static_cast<FtpSession *>(self)->m_cancel;
        // A value other than 0 makes curl abort the running transfer. A null cancel pointer means
        // it cannot be cancelled from here.
        return cancel && cancel->load() ? 1 : 0;
    }

    void perform(const std::string &what)
    {
        // curl may leave the buffer untouched on an error, and then text from an earlier call
        // would be reported.
        m_error[0] = '\0';
        const CURLcode code = curl_easy_perform(m_curl);
        if (code == CURLE_OK)
            return;
        long response = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
        QByteArray text = m_error[0] ? QByteArray(m_error) : QByteArray(curl_easy_strerror(code));
        // Adds the server's reply code unless the text already holds it: a message with 530 in it
        // stays as it is, otherwise " (530)" is appended.
        if (response > 0 && !text.contains(QByteArray::number(response)))
            text += " (" + QByteArray::number(response) + ")";
        // Whatever the peer echoed, the password never leaves in a message.
        if (!m_password.isEmpty())
            text.replace(m_password, "*****");
        throw std::runtime_error("FTP " + what + " failed: " + text.toStdString());
    }

    CURL *m_curl = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    std::string m_base;
    QByteArray m_password;
    const std::atomic<bool> *m_cancel;
};

// Moves vbiTransaction.txt aside as vbiTransaction.sending, uploads that under the name
// vbiTransaction.txt and then removes it. When store throws, the .sending file stays in the
// folder.
void sendVardoFile(FtpSession &ftp, const QString &folder, const char *name, const TVardoBIEnvironment &env)
{
    const QString path = FileResolver::resolve(folder, QString::fromLatin1(name));
    const QFileInfo info(path);
    const QString sendingPath = FileResolver::join(info.path(), info.completeBaseName() + QStringLiteral(".sending"));
    const std::string sending = QFile::encodeName(sendingPath).toStdString();
    const std::string sendingName = QFile::encodeName(QFileInfo(sendingPath).fileName()).toStdString();
    const SharedFolder data(QFile::encodeName(info.path()).toStdString(), true);
    if (!ExportFile::takeForSending(path, sendingPath)) {
        // An empty one left over.
        UniqueFd empty(OpenRegularFile(sending.c_str(), O_RDONLY));
        if (empty.valid())
            data.removeSame(sendingName, empty.get());
        return;
    }
    // Uploaded from the one descriptor opened here, and removed only while the name is still that file.
    struct stat st {};
    // The size in st comes from the same open as the descriptor, so the size told to curl and the
    // bytes read belong to one file.
    UniqueFd in(OpenRegularFile(sending.c_str(), O_RDONLY, &st));
    if (!in.valid())
        throw std::runtime_error(errno == EINVAL ? SharedFileError(sending, errno)
                                                 : "Cannot read " + SharedFileError(sending, errno));
    ftp.store(in.get(), curl_off_t(st.st_size), name);
    // ENOENT counts as done: the name is already gone, which is the state wanted here.
    if (data.removeSame(sendingName, in.get()) != 0 && errno != ENOENT)
        throw std::runtime_error("Cannot delete " + sending + " after sending it");
    if (env.log)
        env.log(QByteArray("tVardoBISender sent file: ") + name);
}

} // namespace

QDateTime ParseLastTransfer(const QString &text)
{
    const QString t = text.trimmed();
    // Day before month: "05/03/2026 14:00:00" is 5 March. ISO text is tried only when this layout
    // fails.
    QDateTime when = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    if (!when.isValid())
        when = QDateTime::fromString(t, Qt::ISODate);
    return when;
}

QString LastTransferText(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

qint64 VardoInterval(int freq)
{
    switch (freq) {
    case 1: return 3 * 3600;
    case 2: return 24 * 3600;
    case 3: return 7 * 24 * 3600;
    default: return 3600;
    }
}

void SendVardoFiles(const TVardoBIEnvironment &env, const std::atomic<bool> *cancel)
{
    std::lock_guard lock(senderLock());
    const std::optional<TVardoBISettings> settings = env.readSettings ? env.readSettings() : std::nullopt;
    const QString folder = env.dataPath ? env.dataPath() : QString();
    if (!settings || folder.isEmpty())
        throw std::runtime_error("The server has no data folder yet");
    FtpSession ftp(*settings, cancel);
    // Logging in first lets a wrong server name or password show up before a file has been moved
    // aside.
    ftp.login();
    for (const char *name : VardoFiles)
        sendVardoFile(ftp, folder, name, env);
    // Taken after the uploads, so the next interval counts from their end and not from their
    // start.
    const QDateTime now = env.clock ? env.clock() : QDateTime::currentDateTime();
    if (env.writeLastTransfer && !env.writeLastTransfer(now))
        throw std::runtime_error("The files were sent but LastTransfer could not be written to Server.Ini");
}

// ---------------------------------------------------------------------------------------------

tVardoBISender::tVardoBISender(TVardoBIEnvironment env) : m_env(std::move(env)) {}

tVardoBISender::~tVardoBISender()
{
    // A std::thread that is destroyed while joinable ends the program, so the thread is joined
    // here first.
    Stop();
}

QDateTime tVardoBISender::now() const
{
    return m_env.clock ? m_env.clock() : QDateTime::currentDateTime();
}

void tVardoBISender::Start()
{
    // A second Start while the thread exists does nothing. After Stop the thread is no longer
    // joinable and can be started again.
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void tVardoBISender::Stop()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the check and
        // the wait in run(). The same flag is the cancel flag of a running upload, so join() need
        // not wait for the whole transfer.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void tVardoBISender::run()
{
    // Linux limits a thread name to 15 characters plus the terminator; this one has exactly 15.
    pthread_setname_np(pthread_self(), "Vardo BI Sender");
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Released during the pass, because Stop needs the mutex to set the flag while an upload
        // is running.
        lock.unlock();
        Pass();
        lock.lock();
        m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop.load(); });
    }
}

void tVardoBISender::Pass()
{
    const std::optional<TVardoBISettings> settings =
        m_env.readSettings ? m_env.readSettings() : std::nullopt;
    if (!settings)
        return;
    const QDateTime at = now();
    if (m_lastAttempt.isValid() && m_lastAttempt.msecsTo(at) < RetryAfterMs)
        return;
    if (!settings->enabled)
        return;
    // Logged once per bad value, not once a second: Freq 7 gives one line, and a later change to 9
    // gives another.
    if ((settings->freq < 0 || settings->freq > 3) && m_badFreqLogged != settings->freq) {
        m_badFreqLogged = settings->freq;
        if (m_env.log)
            m_env.log("tVardoBISender: Freq " + QByteArray::number(settings->freq)
                      + " is not an upload interval; sending each hour");
    }
    // With Freq 1 and a last transfer at 10:00:00 the upload is due after 13:00:00. Without a
    // readable last transfer it is due at once.
    const bool due = !settings->lastTransfer.isValid()
                     || at > settings->lastTransfer.addSecs(VardoInterval(settings->freq));
    if (!due)
        return;
    // Set before the attempt, so a failing one also waits out RetryAfterMs.
    m_lastAttempt = at;
    try {
        SendVardoFiles(m_env, &m_stop);
    } catch (const std::exception &e) {
        // The error ends here; an exception leaving the thread function would end the program.
        if (m_env.log)
            m_env.log("tVardoBISender error: " + QByteArray(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------

TVardoBIEnvironment ServerVardoBIEnvironment(ServerSettings &settings)
{
    TVardoBIEnvironment env;
    env.readSettings = [&settings]() -> std::optional<TVardoBISettings> {
        // No data folder means no settings yet, and Pass then returns without a log line.
        if (settings.dataPath().isEmpty())
            return std::nullopt;
        const QString section = QStringLiteral("VardoBI");
        const ServerSettings::Vardo v = settings.vardo();
        TVardoBISettings s;
        s.enabled = v.enabled;
        s.freq = v.freq;
        s.server = v.server;
        s.login = v.login;
        s.password = v.password;
        s.passwordOk = v.passwordOk;
        s.lastTransfer = ParseLastTransfer(settings.readString(section, QStringLiteral("LastTransfer")));
        s.tls = settings.readBool(section, QStringLiteral("TLS"), false);
        s.caFile = settings.readString(section, QStringLiteral("CAFile"));
        return s;
    };
    env.writeLastTransfer = [&settings](const QDateTime &when) {
        return settings.writeString(QStringLiteral("VardoBI"), QStringLiteral("LastTransfer"),
                                    LastTransferText(when));
    };
    env.dataPath = [&settings] { return settings.dataPath(); };
    env.log = [](const QByteArray &text) { StatusLog(text); };
    return env;
}

} // namespace norvik
