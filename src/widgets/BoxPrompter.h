#pragma once

#include "core/base/Prompter.h"

namespace norvik {

// The big message box. Widgets live in the main thread: a call from another thread runs the box
// there through a blocking queued call and returns its answer. Without a QApplication it answers
// as HeadlessPrompter does.
class BoxPrompter : public Prompter {
public:
    int ask(MsgKind kind, const QString &text, const QString &caption) override;
    void showWait(const QString &text, const QString &caption) override;
    void showCancellableWait(const QString &text, const QString &caption) override;
    bool waitCancelled() override;
    void hideWait() override;

private:
    void wait(const QString &text, const QString &caption, bool cancellable);

    HeadlessPrompter m_headless;
};

// The program's one box prompter.
BoxPrompter &boxPrompter();
// Installs the box prompter and makes MakeDirectory report through it. A program with windows calls
// it at start, once its QApplication exists; without it the message routines answer headless.
void InstallBoxPrompter();

} // namespace norvik
