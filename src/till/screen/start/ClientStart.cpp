#include "ClientStart.h"

#include "Chat.h"
#include "core/base/Cp1252.h"
#include "till/foundation/base/AppTerminating.h"

#include "core/base/Exceptions.h"
#include "core/base/MiscFuncs.h"
#include "till/screen/sales/Main.h"
#include "till/screen/prompts/ReadyWhen.h"
#include "TfPathForm.h"
#include "StartScreenActions.h"
#include "TfSplash.h"
#include "TfWelcome.h"
#include "TillShell.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/DebugBreak.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/TillStartUp.h"
#include "till/print/forms/Printer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <optional>

namespace norvik {

ClientStart::ClientStart(const QString &programFolder)
    : m_programFolder(programFolder)
{
}

ClientStart::~ClientStart()
{
    // The printer threads send through the server link: they end before it goes.
    if (m_shell)
        m_shell->ClosePrinterPort();
    if (m_welcome) {
        m_welcome->SetSplash(nullptr);
        m_welcome->SetChat(nullptr);
        m_welcome->SetActions(nullptr);
    }
    m_actions.reset();
    m_chat.reset();
    m_splash.reset();
    // The sales form works over the modules: it goes before them.
    if (m_welcome) {
        const QObjectList children = m_welcome->children();
        for (QObject *child : children)
            if (dynamic_cast<TfMain *>(child))
                delete child;
    }
    m_modules.reset();
    m_shell.reset();
    m_welcome.reset();
}

bool ClientStart::Run()
{
    QString abandoned;
    RunGuarded("Start-up", [this, &abandoned] {
        try {
            RunSteps();
        } catch (const SilentAbort &e) {
            // Whoever threw it has already told the user.
            abandoned = QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            abandoned = QString::fromLocal8Bit(e.what());
            throw;
        } catch (...) {
            abandoned = QStringLiteral("Unknown exception");
            throw;
        }
    });
    if (!abandoned.isNull()) {
        TillLog(QStringLiteral("Start-up abandoned: ") + abandoned);
        if (m_splash)
            m_splash->hide();
        m_exitStatus = 2;
        return false;
    }
    if (m_cancelled || ApplicationTerminating())
        return false;
    m_welcome->show();
    return true;
}

void ClientStart::RunSteps()
{
    m_welcome = std::make_unique<TfWelcome>(m_clock);
    m_shell = std::make_unique<TillShell>(*m_welcome);
    m_welcome->SetOnQuit([] {
        SetApplicationTerminating();
        QCoreApplication::exit(0);
    });

    TillStartUp::Hooks paths;
    paths.askPaths = [this](QString &dataPath) {
        TfPathForm pathForm(m_programFolder);
        pathForm.SetRunner(m_pathFormRunner);
        if (pathForm.ShowModal() != 1)
            return false;
        dataPath = pathForm.Values().dataPath;
        return true;
    };
    QString dataPath;
    if (!TillStartUp::ResolveDataPath(m_programFolder, paths, dataPath)) {
        m_cancelled = true;
        return;
    }
    TillSeams seams;
    seams.Ui = m_welcome.get();
    seams.Links = [welcome = m_welcome.get()] { return welcome->Links(); };
    // The frequent shopper's bonus receipt prints through the print preview form once it exists.
    seams.PrintBonusReceipt = [shell = m_shell.get()](const QStringList &Lines) {
        TfPrinter *form = shell->PrinterForm();
        if (!form)
            return;
        QList<QByteArray> bytes;
        for (const QString &line : Lines)
            bytes << Cp1252::fromUnicode(line);
        form->PrintLines(bytes);
    };
    seams.ReadyWhen = [welcome = QPointer<TfWelcome>(m_welcome.get())] { return AskReadyWhen(welcome); };
    // The layby and deposit receipts preview on the print form once it exists.
    seams.DocumentHost = [shell = m_shell.get()]() -> TDocumentHost * { return shell->PrinterForm(); };
    m_modules = std::make_unique<TillModules>(seams, dataPath);
    if (m_modulesBuilt)
        m_modulesBuilt(*m_modules, *m_shell);
    TillStartUp::StampVersion(m_modules->Foundation().Paths());
    m_shell->SetModules(m_modules.get());
    m_shell->SetPosPrinter(&m_modules->Printer());
    m_shell->SetPrintServer(&m_modules->PrintServer());
    m_actions = std::make_unique<TStartScreenActions>(*m_welcome, *m_modules);
    m_welcome->SetActions(m_actions.get());

    m_welcome->ID_Version->setText(m_modules->Foundation().Paths().VersionText);

    m_splash = std::make_unique<TfSplash>();
    m_splash->SetStartUp(*m_modules, *m_shell, m_forms);
    m_welcome->SetSplash(m_splash.get());
    m_splash->show();
    m_splash->repaint();
    m_welcome->SplashMessage(QStringLiteral("Connect to Database Server . . ."));
    m_welcome->YieldFor(0);

    // The server status window; its main link starts from Server.INI ("localhost" without one).
    m_chat = std::make_unique<TfChat>(m_modules->Foundation().Services());
    m_welcome->SetChat(m_chat.get());

    // Connect, asking the user when no server answers; quitting there ends the start-up.
    if (!TillStartUp::ConnectMain(*m_chat->PosChat)) {
        m_cancelled = true;
        return;
    }
    if (ApplicationTerminating())
        return;

    // The splash sequence; a failure in it is reported and the program goes on, but a box that
    // ended it (the store open's) abandons the start-up.
    std::optional<SilentAbort> ended;
    if (!RunGuarded(
            "Splash",
            [this, &ended] {
                try {
                    m_splash->RunStartUp();
                } catch (const SilentAbort &e) {
                    ended = e;
                }
            },
            m_welcome.get()))
        m_splash->hide();
    if (ended)
        throw *ended;
}

bool DebugBreakKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        // A key event passed on to the parents reaches this filter once per receiver.
        const bool seen = event == m_lastEvent && key->timestamp() == m_lastTimestamp;
        if (key->key() == Qt::Key_Insert && mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
            !key->isAutoRepeat() && !seen) {
            m_lastEvent = event;
            m_lastTimestamp = key->timestamp();
            DebugBreak::write();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvik
