#pragma once


#include "till/print/DocumentFrames.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace norvik {

class Currency;
class TPosPrinter;
class TPrinterCrystal;
class TSell;

// The print preview form ("Print Preview"): shows the preview of the till's print-job component
// (built and owned by the till's modules) for documents whose output is "Screen" or "Both", and
// offers the printing entry points of the other forms. One instance lives for the whole run; it
// hosts the component's preview while both exist.
class TfPrinter : public QDialog, public TDocumentHost {
    Q_OBJECT

public:
    enum Page { pgDate = 0, pgPrint = 1, pgDateToDate = 2, pgCrystal = 3 };

    explicit TfPrinter(TPosPrinter &Printer, QWidget *owner = nullptr);
    // Takes the preview hooks back from the component when it still exists.
    ~TfPrinter() override;

    // The component shown; null once the modules freed it.
    QPointer<TPosPrinter> PosPrinter;

    // Forwards to the component.
    void WriteLn(const QByteArray &Text = QByteArray());
    void Write(const QByteArray &Text);
    void PrintHeader(bool Bill);
    void CutPaper();
    bool PrintKitchenDockets(TSell &Sale, int Mode);
    void PrintTableMoved(const QString &FromTable, const QString &ToTable);
    void PrintDebtorReceipt(int Copies, bool Bill, Currency Amount, bool Reprint, bool ForcePrint);

    // The lines as a receipt-printer document, previewed first when output 1 shows on screen.
    void PrintLines(const QList<QByteArray> &Lines);
    // Opens the current clerk's cash drawer.
    void OpenDrawer();
    // Runs an end-of-period report (kinds 1 to 6) through the report runner; unset, nothing runs.
    void RunReport(int Kind);
    using TReportRunner = std::function<void(TfPrinter &Form, int Kind)>;
    TReportRunner ReportRunner;
    // The report run's side of the form (PrinterReports.cpp): the preview emptied, the "Print"
    // page shown while the report is built, the form hidden, the "DateToDate" page asked modally
    // (both dates preset; true for "Print") and the finished preview shown modally.
    void ReportClearPreview();
    void ReportShowBuilding();
    void ReportHideForm();
    bool ReportAskDates(QDate &Start, QDate &End);
    void ReportShowFinished();
    // The "Date" page, modal: the chosen date, null for all dates.
    QDate AskStartDate() override;

    // The money line of the form's documents: the label right-aligned to 24, "   $" and the
    // amount in 10 places. An optional line (not forced) is left out when the amount is 0 or less.
    void MoneyLine(const QByteArray &Label, bool Force, Currency Amount);
    static QByteArray MoneyText(const QByteArray &Label, bool Force, Currency Amount);
    // n blanks, at least one.
    static QByteArray Spaces(int Count);

    // The frame of the shift, open-sales and attendance reports: the body is written into the
    // receipt job and, when output 1 shows on screen, previewed and shown modally
    // (DocumentFrames::Document over this form).
    void DocumentFrame(const std::function<void()> &Body);

    // The receipts and reports of the form (TLaybyReceipts, TShiftReport, TOpenSalesReport,
    // TAttendanceReport) with this form as their host.
    void PrintLaybyReceipt(int Copies, bool Reprint);
    void PrintLaybyRefund(int Copies, Currency Amount);
    void PrintShopperDeposit(int Copies, bool Reprint);
    void PrintShiftReport();
    void PrintOpenSales();
    void PrintAttendance();
    // The host of those documents: the memo cleared on "Print"; the form shown there, not modally;
    // hidden and shown modally there.
    void PreviewCleared() override;
    void PreviewShown() override;
    void PreviewShownModally() override;

    // The preview text without its printer codes, kitchen preview lines ordered under their
    // kitchen headers.
    static QString EscapesView(const QString &Raw);
    QString RawText() const { return m_raw; }

    // What closing the Crystal page does to the Crystal engine; unset, nothing.
    std::function<void()> CrystalCloser;
    // The report invoice's engine over this form (system printer, "Crystal" page), given to the
    // component's report invoice while the form lives; null when the component has none. Its
    // closer is CrystalCloser.
    TPrinterCrystal *Crystal = nullptr;

    void SelectPage(Page page);
    void ShowModal();

    // The validation slip of the current sale (the print component's validation event).
    void PrintValidationSlip();

    QStackedWidget *Book;
    QWidget *DatePanel;
    QCalendarWidget *Calendar;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QWidget *PrintPanel;
    QPlainTextEdit *Memo1;
    QPushButton *CM_Close;
    QCheckBox *chShowEscapes;
    QWidget *DateToDatePanel;
    QDateEdit *ID_StartDate;
    QDateEdit *ID_EndDate;
    QPushButton *CM_PrnPJ;
    QPushButton *CM_DonePJ;
    QWidget *Panel1;
    QWidget *CrystalPanel;
    QPushButton *BitBtn3;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void attachCrystal();
    void detachCrystal();
    void addToMemo(const QByteArray &Line);
    void showPreview();
    void hidePreview();
    void closeClick();
    void refreshEscapes();

    QString m_raw;
    QDate m_chosen;
};

// The till's print preview form while it exists.

} // namespace norvik
