// The print form's receipts and reports, and its side of their frames.
#include "Printer.h"

#include "till/print/AttendanceReport.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/LaybyReceipts.h"
#include "till/print/OpenSalesReport.h"
#include "till/print/ShiftReport.h"

#include <QPlainTextEdit>

namespace norvik {

void TfPrinter::PreviewCleared()
{
    Memo1->clear();
    SelectPage(pgPrint);
}

// Shown without blocking, so the caller can go on writing while the preview is visible.
void TfPrinter::PreviewShown()
{
    SelectPage(pgPrint);
    show();
}

// A form already shown by PreviewShown is hidden first, because Qt applies a change of modality
// only when a window is shown again.
void TfPrinter::PreviewShownModally()
{
    if (isVisible())
        hide();
    SelectPage(pgPrint);
    ShowModal();
}

// The receipt object lives for this call only and reaches the preview through this form as its
// document host.
void TfPrinter::PrintLaybyReceipt(int Copies, bool Reprint)
{
    TLaybyReceipts(*PosPrinter, *this).PrintLaybyReceipt(Copies, Reprint);
}

void TfPrinter::PrintLaybyRefund(int Copies, Currency Amount)
{
    TLaybyReceipts(*PosPrinter, *this).PrintLaybyRefund(Copies, Amount);
}

void TfPrinter::PrintShopperDeposit(int Copies, bool Reprint)
{
    TLaybyReceipts(*PosPrinter, *this).PrintShopperDeposit(Copies, Reprint);
}

// As with the layby receipts, the report is a temporary that gets the component to print on and
// this form as host.
void TfPrinter::PrintShiftReport()
{
    TShiftReport(*PosPrinter, *this).Print();
}

void TfPrinter::PrintOpenSales()
{
    TOpenSalesReport(*PosPrinter, *this).Print();
}

void TfPrinter::PrintAttendance()
{
    TAttendanceReport(*PosPrinter, *this).Print();
}

} // namespace norvik
