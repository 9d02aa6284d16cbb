#pragma once

// The till's screens under test: a scripted prompter, the modal driver that answers dialogs, input
// boxes and the on-screen keyboard as they open, a till data folder with its program folder, and a
// till over the real server program on loopback (ServerTill).

#include "core/base/Prompter.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/PosChat.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/prompts/ClerkLogOn.h"
#include "till/screen/start/ClientStart.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"
#include "till/screen/prompts/InputBox.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/payment/Payment.h"
#include "till/screen/prompts/SeatPrompter.h"
#include "TillData.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace norvik::test {

// Answers message boxes from a script (Ok when the script is empty) and records what was asked.
class ScriptedPrompter : public Prompter {
public:
    QList<int> answers;
    QStringList asked;
    int ask(MsgKind kind, const QString &text, const QString &caption) override
    {
        asked << QStringLiteral("%1:%2:%3").arg(int(kind)).arg(caption, text);
        return answers.isEmpty() ? mrYes : answers.takeFirst();
    }
    void showWait(const QString &text, const QString &) override { asked << QStringLiteral("wait:") + text; }
    void hideWait() override { asked << QStringLiteral("hide"); }
};

// Runs fn on the modal dialog that the next call opens, once it waits for input.
void onNextModal(std::function<void(QDialog *)> fn);

// Drives the modal dialogs and popups of a call: a queue of expectations (window caption, a fragment
// of its message or keyboard caption) each with an action. Every 20 ms it looks at the active modal
// window and the visible popups; the first one found takes the next step when it matches, otherwise
// it is recorded as unexpected (caption, text and a PNG in pngFolder) and closed. Without a folder the
// pictures go to one of the driver's own, removed with it.
class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget *)>;
    struct Step {
        QString caption; // empty: any
        QString text;    // empty: any
        Action action;
        // Unset: at once; else the matching window waits until it holds.
        std::function<bool()> when;
    };

    explicit ModalDriver(QString pngFolder = QString());

    ModalDriver &expect(const QString &caption, const QString &text, Action action,
                        std::function<bool()> when = {});
    bool finished() const { return m_steps.isEmpty(); }
    // A form that stays open under the dialogs of the script: it waits for its own steps and is never
    // taken for an unexpected dialog while another step is due.
    ModalDriver &background(const QString &caption)
    {
        m_background << caption;
        return *this;
    }
    QStringList failures;

    // The message or keyboard caption a window shows.
    static QString shownText(QWidget *w);

    // Actions.
    static Action click(const QString &nameOrCaption);
    static Action type(const QString &keys);
    // Runs action from the event loop once the driver's look has ended, for an action that opens a
    // window of its own or waits on the server.
    static Action later(Action action);
    static Action key(Qt::Key k);
    // Sets the entry of a keyboard or input box and presses Enter.
    static Action answer(const QString &text);
    static Action pickRow(int row);
    static QAbstractButton *findButton(QWidget *w, const QString &nameOrCaption);

private:
    // A visible popup is in front of the modal window that opened it.
    static QWidget *current();
    void poll();

    std::unique_ptr<QTemporaryDir> m_ownFolder;
    QString m_pngFolder;
    QStringList m_background;
    QList<Step> m_steps;
    QTimer m_timer;
    bool m_busy = false;
};

// The steps that end a cash sale on driver: «Receive Payment» paid with the quick cash button
// quick and OK (seen gets "entry caption change" as shown before OK, "$20.00 Change $10.55"; with
// noteOffered first "cash " and the entry the form offered), then the next sale's «Clerk Log On»
// closed with its first clerk button.
void expectCashPayment(ModalDriver &driver, QPushButton *TfPayment::*quick, QStringList &seen,
                       bool noteOffered = false);

// The clerk log-on screen over a started till's modules, as the sales form's gate builds it.
std::unique_ptr<TfClerkLogOn> clerkLogOnOf(TillModules &modules);

// Answers input boxes from a script (the default when it is empty) and records the questions as
// "caption|prompt|default". Installed with setInputPrompter by the test.
class ScriptedInput : public InputPrompter {
public:
    QStringList answers;
    QStringList asked;
    QString inputBox(const QString &caption, const QString &prompt, const QString &def) override
    {
        asked << caption + "|" + prompt + "|" + def;
        return answers.isEmpty() ? def : answers.takeFirst();
    }
};

// Answers the seat, table-flag and covers questions from scripts (nothing chosen, or the number
// offered, when empty) and records them as "seat", "flag" and "covers|number|touch"; installed while
// it lives.
class ScriptedSeats : public SeatPrompter {
public:
    QStringList seats;
    QList<int> covers;
    QStringList asked;
    ScriptedSeats() { m_previous = setSeatPrompter(this); }
    ~ScriptedSeats() override { setSeatPrompter(m_previous); }
    ScriptedSeats(const ScriptedSeats &) = delete;
    ScriptedSeats &operator=(const ScriptedSeats &) = delete;

