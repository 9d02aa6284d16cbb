#include "server/protocol/ServerUi.h"

#include "server/protocol/StatusLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <mutex>

namespace norvik {

namespace {

std::mutex g_mutex;
TServerUiHooks g_hooks;

} // namespace

void SetServerUiHooks(TServerUiHooks hooks)
{
    std::lock_guard lock(g_mutex);
    g_hooks = std::move(hooks);
}

TServerUiHooks ServerUiHooks()
{
    std::lock_guard lock(g_mutex);
    return g_hooks;
}

bool ServerWindowVisible()
{
    std::function<bool()> visible;
    {
        std::lock_guard lock(g_mutex);
        visible = g_hooks.windowVisible;
    }
    return visible && visible();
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
