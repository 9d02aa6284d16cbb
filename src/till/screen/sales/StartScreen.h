#pragma once

#include "till/foundation/base/KavTypes.h"

#include <QString>
#include <functional>

class QWidget;

namespace norvik {

class TPosPrinter;
class TfKeyBoard;
class TfPrinter;
class TfProgress;

// What the forms the start-up makes over the start screen (StartUpForms' makers) are handed: the
// screen as their parent and the shell's parts the sales form uses; the till's modules a maker
// captured when it was registered. The start screen's shell (TillShell) is the one implementation;
// the forms never look it up. Main thread.
class TStartScreen {
public:
    // What the sales screen brings the start screen; each may be left empty.
    struct SalesScreen {
        // Runs the sales form modally until it closes.
        std::function<void()> run;
        // The sales screen's devices: popup menu form, scanner, customer display, scales.
        std::function<void()> openDevices;
        std::function<void()> closeDevices;
        // The sales form's status line (msPassword when the idle lock refuses an entry).
        std::function<void(TStatMsg status)> statusMessage;
        // Readies the sales form's controller for a new sale before the screen opens.
        std::function<void()> resetSale;
    };

    // The start screen's widget, the forms' parent.
    virtual QWidget *ScreenWidget() = 0;
    // Setup / Options, as its button runs it.
    virtual void CM_SetupClick() = 0;
    // The splash titled and shown (null while there is none); the caller hides it again.
    virtual QWidget *ShowSplash(const QString &Title) = 0;
    // The till's one on-screen keyboard, the long-lived progress window.
    virtual TfKeyBoard &KeyBoard() const = 0;
    virtual TfProgress &Progress() = 0;
    // Pixels left free at the bottom of the screen.
    virtual int TaskBarPixels() const = 0;
    // The print-job component that prints the sale's receipt and the print preview form (null
    // before the start-up made them).
    virtual TPosPrinter *PosPrinter() const = 0;
    virtual TfPrinter *PrinterForm() const = 0;
    // The print preview form the start-up made, held (and ended) by the shell.
    virtual void SetPrinterForm(TfPrinter *form) = 0;
    // The terminal print server's form, made on first use (null without a print server).
    virtual QWidget *PrinterPort() = 0;
    virtual void SetSalesScreen(SalesScreen screen) = 0;

protected:
    ~TStartScreen() = default;
};

} // namespace norvik
