/*
 * Turns the sale controller's callbacks into text records and text answers. The event overrides go
 * through asked, which appends to Fired, then returns the result of a hook if one is set, or else
 * the next queued answer, or else empty text; the override converts that to its own type. Notices
 * take the same path through fired, which drops the result. AnswerGate, also run by Restart, joins
 * a controller's two password questions to the script.
 */
#include "SaleEventScript.h"

#include <stdexcept>

namespace norvik::test {

namespace {

QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString money(Currency c)
{
    return QString::fromStdString(c.toFixed(4));
}

} // namespace

void SaleEventScript::AnswerGate(TPosMain &Main)
{
    m_main = &Main;
    Main.OnClerkPassword = [this](const TRightRequest &R) -> TRightAnswer {
        // Just the exact text "true" approves, so with nothing scripted the right is refused.
        return asked("OnClerkPassword", {flag(R.Held)}) == "true";
    };
    Main.OnManagerPassword = [this](const TRightRequest &) -> TRightAnswer {
        return asked("OnManagerPassword", {flag(true)}) == "true";
    };
}

void SaleEventScript::Restart(TPosMain &Main)
{
    Fired.clear();
    m_answers.clear();
    m_hooks.clear();
    TablePlan = true;
    // Assigns both gate handlers again, which undoes an earlier Unassign.
    AnswerGate(Main);
}

void SaleEventScript::Answer(const QString &Name, const QString &Value)
{
    m_answers[Name] << Value;
}

void SaleEventScript::Hook(const QString &Name, std::function<QString(const QStringList &Args)> Run)
{
    m_hooks[Name] = std::move(Run);
}

void SaleEventScript::Unassign(const QString &Name)
{
    // AnswerGate sets m_main, so it or Restart must have run first.
    if (!m_main)
        throw std::logic_error("The script answers no gate");
    if (Name == QLatin1String("OnClerkPassword"))
        m_main->OnClerkPassword = nullptr;
    else if (Name == QLatin1String("OnManagerPassword"))
        m_main->OnManagerPassword = nullptr;
    else
        throw std::invalid_argument("No gate answer " + Name.toStdString());
}

QString SaleEventScript::OnTableArrayResume(bool OTCMode)
{
    return asked("OnTableArrayResume", {flag(OTCMode)});
}

Currency SaleEventScript::OnGetWeight()
{
    const QString answer = asked("OnGetWeight");
    return answer.isEmpty() ? Currency() : Currency::parse(answer.toStdString());
}

void SaleEventScript::OnShowProgress(int ProgMin, int ProgPos, int ProgMax)
{
    fired("OnShowProgress", {QString::number(ProgMin), QString::number(ProgPos), QString::number(ProgMax)});
}

void SaleEventScript::OnSetStatusMsgEvent(TStatMsg Stat)
{
    fired("OnSetStatusMsgEvent", {QString::number(int(Stat))});
}

void SaleEventScript::OnPartPaidChanged(Currency Amount)
{
    fired("OnPartPaidChanged", {money(Amount)});
}

QString SaleEventScript::asked(const QString &Name, const QStringList &Args)
{
    Fired << (QStringList{Name} + Args).join(u'|');
    if (const auto hook = m_hooks.constFind(Name); hook != m_hooks.cend()) {
        // Runs a copy, so a hook may replace itself or restart the script without destroying the
        // function being run.
        const auto run = hook.value();
        return run(Args);
    }
    QStringList &queue = m_answers[Name];
    return queue.isEmpty() ? QString() : queue.takeFirst();
}

void SaleEventScript::fired(const QString &Name, const QStringList &Args)
{
    // A notice has no answer: its hook only runs.
    (void)asked(Name, Args);
}

} // namespace norvik::test
