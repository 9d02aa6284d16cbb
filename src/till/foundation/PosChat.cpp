/*
 * Runs a till's link to its server: signals of a kept socket drive pushed lines and reconnects,
 * while each request uses a short-lived socket of its own. beginConnect starts an attempt on the
 * kept socket; the wait loop of ConnectToServer or, for a silent retry, endRetry settles it
 * through endConnect. A loss goes through onDisconnected to the reconnect timer. Tx, DataSet and
 * RequestPath lead through SendQuery to exchange, which works from a snapshot of the connected
 * flag, host and port, the state m_stateMutex guards between threads.
 */
#include "PosChat.h"

#include "till/foundation/base/AppTerminating.h"
#include "core/base/ByteText.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/Halcyon.h"
#include "core/IniFile.h"
#include "core/base/RxTx.h"
#include "till/foundation/base/ChatWire.h"
#include "KavData.h"
#include "till/foundation/base/StartPaths.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace norvik {

namespace {

const QString CannotFindServer = QStringLiteral("Cannot find server");
// A connect is waited for up to 15 s, checked once a round.
constexpr int ConnectWaitMs = 15000;
// Shared by all links and atomic, so it can be changed while a link reads it.
std::atomic<int> connectRoundMs{1000};

// Gives a local failure the form of a status line, so callers read it the same way as a refusal
// from the server.
QByteArray statusLine(const QString &text)
{
    return QByteArray("STAT") + FieldSep + Cp1252::fromUnicode(text);
}

QString text(const QByteArray &bytes)
{
    return Cp1252::toUnicode(bytes);
}

// The separator makes the whole word count: "PLU" with its bar does not match "PLU_MANY".
QByteArray withBar(const char *word)
{
    return QByteArray(word) + FieldSep;
}

} // namespace

TPosChat::TPosChat(QObject *owner, const TillServices &services)
    : QObject(owner), m_services(services), m_socket(new QTcpSocket(this)), m_reconnectTimer(new QTimer(this)),
      m_retryWait(new QTimer(this))
{
    m_reconnectTimer->setInterval(reconnectDelay(3));
    m_reconnectTimer->setTimerType(Qt::PreciseTimer);
    connect(m_reconnectTimer, &QTimer::timeout, this,
            [this] { guarded("ReconnectTimer", [this] { onReconnectTimer(); }); });
    m_retryWait->setSingleShot(true);
    connect(m_retryWait, &QTimer::timeout, this, [this] {
        guarded("ReconnectTimer", [this] {
            if (m_retrying)
                endRetry(false);
        });
    });
    connect(m_socket, &QTcpSocket::connected, this,
            [this] { guarded("connect", [this] { onConnected(); }); });
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { guarded("disconnect", [this] { onDisconnected(); }); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        guarded("ClientSocketError", [this, error] { onError(int(error)); });
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { guarded("read", [this] { onReadyRead(); }); });
}

TPosChat::~TPosChat()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_connected = false;
    }
    m_reconnectTimer->stop();
    m_retryWait->stop();
    // The handlers are detached before the abort, so closing the socket cannot fire OnDisconnect
    // during destruction.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool TPosChat::inMainThread() const
{
    // Without an application object, the thread the link belongs to counts as the main one.
    QCoreApplication *app = QCoreApplication::instance();
    return QThread::currentThread() == (app ? app->thread() : thread());
}

int TPosChat::ClientPort() const
{
    std::lock_guard lock(m_stateMutex);
    return m_clientPort;
}

void TPosChat::SetClientPort(int Value)
{
    std::lock_guard lock(m_stateMutex);
    m_clientPort = Value;
}

QString TPosChat::CurrentHost() const
{
    std::lock_guard lock(m_stateMutex);
    return m_currentHost;
}

bool TPosChat::Connected() const
{
    std::lock_guard lock(m_stateMutex);
    return m_connected;
}

TPosChat::Target TPosChat::target() const
{
    // All three are read under one lock, so a request cannot pair the host of one connection with
    // the state of another.
    std::lock_guard lock(m_stateMutex);
    return {m_connected, m_currentHost, m_clientPort};
}

