/*
 * Builds the server's parts, brings its two listeners online and takes them down again in a fixed
 * order. The constructor wires the parts with lambdas; start() needs a data folder before the
 * modules start, and m_timer1 then leads through onlineTimer() and the start-up to going online. A
 * request passes from a listener to the dispatcher while m_running counts it, and text for the
 * clients goes out through PushToClients(). shutdown() shuts the gate with m_closing, waits for
 * m_running and frees the listeners before the modules stop.
 */
#include "server/app/ServerMain.h"

#include "core/base/Cp1252.h"
#include "core/base/MiscFuncs.h"
#include "core/base/Prompter.h"
#include "server/app/ServerModules.h"
#include "server/protocol/Dispatcher.h"
#include "server/protocol/MessageChannel.h"
#include "server/protocol/PeerGate.h"
#include "server/protocol/ServerListeners.h"
#include "server/protocol/StatusLog.h"
#include "server/protocol/XRSocket.h"

#include <QTime>
#include <cstring>
#include <chrono>
#include <thread>

namespace norvik {

namespace {

void log(const QString &text)
{
    StatusLog(Cp1252::fromUnicode(text));
}

// Counts a request while it runs, so that the end can wait for it.
struct RunningRequest {
    std::atomic<int> &count;
    explicit RunningRequest(std::atomic<int> &c) : count(c) { ++count; }
    ~RunningRequest() { --count; }
};

} // namespace

// The modules take the dispatcher, and the start-up takes the modules and their settings, so these
// three members must stay declared in that order. Hooks and network functions are set before
// ReadDataPath() runs, while m_listeners is still null; this is why the methods behind them test
// it.
ServerMain::ServerMain(Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_dispatcher(std::make_unique<TRequestDispatcher>()),
      m_modules(std::make_unique<ServerModules>(m_options.configDir, *m_dispatcher,
                                                [this](const QByteArray &text) { PushToClients(text); })),
      m_startup(m_options.configDir, m_modules->settings(), m_modules.get())
{
    // A folder that cannot be made is reported through the message routines.
    MiscFuncs::SetFailureReporter(
        [](const QString &text, const QString &caption) { MiscFuncs::MessageOk(text, caption); });
    m_dispatcher->SetDebug(m_modules->config().DebugEnabled());

    ServerStartup::Hooks hooks;
    hooks.statusLog = log;
    hooks.dataPathChanged = [this](const QString &path) { dataPathChanged(path); };
    hooks.underMainLock = [](const std::function<void()> &body) {
        std::lock_guard lock(TRequestDispatcher::MainLock());
        body();
    };
    m_startup.setHooks(hooks);
    ServerStartup::Network network;
    network.activeConnections = [this] { return activeConnections(); };
    network.goOnline = [this] { goOnline(); };
    network.goOffline = [this] { goOffline(); };
    m_startup.setNetwork(network);

    // The data folder is read before anything else; the status log follows it when it is valid.
    m_startup.ReadDataPath();
    log(QStringLiteral("Server Startup"));

    TServerListeners::ClientHooks clients;
    clients.connected = [this](const std::string &peer) {
        emit clientConnected(QString::fromStdString(peer));
    };
    clients.disconnected = [this](const std::string &peer) {
        emit clientDisconnected(QString::fromStdString(peer));
    };
    m_listeners = std::make_unique<TServerListeners>(
        m_options.portBase,
        [this](TSvrRxTx &connection) {
            // Counted before m_closing is tested. shutdown() sets the flag first and reads the
            // count afterwards, so a request either sees the flag here or is seen and waited for
            // there.
            RunningRequest running(m_running);
            if (m_closing)
                return; // the server is ending: no new request starts
            m_dispatcher->DispatchRequest(connection);
        },
        clients);
    m_channel = std::make_unique<TMessageChannel>(m_dispatcher->AtomMessage());
    m_channel->SetQueueOne(
        [this](const QByteArray &store, const QByteArray &item) { m_modules->queueOneItem(store, item); });

    m_timer1.setSingleShot(true);
    m_timer1.setInterval(m_options.onlineDelayMs);
    connect(&m_timer1, &QTimer::timeout, this, &ServerMain::onlineTimer);
    // Unlike m_timer1, which waits for startOnlineTimer(), this timer runs from construction, so
    // the connection text is also reported while the server is offline.
    m_timer2.setInterval(m_options.tickMs);
    connect(&m_timer2, &QTimer::timeout, this, &ServerMain::tick);
    m_timer2.start();
}

ServerMain::~ServerMain()
{
    shutdown();
}

void ServerMain::dataPathChanged(const QString &dataPath)
{
    SetStatusLogDataPath(dataPath);
    m_dispatcher->SetDataPath(dataPath);
}

bool ServerMain::start()
{
    // On false m_started stays unset, and shutdown() then neither stops modules nor writes the
    // config back.
    if (!m_startup.findDataPath())
        return false;
    m_started = true;
    m_startup.announceStarted();
    // A channel that does not open is only logged; the server starts without it.
    if (!m_channel->Open(m_options.configDir))
        log(QStringLiteral("The window-message socket could not be opened in ") + m_options.configDir);
    m_startup.startModules();
    return true;
}

void ServerMain::startOnlineTimer()
{
    if (!m_shutDown)
        m_timer1.start();
}

void ServerMain::onlineTimer()
{
    m_timer1.stop();
    // A failure kept by the start-up ends the attempt here, before a listener is touched, so the
    // server stays offline.
    if (!m_startup.failure().isEmpty()) {
        fail(QStringLiteral("Could not open the general tables: ") + m_startup.failure());
        return;
    }
    if (m_startup.goOnline())
        emit hideRequested();
}

// The reason goes to the window's box, or headless to stderr and the status log.
void ServerMain::fail(const QString &reason)
{
    // Stored before the message and the signal, so that whoever reacts to them already finds it in
    // failure().
    m_failure = reason;
    if (m_startup.prompts().message)
        m_startup.prompts().message(reason, QStringLiteral("Norvik_Server"));
    else
        log(reason);
    emit startFailed(reason);
}

void ServerMain::setStatus(bool online)
{
    // Set first, because statusText() reads it for the signal.
    m_online = online;
    emit statusChanged(statusText());
}

QString ServerMain::statusText() const
{
    return m_online ? QStringLiteral("Server: ONLINE") : QStringLiteral("Server: OFFLINE");
}

void ServerMain::goOnline()
{
    if (m_shutDown)
        return;
    // The limits and the listed tills are read on each call, so changed settings take effect the
    // next time the server goes online.
    m_listeners->List().SetMaxPerPeer(m_modules->settings().readPositive(
        QStringLiteral("Network"), QStringLiteral("MaxPerPeer"), TListenerList::DefaultMaxPerPeer));
    m_listeners->List().SetRequestSeconds(m_modules->settings().readPositive(
        QStringLiteral("Network"), QStringLiteral("RequestSeconds"), TListenerList::DefaultRequestSeconds));
    m_listeners->List().SetListedTills(ListedTills(AllowedPeersOf(&m_modules->settings(), nullptr)));
    // Base, then base + 1; the first that cannot listen is named.
    for (TXRTCPServer *listener : {&m_listeners->Server(), &m_listeners->Second()}) {
        try {
            listener->SetActive(true);
        } catch (const EXRSocketError &e) {
            // An error with a system code is shown by its system text, one with code 0 by the
            // exception's own text.
            const QString why = e.code() ? QString::fromLocal8Bit(std::strerror(e.code()))
                                         : QString::fromLocal8Bit(e.what());
            const QString reason = QStringLiteral("Could not start serving: socket error %1 (%2) on port %3")
                                       .arg(why)
                                       .arg(e.code())
                                       .arg(listener->Port());
            // Both or none: with base 7524, when 7524 listens and 7525 is taken, 7524 is closed
            // again and the reason names port 7525.
            m_listeners->SetActive(false);
            fail(reason);
            return;
        }
    }
    // Reached only when both ports listen, so an earlier failure is forgotten no sooner than that.
    m_failure.clear();
    setStatus(true);
}

void ServerMain::goOffline()
{
    if (m_listeners)
        m_listeners->SetActive(false);
    // The status signal is sent only on a real change; a repeated call, or one before going
    // online, stays silent.
    if (m_online)
        setStatus(false);
}

QString ServerMain::connectionsText() const
{
    return QStringLiteral("Connections : ")
           + (m_listeners ? QString::fromLatin1(m_listeners->List().ConnectionsText())
                          : QStringLiteral("0 / 0"));
}

int ServerMain::activeConnections() const
{
    return m_listeners ? m_listeners->List().ActiveCount() : 0;
}

void ServerMain::PushToClients(const QByteArray &text)
{
    // Without listeners, during construction and after shutdown(), the text is dropped.
    if (m_listeners)
        m_listeners->PushToClients(text);
}

void ServerMain::tick()
{
    emit connectionsChanged(connectionsText());
    // The count runs from 1 to 6 and starts over. With the default tick of 1000 ms a line such as
    // "TIME\xA6" followed by "14:05:09" goes out every six seconds.
    if (++m_ticks >= 6) {
        m_ticks = 0;
        PushToClients(QByteArray("TIME\xA6")
                      + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toLatin1());
    }
}

void ServerMain::shutdown()
{
    if (m_shutDown)
        return;
    // Set before anything is stopped: startOnlineTimer() and goOnline() test it, so the server
    // cannot come back online during or after the end. The destructor's call then returns at once
    // if the end has already run.
    m_shutDown = true;
    m_closing = true;
    m_timer1.stop();
    m_timer2.stop();
    goOffline();

    // Requests already running finish and send their replies, within bounds.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.shutdownWaitMs);
    // Looks every 10 ms and gives up at the deadline, 3000 ms by default, even if the count has
    // not reached 0.
    while (m_running.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    log(QStringLiteral("Server Shutdown"));
    // The item loader's worker pushes to the listeners' connections: it ends before they go.
    if (m_started)
        m_modules->itemLoaderStop();
    m_channel.reset();
    m_listeners.reset();
    if (m_started) {
        m_startup.stopModules();
        m_modules->config().save();
    }
}

} // namespace norvik
