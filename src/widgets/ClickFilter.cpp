/*
 * An event filter that turns a mouse release over its widget into a call of a stored action,
 * subject to an optional condition.
 */
#include "ClickFilter.h"

#include <QEvent>
#include <QWidget>

namespace norvik {

ClickFilter::ClickFilter(QWidget *Watched, std::function<void()> Action, Release After, std::function<bool()> When)
    : QObject(Watched), m_action(std::move(Action)), m_after(After), m_when(std::move(When))
{
    // Watched must not be null, as it is used unchecked.
    Watched->installEventFilter(this);
}

bool ClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease || (m_when && !m_when()))
        return QObject::eventFilter(watched, event);
    const bool taken = m_after == Release::Taken; // the action may close the widget, and this with it
    m_action();
    return taken;
}

} // namespace norvik
