/*
 * Keeps one process-wide set of window hooks as an immutable object behind an atomic shared
 * pointer, and routes work and messages between threads. Setting hooks swaps the whole set; a
 * reader's pointer keeps the set it loaded alive until it is done.
 */
#include "server/protocol/ServerUi.h"

#include "server/protocol/StatusLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>

namespace norvik {

namespace {

// Replaced whole by SetServerUiHooks; readers share the current set.
std::atomic<std::shared_ptr<const TServerUiHooks>> g_hooks{std::make_shared<const TServerUiHooks>()};

} // namespace

void SetServerUiHooks(TServerUiHooks hooks)
{
    g_hooks.store(std::make_shared<const TServerUiHooks>(std::move(hooks)));
}

TServerUiHooks ServerUiHooks()
{
    return *g_hooks.load();
}

std::shared_ptr<const TServerUiHooks> SharedServerUiHooks()
{
    return g_hooks.load();
}

bool ServerWindowVisible()
{
    // One load serves both the test and the call, so a set swapped in between cannot empty the
    // hook just tested.
    const std::shared_ptr<const TServerUiHooks> hooks = g_hooks.load();
    return hooks->windowVisible && hooks->windowVisible();
}

bool InMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunInMainThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    // Queued even when the caller is the main thread, so fn never runs inside this call.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void ServerMessage(const QByteArray &text, const QByteArray &caption)
{
    const TServerUiHooks hooks = ServerUiHooks();
    if (hooks.messageBox && InMainThread()) {
        hooks.messageBox(text, caption);
        return;
    }
    StatusLog(caption + " : " + text);
}

} // namespace norvik
