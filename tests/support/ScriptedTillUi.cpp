/*
 * Answers the till's dialogs from a script and records every call in Fired. With PassTo set, a
 * call goes to that other interface through passed(), and neither OnAsked nor the queued answers
 * are used. Without it, a question goes through asked(), which tries OnAsked, then the answers
 * queued by Answer(), then the method's default, while calls that return nothing are only
 * recorded. OnFired sees each event in both cases, so a test can react while the till is still
 * inside the call.
 */
#include "ScriptedTillUi.h"

#include <type_traits>

namespace norvik::test {

namespace {
// Fixed at four decimals, so recorded amounts compare as text: 12.5 is always "12.5000".
QString text(Currency value)
{
    return QString::fromStdString(value.toFixed(4, Rounding::HalfAwayFromZero));
}
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// Answers queue up per method name and are used oldest first, one for each question.
void ScriptedTillUi::Answer(const QString &Name, const QString &Value)
{
    m_answers[Name] << Value;
}

void ScriptedTillUi::fired(const QString &Name, const QStringList &Args)
{
    {
        // The lock covers the list only. It is released before OnFired runs, so a hook that causes
        // another event does not wait on a lock its own thread holds.
        std::lock_guard lock(m_firedMutex);
        // One entry per call, such as "MessageOk|Caption|Text", or the bare name without
        // arguments. A bar inside an argument is not escaped; OnFired gets the arguments apart.
        Fired << (QStringList{Name} + Args).join(u'|');
    }
    if (OnFired)
        OnFired(Name, Args);
}

// Records after the call has returned, so events raised during it come first in Fired, and a call
// that throws leaves no entry. The two branches are needed because a void result cannot be kept in
// a variable.
template <class Call> auto ScriptedTillUi::passed(const QString &Name, const QStringList &Args, Call call)
{
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        fired(Name, Args);
    } else {
        auto answer = call();
        fired(Name, Args);
        return answer;
    }
}

// Recorded before it is answered, so OnFired can still queue the answer to this very question. An
// answer from OnAsked leaves the queue untouched. With "false" queued once for MessageYesNo, the
// first question gets "false" and the second the default "true".
QString ScriptedTillUi::asked(const QString &Name, const QStringList &Args, const QString &Default)
{
    fired(Name, Args);
    if (OnAsked)
        if (const std::optional<QString> answer = OnAsked(Name, Args))
            return *answer;
    QStringList &queue = m_answers[Name];
    return queue.isEmpty() ? Default : queue.takeFirst();
}

// The default travels as text too: 12.5 goes in as "12.5000" and is parsed back. A scripted answer
// that does not parse gives the default instead of failing the test.
Currency ScriptedTillUi::askedAmount(const QString &Name, const QStringList &Args, Currency Default)
{
    const QString answer = asked(Name, Args, text(Default));
    Currency value;
    return Currency::tryParse(answer.toStdString(), value) ? value : Default;
}

// The caption is recorded before the text, the reverse of the parameter order, and the other
// message methods do the same. Only the exact answer "true" counts as true; "True" or "1" gives
// false.
bool ScriptedTillUi::MessageOk(const QString &Text, const QString &Caption)
{
    if (PassTo)
        return passed(QStringLiteral("MessageOk"), {Caption, Text},
                      [&] { return PassTo->MessageOk(Text, Caption); });
    return asked(QStringLiteral("MessageOk"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

bool ScriptedTillUi::MessageESC(const QString &Text, const QString &Caption)
{
    if (PassTo)
        return passed(QStringLiteral("MessageESC"), {Caption, Text},
                      [&] { return PassTo->MessageESC(Text, Caption); });
    return asked(QStringLiteral("MessageESC"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

// An unscripted question is answered yes, so a test of the refusal must supply "false".
bool ScriptedTillUi::MessageYesNo(const QString &Text, const QString &Caption)
{
    if (PassTo)
        return passed(QStringLiteral("MessageYesNo"), {Caption, Text},
                      [&] { return PassTo->MessageYesNo(Text, Caption); });
    return asked(QStringLiteral("MessageYesNo"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

// The answer is a number held as text: 6 when nothing is scripted, and 0 when the text is not a
// number.
int ScriptedTillUi::MessageCancelYesNo(const QString &Text, const QString &Caption)
{
    if (PassTo)
        return passed(QStringLiteral("MessageCancelYesNo"), {Caption, Text},
                      [&] { return PassTo->MessageCancelYesNo(Text, Caption); });
    return asked(QStringLiteral("MessageCancelYesNo"), {Caption, Text}, QStringLiteral("6")).toInt();
}

// Returns a result and so can be scripted, unlike MessageHide().
bool ScriptedTillUi::MessageWait(const QString &Text, const QString &Caption)
{
    if (PassTo)
        return passed(QStringLiteral("MessageWait"), {Caption, Text},
                      [&] { return PassTo->MessageWait(Text, Caption); });
    return asked(QStringLiteral("MessageWait"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

void ScriptedTillUi::MessageHide()
{
    // Returning the void call also ends the method, which keeps the event from being recorded a
    // second time below.
    if (PassTo)
        return passed(QStringLiteral("MessageHide"), {}, [&] { return PassTo->MessageHide(); });
    fired(QStringLiteral("MessageHide"));
}

// Without a scripted answer the offered value comes back, as if the operator had accepted it.
Currency ScriptedTillUi::KeyBoardMoney(Currency Value, const QString &Title)
{
    if (PassTo)
        return passed(QStringLiteral("KeyBoardMoney"), {text(Value), Title},
                      [&] { return PassTo->KeyBoardMoney(Value, Title); });
    return askedAmount(QStringLiteral("KeyBoardMoney"), {text(Value), Title}, Value);
}

// AllowNegative is recorded but not applied to the script: "-5" comes back as -5 even when it is
// false.
Currency ScriptedTillUi::KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title)
{
    if (PassTo)
        return passed(QStringLiteral("KeyBoardFloat"), {text(Value), text(AllowNegative), Title},
                      [&] { return PassTo->KeyBoardFloat(Value, AllowNegative, Title); });
    return askedAmount(QStringLiteral("KeyBoardFloat"), {text(Value), text(AllowNegative), Title}, Value);
}

// Len is likewise only recorded; a longer scripted answer is returned uncut.
QString ScriptedTillUi::KeyBoardText(const QString &TextIn, int Len, const QString &Title)
{
    if (PassTo)
        return passed(QStringLiteral("KeyBoardText"), {TextIn, QString::number(Len), Title},
                      [&] { return PassTo->KeyBoardText(TextIn, Len, Title); });
    return asked(QStringLiteral("KeyBoardText"), {TextIn, QString::number(Len), Title}, TextIn);
}

// The entry holds the text offered, not the password answered.
QString ScriptedTillUi::KeyBoardPassword(const QString &TextIn, int Len, const QString &Title)
{
    if (PassTo)
        return passed(QStringLiteral("KeyBoardPassword"), {TextIn, QString::number(Len), Title},
                      [&] { return PassTo->KeyBoardPassword(TextIn, Len, Title); });
    return asked(QStringLiteral("KeyBoardPassword"), {TextIn, QString::number(Len), Title}, TextIn);
}

// Scripted as a plain amount without a percent sign, and negative answers are not refused here
// either.
Currency ScriptedTillUi::KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title)
{
    if (PassTo)
        return passed(QStringLiteral("KeyBoardPercent"), {text(Value), text(AllowNegative), Title},
                      [&] { return PassTo->KeyBoardPercent(Value, AllowNegative, Title); });
    return askedAmount(QStringLiteral("KeyBoardPercent"), {text(Value), text(AllowNegative), Title}, Value);
}

// The scripted number is returned as written, with no padding or check.
QString ScriptedTillUi::KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title)
{
    if (PassTo)
        return passed(QStringLiteral("KeyBoardClerkNumber"), {Value, text(PassWord), Title},
                      [&] { return PassTo->KeyBoardClerkNumber(Value, PassWord, Title); });
    return asked(QStringLiteral("KeyBoardClerkNumber"), {Value, text(PassWord), Title}, Value);
}

// Nothing is offered to fall back on, so an unscripted call gives an empty string.
QString ScriptedTillUi::GetPizzaNo()
{
    if (PassTo)
        return passed(QStringLiteral("GetPizzaNo"), {}, [&] { return PassTo->GetPizzaNo(); });
    return asked(QStringLiteral("GetPizzaNo"), {}, QString());
}

QString ScriptedTillUi::GetTableFlag()
{
    if (PassTo)
        return passed(QStringLiteral("GetTableFlag"), {}, [&] { return PassTo->GetTableFlag(); });
    return asked(QStringLiteral("GetTableFlag"), {}, QString());
}

// No answer is looked up for a beep; a test finds it in Fired or through OnFired.
void ScriptedTillUi::GoodBeep()
{
    if (PassTo)
        return passed(QStringLiteral("GoodBeep"), {}, [&] { return PassTo->GoodBeep(); });
    fired(QStringLiteral("GoodBeep"));
}

void ScriptedTillUi::BadBeep()
{
    if (PassTo)
        return passed(QStringLiteral("BadBeep"), {}, [&] { return PassTo->BadBeep(); });
    fired(QStringLiteral("BadBeep"));
}

// Without PassTo nothing is printed. The job's whole text makes one entry, even when it has
// several lines.
void ScriptedTillUi::PrintJob(const QString &Job)
{
    if (PassTo)
        return passed(QStringLiteral("PrintJob"), {Job}, [&] { return PassTo->PrintJob(Job); });
    fired(QStringLiteral("PrintJob"), {Job});
}

// Recorded in parameter order, for example "PrintInvoice|1001|false|true|2|false" for two copies
// with ForcePrint set.
void ScriptedTillUi::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint)
{
    if (PassTo)
        return passed(QStringLiteral("PrintInvoice"),
                      {tr_no, text(DocketOnly), text(ForcePrint), QString::number(Copies), text(Reprint)},
                      [&] { return PassTo->PrintInvoice(tr_no, DocketOnly, ForcePrint, Copies, Reprint); });
    fired(QStringLiteral("PrintInvoice"),
          {tr_no, text(DocketOnly), text(ForcePrint), QString::number(Copies), text(Reprint)});
}

// Each step adds its own entry, so progress can be counted.
void ScriptedTillUi::SplashProgress()
{
    if (PassTo)
        return passed(QStringLiteral("SplashProgress"), {}, [&] { return PassTo->SplashProgress(); });
    fired(QStringLiteral("SplashProgress"));
}

void ScriptedTillUi::SplashMessage(const QString &Text)
{
    if (PassTo)
        return passed(QStringLiteral("SplashMessage"), {Text}, [&] { return PassTo->SplashMessage(Text); });
    fired(QStringLiteral("SplashMessage"), {Text});
}

void ScriptedTillUi::BugTrack(const QString &Text)
{
    if (PassTo)
        return passed(QStringLiteral("BugTrack"), {Text}, [&] { return PassTo->BugTrack(Text); });
    fired(QStringLiteral("BugTrack"), {Text});
}

// Without PassTo this returns, and the caller's code after it runs on. With PassTo the event is
// recorded only if that call returns.
void ScriptedTillUi::Terminate()
{
    if (PassTo)
        return passed(QStringLiteral("Terminate"), {}, [&] { return PassTo->Terminate(); });
    fired(QStringLiteral("Terminate"));
}

// Does not wait without PassTo, so a till loop that yields until something changes runs at full
// speed. OnFired is the place to bring about that change.
void ScriptedTillUi::YieldFor(int Milliseconds)
{
    if (PassTo)
        return passed(QStringLiteral("YieldFor"), {QString::number(Milliseconds)},
                      [&] { return PassTo->YieldFor(Milliseconds); });
    fired(QStringLiteral("YieldFor"), {QString::number(Milliseconds)});
}

} // namespace norvik::test