    QString selectSeat() override
    {
        asked << QStringLiteral("seat");
        return (seats.isEmpty() ? QString() : seats.takeFirst()).rightJustified(3, u' ', true);
    }
    QString selectTableFlag() override
    {
        asked << QStringLiteral("flag");
        return (seats.isEmpty() ? QString() : seats.takeFirst()).trimmed();
    }
    int askCovers(int number, bool touchScreen) override
    {
        asked << QStringLiteral("covers|%1|%2").arg(number).arg(touchScreen);
        return covers.isEmpty() ? number : covers.takeFirst();
    }

private:
    SeatPrompter *m_previous = nullptr;
};

// Answers the hub's keyboard questions from a script (the value offered when the script is empty)
// and records the titles asked (and those of the clerk keypads offered with a Cancel key).
class ScriptedKeyboard : public KeyboardPrompter {
public:
    QStringList answers;
    QStringList asked;
    QStringList withCancelKey;
    ScriptedKeyboard() { m_previous = setKeyboardPrompter(this); }
    ~ScriptedKeyboard() override { setKeyboardPrompter(m_previous); }

    Currency money(Currency value, const QString &title) override { return number(value, true, title); }
    // The answer Escape cancels the prompt.
    std::optional<Currency> moneyOrCancel(Currency value, const QString &title) override
    {
        if (!answers.isEmpty() && answers.first() == QLatin1String(Escape)) {
            next(title, QString());
            return std::nullopt;
        }
        return money(value, title);
    }
    Currency number(Currency value, bool, const QString &title) override
    {
        Currency typed;
        return Currency::tryParse(next(title, QString()).toStdString(), typed) ? typed : value;
    }
    QString text(const QString &textIn, int maxLength, const QString &title) override
    {
        const QString t = next(title, textIn);
        return maxLength > 0 ? t.left(maxLength) : t;
    }
    QString password(const QString &textIn, int maxLength, const QString &title) override
    {
        return text(textIn, maxLength, title).toUpper();
    }
    Currency percent(Currency value, bool allowNegative, const QString &title) override
    {
        return number(value, allowNegative, title);
    }
    // The answer Escape cancels the prompt.
    QString clerkNumber(const QString &value, bool, const QString &title, bool *cancelled, bool cancelKey) override
    {
        if (cancelKey)
            withCancelKey << title;
        const QString answer = next(title, value);
        if (cancelled)
            *cancelled = answer == Escape;
        return answer == Escape ? QString() : answer;
    }
    static constexpr const char *Escape = "<Escape>";

private:
    QString next(const QString &title, const QString &offered)
    {
        asked << title;
        return answers.isEmpty() ? offered : answers.takeFirst();
    }
    KeyboardPrompter *m_previous = nullptr;
};

// A start screen built alone with its shell (keyboard, progress window, print parts), as the client's
// start-up pairs them; the shell goes before the screen.
struct ShelledStartScreen {
    explicit ShelledStartScreen(TillClock &clock) : screen(clock), shell(screen) {}
    TfWelcome screen;
    TillShell shell;
};

// The till's data folder (the tables of store 100, TillData.h).
QString tillFixtureData();

// A data folder (the fixture's unless given) copied to dataFolder, and Halcyon.cfg of programFolder
// naming it.
bool copyTillData(const QString &programFolder, const QString &dataFolder,
                  const QString &seed = tillFixtureData());

// A till started in this process against the real server on loopback: the server runs on a copy of
// a data folder, which the till's state folder (root + "/S") names. The till connects to it, looks
// at failed connects every 10 ms and asks the prompter for its message boxes.
class ServerTill {
public:
    explicit ServerTill(QString root) : m_root(std::move(root)) {}
    ~ServerTill() { stop(); }
    ServerTill(const ServerTill &) = delete;
    ServerTill &operator=(const ServerTill &) = delete;

    QString state() const { return m_state.isEmpty() ? m_root + "/S" : m_state; }
    QString data() const { return !m_data.isEmpty() ? m_data : m_server ? m_server->dataDir() : QString(); }
    ServerProcess &server() { return *m_server; }
    ClientStart &start() { return *m_start; }

    // Copies seed to the server's data folder, starts the server, runs beforeTill (when given) and then
    // the till's start-up; false when a step failed.
    bool run(const QString &seed = tillFixtureData(), const std::function<bool()> &beforeTill = {});

    // A site prepared elsewhere: the server on configDir (and the data folder dataDir that its
    // Halcyon.cfg names), then the till's start-up on stateDir, which already names server and data.
    bool runSite(const QString &configDir, const QString &dataDir, const QString &stateDir);

    // Ends the till, then the server: the server's exit code (0 when it was not running).
    int stop();

    ScriptedPrompter prompter;

private:
    bool startTill();

    QString m_root;
    QString m_state;
    QString m_data;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<ClientStart> m_start;
};

} // namespace norvik::test
