#pragma once

#include <QString>
#include <functional>

namespace norvik {

// The questions and boxes of the server's windows. They go through one replaceable handler so that
// tests script the answers.
enum class PromptKind { Question, Information, Error, Warning };

struct TServerPromptHandler {
    // Question: true for Yes. Other kinds: an OK box; the result is ignored.
    std::function<bool(PromptKind kind, const QString &text, const QString &caption)> prompt;
};

void SetServerPromptHandler(TServerPromptHandler handler);
bool ServerAskYesNo(const QString &text, const QString &caption);
void ServerShowMessage(const QString &text, const QString &caption, PromptKind kind = PromptKind::Information);

} // namespace norvik
