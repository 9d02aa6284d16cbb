#pragma once

#include "server/app/ServerStartup.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

namespace norvik {

class ServerModules;
class TMessageChannel;
class TRequestDispatcher;
class TServerListeners;
class TSvrRxTx;

// The running server without its window: the dispatcher, the owner of the modules, the start-up
// sequence, the two listeners with the connection list, the window-message channel, the timers that
// bring the listeners online and push the time, and the orderly end. The window (or the headless
// front) shows what it reports through its signals and answers its questions through the start-up's
// prompts.
class ServerMain : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString configDir;
        int portBase = 7524;
        int onlineDelayMs = 1000; // Timer1: after the window is first shown
        int tickMs = 1000;        // Timer2: the time is pushed every sixth tick
        int shutdownWaitMs = 3000; // within the stop signal's hard stop (SignalWatcher)
    };

    // Writes "Server Startup" (when the data folder in Halcyon.cfg is valid, the log is there).
    explicit ServerMain(Options options, QObject *parent = nullptr);
    ~ServerMain() override;

    ServerStartup &startup() { return m_startup; }
    ServerModules &modules() { return *m_modules; }
    TRequestDispatcher &dispatcher() { return *m_dispatcher; }
    TServerListeners &listeners() { return *m_listeners; }
    const Options &options() const { return m_options; }

    // Program start: finds and applies the data folder, opens the message channel and starts the
    // modules. False: no valid data folder was found or chosen (the program ends).
    bool start();
    // Timer1: switched on when the window is first shown (headless: right after start).
    void startOnlineTimer();

    void goOnline();
    void goOffline();
    bool online() const { return m_online; }
    // Why the server could not start serving; empty while nothing failed.
    const QString &failure() const { return m_failure; }
    QString statusText() const;
    QString connectionsText() const;
    int activeConnections() const;

    // Appends CR LF and queues the text on every connection of the push port.
    void PushToClients(const QByteArray &text);

    // The orderly end: listeners off (base + 1, then base), running requests finish (bounded),
    // "Server Shutdown", item loader stopped, channel, listeners and connection list freed, modules
    // stopped, ServerConfig.ini written back. Runs once.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

signals:
    void statusChanged(const QString &text);      // "Server: ONLINE" / "Server: OFFLINE"
    void connectionsChanged(const QString &text); // "Connections : n / m"
    void clientConnected(const QString &address);
    void clientDisconnected(const QString &address);
    void hideRequested(); // [UI] Autohide on going online
    // The server could not start serving (a listener could not start, or the general tables
    // could not be opened or checked): the reason, naming the port or the table. It stays offline.
    void startFailed(const QString &reason);
    void debugChanged(bool on);

private:
    void onlineTimer();
    void tick();
    void setStatus(bool online);
    void dataPathChanged(const QString &dataPath);
    void fail(const QString &reason);

    Options m_options;
    std::unique_ptr<TRequestDispatcher> m_dispatcher;
    std::unique_ptr<ServerModules> m_modules;
    ServerStartup m_startup;
    std::unique_ptr<TServerListeners> m_listeners;
    std::unique_ptr<TMessageChannel> m_channel;
    QString m_failure;
    QTimer m_timer1;
    QTimer m_timer2;
    int m_ticks = 0;
    bool m_online = false;
    bool m_shutDown = false;
    bool m_started = false;
    std::atomic<int> m_running{0};
    std::atomic<bool> m_closing{false};
};

} // namespace norvik
