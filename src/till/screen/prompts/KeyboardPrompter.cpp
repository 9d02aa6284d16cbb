/*
 * Sends each keyboard question to the prompter installed at that moment, or else to one built-in
 * object that asks on a TfKeyBoard. That object passes the question to the board as a modal call
 * and, where the caller must tell a cancel from an answer, reads the board's cancelled state
 * straight after. The installed prompter and the board are set separately, so replacing one leaves
 * the other as it was.
 */
#include "KeyboardPrompter.h"

#include "KeyBoard.h"

#include <QApplication>
#include <QPointer>
#include <memory>

namespace norvik {

namespace {

KeyboardPrompter *installedKeyboard = nullptr;

// The start screen's keyboard, or one for this question while there is none.
class KeyBoardAnswers : public KeyboardPrompter {
public:
    // Handed by the start screen (setPrompterKeyBoard); gone with it.
    QPointer<TfKeyBoard> Board;

    // Returns by value, because a board made here is gone once the answer is out. Both returns
    // must deduce one type, so lambdas that may give nullopt spell out theirs.
    template <typename F>
    auto ask(F &&f)
    {
        if (Board)
            return f(*Board);
        // This board never gets SetTill, so it is silent and shows money with 2 places.
        TfKeyBoard board(QApplication::activeWindow());
        return f(board);
    }
    Currency money(Currency value, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetMoney(title, {}, 0, value); });
    }
    std::optional<Currency> moneyOrCancel(Currency value, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) -> std::optional<Currency> {
            const Currency entry = k.GetMoney(title, {}, 0, value);
            if (k.cancelled())
                return std::nullopt;
            return entry;
        });
    }
    Currency number(Currency value, bool allowNegative, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetFloat(allowNegative, title, value); });
    }
    QString text(const QString &textIn, int maxLength, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) { return k.GetText(textIn, maxLength, true, title); });
    }
    // GetText gives an empty text both for a cancel and for an empty Accept; only cancelled()
    // separates them, as nullopt and "".
    std::optional<QString> textOrCancel(const QString &textIn, int maxLength, const QString &title) override
    {
        return ask([&](TfKeyBoard &k) -> std::optional<QString> {
            QString entry = k.GetText(textIn, maxLength, true, title);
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
    QString clerkNumber(const QString &value, bool password, const QString &title, bool *cancelled,
                        bool cancelKey) override
    {
        return ask([&](TfKeyBoard &k) {
            QString entry = k.GetClerkNumber(value, password, title, cancelKey);
            if (cancelled)
                *cancelled = k.cancelled();
            return entry;
        });
    }
};

KeyBoardAnswers &defaultAnswers()
{
    static KeyBoardAnswers keyboard;
    return keyboard;
}

} // namespace

KeyboardPrompter &keyboardPrompter()
{
    // Chosen on each call: a reference kept from earlier does not follow a later install.
    return installedKeyboard ? *installedKeyboard : defaultAnswers();
}

void setPrompterKeyBoard(TfKeyBoard *board)
{
    defaultAnswers().Board = board;
}

TfKeyBoard *prompterKeyBoard()
{
    return defaultAnswers().Board;
}

KeyboardPrompter *setKeyboardPrompter(KeyboardPrompter *prompter)
{
    // Null here means the default was in use; passing it back restores that.
    KeyboardPrompter *previous = installedKeyboard;
    installedKeyboard = prompter;
    return previous;
}

} // namespace norvik
