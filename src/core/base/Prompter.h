#pragma once

#include <QString>

#include <functional>

namespace norvik {

// The questions the message routines ask; each shows its own set of buttons.
enum class MsgKind { Ok, Cancel, YesNo, YesNoCancel };

// Modal results of the message box's buttons (Ok is the Yes button captioned "&Ok").
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrCancel = 2;

// Every message routine goes through one prompter: the headless one unless a program installs
// another (the big box of the widgets library in programs with windows, a scripted one in tests).
// Routines may be called from any thread; a prompter gets the calls in the calling thread.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows Text under Caption and returns the modal result of the button that ended it.
    virtual int ask(MsgKind kind, const QString &text, const QString &caption) = 0;
    // Shows a notice without buttons and returns at once; it stays until hideWait.
    virtual void showWait(const QString &text, const QString &caption) = 0;
    virtual void hideWait() = 0;
    // As showWait with a Cancel button; waitCancelled lets the events pending run (the box is modal,
    // so only its Cancel and keys can answer) and tells whether it was pressed since (a prompter
    // without one: never).
    virtual void showCancellableWait(const QString &text, const QString &caption)
    {
        showWait(text, caption);
    }
    virtual bool waitCancelled() { return false; }
};

// Answers without a window: logs each message as one line and gives the answer that changes
// nothing: 6 for Ok (its only button), 7 for Yes/No, 2 for Cancel and Yes/No/Cancel.
class HeadlessPrompter : public Prompter {
public:
    using Sink = std::function<void(const QString &line)>;
    // Without a sink the lines go to standard error.
    explicit HeadlessPrompter(Sink sink = {});
    int ask(MsgKind kind, const QString &text, const QString &caption) override;
    void showWait(const QString &text, const QString &caption) override;
    void hideWait() override {}

    static int answerFor(MsgKind kind);

private:
    void log(const QString &caption, const QString &text);
    Sink m_sink;
};

// The prompter in use (a headless one writing to standard error unless another was installed).
Prompter &currentPrompter();
// Installs a prompter (not owned; null restores the headless one) and returns the previous one
// (null for the headless one). Install before other threads may ask.
Prompter *setPrompter(Prompter *prompter);

} // namespace norvik

// The message routines of MiscFuncs: both programs show their messages and questions through them.
// They go through the current prompter and may be called from any thread.
namespace norvik::MiscFuncs {

// Ok only; the modal result (6).
int MessageOk(const QString &text, const QString &caption);
// Cancel only, Escape presses it; the modal result (2).
int MessageCancel(const QString &text, const QString &caption);
// True when Yes was pressed.
bool MessageYesNo(const QString &text, const QString &caption);
// 6 Yes, 7 No, 2 Cancel.
int MessageYesNoCancel(const QString &text, const QString &caption);
// A notice without buttons that stays up until MessageHide; returns at once.
void MessageWait(const QString &text, const QString &caption);
// The same notice with a Cancel button; WaitCancelled runs the events pending (the box's own
// input; the box is modal) and tells whether it was pressed.
void MessageWaitCancellable(const QString &text, const QString &caption);
bool WaitCancelled();
void MessageHide();

} // namespace norvik::MiscFuncs
