#pragma once

#include "core/base/Currency.h"
#include "ReceiptSources.h"
#include "till/foundation/base/KavTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

namespace norvik {

class FoundationModules;
class SaleModules;
struct SaleView;
class TCrystalInvoice;
class TSell;
class TTextGrid;

// A job or capture file could not be read or written.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a charge-account payment receipt prints of the account.
struct TDebtorReceiptData {
    QString CNAME;
    QString TNAME;
    QString SHRTNAME;
    QString ADDR1;
    QString ADDR2;
    Currency CURRENTBAL; // before this payment
};

// Lines of CP1252 text for the preview and the events.
using TBytesEvent = std::function<void(const QByteArray &Text)>;

// The till's one print-job component. Documents are written as marked-up lines to up to three
// places: an open spool job in the data folder's print folder, the capture file of the last
// receipt and the host's preview. Jobs are requested from the server, appended to and submitted
// with their copies. It reads the settings, the store, the data modules, the sale and its tender
// totals of the modules it is built over (they outlive it). Main thread only, except
// GetPrinterStatus with a request path of its own.
class TPosPrinter : public QObject {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavPrint";

    TPosPrinter(FoundationModules &Foundation, SaleModules &Sale, QObject *owner = nullptr);
    ~TPosPrinter() override;

    // What the component and the documents it builds read.
    FoundationModules &Foundation() const { return m_foundation; }
    SaleModules &Sale() const { return m_sale; }
    // The sale the receipt documents read: the one PrintInvoice was given while it prints, else
    // the live sale (the one on screen).
    SaleView Printed() const;
    // Documents read Sale (Printed) while the scope lives; the sale printed before it again after.
    class PrintingSale {
    public:
        PrintingSale(TPosPrinter &Printer, const SaleView &Sale) : m_printer(Printer), m_was(Printer.m_printed)
        {
            m_printer.m_printed = &Sale;
        }
        ~PrintingSale() { m_printer.m_printed = m_was; }
        PrintingSale(const PrintingSale &) = delete;
        PrintingSale &operator=(const PrintingSale &) = delete;

    private:
        TPosPrinter &m_printer;
        const SaleView *m_was;
    };

    // Events, in the order hosts assign them. The first three must be assigned before a document
    // is printed.
    TBytesEvent OnAddToMemo;
    TNotifyEvent OnShowPreview;
    TNotifyEvent OnHidePreview;
    TPrintEvent OnCrystalInvoice; // for hosts; never raised here
    TNotifyEvent OnPrintValidation;

    // Public state of the document writers.
    QByteArray JobName;
    bool Printing = false;
    bool Capture = false;
    QString CaptureFile;
    bool Preview = false;
    QByteArray PendingLine;

    // The document builders, wired by the till's modules. The receipt builder answers 0 (text
    // document written), 1 (invoice shown on screen) or 2 (invoice printed, or no report file);
    // unset, no receipt text is written (answer 2). Unset docket builders print nothing; an unset
    // debtor source prints an empty account.
    using TInvoiceBuilder = std::function<int(TPosPrinter &Printer, const QString &tr_no, bool DocketOnly,
                                              bool Reprint, int Copies)>;
    using TDocketBuilder = std::function<bool(TPosPrinter &Printer, TSell &Sale, int Mode)>;
    using TTableMovedBuilder =
        std::function<void(TPosPrinter &Printer, const QString &FromTable, const QString &ToTable)>;
    using TDebtorSource = std::function<TDebtorReceiptData()>;
    TInvoiceBuilder InvoiceBuilder;
    TDocketBuilder DocketBuilder;
    TTableMovedBuilder TableMovedBuilder;
    TDebtorSource DebtorSource;
    // What the sale documents read outside the sale; the program's own (see TReceiptSources).
    TReceiptSources Sources;

    // The current clerk's drawer printer; by default the data module's answer for the current
    // clerk (with the terminal default), else the terminal's default drawer.
    std::function<QString()> ClerkDrawer;
    // The current date and time of reprint marks; the till's clock.
    std::function<QDateTime()> Now;

    // Jobs. Job names are the printer's name, ".L" and two digits; any other name is refused.
    static bool IsJobName(QByteArrayView Name);
    // Stat, when given, receives the server's reason of a refusal.
    QByteArray RequestJob(const QString &PrinterName, QByteArray *Stat = nullptr);
    // True when the server accepted the original job; Stat as for RequestJob.
    bool SubmitJob(const QString &PrinterName, const QByteArray &Name, int Copies,
                   QByteArray *Stat = nullptr);
    bool AppendJobText(const QByteArray &Name, const QByteArray &Text);
    bool AppendJobBlock(const QByteArray &Name, const char *Buffer, qsizetype Count);
    void DeleteJobFile(const QByteArray &Name);
    // Full path of a job file; empty for a name that is none.
    QString JobPath(QByteArrayView Name) const;
    void OpenReceiptJob();
    void CloseReceiptJob(int Copies);