void TPosChat::traceStart(const QString &name)
{
    m_services.Trace.TraceStart(name);
}

void TPosChat::traceStop(const QString &name)
{
    m_services.Trace.TraceStop(name);
}

void TPosChat::bugTrack(const QString &line)
{
    m_services.Ui.BugTrack(line);
}

void TPosChat::guarded(const char *where, const std::function<void()> &handler)
{
    // Qt does not support exceptions passing through its signal delivery, so they end here.
    // SilentAbort is dropped without a word; the inner try covers a failure of the reporting
    // itself.
    try {
        handler();
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        const QString message =
            QStringLiteral("TPosChat.%1:%2").arg(QLatin1String(where), QString::fromUtf8(e.what()));
        try {
            bugTrack(message);
            m_services.Ui.MessageOk(message, QStringLiteral("Program Exception"));
        } catch (...) {
        }
    }
}

// ---- kept connection ----

void TPosChat::SetRetryBase(std::chrono::milliseconds Base)
{
    // The lower limit of 1 keeps the division in ConnectToServer away from zero, and the upper one
    // leaves at least one round.
    connectRoundMs = int(std::clamp<std::chrono::milliseconds::rep>(Base.count(), 1, ConnectWaitMs));
}

bool TPosChat::beginConnect(bool retry)
{
    m_socketError = false;
    {
        // Cleared before the abort below: onDisconnected then finds the link not connected and
        // returns without firing OnDisconnect or arming the timer. The lock is released first
        // because that handler takes it too.
        std::lock_guard lock(m_stateMutex);
        m_connected = false;
        m_currentHost.clear();
    }
    m_push.clear();
    m_socket->abort();
    const int port = ClientPort();
    {
        // Set before the connect starts, so onError can name the host that failed.
        std::lock_guard lock(m_stateMutex);
        m_currentHost = ServerName;
    }
    // A second terminal on one machine speaks from an address of its own.
    QString sourceError;
    const QString source = ChatWire::SourceAddress(&sourceError);
    if (!sourceError.isEmpty()) {
        m_services.Ui.BugTrack(QStringLiteral("TPosChat.ConnectToServer: ") + sourceError);
        std::lock_guard lock(m_stateMutex);
        m_currentHost.clear();
        return false;
    }
    if (!source.isEmpty())
        m_socket->bind(QHostAddress(source));
    // Both flags are set before connectToHost, so a handler that runs from within that call
    // already finds them.
    m_connecting = true;
    m_retrying = retry;
    m_socket->connectToHost(ServerName, quint16(port));
    return true;
}

void TPosChat::endConnect(bool ok)
{
    // A failed attempt leaves no host behind; a successful one keeps the host that beginConnect
    // set, which exchange then uses.
    m_connecting = false;
    if (!ok) {
        m_socket->abort();
        std::lock_guard lock(m_stateMutex);
        m_currentHost.clear();
    }
}

bool TPosChat::ConnectToServer()
{
    traceStart(QStringLiteral("TPosChat.ConnectToServer"));
    // A silent retry in flight gives way to this connect, and comes back if this one fails.
    const bool retryCut = m_retrying;
    m_retrying = false;
    m_retryWait->stop();
    if (!beginConnect(false)) {
        traceStop(QStringLiteral("TPosChat.ConnectToServer"));
        return false;
    }
    const int roundMs = connectRoundMs.load();
    // With rounds of 1000 ms this gives 15; with 400 ms it gives 37, or 14.8 s in all.
    const int rounds = std::max(1, ConnectWaitMs / roundMs);
    // The flags tested here change in socket handlers, so the wait depends on YieldFor letting
    // events run.
    for (int round = 0; round < rounds && !Connected() && !m_socketError && !ApplicationTerminating();
         ++round) {
        m_services.Ui.YieldFor(roundMs);
    }
    const bool ok = Connected();
    endConnect(ok);
    // The timer may already be active if the connection was made and lost again during the wait;
    // that earlier date then stands.
    if (!ok && retryCut && m_reconnect == TReconnect::Retry && !m_reconnectTimer->isActive())
        retryLater();
    traceStop(QStringLiteral("TPosChat.ConnectToServer"));
    return ok;
}

