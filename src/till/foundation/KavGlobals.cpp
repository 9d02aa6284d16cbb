/*
 * Passes calls on the hub to the function objects in its On... members, so that code below the
 * user interface can show messages, ask for input and reach the server without knowing who
 * answers. SetUi fills the user-side members in one step; the query, Tx and component events are
 * not among them and must be assigned separately. A call through an empty event throws, except for
 * the beeps, PrintJob, MainLink and ShopperLink. While it lives, the hub also receives the lock
 * traces and the failure boxes of KavMiscFuncs. The flag for the end of the application stands
 * apart from the hub.
 */
#include "KavGlobals.h"

#include "Folders.h"
#include "CliConfig.h"
#include "Cp1252.h"
#include "Exceptions.h"
#include "HubSettings.h"
#include "KavData.h"
#include "KavIni.h"
#include "KavMiscFuncs.h"
#include "KavStore.h"
#include "PosChat.h"
#include "TillLog.h"
#include "TillUi.h"

#include <QVariant>
#include <atomic>
#include <chrono>

namespace norvik {


namespace {

// Atomic, so one thread can set it while others read it without a lock. It goes from false to true
// and is not set back here.
std::atomic<bool> terminating{false};

} // namespace

// The trace takes its time from the hub's own clock. TillClock stands before TillTrace in the list
// of base classes, so the clock is already built when the trace receives the reference.
TPosGlobals::TPosGlobals(QObject *owner)
    : QObject(owner), TillTrace(static_cast<const TillClock &>(*this))
{
    // The hook belongs to TLockSection as a whole and captures this hub, so it must be removed
    // before the hub goes. The text arrives as Cp1252 bytes, and each kind other than Start is
    // traced as a stop.
    TLockSection::SetTraceHook([this](TLockSection::TraceKind kind, const QByteArray &text) {
        if (kind == TLockSection::TraceKind::Start)
            TraceStart(Cp1252::toUnicode(text));
        else
            TraceStop(Cp1252::toUnicode(text));
    });
    // The reporter in force until now is kept for the destructor to put back. A failure reported
    // before OnMessageOk is assigned ends in an AssertionFailure, because MessageOk needs that
    // event.
    m_previousFailureReporter =
        KavMiscFuncs::SetFailureReporter([this](const QString &text, const QString &caption) {
            MessageOk(text, caption);
        });
}

TPosGlobals::~TPosGlobals()
{
    // Both callbacks hold a pointer to this hub and would otherwise be called after its end. The
    // trace hook is simply removed, while the failure reporter goes back to the earlier one.
    TLockSection::SetTraceHook(nullptr);
    KavMiscFuncs::SetFailureReporter(std::move(m_previousFailureReporter));
}

// Returns the event itself, so that a caller can test and call it in one expression, as in
// assigned(OnTx)(...). An empty event throws an AssertionFailure naming Module, in place of the
// standard library's error for an empty function.
template <class Event> Event &TPosGlobals::assigned(Event &event) const
{
    if (!event)
        throw AssertionFailure(Module);
    return event;
}

void SetApplicationTerminating()
{
    terminating = true;
}

bool ApplicationTerminating()
{
    return terminating;
}

// ---- life cycle ----

void TPosGlobals::SetUi(TillUi &Ui)
{
    // The handlers capture this pointer and not the hub's m_ui, so changing m_ui alone would
    // redirect nothing. Another call of SetUi replaces all the handlers below, including those
    // assigned one by one in the meantime.
    TillUi *ui = &Ui;
    m_ui = ui;
    OnMessageOk = [ui](const QString &text, const QString &caption) { return ui->MessageOk(text, caption); };
    OnMessageESC = [ui](const QString &text, const QString &caption) { return ui->MessageESC(text, caption); };
    OnMessageYesNo = [ui](const QString &text, const QString &caption) {
        return ui->MessageYesNo(text, caption);
    };
    OnMessageCancelYesNo = [ui](const QString &text, const QString &caption) {
        return ui->MessageCancelYesNo(text, caption);
    };
    OnMessageWait = [ui](const QString &text, const QString &caption) { return ui->MessageWait(text, caption); };
    OnMessageHide = [ui] { ui->MessageHide(); };
    OnGetPizzaNo = [ui] { return ui->GetPizzaNo(); };
    OnGetTableFlag = [ui] { return ui->GetTableFlag(); };
    OnTerminate = [ui] { ui->Terminate(); };
    OnBugTrack = [ui](const QString &text) { ui->BugTrack(text); };
    OnSplashProgress = [ui] { ui->SplashProgress(); };
    OnSplashMessage = [ui](const QString &text) { ui->SplashMessage(text); };
    OnYieldFor = [ui](int milliseconds) { ui->YieldFor(milliseconds); };
    OnKeyBoardMoney = [ui](Currency value, const QString &title) { return ui->KeyBoardMoney(value, title); };
    OnKeyBoardFloat = [ui](Currency value, bool allowNegative, const QString &title) {
        return ui->KeyBoardFloat(value, allowNegative, title);
    };
    OnKeyBoardText = [ui](const QString &textIn, int len, const QString &title) {
        return ui->KeyBoardText(textIn, len, title);
    };
    OnKeyBoardPassword = [ui](const QString &textIn, int len, const QString &title) {
        return ui->KeyBoardPassword(textIn, len, title);
    };
    OnKeyBoardPercent = [ui](Currency value, bool allowNegative, const QString &title) {
        return ui->KeyBoardPercent(value, allowNegative, title);
    };
    OnKeyBoardClerkNumber = [ui](const QString &value, bool password, const QString &title) {
        return ui->KeyBoardClerkNumber(value, password, title);
    };
    OnGoodBeep = [ui] { ui->GoodBeep(); };
    OnBadBeep = [ui] { ui->BadBeep(); };
    OnPrintJob = [ui](const QString &job) { ui->PrintJob(job); };
    OnPrintInvoice = [ui](const QString &trNo, bool docketOnly, bool forcePrint, int copies, bool reprint) {
        ui->PrintInvoice(trNo, docketOnly, forcePrint, copies, reprint);
    };
}

bool TPosGlobals::ServerConnected()
{
    // False covers a null link, a link without a "Connected" property and one whose property is
    // false. With OnGetPosServer unassigned, GetPosServer throws before any of that is looked at.
    QObject *link = GetPosServer();
    return link && link->property("Connected").toBool();
}

// ---- events ----

bool TPosGlobals::MessageOk(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageOk)(Text, Caption);
}

