#pragma once

#include "P_EndOfDay.h"

#include <QDate>
#include <QString>

namespace norvik {

class TPosPrinter;

// What a report run needs of the form that hosts it (the print preview form on the till, the
// driver's prompts in saledrv, a script in tests). Main thread.
class TReportHost {
public:
    virtual ~TReportHost() = default;
    // Empties the preview.
    virtual void ClearPreview() = 0;
    // The preview page shown (not modally) while the report is built.
    virtual void ShowBuilding() = 0;
    // Hides the form (before the date page).
    virtual void HideForm() = 0;
    // The date page, modal, both dates preset; true with the two dates chosen ("Print").
    virtual bool AskDates(QDate &Start, QDate &End) = 0;
    // The finished preview, modal.
    virtual void ShowFinished() = 0;
    // The progress panel's text while the run works.
    virtual void Progress(const QString &Text) = 0;
    // A long step's display: Text (empty: the progress window's bar alone) and Percent 0-100; -1
    // hides it. The host paints the screen meanwhile. By default nothing is shown.
    virtual void Gauge(const QString &Text, int Percent)
    {
        (void)Text;
        (void)Percent;
    }
};

// The single entry of the end-of-period reports: kinds 1 to 5 run report definitions 1 to 5 of
// REPORTS.DBF, kind 6 asks the host for two dates and runs the date-to-date report. The lines go
// into one receipt job of the print-job component and to the preview, which the host shows while
// building and modally at the end when output 1 shows on screen. A job with nothing written (no
// report, a cancelled date page) is deleted, never submitted; an error deletes the job unsubmitted
// and reaches the caller. A kind outside 1 to 6 runs nothing and logs one line.
class TReportRun {
public:
    TReportRun(TPosPrinter &Printer, TReportHost &Host, TReportHooks Hooks = {});

    void Run(int Kind);

private:
    TPosPrinter &m_printer;
    TReportHost &m_host;
    TReportHooks m_hooks;
};

} // namespace norvik
