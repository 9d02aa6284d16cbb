#pragma once

#include "AppTerminating.h"
#include "Currency.h"
#include "KavTypes.h"
#include "MoneyText.h"
#include "SaleState.h"
#include "TillClock.h"
#include "TillPaths.h"
#include "TillServer.h"
#include "TillServices.h"
#include "TillTrace.h"
#include "TillUi.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvik {

// The till's event hub, a facade over the pieces code not yet handed them still reaches through
// the process's hub: the per-sale values (SaleState), the folders (TillPaths), the clocks, the
// trace lines, the server requests and the user's side. Each of its user-side and server methods
// fires one event; SetUi has the user's side answer them, the modules route the server ones to the
// program's links. The objects themselves are built by the till's modules, in order.
class TPosGlobals : public QObject,
                    public SaleState,
                    public TillPaths,
                    public TillClock,
                    public TillTrace,
                    public TillServer,
                    public TillUi {
public:
    // The module named by its assertion failures.
    static constexpr const char *Module = "Client\\PosBPL\\KavGlobals";

    explicit TPosGlobals(QObject *owner = nullptr);
    ~TPosGlobals() override;

    // The user's side answers the message, prompt, beep, print-notice and splash events through Ui
    // from now on (events assigned later still replace them one by one). Ui outlives the hub's use.
    void SetUi(TillUi &Ui);
    // The user side last set; null before.
    TillUi *Ui() const { return m_ui; }
    // The hub's pieces as the services the foundation's objects take.
    TillServices Services() { return {*this, *this, *this, *this, *this}; }
    // The main server link's "Connected" property; false without a link.
    bool ServerConnected() override;

    // Methods that fire the events; an unassigned event is an assertion failure unless noted.
    bool MessageOk(const QString &Text, const QString &Caption) override;
    bool MessageESC(const QString &Text, const QString &Caption) override;
    bool MessageYesNo(const QString &Text, const QString &Caption) override;
    int MessageCancelYesNo(const QString &Text, const QString &Caption) override;
    bool MessageWait(const QString &Text, const QString &Caption) override;
    void MessageHide() override;
    void Terminate() override;
    void BugTrack(const QString &Text) override;
    void SplashProgress() override;
    void SplashMessage(const QString &Text) override;
    void YieldFor(int Milliseconds) override;
    bool SendQuery(TRxTx &RxTx, int TimeOut) override;
    bool Tx(const QString &Query, int TimeOut, bool BugTrack) override;
    // The links the component events answer; null while unassigned.
    TPosChat *MainLink() override;
    TPosChat *ShopperLink() override;
    QObject *GetPosPrinter();
    QObject *GetPosServer();
    QObject *GetPosShopper();
    QObject *GetPosMain();
    Currency KeyBoardMoney(Currency Value, const QString &Title) override;
    Currency KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title) override;
    QString KeyBoardText(const QString &TextIn, int Len, const QString &Title) override;
    QString KeyBoardPassword(const QString &TextIn, int Len, const QString &Title) override;
    Currency KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title) override;
    QString KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title) override;
    QString GetPizzaNo() override;
    QString GetTableFlag() override;
    // Unassigned: nothing happens.
    void GoodBeep() override;
    void BadBeep() override;
    // Unassigned: the job notice is ignored.
    void PrintJob(const QString &Job) override;
    void PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint) override;

    // Published events, in the order the start screen assigns them.
    TMessageEvent OnMessageOk;
    TMessageEvent OnMessageESC;
    TMessageEvent OnMessageYesNo;
    TMessageIntEvent OnMessageCancelYesNo;
    TMessageEvent OnMessageWait;
    TNotifyEvent OnMessageHide;
    TGetStringEvent OnGetPizzaNo;
    TGetStringEvent OnGetTableFlag;
    TNotifyEvent OnTerminate;
    TStringEvent OnBugTrack;
    TNotifyEvent OnSplashProgress;
    TStringEvent OnSplashMessage;
    TYieldEvent OnYieldFor;
    TSendQueryEvent OnSendQuery;
    TTxEvent OnTx;
    TGetComponentEvent OnGetPosPrinter;
    TGetComponentEvent OnGetPosServer;
    TGetComponentEvent OnGetPosShopper;
    TGetComponentEvent OnGetPosMain;
    TKeyBoardMoneyEvent OnKeyBoardMoney;
    TKeyBoardFloatEvent OnKeyBoardFloat;
    TKeyBoardTextEvent OnKeyBoardText;
    TKeyBoardPasswordEvent OnKeyBoardPassword;
    TKeyBoardPercentEvent OnKeyBoardPercent;
    TKeyBoardClerkNumberEvent OnKeyBoardClerkNumber;
    TNotifyEvent OnGoodBeep;
    TNotifyEvent OnBadBeep;
    TStringEvent OnPrintJob;
    TPrintInvoiceEvent OnPrintInvoice;

private:
    template <class Event> Event &assigned(Event &event) const;

    TillUi *m_ui = nullptr;
    // MakeDirectory's failure box before this hub took it over.
    std::function<void(const QString &, const QString &)> m_previousFailureReporter;
};

// The hub of this process, set by the start-up once the start screen exists.

} // namespace norvik
