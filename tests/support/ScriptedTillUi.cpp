#include "ScriptedTillUi.h"

namespace norvik::test {

namespace {
QString text(Currency value)
{
    return QString::fromStdString(value.toFixed(4, Rounding::HalfAwayFromZero));
}
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

void ScriptedTillUi::Answer(const QString &Name, const QString &Value)
{
    m_answers[Name] << Value;
}

void ScriptedTillUi::fired(const QString &Name, const QStringList &Args)
{
    {
        std::lock_guard lock(m_firedMutex);
        Fired << (QStringList{Name} + Args).join(u'|');
    }
    if (OnFired)
        OnFired(Name, Args);
}

QString ScriptedTillUi::asked(const QString &Name, const QStringList &Args, const QString &Default)
{
    fired(Name, Args);
    if (OnAsked)
        if (const std::optional<QString> answer = OnAsked(Name, Args))
            return *answer;
    QStringList &queue = m_answers[Name];
    return queue.isEmpty() ? Default : queue.takeFirst();
}

Currency ScriptedTillUi::askedAmount(const QString &Name, const QStringList &Args, Currency Default)
{
    const QString answer = asked(Name, Args, text(Default));
    Currency value;
    return Currency::tryParse(answer.toStdString(), value) ? value : Default;
}

bool ScriptedTillUi::MessageOk(const QString &Text, const QString &Caption)
{
    return asked(QStringLiteral("MessageOk"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

bool ScriptedTillUi::MessageESC(const QString &Text, const QString &Caption)
{
    return asked(QStringLiteral("MessageESC"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

bool ScriptedTillUi::MessageYesNo(const QString &Text, const QString &Caption)
{
    return asked(QStringLiteral("MessageYesNo"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

int ScriptedTillUi::MessageCancelYesNo(const QString &Text, const QString &Caption)
{
    return asked(QStringLiteral("MessageCancelYesNo"), {Caption, Text}, QStringLiteral("6")).toInt();
}

bool ScriptedTillUi::MessageWait(const QString &Text, const QString &Caption)
{
    return asked(QStringLiteral("MessageWait"), {Caption, Text}, QStringLiteral("true")) == u"true";
}

void ScriptedTillUi::MessageHide()
{
    fired(QStringLiteral("MessageHide"));
}

Currency ScriptedTillUi::KeyBoardMoney(Currency Value, const QString &Title)
{
    return askedAmount(QStringLiteral("KeyBoardMoney"), {text(Value), Title}, Value);
}

Currency ScriptedTillUi::KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title)
{
    return askedAmount(QStringLiteral("KeyBoardFloat"), {text(Value), text(AllowNegative), Title}, Value);
}

QString ScriptedTillUi::KeyBoardText(const QString &TextIn, int Len, const QString &Title)
{
    return asked(QStringLiteral("KeyBoardText"), {TextIn, QString::number(Len), Title}, TextIn);
}

QString ScriptedTillUi::KeyBoardPassword(const QString &TextIn, int Len, const QString &Title)
{
    return asked(QStringLiteral("KeyBoardPassword"), {TextIn, QString::number(Len), Title}, TextIn);
}

Currency ScriptedTillUi::KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title)
{
    return askedAmount(QStringLiteral("KeyBoardPercent"), {text(Value), text(AllowNegative), Title}, Value);
}

QString ScriptedTillUi::KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title)
{
    return asked(QStringLiteral("KeyBoardClerkNumber"), {Value, text(PassWord), Title}, Value);
}

QString ScriptedTillUi::GetPizzaNo()
{
    return asked(QStringLiteral("GetPizzaNo"), {}, QString());
}

QString ScriptedTillUi::GetTableFlag()
{
    return asked(QStringLiteral("GetTableFlag"), {}, QString());
}

void ScriptedTillUi::GoodBeep()
{
    fired(QStringLiteral("GoodBeep"));
}

void ScriptedTillUi::BadBeep()
{
    fired(QStringLiteral("BadBeep"));
}

void ScriptedTillUi::PrintJob(const QString &Job)
{
    fired(QStringLiteral("PrintJob"), {Job});
}

void ScriptedTillUi::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint)
{
    fired(QStringLiteral("PrintInvoice"),
          {tr_no, text(DocketOnly), text(ForcePrint), QString::number(Copies), text(Reprint)});
}

void ScriptedTillUi::SplashProgress()
{
    fired(QStringLiteral("SplashProgress"));
}

void ScriptedTillUi::SplashMessage(const QString &Text)
{
    fired(QStringLiteral("SplashMessage"), {Text});
}

void ScriptedTillUi::BugTrack(const QString &Text)
{
    fired(QStringLiteral("BugTrack"), {Text});
}

void ScriptedTillUi::Terminate()
{
    fired(QStringLiteral("Terminate"));
}

void ScriptedTillUi::YieldFor(int Milliseconds)
{
    fired(QStringLiteral("YieldFor"), {QString::number(Milliseconds)});
}

} // namespace norvik::test