bool TPosChat::ConnectInteractive()
{
    TillUi &ui = m_services.Ui;
    const QString question = QStringLiteral("Has the server been started?\r\n\r\n"
                                            "Press YES once the server has started.\r\n"
                                            "Press NO to enter server address.\r\n"
                                            "Press Cancel to quit program.");
    const QString abortQuestion = QStringLiteral("Abort program ?\r\n\r\n"
                                                 "Press YES to abort.\r\n"
                                                 "Press NO to try again.");
    // A program asked to end (a signal, or Terminate from elsewhere) stops asking.
    for (;;) {
        if (ApplicationTerminating())
            return false;
        // As the box offers, answer 2 quits and 7 leads to the address prompt; any other answer
        // tries the present ServerName.
        const int answer = ui.MessageCancelYesNo(question, CannotFindServer);
        if (ApplicationTerminating())
            return false;
        if (answer == 2) {
            ui.Terminate();
            return false;
        }
        if (answer == 7) {
            if (!OnGetServerName)
                throw AssertionFailure(Module);
            for (;;) {
                // A blank address leads to the abort question, and declining that asks for the
                // address again.
                ServerName = OnGetServerName().trimmed();
                if (ApplicationTerminating())
                    return false;
                if (!ServerName.isEmpty())
                    break;
                if (ui.MessageYesNo(abortQuestion, CannotFindServer)) {
                    ui.Terminate();
                    return false;
                }
            }
        }
        ui.MessageWait(QStringLiteral("Connecting to server at : \r\n") + ServerName,
                       QStringLiteral("Please Wait"));
        ui.YieldFor(50);
        const bool ok = ConnectToServer();
        ui.MessageHide();
        if (ok) {
            // Written only after a successful connect, so a mistyped address does not replace the
            // stored one.
            writeProfileString(StartPathFiles::serverIniFile(m_services.Paths.GetExePath()), QStringLiteral("Store"),
                               QStringLiteral("Server"), ServerName);
            return true;
        }
    }
}

void TPosChat::Disconnect()
{
    // Both timers stop and the connected flag falls before the abort, so neither a waiting
    // reconnect nor onDisconnected can act on this closing.
    m_reconnectTimer->stop();
    m_retrying = false;
    m_retryWait->stop();
    {
        std::lock_guard lock(m_stateMutex);
        m_connected = false;
        m_currentHost.clear();
    }
    m_push.clear();
    m_socket->abort();
}

void TPosChat::onConnected()
{
    m_connecting = false;
    {
        // Set before endRetry, because that fires OnReconnect, whose handler may send a request at
        // once, and exchange refuses one while the flag is false.
        std::lock_guard lock(m_stateMutex);
        m_connected = true;
    }
    if (m_retrying)
        endRetry(true);
}

void TPosChat::onDisconnected()
{
    // Half a pushed line from the old connection must not be joined to the first bytes of the
    // next.
    m_push.clear();
    {
        std::lock_guard lock(m_stateMutex);
        // A connection closed on purpose, or never made, has the flag down already and is not
        // reported as a loss.
        if (!m_connected)
            return;
        m_connected = false;
        m_currentHost.clear();
    }
    if (!OnDisconnect)
        throw AssertionFailure(Module);
    OnDisconnect();
    // The mode is read after OnDisconnect has run, so a SetReconnect made in that handler already
    // applies to this loss. The interval is set anew because retryLater may have left it at 10
    // bases.
    if (m_reconnect != TReconnect::Off && !m_reconnectTimer->isActive()) {
        m_reconnectTimer->setInterval(reconnectDelay(3));
        m_reconnectTimer->start();
    }
}

void TPosChat::SetReconnect(TReconnect Mode)
{
    // Choosing Ask or Retry arms nothing by itself; the timer starts at the next loss or failed
    // retry.
    m_reconnect = Mode;
    if (Mode == TReconnect::Off)
        m_reconnectTimer->stop();
}

