#include "KeyRouter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace norvik {

namespace {
QPointer<TKeyRouter> &installed()
{
    static QPointer<TKeyRouter> router;
    return router;
}
} // namespace

TKeyRouter *TKeyRouter::Installed()
{
    return installed();
}

TKeyRouter *TKeyRouter::Install()
{
    if (!installed() && QCoreApplication::instance()) {
        installed() = new TKeyRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed());
    }
    return installed();
}

bool TKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // Only the widget a key is meant for asks the target, not every parent it is passed on to.
    if (event->type() == QEvent::KeyPress && m_target && watched->isWidgetType() &&
        static_cast<QKeyEvent *>(event)->spontaneous())
        return m_target(*static_cast<QKeyEvent *>(event));
    return QObject::eventFilter(watched, event);
}

} // namespace norvik
