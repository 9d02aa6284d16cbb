/*
 * Runs one end-of-period report into a receipt job and settles at the end whether that job is
 * closed or deleted. The job is opened first, then the engine writes into it under two scoped
 * guards and passes its progress to the host through callbacks. The engine's printed flag is
 * carried out of that scope and decides the job's fate. By then the guards have been released, on
 * the error path too.
 */
#include "ReportRun.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillClock.h"
#include "till/print/printer/KavPrint.h"

namespace norvik {

namespace {

// The writers' state for the run, given back on every path.
class WritingState {
public:
    // The capture flag is saved in the initializer list, before the body turns it off.
    explicit WritingState(TPosPrinter &p) : m_p(p), m_capture(p.Capture)
    {
        p.Printing = true;
        p.Preview = true;
        p.Capture = false;
        p.PendingLine.clear();
    }
    ~WritingState()
    {
        // Printing and Preview are set to false whatever they were before the run; Capture alone
        // gets its earlier value back.
        m_p.Printing = false;
        m_p.Preview = false;
        m_p.Capture = m_capture;
    }
    WritingState(const WritingState &) = delete;
    WritingState &operator=(const WritingState &) = delete;

private:
    TPosPrinter &m_p;
    bool m_capture;
};

void dropJob(TPosPrinter &p)
{
    // The name is copied and cleared first, so a second call finds it empty and does nothing.
    const QByteArray job = p.JobName;
    p.JobName.clear();
    if (!job.isEmpty())
        p.DeleteJobFile(job);
}

} // namespace

TReportRun::TReportRun(TPosPrinter &Printer, TReportHost &Host, TReportHooks Hooks)
    : m_printer(Printer), m_host(Host), m_hooks(std::move(Hooks))
{
}

void TReportRun::Run(int Kind)
{
    if (Kind < 1 || Kind > 6) {
        if (TDM *dm = m_printer.Foundation().Data().DataModule())
            dm->Log(QStringLiteral("Report run: no report of kind %1").arg(Kind));
        return;
    }
    const bool screen = m_printer.ToScreen();
    m_host.ClearPreview();
    if (screen)
        m_host.ShowBuilding();
    m_printer.OpenReceiptJob();
    bool cancelled = false;
    bool printed = false;
    try {
        // Declared before the batch, so the batch ends while the writing state still holds.
        WritingState writing(m_printer);
        // The job stays open while the report's lines are written.
        TPosPrinter::AppendBatch batch(m_printer);
        TfP_EndOfDay engine(m_printer, m_hooks);
        engine.OnProgress = [this](const QString &Text) { m_host.Progress(Text); };
        engine.OnGauge = [this](const QString &Text, int Percent) { m_host.Gauge(Text, Percent); };
        if (Kind == 6) {
            m_host.HideForm();
            QDate start = m_printer.Foundation().Clock().Now().date(), end = start;
            const bool ok = m_host.AskDates(start, end);
            if (screen)
                m_host.ShowBuilding();
            if (ok)
                engine.RunDateToDate(start, end);
            else
                cancelled = true;
        } else {
            engine.RunReport(Kind);
        }
        printed = engine.Printed;
        // Called inside the try, so an error thrown here also drops the job.
        batch.finish();
    } catch (...) {
        // The unfinished job is never submitted.
        dropJob(m_printer);
        throw;
    }
    if (screen && !cancelled && printed)
        m_host.ShowFinished();
    if (printed)
        m_printer.CloseReceiptJob(1);
    else
        dropJob(m_printer);
}

} // namespace norvik
