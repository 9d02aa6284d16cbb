#pragma once

namespace norvik {

class TfPrinter;

// The print preview form's report run (its ReportRunner): the end-of-period report of Kind over
// the form's print-job component, the form hosting the preview, the date page and the progress.
// Main thread.
void RunPrinterReport(TfPrinter &Form, int Kind);

} // namespace norvik
