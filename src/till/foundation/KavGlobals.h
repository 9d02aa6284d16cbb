#pragma once

#include "Currency.h"
#include "KavTypes.h"
#include "MoneyText.h"
#include "SaleState.h"
#include "TillClock.h"
#include "TillPaths.h"
#include "TillServer.h"
#include "TillTrace.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvik {

class TillUi;

// The till's event hub, a facade over the pieces code not yet handed them still reaches through
// the process's hub: the per-sale values (SaleState), the folders (TillPaths), the clocks and the
// trace lines. Each of its methods fires one event; SetUi has the user's side answer them. The
// objects themselves are built by the till's modules, in order.
class TPosGlobals : public QObject,
                    public SaleState,
                    public TillPaths,
                    public TillClock,
                    public TillTrace,
                    public TillServer {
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
    // The main server link's "Connected" property; false without a link.
    bool ServerConnected() override;

    // Methods that fire the events; an unassigned event is an assertion failure unless noted.
    bool MessageOk(const QString &Text, const QString &Caption);
    bool MessageESC(const QString &Text, const QString &Caption);
    bool MessageYesNo(const QString &Text, const QString &Caption);
    int MessageCancelYesNo(const QString &Text, const QString &Caption);
    bool MessageWait(const QString &Text, const QString &Caption);
    void MessageHide();
    void Terminate();
    void BugTrack(const QString &Text);
    void SplashProgress();
    void SplashMessage(const QString &Text);
    void YieldFor(int Milliseconds);
    bool SendQuery(TRxTx &RxTx, int TimeOut) override;
    bool Tx(const QString &Query, int TimeOut, bool BugTrack) override;
    QObject *GetPosPrinter();
    QObject *GetPosServer();
    QObject *GetPosShopper();
    QObject *GetPosMain();
    Currency KeyBoardMoney(Currency Value, const QString &Title);
    Currency KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title);
    QString KeyBoardText(const QString &TextIn, int Len, const QString &Title);
    // Unassigned: nothing happens.
    void GoodBeep();
    void BadBeep();
    // Unassigned: the job notice is ignored.
    void PrintJob(const QString &Job);
    void PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint);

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

    QString VersionText;
    bool ShowExceptions = false;

private:
    template <class Event> Event &assigned(Event &event) const;

    TillUi *m_ui = nullptr;
    // MakeDirectory's failure box before this hub took it over.
    std::function<void(const QString &, const QString &)> m_previousFailureReporter;
};

// The hub of this process, set by the start-up once the start screen exists.
extern TPosGlobals *PosGlobals;

// Set once the program was asked to end. Quitting the event loop does nothing before it runs, so
// the start-up checks this before entering it. Safe from any thread.
void SetApplicationTerminating();
bool ApplicationTerminating();

} // namespace norvik
