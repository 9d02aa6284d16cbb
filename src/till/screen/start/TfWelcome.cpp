/*
 * Connects the start screen to the rest of the till: it answers the till's requests for messages,
 * keyboard entry, beeps, printing and splash progress. Most of these calls pass straight on to
 * MiscFuncs, the keyboard prompter, the shell or the splash. The actions, shell, splash and chat
 * window are set from outside and may each be absent, so the methods that use them test for null
 * first. SetActions is the switch that brings the screen to life, as it changes the clock, the
 * buttons and the lock timer together.
 */
#include "TfWelcome.h"

#include "till/screen/prompts/BeepPlayer.h"
#include "Chat.h"
#include "core/FileResolver.h"
#include "core/base/MiscFuncs.h"
#include "core/base/Prompter.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/SeatPrompter.h"
#include "StartScreenActions.h"
#include "TfSplash.h"
#include "widgets/GradBtn.h"
#include "TillShell.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/TillStartUp.h"
#include "till/print/printer/KavPrint.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace norvik {

// m_clock has to point at a clock before the body runs, because BuildStartScreen stamps the first
// input through it.
TfWelcome::TfWelcome(TillClock &Clock, QWidget *parent)
    : QWidget(parent), m_ownClock(Clock), m_clock(&Clock)
{
    setObjectName(QStringLiteral("fWelcome"));
    setWindowTitle(QStringLiteral("Welcome"));
    resize(790, 564);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    BuildStartScreen();
}

TfWelcome::~TfWelcome() = default;

void TfWelcome::SetActions(TStartScreenActions *actions)
{
    // The click handlers and the timer use m_actions without a test. The pointer is therefore
    // stored before the buttons and the timer are switched on, and passing null switches both off
    // again. CM_Close is not in the list, as quitting needs no actions.
    m_actions = actions;
    m_clock = actions ? &actions->Clock() : &m_ownClock;
    for (TGradBtn *button : {CM_Main, CM_Reports, CM_utilities, CM_Supplies, CM_Setup})
        button->setEnabled(actions);
    if (actions)
        LogonTimer->start();
    else
        LogonTimer->stop();
}

void TfWelcome::PlayBeep(int kind)
{
    // Only with the store settings made and shared Options:Beep on; a sound file of the state
    // folder replaces the built-in one.
    try {
        if (!m_actions || !m_actions->BeepOn())
            return;
        const QString name = kind == 0 ? QStringLiteral("BEEPGOOD.WAV") : QStringLiteral("BEEPBAD.WAV");
        const QString folder = ProgramFolder();
        // A file in the program folder wins over the built-in sound. An unknown program folder
        // skips the search, and any kind other than 0 counts as the bad beep.
        Player().play(!folder.isEmpty() && FileResolver::exists(folder, name)
                          ? FileResolver::resolve(folder, name)
                          : (kind == 0 ? GoodBeepResource : BadBeepResource));
    } catch (...) {
        // A beep is never worth an error.
    }
}

BeepPlayer &TfWelcome::Player()
{
    // A player set from outside comes first and is not owned. Otherwise one is made at the first
    // beep and kept, so a till with beeps off never makes it.
    if (m_beepOverride)
        return *m_beepOverride;
    if (!m_beep)
        m_beep = makeSoundEffectPlayer();
    return *m_beep;
}

TillLinks TfWelcome::Links() const
{
    // m_chat is a QPointer and turns null when the window is destroyed, so the answer is then a
    // set of empty links and not a dangling pointer.
    return m_chat ? TillLinks{m_chat->PosChat, m_chat->PosShop} : TillLinks{};
}

// ---- the till's user side ----

bool TfWelcome::MessageOk(const QString &Text, const QString &Caption)
{
    // The box gives no answer to pass on, so the result is true whichever way it was closed.
    MiscFuncs::MessageOk(Text, Caption);
    return true;
}

bool TfWelcome::MessageESC(const QString &Text, const QString &Caption)
{
    MiscFuncs::MessageCancel(Text, Caption);
    return true;
}

bool TfWelcome::MessageYesNo(const QString &Text, const QString &Caption)
{
    return MiscFuncs::MessageYesNo(Text, Caption);
}

int TfWelcome::MessageCancelYesNo(const QString &Text, const QString &Caption)
{
    return MiscFuncs::MessageYesNoCancel(Text, Caption);
}

bool TfWelcome::MessageWait(const QString &Text, const QString &Caption)
{
    MiscFuncs::MessageWait(Text, Caption);
    return true;
}

bool TfWelcome::MessageWaitCancellable(const QString &Text, const QString &Caption)
{
    MiscFuncs::MessageWaitCancellable(Text, Caption);
    return true;
}

