#pragma once

#include "till/backoffice/reports/JournalBrowser.h"
#include "till/backoffice/reports/MediaChange.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class QWidget;

namespace norvik {

class SaleModules;
class TDbfTableModel;
class TDocumentHost;
class TPosPrinter;
class TRightGate;

// The electronic journal ("Electronic Journal"): the store's transaction headers in record order
// with the current one's tenders, kind, lines and part payments; go to date; the media change tab
// (behind the "Manager" gate) and the reprint of the current sale, layby payment or debtor payment.
// Opened modally by ShowJournal; what a reprint loads into the sale is cleared when it closes.
// Main thread. Failure: a table that cannot be opened throws before the form shows.
class TfJournal : public QDialog {
public:
    struct TParts {
        SaleModules &Sale;
        TPosPrinter &Printer;
        TDocumentHost &Host;
        // The sale engine's permission gate (the sales form answers it): Move Now's "Manager" right.
        const TRightGate &Gate;
        // The debtor payment form's reprint; unset: the debtor receipt itself.
        std::function<bool(const QString &Number)> ReprintDebtorPayment;
    };
    TfJournal(const TParts &Parts, QWidget *Parent = nullptr);
    ~TfJournal() override;

    // Opens the journal at the last transaction and runs it (RunModal, else exec()); none: the
    // "Sorry" message and no form. Afterwards the sale and its tender totals are cleared.
    static void ShowJournal(const TParts &Parts, QWidget *Parent = nullptr,
                            const std::function<void(TfJournal &)> &RunModal = {});

    bool Open();
    JournalBrowser &Browser() { return m_browser; }

    void BackClick();
    void ForwardClick();
    void CM_JumpDateClick();
    void CM_PrintClick();
    void ID_MoveFromClick();
    void ID_MoveAmtClick();
    MediaChange::Outcome CM_MoveClick();
    // Shows the current record (sPosHeadDataChange).
    void RecordChanged();

    QTableView *DBGrid1;
    QLabel *DBText3;
    QPushButton *RepeatButton1, *RepeatButton2, *Button1, *CM_OK, *CM_Print, *CM_Move;
    QDateEdit *DateTimePicker1;
    QWidget *MoneyPanel;
    QLabel *LCcard[6];
    QStackedWidget *Book, *Book2;
    QTabWidget *PC;
    QWidget *TS_Journal, *PartPay, *TS_Media;
    QLabel *ID_TransType, *ID_LaybyLabel, *ID_Action, *ID_MoveCaption;
    QWidget *FSHidePanel, *FSShowPanel;
    QTableWidget *PLGrid;
    QListWidget *List;
    QComboBox *ID_MoveFrom, *ID_MoveTo;
    QLineEdit *ID_MoveAmt;

protected:
    // A press on the amount box opens the money keypad (touch-screen operation).
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QLabel *field(const QString &Name);
    void fillTenders();

    TParts m_parts;
    JournalBrowser m_browser;
    std::unique_ptr<TDbfTableModel> m_model;
    std::vector<std::pair<QString, QLabel *>> m_fields;
    QString m_type;
};

} // namespace norvik
