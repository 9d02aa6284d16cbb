#pragma once

#include "core/base/Prompter.h"
#include "till/foundation/TillStartUp.h"
#include "till/foundation/base/TillUi.h"

#include <QStringList>

namespace norvik {

class DriverTill;
class SaleDriver;

// The message routines without a window: boxes are printed as "box|caption|text", questions as
// "ask|prompt|default" and answered from the driver's queue, notices as events.
class DriverPrompter : public Prompter {
public:
    explicit DriverPrompter(SaleDriver &driver) : m_driver(driver) {}
    int ask(MsgKind kind, const QString &text, const QString &caption) override;
    void showWait(const QString &text, const QString &caption) override;
    void hideWait() override;

private:
    SaleDriver &m_driver;
};

// The till's user side without a window: boxes through the message routines (the prompter above),
// keyboard prompts asked through the driver, the rest printed as "event|Name|args". The main link
// of links ends a wait early when it connects. Once till has them, the take-away number comes from
// its data module, print-job notices also go to its print server and dockets are printed by its
// printer (instead of printed as an event).
class DriverUi : public TillUi {
public:
    DriverUi(SaleDriver &driver, const DriverTill &till, std::function<TillLinks()> links);

    bool MessageOk(const QString &Text, const QString &Caption) override;
    bool MessageESC(const QString &Text, const QString &Caption) override;
    bool MessageYesNo(const QString &Text, const QString &Caption) override;
    int MessageCancelYesNo(const QString &Text, const QString &Caption) override;
    bool MessageWait(const QString &Text, const QString &Caption) override;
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
    void event(QStringList fields);

    SaleDriver &m_driver;
    const DriverTill &m_till;
    std::function<TillLinks()> m_links;
};
// The links' own events: progress, connects and disconnects printed, server names asked.
void AssignLinkEvents(SaleDriver &driver, const TillLinks &links);

} // namespace norvik