    // Writing.
    void WriteCapture(const QByteArray &Text);
    void Write(const QByteArray &Text);
    void WriteLn(const QByteArray &Text = QByteArray());
    void WrapLine(QByteArray Text, int Width, QByteArray &Rest, int MaxBreak);
    void ShowPreview();
    void AddToMemo(const QByteArray &Line);
    void HidePreview();
    void PrintValidation();
    void StartInvoiceCapture();

    // Document operations.
    void PrintMessageLine(int Set, int N);
    void PrintHeader(bool Bill);
    void PrintFooter(int Set);
    void CutPaper();
    void PrintMoneyLine(const QByteArray &Label, bool Force, Currency Amount);
    static QByteArray MoneyLine(const QByteArray &Label, Currency Amount);
    void PrintTenderLine(const QByteArray &Tender, Currency Amount, Currency Surcharge);
    void PrintList(const QList<QByteArray> &Lines);
    void PreviewList(const QList<QByteArray> &Lines);
    // The lines as a receipt-printer document (capture INVOICE.TXI), previewed first when output 1
    // shows on screen; the writers stop printing after it, whatever happened.
    void PrintLines(const QList<QByteArray> &Lines);
    // Output 1 of the store settings shows on the screen ("Screen" or "Both").
    bool ToScreen() const { return toScreen(); }
    void PrintInvoice(const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies, bool Reprint);
    // The same of Sale (a sale resumed or reprinted apart from the one on screen, or the live one);
    // the live sale is not touched.
    void PrintInvoiceOf(const SaleView &Sale, const QString &tr_no, bool DocketOnly, bool ForcePrint, int Copies,
                        bool Reprint);
    void PrintDebtorReceipt(int Copies, bool Bill, Currency Amount, bool Reprint, bool ForcePrint);
    bool ReprintLastReceipt();
    void OpenDrawer();
    bool PrintKitchenDockets(TSell &Sale, int Mode);
    void PrintTableMoved(const QString &FromTable, const QString &ToTable);
    void PrintTestPage();

    // The printer lines of the server's status list, through a request of this call's own; any
    // thread with its own request path (a failed request leaves the list empty).
    static void GetPrinterStatus(QList<QByteArray> &List, const TSendQueryEvent &RequestPath);
    // The same through the till's server requests (main thread).
    void GetPrinterStatus(QList<QByteArray> &List);
    // The status list tabulated by the grid's column count: 4 (hardware page) a title row and
    // name, description, redirect and location; 7 or more (status window) fields 1 to 7 per row and
    // with 8 the job count; other counts no rows. A line of fewer fields leaves its cells empty.
    static void FillStatusGrid(TTextGrid &Grid, const QList<QByteArray> &List);
    // The same over the server's list (main thread); an unreachable server gives no printer rows.
    void FillStatusGrid(TTextGrid &Grid);

    // The report-engine invoice that a reprint without a capture file runs (not owned; none: the
    // reprint ends there).
    TCrystalInvoice *CrystalInvoice = nullptr;

    // Keeps the files a document appends to open until the document is done (a receipt writes each
    // line to its job and to INVOICE.TXI, a report thousands of lines to its job); every line still
    // reaches its file when it is written. A batch made inside another one leaves it to the outer.
    class AppendBatch {
    public:
        explicit AppendBatch(TPosPrinter &printer);
        ~AppendBatch();
        // Closes the files, reporting a failed close.
        void finish();
        AppendBatch(const AppendBatch &) = delete;
        AppendBatch &operator=(const AppendBatch &) = delete;

    private:
        TPosPrinter &m_printer;
        bool m_outer;
    };

private:
    QString receiptPort() const;
    QString output1() const;
    bool toPrinter() const;
    bool toScreen() const;
    // Deletes the open receipt job unsubmitted and forgets it.
    void abandonReceiptJob();
    static bool outputIs(const QString &Output, bool Printer);
    // Appends Bytes to the file at Path (of the job Job, if it is one) at once (no buffering). While
    // a document is written the files stay open between lines; endAppends closes them (before a job
    // is submitted or deleted).
    void appendFile(const QString &Path, QByteArrayView Bytes, const QByteArray &Job = QByteArray());
    void writeAll(int Fd, const QString &Path, QByteArrayView Bytes);
    // Starts the capture of a document at CaptureFile, which replaces the last one.
    void beginCapture();
    void endAppends();
    struct OpenAppend {
        QString path;
        QByteArray job;
        int fd;
    };

    FoundationModules &m_foundation;
    SaleModules &m_sale;
    // The sale PrintInvoice(Sale, ...) prints; null: the live sale.
    const SaleView *m_printed = nullptr;
    bool m_batching = false;
    QList<OpenAppend> m_appendFiles;
    // The capture that the document's first line replaces in place (empty: none waiting).
    QString m_replaceCapture;
    // WriteLn's line with its CR LF, kept so that its room is reused.
    std::string m_line;
};

} // namespace norvik
