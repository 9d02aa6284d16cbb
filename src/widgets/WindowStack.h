#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace norvik {

// The stacking of the program's boxes and dialogs. Without a window manager (a kiosk till) X puts
// every window it maps on top of the others, so a window shown again after a box (a rebuilt sales
// or payment window) would cover the box and the till would look frozen. The stack keeps the boxes
// (windows that stay on top) and the modal windows in the order they were shown, a window's own
// boxes after it, and each time another window is shown or raised raises them again over it, oldest first
// (each with the other windows it owns, such as its menus, right over it):
// the newest box is the topmost window. With a window manager the raise does no harm.
//
// Main thread only. Install once the QApplication exists; the box prompter installs it.
class TWindowStack : public QObject {
    Q_OBJECT
public:
    // The stack filtering the application's events (made on first call).
    static TWindowStack *Install();
    // The window a box or dialog asked now belongs over: the active modal window, else the active
    // window, else the newest stacked window on screen; never Except nor one of its children. Null
    // when no window shows.
    static QWidget *Asker(const QWidget *Except = nullptr);

    // The stacked windows on screen, bottom first, as the last restack raised them.
    QList<QWidget *> Raised() const { return m_raised; }
    // True while a restack waits for the event loop (after a window was shown or raised).
    bool Pending() const { return m_timer.isActive(); }
    // Raises the stacked windows now.
    void Restack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TWindowStack(QObject *parent);
    static bool stacked(const QWidget *w);
    void queueRestack();

    QList<QPointer<QWidget>> m_shown; // oldest first
    QList<QWidget *> m_raised;
    QTimer m_timer;
    bool m_raising = false;
};

} // namespace norvik
