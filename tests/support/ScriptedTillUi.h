#pragma once

// The user's side of the till for tests: records each call as "Name|arg|arg..." (amounts with 4
// decimals, Booleans true/false) and answers from a script.

#include "till/foundation/base/TillUi.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace norvik::test {

class ScriptedTillUi : public TillUi {
public:
    // The next answer of Name (text; numbers, "true"/"false" and amounts as text). Without one: the
    // boxes say yes (MessageCancelYesNo 6), the prompts give back what they were given, the
    // take-away number and seat flag are empty.
    void Answer(const QString &Name, const QString &Value);

    QStringList Fired;
    // Called with each call as it is recorded.
    std::function<void(const QString &Name, const QStringList &Args)> OnFired;
    // Answers a question (a box, a prompt) before the script does; nullopt leaves it to the script.
    std::function<std::optional<QString>(const QString &Name, const QStringList &Args)> OnAsked;
    // When set, each call is handed to PassTo, whose answer stands, and then recorded (a real user
    // side watched by a test).
    TillUi *PassTo = nullptr;

    bool MessageOk(const QString &Text, const QString &Caption) override;
    bool MessageESC(const QString &Text, const QString &Caption) override;
    bool MessageYesNo(const QString &Text, const QString &Caption) override;
    int MessageCancelYesNo(const QString &Text, const QString &Caption) override;
    bool MessageWait(const QString &Text, const QString &Caption) override;
    // Whether the wait was cancelled, asked at each poll of a cancellable wait (not recorded);
    // unset: never.
    std::function<bool()> OnWaitCancelled;
    bool WaitCancelled() override { return OnWaitCancelled && OnWaitCancelled(); }
    void MessageHide() override;
    Currency KeyBoardMoney(Currency Value, const QString &Title) override;
    Currency KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title) override;
    QString KeyBoardText(const QString &TextIn, int Len, const QString &Title) override;
    QString KeyBoardPassword(const QString &TextIn, int Len, const QString &Title) override;
    Currency KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title) override;
    QString KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title) override;
    QString GetPizzaNo() override;
    QString GetTableFlag() override;
    void GoodBeep() override;
    void BadBeep() override;
    void PrintJob(const QString &Job) override;
    void PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint) override;
    void SplashProgress() override;
    void SplashMessage(const QString &Text) override;
    void BugTrack(const QString &Text) override;
    void Terminate() override;
    void YieldFor(int Milliseconds) override;

private:
    void fired(const QString &Name, const QStringList &Args = {});
    // PassTo's answer through call, recorded after it.
    template <class Call> auto passed(const QString &Name, const QStringList &Args, Call call);
    // The next scripted answer of Name, or Default.
    QString asked(const QString &Name, const QStringList &Args, const QString &Default);
    Currency askedAmount(const QString &Name, const QStringList &Args, Currency Default);

    QMap<QString, QStringList> m_answers;
    // A link's log lines may come from its request threads.
    std::mutex m_firedMutex;
};

} // namespace norvik::test
