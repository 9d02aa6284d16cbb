/*
 * Owns the till's long-lived windows and hands the forms' calls on to the start screen. The
 * keyboard exists from construction; the progress window, preview recorder and print server form
 * are made when first needed. Windows are held by QPointer, so one that Qt deleted with its parent
 * reads as null.
 */
#include "TillShell.h"

#include "TfPrinterPort.h"
#include "TfWelcome.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/print/forms/Printer.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PreviewRecorder.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/ScannerPort.h"
#include "till/screen/prompts/TfProgress.h"

namespace norvik {

TillShell::TillShell(TfWelcome &screen) : m_screen(screen)
{
    // The till's one keyboard for the user side's questions and the forms.
    m_keyBoard = new TfKeyBoard(&screen);
    setPrompterKeyBoard(m_keyBoard);
    m_screen.SetShell(this);
}

TillShell::~TillShell()
{
    ClosePrinterPort();
    m_screen.SetShell(nullptr);
    // Withdraws only this shell's own keyboard; one set since by other code stays.
    if (prompterKeyBoard() == m_keyBoard)
        setPrompterKeyBoard(nullptr);
    delete m_printerForm;
    delete m_progress;
    delete m_keyBoard;
}

void TillShell::SetModules(TillModules *modules)
{
    if (!modules)
        return;
    FoundationModules &f = modules->Foundation();
    m_keyBoard->SetTill(m_screen, f.Ini(), f.Store(), f.Settings());
    m_keyBoard->SetScannerOpener(OpenScannerPort);
}

QWidget *TillShell::ScreenWidget()
{
    return &m_screen;
}

void TillShell::CM_SetupClick()
{
    m_screen.CM_SetupClick();
}

QWidget *TillShell::ShowSplash(const QString &Title)
{
    return m_screen.ShowSplash(Title);
}

int TillShell::TaskBarPixels() const
{
    return m_screen.TaskBarPixels();
}

void TillShell::SetSalesScreen(SalesScreen screen)
{
    m_screen.SetSalesScreen(std::move(screen));
}

TfKeyBoard &TillShell::KeyBoard() const
{
    return *m_keyBoard;
}

TfProgress &TillShell::Progress()
{
    // Null again if the window was deleted meanwhile, so the next call makes a new one.
    if (!m_progress)
        m_progress = new TfProgress(&m_screen);
    return *m_progress;
}

void TillShell::SetPosPrinter(TPosPrinter *printer)
{
    m_printer = printer;
    if (!printer)
        return;
    // One recorder serves successive components: it is kept and attached to the new one.
    if (!m_preview)
        m_preview = std::make_unique<TPreviewRecorder>();
    m_preview->Attach(*printer);
}

TPosPrinter *TillShell::PosPrinter() const
{
    return m_printer;
}

void TillShell::SetPrinterForm(TfPrinter *form)
{
    m_printerForm = form;
    // Replaces the component given to SetPosPrinter; a null form clears it too.
    m_printer = form ? form->PosPrinter : nullptr;
}

TfPrinter *TillShell::PrinterForm() const
{
    return m_printerForm;
}

TfPrinterPort *TillShell::PrinterPort()
{
    // Null until a print server is set; once made, the form keeps that server even if
    // SetPrintServer is called again.
    if (!m_printerPort && m_printServer)
        m_printerPort = std::make_unique<TfPrinterPort>(*m_printServer);
    return m_printerPort.get();
}

void TillShell::NotifyPrintJob(const QString &Job)
{
    if (m_printerPort)
        m_printerPort->NotifyPrintJob(Job);
}

void TillShell::ClosePrinterPort()
{
    if (m_printerPort)
        m_printerPort->CloseForm();
    // A later PrinterPort call would make a new form, as the server pointer stays set.
    m_printerPort.reset();
}

} // namespace norvik
