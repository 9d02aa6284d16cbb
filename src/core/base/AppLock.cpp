/*
 * Runs one pass of the Qt event loop while a filter on the application object swallows user input.
 * ProcessMessages counts its nesting and installs the filter for the outermost call; the filter
 * hands each event's type to FilterMessage for the verdict.
 */
#include "AppLock.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace norvik {

namespace {

class InputDropFilter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // True ends the event's delivery here, so its receiver does not get it later either.
        return TAppLock::FilterMessage(event->type());
    }
};

} // namespace

bool TAppLock::FilterMessage(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

void TAppLock::ProcessMessages()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    struct Level {
        int &nesting;
        explicit Level(int &n) : nesting(n) { ++nesting; }
        ~Level() { --nesting; }
    } level(m_nesting);
    // A handler run by processEvents may call back into this object: m_nesting is then 2, and the
    // count falls back to 1 on return.
    if (m_nesting != 1)
        return;
    InputDropFilter filter;
    // Declared after filter, so destroyed before it: the application lets go of the filter while
    // it still exists.
    struct Installed {
        QCoreApplication *app;
        QObject *filter;
        Installed(QCoreApplication *a, QObject *f) : app(a), filter(f) { app->installEventFilter(filter); }
        ~Installed() { app->removeEventFilter(filter); }
    } installed(app, &filter);
    QCoreApplication::processEvents();
}

} // namespace norvik