bool TfWelcome::WaitCancelled()
{
    return MiscFuncs::WaitCancelled();
}

void TfWelcome::MessageHide()
{
    MiscFuncs::MessageHide();
}

void TfWelcome::SetSplash(TfSplash *splash) { m_splash = splash; }

TfSplash *TfWelcome::Splash() const { return m_splash; }

QWidget *TfWelcome::ShowSplash(const QString &Title)
{
    // Returns null when there is no splash, so callers must test the result before using it as a
    // parent.
    TfSplash *splash = Splash();
    if (splash) {
        splash->SetTitle(Title);
        splash->show();
    }
    return splash;
}

QString TfWelcome::GetPizzaNo()
{
    // The take-away number comes from the server through the data module; none until it exists.
    return m_actions ? m_actions->PizzaNo() : QString();
}

QString TfWelcome::GetTableFlag()
{
    return SelectTableFlag();
}

void TfWelcome::Terminate()
{
    // The flag is set before the event loop is told to end, so code still running on the way out
    // sees it; TfSplash::StartPrinters, for one, then starts nothing. exit() returns to its
    // caller, which carries on until control is back in the loop.
    SetApplicationTerminating();
    QCoreApplication::exit(0);
}

void TfWelcome::BugTrack(const QString &Text)
{
    TillLog(Text);
}

void TfWelcome::SplashProgress()
{
    if (m_splash)
        m_splash->Step(1);
}

void TfWelcome::SplashMessage(const QString &Text)
{
    // Only a splash on screen shows progress. The item cache's refresh on the server's PLU_MANY
    // push also reports here, whatever window is up: pumping then would drop the clerk's taps and
    // keys, which instead wait for the refresh to end.
    if (!m_splash || !m_splash->isVisible())
        return;
    // The two-character prefix marks a change of title without progress: "+¦Reading items" shows
    // "Reading items", leaves the gauge alone and processes messages so that the text appears. The
    // same text without the prefix also moves the gauge by one step.
    if (Text.startsWith(QStringLiteral("+\u00A6"))) {
        m_splash->SetTitle(Text.mid(2));
        MiscFuncs::AppLock.ProcessMessages();
    } else {
        m_splash->Step(1);
        m_splash->SetTitle(Text);
    }
}

void TfWelcome::YieldFor(int Milliseconds)
{
    // The thread really sleeps, so the screen is frozen for that time and waiting messages are
    // handled once afterwards. Zero or a negative number skips the sleep and only handles the
    // messages.
    if (Milliseconds > 0)
        QThread::msleep(ulong(Milliseconds));
    MiscFuncs::AppLock.ProcessMessages();
}

// The on-screen keyboard answers through the keyboard prompter.
Currency TfWelcome::KeyBoardMoney(Currency Value, const QString &Title)
{
    // This and the entries below use the till's shared prompter. Clerk IDs asked by the start
    // screen itself go through OwnKeys instead.
    return keyboardPrompter().money(Value, Title);
}

Currency TfWelcome::KeyBoardFloat(Currency Value, bool AllowNegative, const QString &Title)
{
    return keyboardPrompter().number(Value, AllowNegative, Title);
}

QString TfWelcome::KeyBoardText(const QString &TextIn, int Len, const QString &Title)
{
    return keyboardPrompter().text(TextIn, Len, Title);
}

QString TfWelcome::KeyBoardPassword(const QString &TextIn, int Len, const QString &Title)
{
    return keyboardPrompter().password(TextIn, Len, Title);
}

Currency TfWelcome::KeyBoardPercent(Currency Value, bool AllowNegative, const QString &Title)
{
    return keyboardPrompter().percent(Value, AllowNegative, Title);
}

QString TfWelcome::KeyBoardClerkNumber(const QString &Value, bool PassWord, const QString &Title)
{
    return keyboardPrompter().clerkNumber(Value, PassWord, Title);
}

void TfWelcome::PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint)
{
    // Without a shell or its print component the request is dropped silently, and the caller is
    // not told.
    if (TPosPrinter *printer = m_shell ? m_shell->PosPrinter() : nullptr)
        printer->PrintInvoice(tr_no, DocketOnly, ForcePrint, Copies, Reprint);
}

void TfWelcome::PrintJob(const QString &Job)
{
    // The print server hears of the job before the observer does, and either may be missing
    // without stopping the other.
    if (m_shell)
        m_shell->NotifyPrintJob(Job);
    if (OnPrintJob)
        OnPrintJob(Job);
}

void TfWelcome::GoodBeep()
{
    PlayBeep(0);
}

void TfWelcome::BadBeep()
{
    PlayBeep(1);
}

} // namespace norvik
