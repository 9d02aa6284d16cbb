#pragma once

#include "SalesParts.h"
#include "core/base/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace norvik {

class TPaymentDialog;

// «Customer Layby Details»: the current frequent shopper's open laybys with their items; a payment
// off the selected layby (taken by the payment form, booked through the finaliser as a journalled
// layby payment), its cancel (behind the refund right) and its payment history. Main thread.
class TfLayby : public QDialog {
public:
    TfLayby(const TSalesParts &Parts, TPaymentDialog &Payment, QWidget *parent = nullptr);

    struct THooks {
        // The sales form's rights gate for "Allow Refund Mode"; unset: refused.
        std::function<bool()> RefundGate;
        // The refund receipt of a cancel (the print form's); unset: not printed. The payment's
        // receipt prints through the finalisation's hook.
        std::function<void(Currency Paid)> PrintRefund;
        // Shows the form modally. Unset: exec().
        std::function<void(TfLayby &)> RunModal;
        // The customer display's two lines; unset: nothing shown.
        std::function<void(const QString &Top, const QString &Bottom)> RearDisplay;
        // The sales form's amounts of the transaction just taken (sale, tender, change); unset:
        // nothing shown.
        std::function<void()> ShowChange;
        // The print form's PrintLines for the report; unset: the print component's.
        std::function<void(const QList<QByteArray> &Lines)> PrintLines;
    } Hooks;

    // The outstanding-laybys report with ClerkName in its header, printed; "There are no
    // outstanding laybys." «No Laybys» when no layby owes money. The last customer of the report
    // stays the current shopper.
    void PrintOutstanding(const QString &ClerkName);

    // Lists the shopper's open laybys and shows the form; "There are no laybys recorded for"
    // the shopper when there is none.
    void ShowShopperLaybys();
    // Reads the shopper's open laybys into the grid; false when there is none.
    bool Load();
    // The selected layby's items into the items grid.
    void ShowItems();

    void CM_PayClick();
    void CM_DeleteClick();
    void CM_HistoryClick();
    void CM_ItemsClick();

    QLabel *ID_Cust;
    QTabWidget *Book;
    QTableWidget *LaybyGrid, *ItemGrid;
    QPushButton *CM_Pay, *CM_Delete, *CM_History, *CM_Close, *CM_Items;
    QLabel *ID_HistHead;
    QPlainTextEdit *Memo;

    struct Row {
        QString Number;
        Currency Total;
        Currency Owing;
        QDate Start;
    };
    const std::vector<Row> &Laybys() const { return m_rows; }

private:
    const Row *current() const;

    TSalesParts m_parts;
    TPaymentDialog &m_payment;
    std::vector<Row> m_rows;
};

} // namespace norvik
