#pragma once

namespace norvik {

class TfPrinter;
class TfWelcome;

// The print preview form's report run (its ReportRunner): the end-of-period report of Kind over
// the form's print-job component, the form hosting the preview, the date page and the progress: a
// labelled step on StartScreen's progress panel (null: none, in the progress window). Main thread.
void RunPrinterReport(TfPrinter &Form, int Kind, TfWelcome *StartScreen);

} // namespace norvik
