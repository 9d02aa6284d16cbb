#pragma once

#include "core/base/Currency.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace norvik {

class FoundationModules;
class TDM;
class TPosPrinter;

// What the back office's report forms work with; every object outlives the form. The report's
// lines go to the print-job component's list printing (preview and/or receipt printer).
struct TReportFormParts {
    FoundationModules &Foundation;
    TDM &DM;
    TPosPrinter &Printer;
};

// The common frame of the report forms: parts, the modal run (tests may replace it) and the
// list printing. Main thread.
class TReportForm : public QDialog {
    Q_OBJECT

public:
    TReportForm(const TReportFormParts &Parts, const QString &Caption, QWidget *owner);
    // Runs the form modally; unset: exec().
    std::function<int(QDialog &)> RunModal;
    // The lines last handed to the printer.
    QList<QByteArray> LastPrinted;
    // The progress steps of the last report built (each painted the screen).
    int LastWorkSteps = 0;

protected:
    int runModal();
    void print(const QList<QByteArray> &Lines);
    QPushButton *button(const QString &Caption, const QString &Name);
    TReportFormParts m_parts;
};

// "Payout Report": the pay-outs between two dates for all clerks or one.
class TfPayoutR : public TReportForm {
    Q_OBJECT

public:
    explicit TfPayoutR(const TReportFormParts &Parts, QWidget *owner = nullptr);
    // Fills the clerk list ("All" first), both dates today, shows the form.
    int ShowForm();
    void Button1Click();

    QDateEdit *ID_DateFrom, *ID_DateTo;
    QComboBox *CClerks; // entries "number=name", only the name shown
    QPushButton *CM_PrnPJ, *CM_DonePJ;

private:
    QStringList m_entries;
};

// "PLU Report": the item list in number, department or group order.
class TfR_PLU : public TReportForm {
    Q_OBJECT

public:
    explicit TfR_PLU(const TReportFormParts &Parts, QWidget *owner = nullptr);
    int ShowForm();
    void CM_PrintClick();

    QButtonGroup *ID_GroupBy; // 0 "No Grouping", 1 "Departments", 2 "PLU Groups"
    QPushButton *CM_Print, *CM_Done;
};

// "Clerk Report": items sold and refunded per clerk, from the journal.
class TfP_ClerkReport : public TReportForm {
    Q_OBJECT

public:
    explicit TfP_ClerkReport(const TReportFormParts &Parts, QWidget *owner = nullptr);
    // Asks the server for the active clerks; none (or no answer): the message, the form is not
    // shown (Rejected).
    int ShowModal();
    void CM_PrnRPTClick();

    QDateEdit *ID_StartDate, *ID_EndDate;
    QButtonGroup *ID_GroupBy; // 0 "Department", 1 "Group", 2 "No Grouping"
    QCheckBox *ID_ShowItems, *ID_ShowAverages, *ID_DoAll;
    QComboBox *ID_Clerk;
    QPushButton *CM_PrnRPT, *CM_DoneBW;

private:
    QStringList m_numbers, m_names;
};

// "Best Worst Report" and "Print Journal": the two report pages of one form.
class TfBestWorst : public TReportForm {
    Q_OBJECT

public:
    explicit TfBestWorst(const TReportFormParts &Parts, QWidget *owner = nullptr);
    int ShowBestWorst();
    int ShowPrintJournal();
    void CM_PrnBWClick();
    void CM_PrnPJClick();
    // The keypad for the item count (touch-screen operation on).
    void ENumberItemsClick();
    // Asks a number on the on-screen keypad; unset: TfKeyBoard::GetFloat. Tests replace it.
    std::function<Currency(const QString &Title, Currency Value)> AskNumber;

    QStackedWidget *Pages;
    // BestWorst page
    QButtonGroup *ID_BWType, *ID_BWQTY, *PeriodTotals;
    QTabWidget *PCBW;
    QDateEdit *ID_BWStart, *ID_BWEnd;
    QCheckBox *ID_PrepItems;
    QLineEdit *ENumberItems;
    QPushButton *CM_PrnBW, *CM_DoneBW;
    // PrintJournal page
    QDateEdit *ID_StartDate, *ID_EndDate;
    QComboBox *ID_StartTime, *ID_EndTime;
    QButtonGroup *ID_PJType;
    QCheckBox *ID_PJItems;
    QPushButton *CM_PrnPJ, *CM_DonePJ;
    // The page shown while the print journal is built: "Processing Data. Please Wait . . .".
    QLabel *Processing;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// "Order Supplies": the quantities of BUYLIST.DBF, printed or mailed to the supplier.
class TfSupplies : public TReportForm {
    Q_OBJECT

public:
    explicit TfSupplies(const TReportFormParts &Parts, QWidget *owner = nullptr);
    // Store:Supplies blank or BUYLIST.DBF missing: the box says which ("No supplier ...", caption
    // "Order Supplies") and the form is not shown (Rejected).
    int ShowForm();
    void CM_PrintClick();
    void CM_EmailClick();
    // Sends the order (unset: the terminal's mail sender); tests replace it.
    std::function<bool(const QString &To, const QString &Body)> SendMail;

    QPushButton *CM_Email, *CM_Print, *CM_Cancel;
};

} // namespace norvik
