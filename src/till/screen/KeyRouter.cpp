#include "KeyRouter.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

namespace norvik {

namespace {
QPointer<TKeyRouter> &installedRouter()
{
    static QPointer<TKeyRouter> router;
    return router;
}
QHash<QWidget *, TKeyRouter::Target> &windowTargets()
{
    static QHash<QWidget *, TKeyRouter::Target> targets;
    return targets;
}
} // namespace

void TKeyRouter::SetWindowTarget(QWidget *window, Target target)
{
    if (target)
        windowTargets().insert(window, std::move(target));
    else
        windowTargets().remove(window);
}

TKeyRouter *TKeyRouter::Installed()
{
    return installedRouter();
}

TKeyRouter *TKeyRouter::Install()
{
    if (!installedRouter() && QCoreApplication::instance()) {
        installedRouter() = new TKeyRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installedRouter());
    }
    return installedRouter();
}

bool TKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // Only the widget a key is meant for asks the target, not every parent it is passed on to.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        !static_cast<QKeyEvent *>(event)->spontaneous())
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys go to the focus widget of the active window: the window that receives the key is the one
    // whose target answers (a popup of that window has its own).
    const auto it = windowTargets().constFind(static_cast<QWidget *>(watched)->window());
    if (it != windowTargets().constEnd()) {
        // A copy: the target may register or remove windows.
        const Target target = it.value();
        return target(*key);
    }
    if (m_target)
        return m_target(*key);
    return QObject::eventFilter(watched, event);
}

} // namespace norvik
