#pragma once

#include "till/foundation/base/ChatWire.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/TillServices.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <mutex>

class QTcpSocket;
class QTimer;

namespace norvik {

class TDM;
class TDbfDataSet;
class TRxTx;

// One link to a server: a kept connection on ClientPort that carries the server's pushes, and a
// fresh blocking connection to ClientPort + 1 for every request.
//
// The link is a main-thread object, except SendQuery (and Tx), which any thread may call: each
// request is made, sent, read and closed in the calling thread under one recursive lock per link,
// so requests of a link never overlap; only the main thread fires OnRxProgress, OnEndProgress and
// the user side's YieldFor.
class TPosChat : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Connected READ Connected)

public:
    static constexpr const char *Module = "Client\\PosBPL\\KavChat";
    static constexpr int DefaultClientPort = 7524;

    // services: the trace lines, the user side (boxes, waits, print notices) and the data folder.
    TPosChat(QObject *owner, const TillServices &services);
    ~TPosChat() override;

    // The kept connection was lost (it must be assigned).
    TNotifyEvent OnDisconnect;
    // The kept connection is made again after a loss, by the link's own reconnect (unassigned:
    // nothing). Main thread, outside the connect's own waits.
    TNotifyEvent OnReconnect;
    // A reply that carried progress lines is complete (it must be assigned).
    TNotifyEvent OnEndProgress;
    // A progress text arrived (it must be assigned).
    TStringEvent OnRxProgress;
    int ClientPort() const;
    void SetClientPort(int Value);
    // Asks the user for a server address (it must be assigned for ConnectInteractive).
    TGetStringEvent OnGetServerName;

    // What the pushed item notices need: this terminal's store number and the item cache's
    // refresh of all items or of one. Unassigned: store notices are ignored / nothing refreshes.
    TGetStringEvent OnGetStoreNumber;
    TNotifyEvent OnUpdateAllFromServer;
    TStringEvent OnUpdatePLUFromServer;

    // The address to connect to.
    QString ServerName;

    const TillServices &Services() const { return m_services; }
    QTcpSocket *Socket() const { return m_socket; }
    // The address of the connection in progress or made; empty when not connected.
    QString CurrentHost() const;
    bool Connected() const;
    // The kept socket reported an error since the last connect attempt.
    bool SocketError() const { return m_socketError; }

    // Opens the kept connection to ServerName, waiting up to 15 rounds of the user side's YieldFor(1000).
    bool ConnectToServer();
    // Connect waits of every link, for tests: rounds of YieldFor(Base) up to 15 s in all (1 s by
    // default, which makes the 15 rounds).
    static void SetRetryBase(std::chrono::milliseconds Base);
    // Asks until connected (true) or the user quits (the user side's Terminate, false); on success the
    // address is kept in the program folder's Server.INI.
    bool ConnectInteractive();
    // Closes the kept connection (OnDisconnect does not fire, no reconnect follows).
    void Disconnect();

    // What the link does once its kept connection is lost, after OnDisconnect: nothing (Off); the
    // interactive connect 3 retry bases later (Ask, the till's main link); or silent connects 3
    // bases later and then every 10 until one succeeds (Retry: the shopper link, and every link of a
    // program without a user to ask). Main thread.
    enum class TReconnect { Off, Ask, Retry };
    void SetReconnect(TReconnect Mode);
    TReconnect Reconnect() const { return m_reconnect; }
    // The base of the reconnect delays (1 s by default); tests and the headless driver shorten it.
    void SetReconnectBase(std::chrono::milliseconds Base);
    // The timer of the next reconnect (active while one is waiting).
    QTimer *ReconnectTimer() const { return m_reconnectTimer; }

    // One request and its reply; true when the status begins "OK¦". On failure the reply ends
    // with a status line naming the reason. Any thread.
    bool SendQuery(TRxTx &RxTx, int TimeOut);
    // A one-line request; with BugTrack a failure is logged. Any thread.
    bool Tx(const QString &Query, int TimeOut, bool BugTrack);
    // A request (lines split at its line breaks) whose reply's data block becomes Table's file,
    // made by the data module Data. Main thread.
    bool DataSet(TDM &Data, const QString &Request, TDbfDataSet &Table, int TimeOut);
    // The request path as a callable, for a thread made later.
    TSendQueryEvent RequestPath();

    // Acts on one pushed line (print job, item notices).
    void RxBroadcast(const QByteArray &Line);

private:
    struct Target {
        bool connected;
        QString host;
        int port;
    };
    Target target() const;
    bool inMainThread() const;
    void traceStart(const QString &name);
    void traceStop(const QString &name);
    void bugTrack(const QString &text);
    // Runs a socket handler; an exception is logged and shown, never passed to Qt.
    void guarded(const char *where, const std::function<void()> &handler);

    void onConnected();
    void onDisconnected();
    void onError(int error);
    void onReadyRead();
    void onReconnectTimer();
    // The connect's start (false: no source address, nothing started) and end; retry marks a
    // silent retry, settled by endRetry.
    bool beginConnect(bool retry);
    void endConnect(bool ok);
    void endRetry(bool ok);
    // Arms the next silent retry, 10 bases on.
    void retryLater();
    int reconnectDelay(int Bases) const { return int(m_reconnectBase.count()) * Bases; }
    bool exchange(TRxTx &RxTx, int TimeOut);

    TillServices m_services;
    QTcpSocket *m_socket;
    ChatWire::PushLineBuffer m_push;
    bool m_socketError = false;
    bool m_connecting = false;
    bool m_retrying = false;

    mutable std::mutex m_stateMutex;
    bool m_connected = false;
    QString m_currentHost;
    int m_clientPort = DefaultClientPort;

    std::recursive_mutex m_requestMutex;

    TReconnect m_reconnect = TReconnect::Off;
    std::chrono::milliseconds m_reconnectBase{1000};
    QTimer *m_reconnectTimer;
    // Bounds a silent retry's connect (15 s).
    QTimer *m_retryWait;
};

} // namespace norvik
