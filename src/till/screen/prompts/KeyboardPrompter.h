#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <optional>

namespace norvik {

class TfKeyBoard;

// The user side's keyboard questions (money, number, text, password, percent, clerk number). They go
// through one installable prompter, so that tests script the answers; by default the till's
// on-screen keyboard.
class KeyboardPrompter {
public:
    virtual ~KeyboardPrompter() = default;
    virtual Currency money(Currency value, const QString &title) = 0;
    // The money prompt that tells Escape or Cancel (nullopt) from an answer; a prompter that cannot
    // tell them apart answers as money() does.
    virtual std::optional<Currency> moneyOrCancel(Currency value, const QString &title)
    {
        return money(value, title);
    }
    virtual Currency number(Currency value, bool allowNegative, const QString &title) = 0;
    virtual QString text(const QString &textIn, int maxLength, const QString &title) = 0;
    // The text prompt that tells Escape or Cancel (nullopt) from an empty answer; a prompter that
    // cannot tell them apart answers as text() does.
    virtual std::optional<QString> textOrCancel(const QString &textIn, int maxLength, const QString &title)
    {
        return text(textIn, maxLength, title);
    }
    // Upper-cased.
    virtual QString password(const QString &textIn, int maxLength, const QString &title) = 0;
    virtual Currency percent(Currency value, bool allowNegative, const QString &title) = 0;
    // cancelled (when given) tells Escape or Cancel from an empty Accept; cancelKey offers a Cancel
    // key on the keypad.
    virtual QString clerkNumber(const QString &value, bool password, const QString &title,
                                bool *cancelled = nullptr, bool cancelKey = false) = 0;
};

// The installed prompter, or the on-screen keyboard.
KeyboardPrompter &keyboardPrompter();

// Installs a prompter (not owned; null restores the keyboard) and returns the previous one.
KeyboardPrompter *setKeyboardPrompter(KeyboardPrompter *prompter);

// The on-screen keyboard the default prompter asks on: the start screen hands its own while it
// lives; null (or gone): a keyboard made for each question.
void setPrompterKeyBoard(TfKeyBoard *board);
TfKeyBoard *prompterKeyBoard();

} // namespace norvik
