#pragma once

#include "Currency.h"
#include "KavTypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvik {

// The till's global event hub. Non-visual code calls its methods; each fires one event that the
// start screen, which owns the hub, answers. It also owns the till's long-lived singletons, keeps the
// data folder, the current table and order number, the terminal id and the per-sale values, and
// writes the optional trace lines.
class TPosGlobals : public QObject {
public:
    // The module named by its assertion failures.
    static constexpr const char *Module = "Client\\PosBPL\\KavGlobals";

    explicit TPosGlobals(QObject *owner = nullptr);
    ~TPosGlobals() override;

    // Life cycle.
    // Keeps Path (with a trailing "/") and makes its Print, Table and Media folders and the program
    // folder's Media when missing; the same folder again, or a blank one, does nothing.
    void SetDataPath(const QString &Path);
    // The singletons, made once after the data folder is set; freed in reverse order by the destructor.
    void CreateGlobals(bool Flag);
    bool GlobalsCreated() const { return m_globalsCreated; }
    // Makes the sale engine's singletons through Own; CreateGlobals calls it right after TStore.
    // The sale engine installs it (InstallSaleGlobals) before CreateGlobals runs.
    using TSaleGlobalsHook = std::function<void(TPosGlobals &Hub, bool Flag)>;
    static void SetSaleGlobalsHook(TSaleGlobalsHook Hook);
    static bool SaleGlobalsHookSet();
    // Keeps Object until the hub is freed; the destructor frees them newest first.
    template <class T> T *Own(std::unique_ptr<T> Object)
    {
        T *raw = Object.get();
        m_singletons.push_back(std::shared_ptr<T>(std::move(Object)));
        return raw;
    }
    // The clerk name for a table name, shown on the table label in industry 2 (tables named after
    // clerks); the sale engine sets it. Unset: "#" and the name as in the other industries.
    std::function<QString(const QString &Name)> TableClerkName;
    // Clears the current sale's tender totals (ResetPayments); the sale engine sets it.
    std::function<void()> TenderTotalsReset;
    // First 3 characters; names the status log after the terminal.
    void SetTermID(const QString &Text);

    // Folders, each ending in "/".
    QString GetExePath() const;
    QString GetMediaPath() const { return DataPath + QStringLiteral("Media/"); }
    QString GetPrintPath() const { return DataPath + QStringLiteral("Print/"); }
    QString GetTablePath() const { return DataPath + QStringLiteral("Table/"); }

    // Sale state.
    void SetTableName(const QString &Name);
    QString GetOrderNo();
    void ResetSale();
    void ResetPayments();
    QString GetMainMenu();
    void SetMainMenu(const QString &Text);
    // The main server link's "Connected" property; false without a link.
    bool ServerConnected();

    // Trace lines, written only with ClientConfig.ini [Debug] Enabled. Safe from any thread.
    void TraceTitle(const QString &Text);
    void TraceStart(const QString &Name);
    void TracePoint(const QString &Name);
    void TraceStop(const QString &Name);
    QString GetTraceName() const;
    // Milliseconds of a steady clock; tests inject their own.
    using TickSource = std::function<qint64()>;
    void SetTickSource(TickSource source);
    qint64 Ticks() const { return m_tickSource(); }
    // The sale engine's "now" (special-price windows, the day's surcharge); the system clock unless
    // a clock was set. An empty one restores the system clock.
    using ClockSource = std::function<QDateTime()>;
    void SetClock(ClockSource source);
    QDateTime Now() const;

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
    bool SendQuery(TRxTx &RxTx, int TimeOut);
    bool Tx(const QString &Query, int TimeOut, bool BugTrack);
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

    // Kept values.
    QString DataPath;
    QString TableName;
    QString OrderNo;
    QString TermID;
    // The five table-area names of the table plan, copied from the store when the sales form opens.
    QStringList TableAreaNames;
    QString SaleType = QStringLiteral("PUR");
    QString VersionText;
    bool ShowExceptions = false;
    QString StoreID;

    // Per-sale values for the sale engine and the forms.
    int Covers = 0;
    int SaleDiscount = 0;
    bool VIPSale = false;
    bool RefundMode = false;
    bool ApplySurcharge = false;
    Currency SurchargePercent;
    QString OrderRef;
    QString CustomerOrderNo;
    QString ChequeNo;
    QString ChequeName;
    QString Bank;
    QString Branch;
    QString CardNumbers[6];
    QString RoomNo;
    QString GuestName;
    QDateTime SaleDateTime;
    QString DocketNo;
    Currency TareWeight;
    QString HeaderUserText;
    Currency GrossTotal;
    Currency SurchargeTotal;
    Currency TaxTotal;
    Currency TaxedTotalNoTax;
    Currency TaxFreeTotal;
    Currency NoSurchargeTotal;
    Currency DiscountTotal;
    Currency TotalQty;
    QString TableGroupNames[5];

private:
    template <class Event> Event &assigned(Event &event) const;
    void writeTrace(const QString &line);
    // Calls into pieces of the till that answer these values.
    QString tableLabelText(const QString &name);
    Currency todaysSurchargePercent();
    void resetTenderTotals();

    bool m_globalsCreated = false;
    std::vector<std::shared_ptr<void>> m_singletons;
    // MakeDirectory's failure box before this hub took it over.
    std::function<void(const QString &, const QString &)> m_previousFailureReporter;

    mutable std::mutex m_traceMutex;
    QString m_traceName;
    qint64 m_traceTick = 0;
    TickSource m_tickSource;
    ClockSource m_clock;
};

// The hub of this process, set by the start-up once the start screen exists.
extern TPosGlobals *PosGlobals;

// Set once the program was asked to end. Quitting the event loop does nothing before it runs, so
// the start-up checks this before entering it. Safe from any thread.
void SetApplicationTerminating();
bool ApplicationTerminating();

// Number helpers: money, quantities and percentages are Currency; "." in any locale; the last place
// rounded half away from zero.
// "%0.*f" with shared "Decimals"/"Quantity" places (default 2), trailing zeros and "." dropped.
QString FormatQuantity(Currency Value);
// "%0.2f" of the absolute value, "$" in front when asked, "-" before that when negative.
QString FormatMoney(bool DollarSign, Currency Value);
// As FormatMoney with shared "Decimals"/"Dollars" places (default 2).
QString FormatDollars(bool DollarSign, Currency Value);
// "%0.1f", "%" appended when asked.
QString FormatPercent(bool PercentSign, Currency Value);
// Empty gives 0; the first "$" is dropped; text that is no number gives 0.
Currency ParseMoney(const QString &Text);
// The text before the first "%" (or all of it) as a percentage; text that is no number gives 0.
Currency ParsePercent(const QString &Text);
// Index of the first value equal to Text ignoring letter case; -1 when none.
int IndexOfText(const QStringList &Values, const QString &Text);

} // namespace norvik
