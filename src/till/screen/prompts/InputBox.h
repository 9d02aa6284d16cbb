#pragma once

#include <QString>

namespace norvik {

// Text questions ("input boxes") of the till's own windows. They go through one installable
// prompter, so that tests script the answers; by default a modal dialog in the main thread.
class InputPrompter {
public:
    virtual ~InputPrompter() = default;
    // The text the user typed, or def when the question was cancelled.
    virtual QString inputBox(const QString &caption, const QString &prompt, const QString &def) = 0;
};

// Asks through the installed prompter. Without widgets (no QApplication) the answer is def.
QString InputBox(const QString &caption, const QString &prompt, const QString &def);

// Installs a prompter (not owned; null restores the dialog) and returns the previous one.
InputPrompter *setInputPrompter(InputPrompter *prompter);

} // namespace norvik
