#pragma once

#include "TfPrinterPort.h"
#include "till/screen/sales/StartScreen.h"

#include <QPointer>
#include <memory>

namespace norvik {

class TPreviewRecorder;
class TPrinterPorts;
class TillModules;
class TfWelcome;

// The till's shell for the program's run, over its start screen: the one on-screen keyboard (the
// user side's questions ask on it), the long-lived progress window, the print-job component with its
// preview recorder, the print preview form and the terminal print server's form. The client's
// start-up owns it; the forms the start-up makes reach the screen and these parts through it. Its
// windows stack over the screen, which outlives the shell; the shell ends them. Main thread.
class TillShell final : public TStartScreen {
public:
    // Makes the keyboard and hands the screen its shell.
    explicit TillShell(TfWelcome &screen);
    // Closes the print server's form and ends the windows it holds.
    ~TillShell();
    TillShell(const TillShell &) = delete;
    TillShell &operator=(const TillShell &) = delete;

    TfWelcome &Screen() const { return m_screen; }

    // The till's settings for the keyboard (null: none).
    void SetModules(TillModules *modules);

    QWidget *ScreenWidget() override;
    void CM_SetupClick() override;
    QWidget *ShowSplash(const QString &Title) override;
    int TaskBarPixels() const override;
    void SetSalesScreen(SalesScreen screen) override;

    TfKeyBoard &KeyBoard() const override;
    // Made on first use.
    TfProgress &Progress() override;

    // The print-job component (not owned) that prints the sale's receipt; its preview is recorded
    // until a preview form hosts it.
    void SetPosPrinter(TPosPrinter *printer);
    TPosPrinter *PosPrinter() const override;
    TPreviewRecorder *PreviewRecorder() const { return m_preview.get(); }
    // The print preview form (its component becomes the print component); null before the start-up
    // made it.
    void SetPrinterForm(TfPrinter *form) override;
    TfPrinter *PrinterForm() const override;

    // The till's print server (not owned; it outlives the form over it).
    void SetPrintServer(TPrinterPorts *ports) { m_printServer = ports; }
    TfPrinterPort *PrinterPort() override;
    // The server's print-job notice to the print server's form, once it exists.
    void NotifyPrintJob(const QString &Job);
    // Program end: the printer threads finish and end, before the server link goes.
    void ClosePrinterPort();

private:
    TfWelcome &m_screen;
    QPointer<TfKeyBoard> m_keyBoard;
    QPointer<TfProgress> m_progress;
    QPointer<TPosPrinter> m_printer;
    QPointer<TfPrinter> m_printerForm;
    std::unique_ptr<TPreviewRecorder> m_preview;
    std::unique_ptr<TfPrinterPort> m_printerPort;
    TPrinterPorts *m_printServer = nullptr;
};

} // namespace norvik
