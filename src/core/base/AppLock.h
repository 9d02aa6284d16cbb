#pragma once

#include <QEvent>

namespace norvik {

// Guarded message pump: processes pending events once while keyboard, mouse, touch and tablet
// input is dropped (not deferred). Timers, paints, sockets and posted events keep flowing.
// Main thread only; from any other thread, or without an application object, it does nothing.
class TAppLock {
public:
    TAppLock() = default;
    TAppLock(const TAppLock &) = delete;
    TAppLock &operator=(const TAppLock &) = delete;

    // Only the outermost call on this object pumps; a nested call returns at once.
    // The input filter is installed as the application's newest event filter (so it sees events
    // before the filters installed earlier) and is removed on every path, exceptions included.
    void ProcessMessages();

    int Nesting() const { return m_nesting; }

    // True for the event types dropped while pumping.
    static bool FilterMessage(QEvent::Type type);

private:
    int m_nesting = 0;
};

} // namespace norvik