void TPosChat::SetReconnectBase(std::chrono::milliseconds Base)
{
    // At least 1 ms, since a zero interval would make the timer fire on every turn of the event
    // loop. A timer already running keeps its present interval, and the new base applies from the
    // next arming.
    m_reconnectBase = std::max(Base, std::chrono::milliseconds(1));
    if (!m_reconnectTimer->isActive())
        m_reconnectTimer->setInterval(reconnectDelay(3));
}

void TPosChat::onReconnectTimer()
{
    // The timer repeats, so it has to stop before ConnectInteractive, whose waits let events run
    // and could bring it back in here.
    m_reconnectTimer->stop();
    if (m_reconnect == TReconnect::Off || Connected() || m_retrying || ApplicationTerminating())
        return;
    // The interactive connect settles itself, so OnReconnect is fired here; for a silent retry
    // endRetry does it.
    if (m_reconnect == TReconnect::Ask) {
        if (ConnectInteractive() && OnReconnect)
            OnReconnect();
        return;
    }
    // A silent retry never waits on the main thread (the till takes taps meanwhile): the socket's
    // connected or error signal, or the end of the connect wait, settles it.
    if (!beginConnect(true))
        endRetry(false);
    else if (m_retrying)
        m_retryWait->start(ConnectWaitMs);
}

void TPosChat::endRetry(bool ok)
{
    // Cleared before endConnect, so a signal raised by its abort cannot settle the same retry
    // twice.
    m_retrying = false;
    m_retryWait->stop();
    endConnect(ok);
    if (ok) {
        // Puts back the short first delay, which the failed retries before had raised to 10 bases.
        m_reconnectTimer->setInterval(reconnectDelay(3));
        if (OnReconnect)
            OnReconnect();
    } else {
        retryLater();
    }
}

void TPosChat::retryLater()
{
    if (ApplicationTerminating())
        return;
    // With the default base the next attempt starts 10 s after the failed one ended, and an
    // attempt can itself last up to 15 s.
    m_reconnectTimer->setInterval(reconnectDelay(10));
    m_reconnectTimer->start();
}

void TPosChat::onError(int error)
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return; // the disconnect handler deals with it
    m_socketError = true;
    // Worked out before endRetry, which clears both the flag and the host used in the message.
    const bool connecting = m_connecting && !Connected();
    const QString message = connecting ? QStringLiteral("Error connecting to : ") + CurrentHost()
                                       : QStringLiteral("General Error");
    if (Halcyon::isDataFolder(m_services.Paths.DataPath))
        m_services.Ui.BugTrack(QStringLiteral("TPosChat.ClientSocketError:") + message);
    // Only a silent retry is settled here; ConnectToServer notices m_socketError in its own wait
    // loop.
    if (m_retrying && connecting)
        endRetry(false);
}

void TPosChat::onReadyRead()
{
    int dropped = 0;
    // TCP may split or join lines, so the bytes go through m_push instead of being taken as whole
    // lines. The result is a list of its own, and a callback that disconnects, which clears
    // m_push, does not disturb the loop below.
    const QByteArrayList lines = m_push.feed(m_socket->readAll(), &dropped);
    if (dropped)
        bugTrack(QStringLiteral("TPosChat.ClientSocketRead:Pushed line over 64 KiB dropped"));
    for (const QByteArray &line : lines)
        RxBroadcast(line);
}

