#pragma once

// The frames of the print form's own documents (layby, refund and deposit receipts; shift,
// open-sales and attendance reports) over the print-job component, and the few things such a
// document asks of the form that hosts it.

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDate>
#include <functional>

namespace norvik {

class TPosPrinter;

// What the frames ask of the print form: the preview cleared, shown while a receipt is built,
// shown modally once it is complete, and the start date of the shift report. The form answers
// with its window; the sale driver with events. Main thread.
class TDocumentHost {
public:
    virtual ~TDocumentHost() = default;
    // The preview text cleared and the "Print" page selected.
    virtual void PreviewCleared() = 0;
    // The form shown on the "Print" page, not modally, while the document is written.
    virtual void PreviewShown() = 0;
    // The form hidden when visible, then shown modally on the "Print" page.
    virtual void PreviewShownModally() = 0;
    // The "Date" page, modal: the chosen date, null for all dates.
    virtual QDate AskStartDate() = 0;
};

namespace DocumentFrames {

// A rule line of 40 dashes.
inline const QByteArray RuleLine(40, '-');

// The receipt frame: Copies 0 counts as 1; with output 1 on the screen the preview is cleared and
// shown; the receipt job is opened, the capture file INVOICE.TXI started afresh and the lines go
// to job, capture and preview while Body writes; the preview is shown modally; the job is closed
// with the copies. A Body that throws leaves no job behind (it is deleted unsubmitted) and the
// exception travels on.
void Receipt(TPosPrinter &Printer, TDocumentHost &Host, int Copies, const std::function<void()> &Body);

// The report frame: as the receipt frame without capture file and without the preview shown while
// writing, closed with one copy.
void Document(TPosPrinter &Printer, TDocumentHost &Host, const std::function<void()> &Body);

// The money line of the form's documents: the label right-aligned to 24, "   $" and the amount in
// 10 places with 2 decimals (halves away from zero). An optional line (not Force) is empty when
// the amount is 0 or less.
QByteArray MoneyText(const QByteArray &Label, bool Force, Currency Amount);
// Writes MoneyText when it is not empty.
void MoneyLine(TPosPrinter &Printer, const QByteArray &Label, bool Force, Currency Amount);

// "Store : <store> -  Till <terminal>" with [Options] PrintStoreNumber, else "Till  : <terminal>".
QByteArray StoreLine(TPosPrinter &Printer);
// The head of the open-sales and attendance reports: the message header (not a bill), the store
// line and "Clerk : " + the clerk's name padded to 16 + now as "dd/mm/yyyy hh:nn".
void ReportHead(TPosPrinter &Printer);

} // namespace DocumentFrames

} // namespace norvik
