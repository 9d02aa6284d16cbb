#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace norvik {

class ServerSettings;

// The business-intelligence upload: the tills append their sales to three export files in the data
// folder; the sender thread uploads them by FTP (or explicit FTPS) at the chosen frequency. Each file
// is first moved aside under its lock as "<name>.sending", uploaded under its own name, and deleted
// only once the server has it, so lines appended meanwhile wait for the next upload and a failed
// upload is sent again.

// The [VardoBI] keys of Server.Ini.
struct TVardoBISettings {
    bool enabled = false;
    int freq = 0;   // 0 each hour, 1 each 3 hours, 2 each day, 3 each week
    QString server; // host, or host:port
    QString login = QStringLiteral("Anonymous");
    QString password;       // plain text, never logged
    bool passwordOk = true; // false: a protected value whose key is missing
    QDateTime lastTransfer; // invalid: never
    bool tls = false;       // explicit FTPS on both channels, certificate verified
    QString caFile;         // certificates to verify the server with; empty: the system's
};

// What the sender uses of the server.
struct TVardoBIEnvironment {
    // The settings; nullopt while the server has no settings object (no data folder yet).
    std::function<std::optional<TVardoBISettings>()> readSettings;
    std::function<bool(const QDateTime &)> writeLastTransfer;
    std::function<QString()> dataPath;
    std::function<QDateTime()> clock;            // empty: the current time
    std::function<void(const QByteArray &)> log; // the status log
};

// The export files, in upload order.
extern const char *const VardoFiles[3];

// "LastTransfer" as written ("dd/mm/yyyy hh:nn:ss") or in ISO form; invalid when unreadable.
QDateTime ParseLastTransfer(const QString &text);
QString LastTransferText(const QDateTime &when);
// The upload interval of a Freq value in seconds; values outside 0 to 3 count as one hour.
qint64 VardoInterval(int freq);

// One upload of the three files under the sender's lock. Throws std::runtime_error on any FTP or file
// error (its text never holds the password); cancel, when set, aborts a running transfer.
void SendVardoFiles(const TVardoBIEnvironment &env, const std::atomic<bool> *cancel = nullptr);

// The sender thread: once a second it checks whether an upload is due and makes it; after an attempt
// the next one comes 60 seconds later at the earliest.
class tVardoBISender {
public:
    explicit tVardoBISender(TVardoBIEnvironment env);
    ~tVardoBISender();
    tVardoBISender(const tVardoBISender &) = delete;
    tVardoBISender &operator=(const tVardoBISender &) = delete;

    void Start();
    // Ends the thread; a running transfer is aborted.
    void Stop();
    // One pass of the thread's loop.
    void Pass();

private:
    void run();
    QDateTime now() const;

    TVardoBIEnvironment m_env;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    QDateTime m_lastAttempt;
    std::optional<int> m_badFreqLogged;
};

// The environment of the running server: the [VardoBI] keys of Server.Ini in the data folder of its
// settings (with the new keys TLS and CAFile), and its status log. The settings outlive it.
TVardoBIEnvironment ServerVardoBIEnvironment(ServerSettings &settings);

} // namespace norvik
