#include "SaleEventScript.h"

#include <functional>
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

// Clears an event member of the controller.
template <class Event> std::function<void()> clearer(Event &e)
{
    return [&e] { e = nullptr; };
}

} // namespace

SaleEventScript::SaleEventScript(TPosMain &Main) : m_main(Main)
{
    TPosMain &m = Main;
    m.OnGetGeneralResumedName = [this] { return asked("OnGetGeneralResumedName"); };
    m.OnSetGeneralSuspendName = [this] { return asked("OnSetGeneralSuspendName"); };
    m.OnShowProgress = [this](int lo, int pos, int hi) {
        fired("OnShowProgress", {QString::number(lo), QString::number(pos), QString::number(hi)});
    };
    m.OnHideProgress = [this] { fired("OnHideProgress"); };
    m.OnResetForNewSale = [this] { fired("OnResetForNewSale"); };
    m.OnGetFrequentShopper = [this] { return asked("OnGetFrequentShopper"); };
    m.OnSetFrequentShopper = [this](const QString &s) { fired("OnSetFrequentShopper", {s}); };
    m.OnGetCovers = [this] { return asked("OnGetCovers").toInt(); };
    m.OnGetSeat = [this] { return asked("OnGetSeat"); };
    m.OnChangeClerk = [this] { fired("OnChangeClerk"); };
    m.OnNewFreqShopper = [this] { fired("OnNewFreqShopper"); };
    m.OnTableArrayResume = [this](bool otc) {
        return asked("OnTableArrayResume", {flag(otc)});
    };
    m.OnCountDown = [this] { fired("OnCountDown"); };
    m.OnShowItemInfo = [this](const QString &s) { fired("OnShowItemInfo", {s}); };
    m.OnGetWeight = [this] {
        const QString answer = asked("OnGetWeight");
        return answer.isEmpty() ? Currency() : Currency::parse(answer.toStdString());
    };
    m.OnRearDisplay = [this](const QString &l1, const QString &l2) { fired("OnRearDisplay", {l1, l2}); };
    m.OnSetStatusMsgEvent = [this](TStatMsg stat) {
        fired("OnSetStatusMsgEvent", {QString::number(int(stat))});
    };
    m.OnSearchPLU = [this](const QString &s) { fired("OnSearchPLU", {s}); };
    m.OnRedrawMenu = [this] { fired("OnRedrawMenu"); };
    m.OnShowPopupMenu = [this] { fired("OnShowPopupMenu"); };
    m.OnHidePopupMenu = [this] { fired("OnHidePopupMenu"); };
    m.OnClerkPassword = [this](const TRightRequest &R) -> TRightAnswer {
        return asked("OnClerkPassword", {flag(R.Held)}) == "true";
    };
    m.OnManagerPassword = [this](const TRightRequest &) -> TRightAnswer {
        return asked("OnManagerPassword", {flag(true)}) == "true";
    };
    m.OnPartPaidChanged = [this](Currency value) { fired("OnPartPaidChanged", {money(value)}); };
    m.OnHospitalityDone = [this] { fired("OnHospitalityDone"); };
}

void SaleEventScript::Answer(const QString &Name, const QString &Value)
{
    m_answers[Name] << Value;
}

void SaleEventScript::Unassign(const QString &Name)
{
    TPosMain &m = m_main;
    const QMap<QString, std::function<void()>> clear{
        {"OnGetGeneralResumedName", clearer(m.OnGetGeneralResumedName)},
        {"OnSetGeneralSuspendName", clearer(m.OnSetGeneralSuspendName)},
        {"OnShowProgress", clearer(m.OnShowProgress)},
        {"OnHideProgress", clearer(m.OnHideProgress)},
        {"OnResetForNewSale", clearer(m.OnResetForNewSale)},
        {"OnGetFrequentShopper", clearer(m.OnGetFrequentShopper)},
        {"OnSetFrequentShopper", clearer(m.OnSetFrequentShopper)},
        {"OnGetCovers", clearer(m.OnGetCovers)},
        {"OnGetSeat", clearer(m.OnGetSeat)},
        {"OnChangeClerk", clearer(m.OnChangeClerk)},
        {"OnNewFreqShopper", clearer(m.OnNewFreqShopper)},
        {"OnTableArrayResume", clearer(m.OnTableArrayResume)},
        {"OnCountDown", clearer(m.OnCountDown)},
        {"OnShowItemInfo", clearer(m.OnShowItemInfo)},
        {"OnGetWeight", clearer(m.OnGetWeight)},
        {"OnRearDisplay", clearer(m.OnRearDisplay)},
        {"OnSetStatusMsgEvent", clearer(m.OnSetStatusMsgEvent)},
        {"OnSearchPLU", clearer(m.OnSearchPLU)},
        {"OnRedrawMenu", clearer(m.OnRedrawMenu)},
        {"OnShowPopupMenu", clearer(m.OnShowPopupMenu)},
        {"OnHidePopupMenu", clearer(m.OnHidePopupMenu)},
        {"OnClerkPassword", clearer(m.OnClerkPassword)},
        {"OnManagerPassword", clearer(m.OnManagerPassword)},
        {"OnPartPaidChanged", clearer(m.OnPartPaidChanged)},
        {"OnHospitalityDone", clearer(m.OnHospitalityDone)},
    };
    auto it = clear.find(Name);
    if (it == clear.end())
        throw std::invalid_argument("No controller event " + Name.toStdString());
    it.value()();
}

QString SaleEventScript::asked(const QString &Name, const QStringList &Args)
{
    fired(Name, Args);
    QStringList &queue = m_answers[Name];
    return queue.isEmpty() ? QString() : queue.takeFirst();
}

void SaleEventScript::fired(const QString &Name, const QStringList &Args)
{
    Fired << (QStringList{Name} + Args).join(u'|');
}

} // namespace norvik::test
