#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace norvik {

// The application's key hook: every key press of the till passes the target of the active window
// first (the sales form and the payment form register one each), else the general target; a target
// that answers true swallows the key. Without a target every key goes on as usual.
class TKeyRouter : public QObject {
public:
    using Target = std::function<bool(QKeyEvent &)>;

    explicit TKeyRouter(QObject *parent = nullptr) : QObject(parent) {}
    void SetTarget(Target target) { m_target = std::move(target); }
    bool HasTarget() const { return bool(m_target); }
    // The target of the keys a window receives (those of its active focus widget), held by the window
    // and gone with it; an empty target removes it.
    static void SetWindowTarget(QWidget *window, Target target);

    // The application's router (a child of the application object), installed by the start-up;
    // null before.
    static TKeyRouter *Installed();
    // Installs a router on the application once; later calls return the same one.
    static TKeyRouter *Install();

    // A modal window that closed while it held the keys hands them to the modal window still open
    // (else to its owner's window), as Windows gives them back to a dialog's owner. Without a window
    // manager (a kiosk till) nothing else does, and a scanner's codes would go nowhere until a tap.
    // The installed router does this on every window's hide; main thread.
    static void HandBackKeys(QWidget *Closed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Target m_target;
};

} // namespace norvik
