#pragma once

#include "till/screen/prompts/RunGuarded.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/foundation/base/TillClock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QEvent;

namespace norvik {

class TStartScreenActions;
class TfChat;
class TfPathForm;
class TfSplash;
class TfWelcome;
class TillModules;
class TillShell;

// The till's start-up from the start screen on: path dialog, data folder, singletons, version,
// splash and the splash sequence. Run() ends with the program ready for its event loop. It owns the
// start screen and its shell (keyboard, progress window, print parts) for the program's run.
class ClientStart {
public:
    explicit ClientStart(const QString &programFolder);
    ~ClientStart();

    // False when the start-up ended (cancelled, abandoned, failed or asked to terminate): the program
    // then ends without entering its event loop, with ExitStatus(). A start-up that cannot complete
    // (a box ended it, or it failed) logs "Start-up abandoned: <reason>". Catches everything.
    bool Run();

    // 0 after a normal end or a start-up the user cancelled; 2 after an abandoned start-up.
    int ExitStatus() const { return m_exitStatus; }

    // Runs the path form when the start-up asks for the paths; none set: its modal dialog. Tests
    // script it.
    void SetPathFormRunner(std::function<int(TfPathForm &form)> runner) { m_pathFormRunner = std::move(runner); }

    // Runs on the modules and the start screen's shell right after the modules are built, before the
    // splash sequence (the client installs the back office there).
    void SetModulesBuilt(std::function<void(TillModules &modules, TillShell &shell)> built)
    {
        m_modulesBuilt = std::move(built);
    }

    TfWelcome *Welcome() const { return m_welcome.get(); }
    TillShell *Shell() const { return m_shell.get(); }
    TfSplash *Splash() const { return m_splash.get(); }
    TfChat *Chat() const { return m_chat.get(); }
    // The till's objects, built once the data folder is known; null before.
    TillModules *Modules() const { return m_modules.get(); }
    // The start screen's actions over the modules; null before.
    TStartScreenActions *Actions() const { return m_actions.get(); }
    // The makers of the start-up's working forms; the screen's own are added when the forms are
    // made, so that a maker registered before Run takes their place.
    StartUpForms &Forms() { return m_forms; }

private:
    void RunSteps();

    QString m_programFolder;
    std::function<int(TfPathForm &form)> m_pathFormRunner;
    std::function<void(TillModules &modules, TillShell &shell)> m_modulesBuilt;
    StartUpForms m_forms;
    bool m_cancelled = false;
    int m_exitStatus = 0;
    // The start screen's idle lock measures from it until the modules are built.
    TillClock m_clock;
    std::unique_ptr<TfWelcome> m_welcome;
    // Over the start screen, which it goes before.
    std::unique_ptr<TillShell> m_shell;
    std::unique_ptr<TillModules> m_modules;
    std::unique_ptr<TStartScreenActions> m_actions;
    std::unique_ptr<TfSplash> m_splash;
    std::unique_ptr<TfChat> m_chat;
};

// Ctrl+Shift+Insert anywhere writes a debug-break report; the key goes on as usual.
class DebugBreakKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QEvent *m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
};

} // namespace norvik
