#pragma once

#include "Chat.h"
#include "KavPrint.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;

namespace norvik {

class TPosGlobals;
class TPreviewRecorder;
class TfPrinter;
class TfPrinterPort;
class TfSplash;

// The start screen and the application's main form. It carries the event hub as its component
// PosGlobals and answers every one of the hub's events.
class TfWelcome : public QWidget {
public:
    explicit TfWelcome(QWidget *parent = nullptr);
    ~TfWelcome() override;

    // The splash screen while it exists; the splash answers show nothing without it.
    void SetSplash(TfSplash *splash) { m_splash = splash; }
    TfSplash *Splash() const { return m_splash; }
    // The server status window, whose links answer the hub's server events once it exists.
    void SetChat(TfChat *chat) { m_chat = chat; }
    TfChat *Chat() const { return m_chat; }
    // Pixels left free at the bottom of the screen (terminal General:TaskBarPixels).
    void SetTaskBarPixels(int pixels) { m_taskBarPixels = pixels; }
    int TaskBarPixels() const { return m_taskBarPixels; }
    // The print-job component that the hub hands out and that prints the sale's receipt; its
    // preview is recorded until a preview form hosts it.
    void SetPosPrinter(TPosPrinter *printer);
    TPosPrinter *PosPrinter() const { return m_printer; }
    TPreviewRecorder *PreviewRecorder() const { return m_preview.get(); }
    // The print preview form, whose component the hub hands out and which shows its previews.
    void SetPrinterForm(TfPrinter *form);
    // 0 good, 1 bad.
    void PlayBeep(int kind);
    // The terminal print server's form, made when the printers start; pushed jobs go to it.
    TfPrinterPort *PrinterPort();
    // Program end: the printer threads finish and end, before the server link goes.
    void ClosePrinterPort();

    TPosGlobals *PosGlobals;
    QLabel *ID_Version;

private:
    void AssignHubEvents();

    QPointer<TfSplash> m_splash;
    QPointer<TfChat> m_chat;
    QPointer<TPosPrinter> m_printer;
    std::unique_ptr<TPreviewRecorder> m_preview;
    std::unique_ptr<TfPrinterPort> m_printerPort;
    int m_taskBarPixels = 0;
};

} // namespace norvik