bool TPosGlobals::MessageESC(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageESC)(Text, Caption);
}

bool TPosGlobals::MessageYesNo(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageYesNo)(Text, Caption);
}

int TPosGlobals::MessageCancelYesNo(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageCancelYesNo)(Text, Caption);
}

bool TPosGlobals::MessageWait(const QString &Text, const QString &Caption)
{
    return assigned(OnMessageWait)(Text, Caption);
}

void TPosGlobals::MessageHide()
{
    assigned(OnMessageHide)();
}

// Only fires the event; it does not set the flag that ApplicationTerminating reads.
void TPosGlobals::Terminate()
{
    assigned(OnTerminate)();
}

void TPosGlobals::BugTrack(const QString &Text)
{
    assigned(OnBugTrack)(Text);
}

void TPosGlobals::SplashProgress()
{
    assigned(OnSplashProgress)();
}

void TPosGlobals::SplashMessage(const QString &Text)
{
    assigned(OnSplashMessage)(Text);
}

void TPosGlobals::YieldFor(int Milliseconds)
{
    assigned(OnYieldFor)(Milliseconds);
}

bool TPosGlobals::SendQuery(TRxTx &RxTx, int TimeOut)
{
    return assigned(OnSendQuery)(RxTx, TimeOut);
}

// Inside this method BugTrack is the flag parameter, which hides the method of the same name.
bool TPosGlobals::Tx(const QString &Query, int TimeOut, bool BugTrack)
{
    return assigned(OnTx)(Query, TimeOut, BugTrack);
}

TPosChat *TPosGlobals::MainLink()
{
    // Unlike GetPosServer, this gives null and does not throw while the event is unassigned. The
    // cast also gives null when the object is not a TPosChat, so callers have one case to test.
    return OnGetPosServer ? qobject_cast<TPosChat *>(OnGetPosServer()) : nullptr;
}

TPosChat *TPosGlobals::ShopperLink()
{
    return OnGetPosShopper ? qobject_cast<TPosChat *>(OnGetPosShopper()) : nullptr;
}

QObject *TPosGlobals::GetPosPrinter()
{
    return assigned(OnGetPosPrinter)();
}

QObject *TPosGlobals::GetPosServer()
{
    return assigned(OnGetPosServer)();
}

QObject *TPosGlobals::GetPosShopper()
{
    return assigned(OnGetPosShopper)();
}

QObject *TPosGlobals::GetPosMain()
{
    return assigned(OnGetPosMain)();
}

Currency TPosGlobals::KeyBoardMoney(Currency Value, const QString &Title)
{
    return assigned(OnKeyBoardMoney)(Value, Title);
}

Currency TPosGlobals::KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title)
{
    return assigned(OnKeyBoardFloat)(Value, AllowNegative, Title);
}

QString TPosGlobals::KeyBoardText(const QString &TextIn, int Len, const QString &Title)
{
    return assigned(OnKeyBoardText)(TextIn, Len, Title);
}

QString TPosGlobals::KeyBoardPassword(const QString &TextIn, int Len, const QString &Title)
{
    return assigned(OnKeyBoardPassword)(TextIn, Len, Title);
}

Currency TPosGlobals::KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title)
{
    return assigned(OnKeyBoardPercent)(Value, AllowNegative, Title);
}

QString TPosGlobals::KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title)
{
    return assigned(OnKeyBoardClerkNumber)(Value, PassWord, Title);
}

QString TPosGlobals::GetPizzaNo()
{
    return assigned(OnGetPizzaNo)();
}

QString TPosGlobals::GetTableFlag()
{
    return assigned(OnGetTableFlag)();
}

void TPosGlobals::GoodBeep()
{
    if (OnGoodBeep)
        OnGoodBeep();
}

void TPosGlobals::BadBeep()
{
    if (OnBadBeep)
        OnBadBeep();
}

void TPosGlobals::PrintJob(const QString &Job)
{
    if (OnPrintJob)
        OnPrintJob(Job);
}

void TPosGlobals::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies,
                               bool Reprint)
{
    // Unlike PrintJob, this throws when nobody handles the event, so an invoice request cannot
    // vanish unnoticed.
    assigned(OnPrintInvoice)(tr_no, DocketOnly, ForcePrint, Copies, Reprint);
}

} // namespace norvik
