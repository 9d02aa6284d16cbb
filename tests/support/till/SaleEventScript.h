#pragma once

// A sales view of texts whose answers come from a script: records each question and notice of the
// sale controller as "Name|arg|arg..." (Currency with 4 decimals, Booleans true/false) and answers
// a question with its next scripted answer.

#include "till/sale/items/KavMain.h"
#include "till/sale/values/TextSalesView.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace norvik::test {

class SaleEventScript : public TTextSalesView {
public:
    // Answers the gate's questions of Main (OnClerkPassword, OnManagerPassword) from the script too.
    void AnswerGate(TPosMain &Main);
    // Forgets what fired, the answers and the hooks, has a table plan again and answers the gate of
    // Main again.
    void Restart(TPosMain &Main);

    // The next answer of the event Name (text; numbers, "true"/"false" and amounts as text).
    // Without one: empty text, 0, false.
    void Answer(const QString &Name, const QString &Value);
    // Run runs when the event Name fires, after it is recorded, with its arguments as recorded; for
    // a question its result is the answer (the scripted answers are not taken).
    void Hook(const QString &Name, std::function<QString(const QStringList &Args)> Run);
    // Leaves the gate's answer Name ("OnClerkPassword" or "OnManagerPassword") unassigned.
    void Unassign(const QString &Name);

    QStringList Fired;
    // Whether the till has a table plan (HasTablePlan).
    bool TablePlan = true;

    QString OnGetGeneralResumedName() override { return asked("OnGetGeneralResumedName"); }
    QString OnSetGeneralSuspendName() override { return asked("OnSetGeneralSuspendName"); }
    QString OnGetFrequentShopper() override { return asked("OnGetFrequentShopper"); }
    void OnSetFrequentShopper(const QString &Account) override { fired("OnSetFrequentShopper", {Account}); }
    void OnNewFreqShopper() override { fired("OnNewFreqShopper"); }
    int OnGetCovers() override { return asked("OnGetCovers").toInt(); }
    QString OnGetSeat() override { return asked("OnGetSeat"); }
    void OnChangeClerk() override { fired("OnChangeClerk"); }
    bool HasTablePlan() const override { return TablePlan; }
    QString OnTableArrayResume(bool OTCMode) override;
    Currency OnGetWeight() override;
    void OnShowProgress(int ProgMin, int ProgPos, int ProgMax) override;
    void OnHideProgress() override { fired("OnHideProgress"); }
    void OnSetStatusMsgEvent(TStatMsg Stat) override;
    void OnCountDown() override { fired("OnCountDown"); }
    void OnShowItemInfo(const QString &Code) override { fired("OnShowItemInfo", {Code}); }
    void OnSearchPLU(const QString &Text) override { fired("OnSearchPLU", {Text}); }
    void OnRedrawMenu() override { fired("OnRedrawMenu"); }
    void OnShowPopupMenu() override { fired("OnShowPopupMenu"); }
    void OnHidePopupMenu() override { fired("OnHidePopupMenu"); }
    void OnHospitalityDone() override { fired("OnHospitalityDone"); }
    void OnResetForNewSale() override { fired("OnResetForNewSale"); }
    void OnRearDisplay(const QString &Line1, const QString &Line2) override { fired("OnRearDisplay", {Line1, Line2}); }
    void OnPartPaidChanged(Currency Amount) override;

private:
    // Records the event and takes its next answer.
    QString asked(const QString &Name, const QStringList &Args = {});
    void fired(const QString &Name, const QStringList &Args = {});

    TPosMain *m_main = nullptr;
    QMap<QString, QStringList> m_answers;
    QMap<QString, std::function<QString(const QStringList &)>> m_hooks;
};

} // namespace norvik::test
