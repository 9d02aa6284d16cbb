/*
 * Runs an end-of-period report for the print preview form by adapting that form to the host
 * interface the report run talks to. RunPrinterReport builds the host on the stack; it passes
 * preview, date and finish calls to the form and turns progress into a window title or a gauge.
 * The gauge is made on first use, and goes on a negative percentage or with the host.
 */
#include "PrinterReportHost.h"

#include "core/base/AppLock.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/backoffice/reports/ZClosing.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/forms/Printer.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/prompts/WorkProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <memory>

namespace norvik {

namespace {

class FormReportHost : public TReportHost {
public:
    FormReportHost(TfPrinter &form, TfWelcome *startScreen) : m_form(form), m_startScreen(startScreen) {}

    void ClearPreview() override { m_form.ReportClearPreview(); }
    void ShowBuilding() override { m_form.ReportShowBuilding(); }
    void HideForm() override { m_form.ReportHideForm(); }
    bool AskDates(QDate &Start, QDate &End) override { return m_form.ReportAskDates(Start, End); }
    void ShowFinished() override { m_form.ReportShowFinished(); }
    void Progress(const QString &Text) override
    {
        m_form.setWindowTitle(Text);
        m_pump.ProcessMessages();
    }
    // A labelled step (the Z's clearing) on the start screen's progress panel and gauge; the bar
    // alone (the date-to-date report) in the progress window.
    void Gauge(const QString &Text, int Percent) override
    {
        if (Percent < 0) {
            endGauge();
            return;
        }
        TfWelcome *welcome = m_startScreen;
        const bool panel = !Text.isEmpty() && welcome;
        // A step that changes place ends the old gauge first: after a labelled step on the panel,
        // one with empty text moves to the progress window. A start screen destroyed meanwhile
        // reads as null and has the same effect.
        if (!m_work || m_onPanel != panel) {
            endGauge();
            m_onPanel = panel;
            if (panel) {
                welcome->ShowProgressPanel(true);
                m_panelOf = welcome;
                m_work = std::make_unique<TWorkProgress>(nullptr, welcome->Gauge1);
            } else {
                m_work = std::make_unique<TWorkProgress>(&m_form);
            }
        }
        if (panel)
            welcome->Label1->setText(Text);
        m_work->Step(0, Percent, 100);
    }
    ~FormReportHost() override { endGauge(); }

private:
    void endGauge()
    {
        // The gauge object goes before its panel is hidden, and the panel is touched only if its
        // start screen still exists.
        m_work.reset();
        if (m_panelOf)
            m_panelOf->ShowProgressPanel(false);
        m_panelOf = nullptr;
    }

    TfPrinter &m_form;
    QPointer<TfWelcome> m_startScreen;
    TAppLock m_pump;
    std::unique_ptr<TWorkProgress> m_work;
    bool m_onPanel = false;
    QPointer<TfWelcome> m_panelOf;
};

} // namespace

void RunPrinterReport(TfPrinter &Form, int Kind, TfWelcome *StartScreen)
{
    if (!Form.PosPrinter)
        return;
    FormReportHost host(Form, StartScreen);
    const QString title = Form.windowTitle();
    try {
        TReportRun(*Form.PosPrinter, host, ZClosing::Hooks(*Form.PosPrinter)).Run(Kind);
    } catch (...) {
        // Progress() overwrites the title, so it is put back on failure too.
        Form.setWindowTitle(title);
        throw;
    }
    Form.setWindowTitle(title);
}

} // namespace norvik
