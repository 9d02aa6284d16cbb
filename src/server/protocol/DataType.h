#pragma once

#include "core/base/MiniAwk.h"
#include "core/base/MiscFuncs.h"
#include "core/base/StopWatch.h"
#include "server/protocol/Framing.h"
#include "server/protocol/XRSocket.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvik {

namespace dbf {
class DbfTable;
}

// The server's exception. "Command Incomplete : " + line (a field read beyond the request) closes the
// connection without a reply, as do the other errors built with closesConnection; any other one that
// escapes a handler is answered with a status line.
class EKAVServer : public std::runtime_error {
public:
    EKAVServer(const QByteArray &message, bool closesConnection)
        : std::runtime_error(message.toStdString()), m_closes(closesConnection) {}
    bool ClosesConnection() const { return m_closes; }

    static EKAVServer Incomplete(const QByteArray &line);
    static EKAVServer LockFailed(const QByteArray &fileName);

private:
    bool m_closes;
};

// Limits of one connection.
struct TConnectionLimits {
    // A connection that does not receive pushes is closed when no complete request arrived this long
    // after it connected or after its last reply.
    int idleTimeoutMs = 60000;
    // More unsent push bytes than this close the connection.
    qsizetype maxPendingPush = 65536;
    // A request must be complete this long after its first byte arrived, and a connection that does
    // not receive pushes must bring its first request this long after it connected; else it is closed.
    int requestTimeoutMs = 15000;
};

// One server connection and its current request. Also used without a socket (window messages, debug
// commands, menu runs): replies collected then are never sent.
class TSvrRxTx : public TXRListenThread {
public:
    using RequestHandler = std::function<void(TSvrRxTx &)>;
    // Gets the peer's address; called in the main thread when a push connection ends.
    using DisconnectHandler = std::function<void(const std::string &peerAddress)>;

    explicit TSvrRxTx(std::string name, RequestHandler onRequest = {}, DisconnectHandler onDisconnect = {},
                      TConnectionLimits limits = {});
    ~TSvrRxTx() override;

    // Resets the per-connection state and attaches the socket (the list calls it under its lock).
    bool AttachConnection(int socket, const sockaddr_in &address, bool broadcast = false);

    // The request.
    QList<QByteArray> RequestLines;
    int CurrentIndex = 0;
    QList<QByteArray> ReplyLines;

    void BeginRequest();
    int FieldCount() const { return m_parser.Count(); }
    // Field n trimmed and in upper case (0 = the whole line); past the fields EKAVServer Incomplete.
    QByteArray Field(int n) const;
    QByteArray RawField(int n) const;
    void Parse(const QByteArray &line);
    void ParseWith(const QByteArray &line, const QByteArray &separator);
    const TAwkParser &Parser() const { return m_parser; }
    TStopWatch &StopWatch() { return m_stopWatch; }

    // Sends the reply lines: nothing, one bare line, or a "B¦n¦C" block.
    void SendReply();
    // Work that the reply need not wait for (a push to other connections), run once it is sent.
    void AfterReply(std::function<void()> action) { m_afterReply.push_back(std::move(action)); }
    void RunAfterReply();
    // The bytes SendReply puts on the wire.
    static QByteArray FrameReply(const QList<QByteArray> &lines);

    bool HasSocket() const { return Socket() >= 0; }
    bool Broadcast() const { return m_broadcast.load(); }
    void SetBroadcast(bool on) { m_broadcast = on; }

    // Queues a push (with its own line end) from any thread; false when the connection is over its
    // limit of unsent pushes, which closes it.
    bool QueuePush(QByteArrayView text);
    // Closes the connection from any thread (its own thread does it at its next pass); a push
    // connection that gives its slot to another address.
    void Evict();
    bool Evicted() const { return m_evicted.load(); }
    int64_t PendingPushBytes() const { return m_output ? m_output->Available() : 0; }
    // Called on the connection thread after a request that marked its till known (a clerk of the store
    // signed on, an amount booked to one); set it before Start.
    void SetOnSignedOn(std::function<void(in_addr_t)> hook) { m_onSignedOn = std::move(hook); }
    // The request being served signed a clerk of the store on or booked to one: the peer counts as a
    // known till.
    void MarkKnownTill() { m_knownTill = true; }

protected:
    void Process() override;
    void Disconnected() override;

private:
    bool ServeRequest();
    void ReceiveBytes();
    bool SendOnePush();

