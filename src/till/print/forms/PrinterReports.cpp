/*
 * Gives the report run its steps on the form, each selecting the page it needs; asking for dates
 * and showing the finished preview block until the form closes.
 */
#include "Printer.h"

#include <QDateEdit>
#include <QPlainTextEdit>

namespace norvik {

void TfPrinter::ReportClearPreview()
{
    Memo1->clear();
}

void TfPrinter::ReportShowBuilding()
{
    SelectPage(pgPrint);
    show();
}

void TfPrinter::ReportHideForm()
{
    if (isVisible())
        hide();
}

bool TfPrinter::ReportAskDates(QDate &Start, QDate &End)
{
    SelectPage(pgDateToDate);
    ID_StartDate->setDate(Start);
    ID_EndDate->setDate(End);
    const bool ok = exec() == Accepted;
    // On cancel the caller's Start and End keep their preset values.
    if (ok) {
        Start = ID_StartDate->date();
        End = ID_EndDate->date();
    }
    SelectPage(pgPrint);
    return ok;
}

void TfPrinter::ReportShowFinished()
{
    if (isVisible())
        hide();
    SelectPage(pgPrint);
    ShowModal();
}

} // namespace norvik
