#include "KeyRouter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace norvik {

namespace {

const QString InstalledName = QStringLiteral("KeyRouter");

// A window's target, a child of the window: it goes with it.
class WindowTarget : public QObject {
public:
    WindowTarget(QWidget *window, TKeyRouter::Target target) : QObject(window), Target(std::move(target)) {}
    TKeyRouter::Target Target;
};

WindowTarget *windowTarget(QWidget *window)
{
    if (!window)
        return nullptr;
    for (QObject *child : window->children())
        if (auto *held = dynamic_cast<WindowTarget *>(child))
            return held;
    return nullptr;
}

} // namespace

void TKeyRouter::SetWindowTarget(QWidget *window, Target target)
{
    WindowTarget *held = windowTarget(window);
    if (!target) {
        delete held;
        return;
    }
    if (held)
        held->Target = std::move(target);
    else if (window)
        new WindowTarget(window, std::move(target));
}

TKeyRouter *TKeyRouter::Installed()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    for (QObject *child : app->children())
        if (auto *router = dynamic_cast<TKeyRouter *>(child); router && router->objectName() == InstalledName)
            return router;
    return nullptr;
}

TKeyRouter *TKeyRouter::Install()
{
    TKeyRouter *router = Installed();
    if (!router && QCoreApplication::instance()) {
        router = new TKeyRouter(QCoreApplication::instance());
        router->setObjectName(InstalledName);
        QCoreApplication::instance()->installEventFilter(router);
    }
    return router;
}

void TKeyRouter::HandBackKeys(QWidget *Closed)
{
    if (!Closed || !Closed->isWindow() || !Closed->isModal())
        return;
    const QWidget *active = QApplication::activeWindow();
    if (active && active != Closed)
        return;
    QWidget *next = QApplication::activeModalWidget();
    if (!next || next == Closed)
        next = Closed->parentWidget() ? Closed->parentWidget()->window() : nullptr;
    if (next && next != Closed && next->isVisible())
        next->activateWindow();
}

bool TKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType())
        HandBackKeys(static_cast<QWidget *>(watched));
    // Only the widget a key is meant for asks the target, not every parent it is passed on to.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        !static_cast<QKeyEvent *>(event)->spontaneous())
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys go to the focus widget of the active window: the window that receives the key is the one
    // whose target answers (a popup of that window has its own).
    if (const WindowTarget *held = windowTarget(static_cast<QWidget *>(watched)->window())) {
        // A copy: the target may register or remove windows.
        const Target target = held->Target;
        return target(*key);
    }
    if (m_target)
        return m_target(*key);
    return QObject::eventFilter(watched, event);
}

} // namespace norvik
