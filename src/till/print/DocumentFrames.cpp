/*
 * Frames a document as one print job: the job is opened, the caller's Body writes the lines, and
 * the job is then closed with its copies or, when Body throws, deleted. Receipt and Document do
 * this through a Writing object whose lifetime bounds the printer's switches. Its scope must end
 * before the modal preview and CloseReceiptJob, so that both run with the switches already reset.
 * The other functions build lines that several documents share.
 */
#include "DocumentFrames.h"

#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillClock.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/foundation/base/TillPaths.h"

namespace norvik::DocumentFrames {

namespace {

// The writers' switches for one document, put back and its job forgotten however it ends.
class Writing {
public:
    // Capture is remembered in the initialiser list, before either branch below changes it.
    Writing(TPosPrinter &printer, bool capture) : m_printer(printer), m_capture(printer.Capture)
    {
        m_printer.OpenReceiptJob();
        m_printer.Printing = true;
        m_printer.Preview = true;
        m_printer.PendingLine.clear();
        if (capture)
            m_printer.StartInvoiceCapture();
        else
            m_printer.Capture = false;
    }
    ~Writing()
    {
        // Printing and Preview are switched off whatever they were before; Capture alone gets its
        // earlier value back.
        m_printer.Printing = false;
        m_printer.Preview = false;
        m_printer.Capture = m_capture;
        if (m_done)
            return;
        // The unfinished job is never submitted.
        const QByteArray job = m_printer.JobName;
        // The name is cleared before the file is deleted, so the printer has forgotten the job
        // even when the delete throws.
        m_printer.JobName.clear();
        try {
            if (!job.isEmpty())
                m_printer.DeleteJobFile(job);
        } catch (...) {
            // Unwinding already: the document's own failure travels on.
        }
    }
    void done() { m_done = true; }
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;

private:
    TPosPrinter &m_printer;
    bool m_capture;
    bool m_done = false;
};

} // namespace

void Receipt(TPosPrinter &Printer, TDocumentHost &Host, int Copies, const std::function<void()> &Body)
{
    if (Copies <= 0)
        Copies = 1;
    const bool screen = Printer.ToScreen();
    if (screen) {
        Host.PreviewCleared();
        Host.PreviewShown();
    }
    {
        Writing writing(Printer, true);
        Body();
        // Reached only when Body has returned; the destructor then leaves the job's name and file
        // alone for CloseReceiptJob.
        writing.done();
    }
    if (screen)
        Host.PreviewShownModally();
    Printer.CloseReceiptJob(Copies);
}

void Document(TPosPrinter &Printer, TDocumentHost &Host, const std::function<void()> &Body)
{
    const bool screen = Printer.ToScreen();
    if (screen)
        Host.PreviewCleared();
    {
        Writing writing(Printer, false);
        Body();
        writing.done();
    }
    if (screen)
        Host.PreviewShownModally();
    Printer.CloseReceiptJob(1);
}

QByteArray MoneyText(const QByteArray &Label, bool Force, Currency Amount)
{
    if (!Force && Amount <= Currency())
        return QByteArray();
    return TPosPrinter::MoneyLine(Label, Amount);
}

void MoneyLine(TPosPrinter &Printer, const QByteArray &Label, bool Force, Currency Amount)
{
    const QByteArray line = MoneyText(Label, Force, Amount);
    if (!line.isEmpty())
        Printer.WriteLn(line);
}

QByteArray StoreLine(TPosPrinter &Printer)
{
    FoundationModules &f = Printer.Foundation();
    const QByteArray till = PrintMarkup::plain(f.Paths().TermID);
    if (f.Ini().PrintStoreNumber.GetValue())
        return "Store : " + PrintMarkup::plain(f.Store().GetStoreNumber()) + " - " + " Till " + till;
    return "Till  : " + till;
}

void ReportHead(TPosPrinter &Printer)
{
    Printer.PrintHeader(false);
    Printer.WriteLn(StoreLine(Printer));
    const QDateTime now = Printer.Foundation().Clock().Now();
    // 8 + 16 + 16 characters fill a line of 40; a name longer than 16 is not cut and pushes the
    // time to the right.
    Printer.WriteLn("Clerk : " + PrintMarkup::plain(Printer.Sale().Clerk().Name).leftJustified(16, ' ')
                    + now.toString(QStringLiteral("dd/MM/yyyy hh:mm")).toLatin1());
}

} // namespace norvik::DocumentFrames
