/*
 * Runs a printer report with the print form as its host: the report's calls for preview, dates and
 * progress are passed on to the form. Progress is shown in the window title, which the runner puts
 * back at the end.
 */
#include "PrinterReportHost.h"

#include "core/AppLock.h"
#include "till/backoffice/reports/ReportRun.h"
#include "till/backoffice/reports/ZClosing.h"
#include "till/print/KavPrint.h"
#include "till/print/forms/Printer.h"

#include <QCoreApplication>

namespace norvik {

namespace {

class FormReportHost : public TReportHost {
public:
    explicit FormReportHost(TfPrinter &form) : m_form(form) {}

    void ClearPreview() override { m_form.ReportClearPreview(); }
    void ShowBuilding() override { m_form.ReportShowBuilding(); }
    void HideForm() override { m_form.ReportHideForm(); }
    bool AskDates(QDate &Start, QDate &End) override { return m_form.ReportAskDates(Start, End); }
    void ShowFinished() override { m_form.ReportShowFinished(); }
    void Progress(const QString &Text) override
    {
        // Overwrites the caption at each step; RunPrinterReport holds the text to restore.
        m_form.setWindowTitle(Text);
        m_pump.ProcessMessages();
    }

private:
    TfPrinter &m_form;
    TAppLock m_pump;
};

} // namespace

void RunPrinterReport(TfPrinter &Form, int Kind)
{
    if (!Form.PosPrinter)
        return;
    FormReportHost host(Form);
    const QString title = Form.windowTitle();
    // The title has to come back on failure too, and the exception still reaches the caller.
    try {
        TReportRun(*Form.PosPrinter, host, ZClosing::Hooks(*Form.PosPrinter)).Run(Kind);
    } catch (...) {
        Form.setWindowTitle(title);
        throw;
    }
    Form.setWindowTitle(title);
}

} // namespace norvik