void TPosChat::RxBroadcast(const QByteArray &Line)
{
    const QByteArray line = trimBytes(Line);
    if (line.isEmpty())
        return;
    traceStart(QStringLiteral("TPosChat.RxBroadcast"));
    // For "STORE¦12¦PLU¦4711", first is "STORE", rest is "12¦PLU¦4711", the store number is "12"
    // and the notice "PLU¦4711", whose text from position 4 is "4711". A line without a bar leaves
    // first empty and is ignored.
    const qsizetype bar = line.indexOf(FieldSep);
    const QByteArray first = bar < 0 ? QByteArray() : line.left(bar);
    if (first == "PRINT") {
        // The job is all that follows the first bar, further bars included, and no store number is
        // checked for it.
        m_services.Ui.PrintJob(text(line.mid(bar + 1)));
        traceStop(QStringLiteral("TPosChat.RxBroadcast:PRINT"));
        return;
    }
    if (first != "STORE") {
        traceStop(QStringLiteral("TPosChat.RxBroadcast:!STORE"));
        return;
    }
    const QByteArray rest = line.mid(bar + 1);
    const qsizetype bar2 = rest.indexOf(FieldSep);
    // Store numbers are compared as text, so "012" does not match "12".
    if (bar2 < 0 || !OnGetStoreNumber || text(rest.left(bar2)) != OnGetStoreNumber()) {
        traceStop(QStringLiteral("TPosChat.RxBroadcast:!STORENUMBER"));
        return;
    }
    const QByteArray notice = rest.mid(bar2 + 1);
    if (notice == "PLU_MANY") {
        if (OnUpdateAllFromServer)
            OnUpdateAllFromServer();
        traceStop(QStringLiteral("TPosChat.RxBroadcast:UpdateAllFromServer"));
    } else if (notice.startsWith(withBar("PLU"))) {
        if (OnUpdatePLUFromServer)
            OnUpdatePLUFromServer(text(notice.mid(4)));
        traceStop(QStringLiteral("TPosChat.RxBroadcast:UpdatePLUFromServer"));
    } else {
        traceStop(QStringLiteral("TPosChat.RxBroadcast:???"));
    }
}

// ---- requests ----

bool TPosChat::SendQuery(TRxTx &RxTx, int TimeOut)
{
    // Recursive because a main-thread exchange runs callbacks and YieldFor while it waits for the
    // reply; a request started from there comes back to this lock in the same thread and would
    // block on a plain mutex.
    std::lock_guard exchangeLock(m_requestMutex);
    return exchange(RxTx, TimeOut);
}

