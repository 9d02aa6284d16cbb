#pragma once

#include "Chat.h"
#include "till/screen/sales/StartScreen.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/TillStartUp.h"
#include "till/foundation/base/TillUi.h"

#include <QPointer>
#include <functional>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QTimer;

namespace norvik {

class BeepPlayer;
class KeyboardPrompter;
class TGradBtn;
class TfSplash;
class TillClock;
class TStartScreenActions;
class TillShell;

// The start screen and the application's main form. It is the till's user side (boxes, prompts,
// beeps, print notices and the splash); the keyboard, progress window and print parts are its
// shell's (TillShell); its buttons that need the till's modules run its actions
// (TStartScreenActions) and are disabled until it has them. Clock stamps the input the idle lock
// measures from until the actions are set, then the modules' clock does; it outlives the screen.
class TfWelcome : public QWidget, public TillUi {
public:
    using SalesScreen = TStartScreen::SalesScreen;

    explicit TfWelcome(TillClock &Clock, QWidget *parent = nullptr);
    ~TfWelcome() override;

    // The actions over the till's modules, once the start-up made them (null: none, the buttons
    // that need them disabled and the idle lock stopped). They outlive the screen's use.
    void SetActions(TStartScreenActions *actions);
    // The shell the screen is in (null: none, set by the shell): the sale's receipt prints on its
    // print component and the server's print-job notices go to its print server's form.
    void SetShell(TillShell *shell) { m_shell = shell; }

    // The splash screen while it exists; the splash answers show nothing without it, and the
    // splash message nothing while it is hidden.
    void SetSplash(TfSplash *splash);
    TfSplash *Splash() const;
    QWidget *ShowSplash(const QString &Title);
    // The server status window, whose links answer the till's server requests once it exists.
    void SetChat(TfChat *chat) { m_chat = chat; }
    TfChat *Chat() const { return m_chat; }
    // The server status window's links; none before it exists.
    TillLinks Links() const;
    // Pixels left free at the bottom of the screen (terminal General:TaskBarPixels).
    void SetTaskBarPixels(int pixels) { m_taskBarPixels = pixels; }
    int TaskBarPixels() const { return m_taskBarPixels; }
    // 0 good, 1 bad.
    void PlayBeep(int kind);

    // The till's user side.
    bool MessageOk(const QString &Text, const QString &Caption) override;
    bool MessageESC(const QString &Text, const QString &Caption) override;
    bool MessageYesNo(const QString &Text, const QString &Caption) override;
    int MessageCancelYesNo(const QString &Text, const QString &Caption) override;
    bool MessageWait(const QString &Text, const QString &Caption) override;
    bool MessageWaitCancellable(const QString &Text, const QString &Caption) override;
    bool WaitCancelled() override;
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
    // Hands the server's print-job notice to the shell's print server, then tells OnPrintJob (unset:
    // nobody).
    void PrintJob(const QString &Job) override;
    std::function<void(const QString &Job)> OnPrintJob;
    void PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint) override;
    void SplashProgress() override;
    void SplashMessage(const QString &Text) override;
    void BugTrack(const QString &Text) override;
    void Terminate() override;
    void YieldFor(int Milliseconds) override;

    QLabel *ID_Version;

    // The start screen.
    QLabel *L_Orbit7;
    QLabel *L_Retail;
    TGradBtn *CM_Main;
    TGradBtn *CM_Reports;
    TGradBtn *CM_utilities;
    TGradBtn *CM_Supplies;
    TGradBtn *CM_Setup;
    TGradBtn *CM_Close;
    QWidget *ProgressPanel;
    QProgressBar *Gauge1;
    QLabel *Label1;
    QTimer *LogonTimer;

    // Scales the design places to the client size.
    void LayOut();
    // Left 0, top 0, the screen's width and its height less the task-bar pixels.
    QRect PinnedGeometry() const;
    void ShowProgressPanel(bool show);

    void CM_CloseClick();
    // Setup / Options, as its button runs it (nothing while it is disabled).
    void CM_SetupClick();
    // Hidden; ticked while the bug tracker is on.
    QCheckBox *ID_Exceptions;

    // What the sales screen brings.
    void SetSalesScreen(SalesScreen screen) { m_salesScreen = std::move(screen); }
    // Run for a manager from Setup / Options and Utilities.
    void SetSetupHost(std::function<void()> host) { m_setupHost = std::move(host); }
    void SetUtilitiesMenu(std::function<void()> menu) { m_utilitiesMenu = std::move(menu); }
    // Run after Quit closed the start screen: the program's end (no dialog closing ends it).
    void SetOnQuit(std::function<void()> quit) { m_onQuit = std::move(quit); }
    // The start screen's own keyboard for clerk IDs (tests script it); null: its own on-screen one.
    void SetOwnKeyboard(KeyboardPrompter *keys) { m_ownKeysOverride = keys; }
    // The sound player (not owned; null: the sound system).
    void SetBeepPlayer(BeepPlayer *player) { m_beepOverride = player; }

    // The input stamp the idle lock measures from (the steady clock's ticks). The lock asks
    // LockedTitle on the own keypad until a manager's ID; another ID gets a box that says so.
    static constexpr const char *LockedTitle = "Till Locked: Enter Manager ID";
    void NoteInput();
    qint64 LastInput() const { return m_lastInput; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TStartScreenActions;
    void BuildStartScreen();
    // The start screen's own keyboard for clerk IDs.
    KeyboardPrompter &OwnKeys();
    BeepPlayer &Player();

    TillClock &m_ownClock;
    TillClock *m_clock;
    TStartScreenActions *m_actions = nullptr;
    TillShell *m_shell = nullptr;
    SalesScreen m_salesScreen;
    std::function<void()> m_setupHost;
    std::function<void()> m_utilitiesMenu;
    std::function<void()> m_onQuit;
    KeyboardPrompter *m_ownKeysOverride = nullptr;
    std::unique_ptr<KeyboardPrompter> m_ownKeys;
    BeepPlayer *m_beepOverride = nullptr;
    std::unique_ptr<BeepPlayer> m_beep;
    std::unique_ptr<QObject> m_inputStamp;
    qint64 m_lastInput = 0;
    bool m_pinning = false;

    QPointer<TfSplash> m_splash;
    QPointer<TfChat> m_chat;
    int m_taskBarPixels = 0;
};

} // namespace norvik
