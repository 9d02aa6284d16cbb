#include "TfWelcome.h"

#include "Chat.h"
#include "KavGlobals.h"
#include "KavPrint.h"
#include "PosChat.h"
#include "PreviewRecorder.h"
#include "MiscFuncs.h"
#include "Prompter.h"
#include "TfPrinterPort.h"
#include "TfSplash.h"
#include "TillStartUp.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>

namespace norvik {

namespace {

// One modal line of input; the text passed in when the user cancels.
QString askLine(const QString &title, const QString &text, int maxLength, bool masked)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(text);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (maxLength > 0)
        if (auto *edit = dialog.findChild<QLineEdit *>())
            edit->setMaxLength(maxLength);
    if (dialog.exec() != QDialog::Accepted)
        return text;
    return dialog.textValue();
}

} // namespace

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

    ID_Version = new QLabel(this);
    ID_Version->setObjectName(QStringLiteral("ID_Version"));
    ID_Version->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(ID_Version);

    PosGlobals = new TPosGlobals(this);
    PosGlobals->setObjectName(QStringLiteral("PosGlobals"));
    AssignHubEvents();
}

TfWelcome::~TfWelcome()
{
    ClosePrinterPort();
    delete m_printer;
    delete PosGlobals;
}

void TfWelcome::SetPosPrinter(TPosPrinter *printer)
{
    m_printer = printer;
    if (!printer)
        return;
    if (!m_preview)
        m_preview = std::make_unique<TPreviewRecorder>();
    m_preview->Attach(*printer);
}

TfPrinterPort *TfWelcome::PrinterPort()
{
    if (!m_printerPort)
        m_printerPort = std::make_unique<TfPrinterPort>();
    return m_printerPort.get();
}

void TfWelcome::ClosePrinterPort()
{
    if (m_printerPort)
        m_printerPort->CloseForm();
    m_printerPort.reset();
}

void TfWelcome::PlayBeep(int kind)
{
    // The good and bad sounds play only with shared Options:Beep on; the sound players come with
    // the start screen's sounds. Until then the beeps stay silent.
    (void)kind;
}

void TfWelcome::AssignHubEvents()
{
    TPosGlobals &g = *PosGlobals;
    // The server status window's links once it exists.
    TillStartUp::AssignHubEvents(g, [this] {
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
    g.OnGetTableFlag = [] { return askLine(QStringLiteral("Select seat at table"), QString(), 3, false); };
    g.OnSplashProgress = [this] {
        if (m_splash)
            m_splash->Step(1);
    };
    g.OnSplashMessage = [this](const QString &text) {
        if (!m_splash)
            return;
        if (text.startsWith(QStringLiteral("+\u00A6"))) {
            m_splash->SetTitle(text.mid(2));
            MiscFuncs::AppLock.ProcessMessages();
        } else {
            m_splash->Step(1);
            m_splash->SetTitle(text);
        }
    };
    g.OnYieldFor = [](int milliseconds) {
        if (milliseconds > 0)
            QThread::msleep(ulong(milliseconds));
        MiscFuncs::AppLock.ProcessMessages();
    };
    // Plain input dialogs stand in for the on-screen keyboard.
    g.OnKeyBoardMoney = [](Currency value, const QString &title) {
        const QString text = askLine(title, FormatMoney(false, value), 0, false);
        return text.trimmed().isEmpty() ? value : ParseMoney(text);
    };
    g.OnKeyBoardFloat = [](double value, bool allowNegative, const QString &title) {
        bool ok = false;
        double typed = QInputDialog::getDouble(QApplication::activeWindow(), title, title, value,
                                               allowNegative ? -1e12 : 0, 1e12, 4, &ok);
        return ok ? typed : value;
    };
    g.OnKeyBoardText = [](const QString &textIn, int len, const QString &title) {
        return askLine(title, textIn, len, false);
    };
    g.OnKeyBoardPassword = [](const QString &textIn, int len, const QString &title) {
        return askLine(title, textIn, len, true).toUpper();
    };
    g.OnKeyBoardPercent = [](Currency value, bool allowNegative, const QString &title) {
        const Currency typed = ParsePercent(askLine(title, FormatPercent(false, value), 0, false));
        return (!allowNegative && typed.raw() < 0) ? value : typed;
    };
    g.OnKeyBoardClerkNumber = [](const QString &value, bool password, const QString &title) {
        return askLine(title, value, 0, password);
    };
    g.OnGetPosPrinter = [this] { return static_cast<QObject *>(m_printer.data()); };
    g.OnPrintInvoice = [this](const QString &trNo, bool docketOnly, bool forcePrint, int copies,
                              bool reprint) {
        if (m_printer)
            m_printer->PrintInvoice(trNo, docketOnly, forcePrint, copies, reprint);
    };
    g.OnPrintJob = [this](const QString &job) {
        if (m_printerPort)
            m_printerPort->NotifyPrintJob(job);
    };
    g.OnGoodBeep = [this] { PlayBeep(0); };
    g.OnBadBeep = [this] { PlayBeep(1); };
}

} // namespace norvik
