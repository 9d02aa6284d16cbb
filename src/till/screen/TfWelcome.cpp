/*
 * Builds the black start window and connects the event hub, PosGlobals, to the parts that answer
 * it: message boxes, the keyboard prompter, the splash, the printer and the beeps. A hub event
 * runs its lambda, which looks up the splash, chat, printer or printer port at that moment, so
 * these can be set, replaced or destroyed after the wiring. An answer whose part is absent does
 * nothing or returns an empty result. The hub has to exist before its events are assigned, and the
 * printer port is closed before the printer and the hub are deleted.
 */
#include "TfWelcome.h"

#include "BeepPlayer.h"
#include "Chat.h"
#include "CliConfig.h"
#include "FileResolver.h"
#include "HubSettings.h"
#include "KavIni.h"
#include "KavGlobals.h"
#include "InputBox.h"
#include "KavPrint.h"
#include "KeyBoard.h"
#include "KeyboardPrompter.h"
#include "PosChat.h"
#include "PreviewRecorder.h"
#include "Printer.h"
#include "MiscFuncs.h"
#include "Prompter.h"
#include "TfPrinterPort.h"
#include "TfSplash.h"
#include "TillStartUp.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace norvik {

TfWelcome::TfWelcome(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fWelcome"));
    setWindowTitle(QStringLiteral("Welcome"));
    resize(790, 564);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    // Made before AssignHubEvents, which dereferences it at once.
    PosGlobals = new TPosGlobals(this);
    PosGlobals->setObjectName(QStringLiteral("PosGlobals"));
    AssignHubEvents();
    BuildStartScreen();

    // The till's one keyboard for the hub's questions and the forms.
    fKeyBoard = new TfKeyBoard(this);
}

// The port goes first, while the printer and the hub still exist. m_printer is a QPointer, so it
// reads as null if the component has already been destroyed and the delete does nothing. Deleting
// PosGlobals here also takes it off this widget's child list, so QWidget does not delete it again.
TfWelcome::~TfWelcome()
{
    ClosePrinterPort();
    delete m_printer;
    delete PosGlobals;
}

// Null just clears the pointer. The recorder is made with the first printer and attached again to
// each later one.
void TfWelcome::SetPosPrinter(TPosPrinter *printer)
{
    m_printer = printer;
    if (!printer)
        return;
    if (!m_preview)
        m_preview = std::make_unique<TPreviewRecorder>();
    m_preview->Attach(*printer);
}

// Attaches no recorder, unlike SetPosPrinter, because the form shows the previews itself.
void TfWelcome::SetPrinterForm(TfPrinter *form)
{
    m_printer = form ? form->PosPrinter : nullptr;
}

// Makes the form on first call. OnPrintJob tests m_printerPort directly and does not come through
// here, so a pushed job never creates the form.
TfPrinterPort *TfWelcome::PrinterPort()
{
    if (!m_printerPort)
        m_printerPort = std::make_unique<TfPrinterPort>();
    return m_printerPort.get();
}

// A second call finds the pointer empty and does nothing, so closing at program end and again in
// the destructor is fine.
void TfWelcome::ClosePrinterPort()
{
    if (m_printerPort)
        m_printerPort->CloseForm();
    m_printerPort.reset();
}

void TfWelcome::PlayBeep(int kind)
{
    // Only with the store settings made and shared Options:Beep on; a sound file of the state
    // folder replaces the built-in one.
    try {
        // PosIni is tested first, so the settings are not read before it is set. A missing Beep
        // entry counts as off.
        if (!PosIni || !HubSettings::current().readBool(HubSettings::Shared, QStringLiteral("Options"),
                                                        QStringLiteral("Beep"), false))
            return;
        // Any kind other than 0 gives the bad beep.
        const QString name = kind == 0 ? QStringLiteral("BEEPGOOD.WAV") : QStringLiteral("BEEPBAD.WAV");
        const QString folder = ProgramFolder();
        Player().play(!folder.isEmpty() && FileResolver::exists(folder, name)
                          ? FileResolver::resolve(folder, name)
                          : (kind == 0 ? GoodBeepResource : BadBeepResource));
    } catch (...) {
        // A beep is never worth an error.
    }
}

// An override wins; otherwise the player is made at the first beep and kept.
BeepPlayer &TfWelcome::Player()
{
    if (m_beepOverride)
        return *m_beepOverride;
    if (!m_beep)
        m_beep = makeSoundEffectPlayer();
    return *m_beep;
}

void TfWelcome::AssignHubEvents()
{
    TPosGlobals &g = *PosGlobals;
    // The server status window's links once it exists.
    TillStartUp::AssignHubEvents(g, [this] {
        // Without the chat window the links are empty.
        return m_chat ? TillLinks{m_chat->PosChat, m_chat->PosShop} : TillLinks{};
    });
    g.OnMessageOk = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageOk(text, caption);
        return true;
    };
    g.OnMessageESC = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageCancel(text, caption);
        return true;
    };
    g.OnMessageYesNo = [](const QString &text, const QString &caption) {
        return MiscFuncs::MessageYesNo(text, caption);
    };
    g.OnMessageCancelYesNo = [](const QString &text, const QString &caption) {
        return MiscFuncs::MessageYesNoCancel(text, caption);
    };
    g.OnMessageWait = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageWait(text, caption);
        return true;
    };
    g.OnMessageHide = [] { MiscFuncs::MessageHide(); };
    g.OnGetTableFlag = [] {
        const QString caption = QStringLiteral("Select seat at table");
        // Keeps the first three characters: "12AB" becomes "12A".
        return InputBox(caption, caption, QString()).left(3);
    };
    g.OnSplashProgress = [this] {
        if (m_splash)
            m_splash->Step(1);
    };
    g.OnSplashMessage = [this](const QString &text) {
        if (!m_splash)
            return;
        // Text starting with these two characters changes the title without moving the gauge:
        // "+¦Printers" shows "Printers". Other text also counts as one step.
        if (text.startsWith(QStringLiteral("+\u00A6"))) {
            m_splash->SetTitle(text.mid(2));
            MiscFuncs::AppLock.ProcessMessages();
        } else {
            m_splash->Step(1);
            m_splash->SetTitle(text);
        }
    };
    // Blocks the thread for the given time, then handles waiting messages. Zero or less skips the
    // sleep; cast to ulong, a negative value would become a huge wait.
    g.OnYieldFor = [](int milliseconds) {
        if (milliseconds > 0)
            QThread::msleep(ulong(milliseconds));
        MiscFuncs::AppLock.ProcessMessages();
    };
    // The on-screen keyboard answers through the keyboard prompter.
    g.OnKeyBoardMoney = [](Currency value, const QString &title) {
        return keyboardPrompter().money(value, title);
    };
    g.OnKeyBoardFloat = [](Currency value, bool allowNegative, const QString &title) {
        return keyboardPrompter().number(value, allowNegative, title);
    };
    g.OnKeyBoardText = [](const QString &textIn, int len, const QString &title) {
        return keyboardPrompter().text(textIn, len, title);
    };
    g.OnKeyBoardPassword = [](const QString &textIn, int len, const QString &title) {
        return keyboardPrompter().password(textIn, len, title);
    };
    g.OnKeyBoardPercent = [](Currency value, bool allowNegative, const QString &title) {
        return keyboardPrompter().percent(value, allowNegative, title);
    };
    g.OnKeyBoardClerkNumber = [](const QString &value, bool password, const QString &title) {
        return keyboardPrompter().clerkNumber(value, password, title);
    };
    g.OnGetPosPrinter = [this] { return static_cast<QObject *>(m_printer.data()); };
    g.OnPrintInvoice = [this](const QString &trNo, bool docketOnly, bool forcePrint, int copies,
                              bool reprint) {
        // Without a printer the request is dropped silently.
        if (m_printer)
            m_printer->PrintInvoice(trNo, docketOnly, forcePrint, copies, reprint);
    };
    g.OnPrintJob = [this](const QString &job) {
        // Jobs that arrive before PrinterPort() was first called, or after the port closed, are
        // dropped.
        if (m_printerPort)
            m_printerPort->NotifyPrintJob(job);
    };
    g.OnGoodBeep = [this] { PlayBeep(0); };
    g.OnBadBeep = [this] { PlayBeep(1); };
}

} // namespace norvik
