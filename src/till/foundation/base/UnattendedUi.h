#pragma once

// The till's user side when nobody is at the till (the review pictures, the benchmarks): every box
// says yes, every prompt gives back what it was given, the take-away number and seat flag are empty,
// nothing is shown or heard, and a yield runs the pending events. Override what a run needs otherwise.

#include "TillUi.h"

#include <QCoreApplication>

namespace norvik {

class UnattendedUi : public TillUi {
public:
    bool MessageOk(const QString &, const QString &) override { return true; }
    bool MessageESC(const QString &, const QString &) override { return true; }
    bool MessageYesNo(const QString &, const QString &) override { return true; }
    int MessageCancelYesNo(const QString &, const QString &) override { return 6; }
    bool MessageWait(const QString &, const QString &) override { return true; }
    void MessageHide() override {}
    Currency KeyBoardMoney(Currency Value, const QString &) override { return Value; }
    Currency KeyBoardFloat(Currency Value, bool, const QString &) override { return Value; }
    QString KeyBoardText(const QString &TextIn, int, const QString &) override { return TextIn; }
    QString KeyBoardPassword(const QString &TextIn, int, const QString &) override { return TextIn; }
    Currency KeyBoardPercent(Currency Value, bool, const QString &) override { return Value; }
    QString KeyBoardClerkNumber(const QString &Value, bool, const QString &) override { return Value; }
    QString GetPizzaNo() override { return QString(); }
    QString GetTableFlag() override { return QString(); }
    void GoodBeep() override {}
    void BadBeep() override {}
    void PrintJob(const QString &) override {}
    void PrintInvoice(const QString &, bool, bool, int, bool) override {}
    void SplashProgress() override {}
    void SplashMessage(const QString &) override {}
    void BugTrack(const QString &) override {}
    void Terminate() override {}
    void YieldFor(int) override { QCoreApplication::processEvents(); }
};

} // namespace norvik
