#pragma once

#include "core/base/Currency.h"

#include <QString>

namespace norvik {

// The till's side of the user: boxes, keyboard prompts, beeps, print notices and the start-up's
// splash. The start screen answers with windows, saledrv by printing events and reading its queue,
// tests with a script. Every method is answered: there is no unassigned event. Called on the main
// thread only; a prompt may run an event loop before it returns.
class TillUi {
public:
    virtual ~TillUi() = default;

    virtual bool MessageOk(const QString &Text, const QString &Caption) = 0;
    virtual bool MessageESC(const QString &Text, const QString &Caption) = 0;
    virtual bool MessageYesNo(const QString &Text, const QString &Caption) = 0;
    // 2 cancel, 6 yes, 7 no (the message box's answers).
    virtual int MessageCancelYesNo(const QString &Text, const QString &Caption) = 0;
    virtual bool MessageWait(const QString &Text, const QString &Caption) = 0;
    // The wait notice with a Cancel button; WaitCancelled lets the pending events run (the notice's
    // Cancel and Escape among them, nothing else's input) and tells whether it was pressed since. A
    // user side without one shows the plain notice and is never cancelled.
    virtual bool MessageWaitCancellable(const QString &Text, const QString &Caption)
    {
        return MessageWait(Text, Caption);
    }
    virtual bool WaitCancelled()
    {
        YieldFor(0);
        return false;
    }
    virtual void MessageHide() = 0;

    // The keyboard prompts; each gives back Value (or TextIn) when the user cancels.
    virtual Currency KeyBoardMoney(Currency Value, const QString &Title) = 0;
    virtual Currency KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title) = 0;
    virtual QString KeyBoardText(const QString &TextIn, int Len, const QString &Title) = 0;
    virtual QString KeyBoardPassword(const QString &TextIn, int Len, const QString &Title) = 0;
    virtual Currency KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title) = 0;
    virtual QString KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title) = 0;
    // The take-away number and the seat flag of an order.
    virtual QString GetPizzaNo() = 0;
    virtual QString GetTableFlag() = 0;

    virtual void GoodBeep() = 0;
    virtual void BadBeep() = 0;
    // A print job was queued; a docket should be printed.
    virtual void PrintJob(const QString &Job) = 0;
    virtual void PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies,
                              bool Reprint) = 0;

    virtual void SplashProgress() = 0;
    virtual void SplashMessage(const QString &Text) = 0;
    virtual void BugTrack(const QString &Text) = 0;
    // The program was asked to end.
    virtual void Terminate() = 0;
    // Lets the event loop run for about Milliseconds (0: pending events only).
    virtual void YieldFor(int Milliseconds) = 0;
};

} // namespace norvik
