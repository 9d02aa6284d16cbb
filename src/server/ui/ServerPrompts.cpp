/*
 * Sends questions and message boxes through one process-wide handler, falling back to plain Qt
 * message boxes while none is set. The two public functions differ only in the kind they pass and
 * in whether they return the answer.
 */
#include "ServerPrompts.h"

#include <QMessageBox>

namespace norvik {

namespace {

TServerPromptHandler &handler()
{
    static TServerPromptHandler h;
    return h;
}

bool defaultPrompt(PromptKind kind, const QString &text, const QString &caption)
{
    switch (kind) {
    case PromptKind::Question:
        // No is the default button, so a bare Enter answers false.
        return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    case PromptKind::Error:
        QMessageBox::critical(nullptr, caption, text);
        return false;
    case PromptKind::Warning:
        QMessageBox::warning(nullptr, caption, text);
        return false;
    case PromptKind::Information:
        QMessageBox::information(nullptr, caption, text);
        return false;
    }
    return false;
}

bool prompt(PromptKind kind, const QString &text, const QString &caption)
{
    // Works on a copy, so the callable stays alive while it runs even if it installs another
    // handler.
    const TServerPromptHandler h = handler();
    return h.prompt ? h.prompt(kind, text, caption) : defaultPrompt(kind, text, caption);
}

} // namespace

void SetServerPromptHandler(TServerPromptHandler h)
{
    handler() = std::move(h);
}

bool ServerAskYesNo(const QString &text, const QString &caption)
{
    return prompt(PromptKind::Question, text, caption);
}

void ServerShowMessage(const QString &text, const QString &caption, PromptKind kind)
{
    prompt(kind, text, caption);
}

} // namespace norvik
