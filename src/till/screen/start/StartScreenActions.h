#pragma once

#include <QString>
#include <functional>

namespace norvik {

class TfKeyBoard;
class TfWelcome;
class TillClock;
class TillModules;

// The start screen's buttons and idle lock over the till's modules: Main Screen, Setup / Options,
// Utilities, Reports, Supplies, the lock's tick, and what the screen's user side reads of the
// modules (the beep setting, the take-away number, the own keyboard's settings, the clock). The
// client's start-up makes it once the modules exist and hands it to the screen, whose buttons stay
// disabled until then; screen and modules outlive it. Main thread.
class TStartScreenActions {
public:
    TStartScreenActions(TfWelcome &Screen, TillModules &Modules);
    TStartScreenActions(const TStartScreenActions &) = delete;
    TStartScreenActions &operator=(const TStartScreenActions &) = delete;

    // Main Screen: refused for terminal 0; otherwise the sale readied, the item cache updated and the
    // sales form run, the devices closed and the screen shown again (also after an exception, which
    // goes on).
    void Main();
    // Setup / Options and Utilities for a manager's ID; Reports for the ID entered; Supplies.
    void Setup();
    void Utilities();
    void Reports();
    void Supplies();
    // The idle lock: after Options:LogonTimeout minutes without input the own keypad asks
    // TfWelcome::LockedTitle until a manager's ID.
    void LockTick();

    // Shared Options:Beep.
    bool BeepOn() const;
    // The take-away number from the server (blank while the data module is not open).
    QString PizzaNo() const;
    // The till's settings for a keyboard of the screen's own.
    void FitKeyBoard(TfKeyBoard &Board) const;
    // The modules' clock, which the idle lock measures with.
    TillClock &Clock() const;

private:
    // "Enter Clerk ID" on the screen's own keyboard, trimmed.
    QString ClerkId();
    // "Enter Clerk ID" on the own keyboard; runs action with a manager current, the clerk before
    // current again afterwards. A known clerk who is not a manager is told that What needs the
    // Manager right.
    void AsManager(const QString &What, const std::function<void()> &action);

    TfWelcome &m_screen;
    TillModules &m_modules;
};

} // namespace norvik