    RequestHandler m_onRequest;
    DisconnectHandler m_onDisconnect;
    TConnectionLimits m_limits;
    std::unique_ptr<TRequestReader> m_input;
    std::unique_ptr<TFifo> m_output;
    TAwkParser m_parser;
    TStopWatch m_stopWatch;
    std::vector<std::function<void()>> m_afterReply;
    std::atomic<bool> m_broadcast{false};
    std::atomic<bool> m_overflow{false};
    std::atomic<bool> m_evicted{false};
    std::chrono::steady_clock::time_point m_idleSince;
    // Since when a request is awaited in part (or, fresh on the request port, at all); none: no wait.
    std::optional<std::chrono::steady_clock::time_point> m_requestSince;
    std::function<void(in_addr_t)> m_onSignedOn;
    // The request being served marked its till known.
    bool m_knownTill = false;
    // Received bytes of this connection counted in the server's receive budget.
    int64_t m_counted = 0;
    // The most it counted since it connected.
    int64_t m_countedPeak = 0;
    // Hands the counted bytes that are no longer held back to the budget.
    void syncBudget();
    // A request of this connection was answered.
    bool m_served = false;
    // Attached and not yet read from.
    bool m_fresh = false;
};

// A failure's message as a peer is told it: every absolute path in it cut to its last name, so that
// no reply shows where the data folder or anything else lives.
QByteArray ErrorText(const char *what);
inline QByteArray ErrorText(const std::exception &e) { return ErrorText(e.what()); }

// Reply helpers; each does nothing without a connection.
void AddReply(TSvrRxTx *connection, const QByteArray &text);
void UnknownCommand(TSvrRxTx *connection, const QByteArray &word);
void ReplyOK(TSvrRxTx *connection);
// True when the parsed line has at least n fields; otherwise adds prefix + "Incomplete command : " + line.
bool NeedFields(TSvrRxTx *connection, int n, const QByteArray &prefix);
QByteArray CurrentLine(TSvrRxTx *connection);
QByteArray NextLine(TSvrRxTx *connection);
// "PROGRESS¦" + text at once on the connection's socket, and the text to the server window.
void ReportProgress(TSvrRxTx *connection, const QByteArray &text);
// ReportProgress for long work: a terminal that went away does not stop it.
void ReportWorkProgress(TSvrRxTx *connection, const QByteArray &text);
// A line for the splash screen or the server window ("+" in front replaces the last line shown):
// straight to the window from the main thread, else through ReportProgress.
void ShowProgress(const QByteArray &text);
// Progress of an index build as ShowProgress lines "+<label> - <n>%", every 5,000 steps.
std::function<void(int kind, std::int64_t current, std::int64_t total)> IndexBuildProgress(
    const QByteArray &label);

// Locks the table's current record, tried as LockRetry::Server says, then EKAVServer LockFailed.
bool LockRecord(dbf::DbfTable &table);
// LockRecord that tells the requester "PROGRESS¦Waiting for <file>" each second it waits.
bool LockRecord(dbf::DbfTable &table, TSvrRxTx *request);
// Packs the table at path in exclusive use; table must be closed. With keepOneRecord an empty result
// gets one blank record. Never throws: failures are reported and give false.
bool SafePack(dbf::DbfTable &table, const QString &path, bool keepOneRecord);

// One reply cached for two minutes under a key.
class TDataCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds Lifetime{120};

    explicit TDataCache(Clock clock = {});

    QList<QByteArray> Lines;
    bool Valid() const { return m_valid; }
    int Key() const { return m_key; }

    bool IsValid(int key) const;
    void Store(const QList<QByteArray> &lines, int key);
    void Clear();

private:
    std::chrono::steady_clock::time_point now() const;

    Clock m_clock;
    bool m_valid = false;
    int m_key = 0;
    std::chrono::steady_clock::time_point m_stamp{};
};

} // namespace norvik