bool TPosChat::exchange(TRxTx &rx, int timeOut)
{
    using namespace ChatWire;
    const Target to = target();
    // Emptied first, so an object used for a second request cannot show the status of the one
    // before.
    rx.ReplyLines.clear();
    rx.CurrentIndex = 0;
    if (!to.connected) {
        rx.ReplyLines.append(statusLine(QStringLiteral("Server not connected")));
        return false;
    }
    if (rx.RequestLines.isEmpty()) {
        rx.ReplyLines.append(statusLine(QStringLiteral("Empty request")));
        return false;
    }
    // Requests are made of lines, so a line break inside one would turn it into two.
    for (const QByteArray &line : rx.RequestLines) {
        if (line.contains('\r') || line.contains('\n')) {
            rx.ReplyLines.append(statusLine(QStringLiteral("Bad character in request field")));
            return false;
        }
    }
    const bool mainThread = inMainThread();
    // Texts for traces and errors only, made when needed.
    const auto firstLine = [&rx] { return maskedText(text(rx.RequestLines.first())); };
    // A request whose first line holds "PRINT¦" runs without trace lines; the same flag governs
    // starts and stops, so they stay paired.
    const bool traced = !rx.RequestLines.first().contains(withBar("PRINT"));
    // Requests go to the port after the kept connection's: 7524 gives 7525.
    const auto peer = [&to] { return QStringLiteral("%1:%2").arg(to.host).arg(to.port + 1); };

    RequestSocket socket;
    QString error;
    if (!socket.connectTo(to.host, to.port + 1, &error)) {
        rx.ReplyLines.append(
            statusLine(QStringLiteral("Cannot connect to server %1 : %2").arg(peer(), error)));
        return false;
    }
    if (traced)
        traceStart(QStringLiteral("TPosChat.SendData:") + firstLine());
    const bool sent = socket.sendAll(frameRequest(rx.RequestLines), &error);
    if (traced)
        traceStop(QStringLiteral("TPosChat.SendData"));
    if (!sent) {
        rx.ReplyLines.append(statusLine(QStringLiteral("Cannot send to server %1 : %2").arg(peer(), error)));
        return false;
    }

    if (traced)
        traceStart(QStringLiteral("TPosChat.ReceiveData"));
    // Left empty on other threads, which therefore read the reply without touching the user side.
    std::function<void(const QByteArray &)> progress;
    if (mainThread) {
        progress = [this](const QByteArray &value) {
            if (!OnRxProgress)
                throw AssertionFailure(Module);
            OnRxProgress(text(value));
            m_services.Ui.YieldFor(0);
        };
    }
    const ReplyResult result = receiveReply(socket, rx, timeOut, progress);
    socket.close();
    if (mainThread) {
        // Checked even when no progress came, so an unassigned handler shows at the first
        // main-thread request to get this far, not only at a long one.
        if (!OnEndProgress)
            throw AssertionFailure(Module);
        if (result.progressSeen)
            OnEndProgress();
    }
    if (traced) {
        traceStop(rx.ReplyLines.isEmpty() ? QStringLiteral("TPosChat.ReceiveData:EMPTY!")
                                          : QStringLiteral("TPosChat.ReceiveData:") +
                                                maskedText(text(rx.ReplyLines.first())));
    }

    // These endings put the reason after whatever reply lines had already arrived; at most 200
    // bytes of a bad header are quoted.
    switch (result.end) {
    case ReplyEnd::BadHeader:
        rx.ReplyLines.append(statusLine(QStringLiteral("Bad block header from server : ") +
                                        text(result.badHeader.left(200))));
        return false;
    case ReplyEnd::TooLarge:
        rx.ReplyLines.append(statusLine(QStringLiteral("Reply too large from server")));
        return false;
    default:
        break;
    }
    // Any other ending is judged by its status line, and a reply without one is reported as a
    // time-out.
    const QByteArray stat = rx.GetStat();
    if (stat.isEmpty()) {
        rx.ReplyLines.append(
            statusLine(QLatin1Char('"') + firstLine() + QStringLiteral("\" : Server timed out.")));
        return false;
    }
    // A refusal by the server also returns false, but its own status line stays in the reply for
    // the caller to read.
    return stat.startsWith(withBar("OK"));
}

bool TPosChat::Tx(const QString &Query, int TimeOut, bool BugTrack)
{
    if (!Connected()) {
        if (BugTrack)
            bugTrack(QStringLiteral("TPosChat.Tx:Server not connected"));
        return false;
    }
    traceStart(QStringLiteral("TPosChat.Tx"));
    TRxTx rx;
    rx.AddLine(Cp1252::fromUnicode(Query));
    // exchange tests the connection again, since it can be lost after the check above.
    const bool ok = SendQuery(rx, TimeOut);
    if (!ok && BugTrack)
        bugTrack(maskedText(text(rx.GetStat())));
    traceStop(QStringLiteral("TPosChat.Tx"));
    return ok;
}

bool TPosChat::DataSet(TDM &Data, const QString &Request, TDbfDataSet &Table, int TimeOut)
{
    if (!Connected())
        return false;
    traceStart(QStringLiteral("TPosChat.DataSet"));
    TRxTx rx;
    // The pair comes first in the pattern, so a CR LF counts as one break and leaves no empty line
    // between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = Request.split(lineBreak);
    // "A\r\nB\r\n" splits into "A", "B" and an empty text, which is dropped. An empty request ends
    // up with no lines, and exchange answers it with "Empty request".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        rx.AddLine(Cp1252::fromUnicode(line));
    bool ok = SendQuery(rx, TimeOut);
    // The data block is loaded only after an OK status, so a refused request does not reach the
    // loading of Table.
    if (ok)
        ok = Data.LoadDataReply(rx, Table);
    traceStop(QStringLiteral("TPosChat.DataSet"));
    return ok;
}

TSendQueryEvent TPosChat::RequestPath()
{
    // The callable holds a plain pointer to this link, so the link has to outlive each thread that
    // uses it.
    return [this](TRxTx &rx, int timeOut) { return SendQuery(rx, timeOut); };
}

} // namespace norvik
