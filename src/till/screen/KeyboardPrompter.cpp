/*
 * Answers questions for money, numbers, texts, passwords and clerk numbers through an on-screen
 * keyboard. keyboardPrompter() hands out the prompter installed with setKeyboardPrompter(), or the
 * built-in one while none is installed. The built-in one passes its questions to ask(), which
 * picks the board and runs the call on it. The installed pointer is shared by the whole program
 * and not owned, so a prompter must be replaced before it is destroyed.
 */
#include "KeyboardPrompter.h"

#include "KeyBoard.h"
#include "TfWelcome.h"

#include <QApplication>
#include <memory>

namespace norvik {

namespace {

KeyboardPrompter *installedKeyboard = nullptr;

// The start screen's keyboard, or one for this question while there is none.
class KeyBoardAnswers : public KeyboardPrompter {
public:
    // The board is looked up anew for each question. One made here is gone once f returns, so
    // whatever is needed from it must be read inside f.
    template <typename F>
    static auto ask(F &&f)
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *welcome = dynamic_cast<TfWelcome *>(window))
                return f(welcome->KeyBoard());
        TfKeyBoard board(QApplication::activeWindow());
        return f(board);
    }
    Currency money(Currency value, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetMoney(title, {}, 0, value); });
    }
    Currency number(Currency value, bool allowNegative, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetFloat(allowNegative, title, value); });
    }
    QString text(const QString &textIn, int maxLength, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetText(textIn, maxLength, true, title); });
    }
    std::optional<QString> textOrCancel(const QString &textIn, int maxLength, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) -> std::optional<QString> {
            QString entry = k.GetText(textIn, maxLength, true, title);
            // Keeps a cancel apart from an empty text that was confirmed.
            if (k.cancelled())
                return std::nullopt;
            return entry;
        });
    }
    QString password(const QString &textIn, int maxLength, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetPassword(textIn, maxLength, title); });
    }
    Currency percent(Currency value, bool allowNegative, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetPercent(allowNegative, title, false, false, {}, value); });
    }
    QString clerkNumber(const QString &value, bool password, const QString &title, bool *cancelled) override
    {
        return ask([&](TfKeyBoard &k) {
            QString entry = k.GetClerkNumber(value, password, title);
            if (cancelled)
                *cancelled = k.cancelled();
            return entry;
        });
    }
};

} // namespace

KeyboardPrompter &keyboardPrompter()
{
    static KeyBoardAnswers keyboard;
    return installedKeyboard ? *installedKeyboard : keyboard;
}

// Returns the prompter that was replaced, so the caller can put it back; null brings back the
// built-in one.
KeyboardPrompter *setKeyboardPrompter(KeyboardPrompter *prompter)
{
    KeyboardPrompter *previous = installedKeyboard;
    installedKeyboard = prompter;
    return previous;
}

} // namespace norvik
