#include "WindowStack.h"

#include <QApplication>
#include <QEvent>

namespace norvik {

namespace {

// True when Owner is Window's parent, or its parent's, at any level across windows.
bool owns(const QWidget *Owner, const QWidget *Window)
{
    for (const QWidget *p = Window->parentWidget(); p; p = p->parentWidget())
        if (p == Owner)
            return true;
    return false;
}

bool transientKind(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

} // namespace

TWindowStack::TWindowStack(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("WindowStack"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TWindowStack::Restack);
}

TWindowStack *TWindowStack::Install()
{
    static QPointer<TWindowStack> installed;
    if (!installed && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        installed = new TWindowStack(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
    return installed;
}

bool TWindowStack::stacked(const QWidget *w)
{
    return w->isWindow() && !transientKind(w)
           && (w->isModal() || w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

QWidget *TWindowStack::Asker(const QWidget *Except)
{
    auto usable = [Except](QWidget *w) {
        return w && w->isVisible() && w != Except && !(Except && owns(Except, w)) && !transientKind(w);
    };
    if (QWidget *modal = QApplication::activeModalWidget(); usable(modal))
        return modal;
    if (QWidget *active = QApplication::activeWindow(); usable(active))
        return active;
    if (TWindowStack *stack = Install()) {
        for (qsizetype i = stack->m_shown.size() - 1; i >= 0; --i)
            if (QWidget *w = stack->m_shown[i]; usable(w))
                return w;
    }
    return nullptr;
}

bool TWindowStack::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!w->isWindow() || transientKind(w))
        return false;
    if (event->type() == QEvent::Show) {
        m_shown.removeAll(w);
        if (stacked(w))
            m_shown.append(w);
        queueRestack();
    } else if (event->type() == QEvent::Hide) {
        m_shown.removeAll(w);
    } else if (event->type() == QEvent::ZOrderChange && !m_raising && !m_raised.isEmpty()
               && m_raised.last() != w && !owns(m_raised.last(), w)) {
        queueRestack(); // a window raised over the boxes
    }
    return false;
}

void TWindowStack::queueRestack()
{
    // After the window is mapped: the show event comes before the window system is asked. A timer,
    // not a posted call, so that a loop run from inside a posted call restacks too.
    if (!m_timer.isActive())
        m_timer.start();
}

void TWindowStack::Restack()
{
    m_timer.stop();
    QList<QWidget *> order;
    for (const QPointer<QWidget> &p : std::as_const(m_shown)) {
        QWidget *w = p.data();
        if (!w || !w->isVisible())
            continue;
        // A window's own boxes shown before it (re)appeared stay over it.
        QList<QWidget *> own;
        for (auto it = order.begin(); it != order.end();) {
            if (owns(w, *it)) {
                own.append(*it);
                it = order.erase(it);
            } else {
                ++it;
            }
        }
        order.append(w);
        order.append(own);
    }
    // The other windows a stacked window owns (its menus, its tool windows) stay right over it.
    const QList<QWidget *> stackedOrder = order;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *owner : stackedOrder) {
        qsizetype at = order.indexOf(owner) + 1;
        for (QWidget *w : tops) {
            if (!w->isVisible() || stacked(w) || order.contains(w))
                continue;
            QWidget *nearest = nullptr;
            for (QWidget *p = w->parentWidget(); p && !nearest; p = p->parentWidget())
                if (stackedOrder.contains(p->window()))
                    nearest = p->window();
            if (nearest == owner)
                order.insert(at++, w);
        }
    }
    // Platforms without a stacking order (offscreen) keep the order only.
    static const bool stacking = QGuiApplication::platformName() != QLatin1String("offscreen")
                                 && QGuiApplication::platformName() != QLatin1String("minimal");
    m_raising = true;
    for (QWidget *w : std::as_const(order))
        if (stacking)
            w->raise();
    m_raising = false;
    m_raised = order;
}

} // namespace norvik
