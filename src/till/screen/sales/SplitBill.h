#pragma once

#include "till/sale/values/SplitLists.h"

#include <QDialog>
#include <QListWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvik {

class SaleModules;

// One of the split dialog's two lists: rows drawn by a delegate (main rows black with quantity and
// seat in blue, sub-rows red), the left button's press selects, its release over the other list
// drops the selected row there. Main thread.
class TSplitListBox : public QListWidget {
public:
    TSplitListBox(TSplitLists::TSide Side, QWidget *parent);
    TSplitLists::TSide Side() const { return m_side; }
    // Press, release: the dialog's handlers (row under the press; the list under the release).
    std::function<void(int Row)> OnPress;
    std::function<void(QPoint Global)> OnRelease;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TSplitLists::TSide m_side;
};

// "Split Items From Bill": the current sale divided into two lists by dragging, for the payment
// split ("Pay Now" / "Pay Later") and the table transfer ("Transfer to <To>" / "Leave on <From>").
// Made once per sales form and reused; the caller always ends with ApplyNowList, ApplyLaterList or
// RestoreSale. Main thread.
class TfSplitBill : public QDialog {
public:
    explicit TfSplitBill(SaleModules &Sale, QWidget *parent = nullptr);
    ~TfSplitBill() override;

    // The dialogs; their modal result (TSplitLists::ResultOK, ResultCancel, ResultAllNow).
    int SplitItems();
    int TransferItems(const QString &From, const QString &To);
    // Shows the lists as they stand (TransferItems filled them already) and runs the dialog.
    int Run();
    void ApplyNowList() { m_lists.ApplyNowList(); }
    void ApplyLaterList() { m_lists.ApplyLaterList(); }
    void RestoreSale() { m_lists.RestoreSale(); }
    TSplitLists &Lists() { return m_lists; }

    // The buttons' handlers (tests call them).
    void CM_AcceptClick();
    void CM_CancelClick();
    void CM_PrintBillClick();
    void MoveClick(TSplitLists::TMove How);
    void ID_SplitNumClick();
    // The lists and buttons as the split lists stand.
    void Sync();
    void reject() override;

    QLabel *ID_PayLater;
    QLabel *ID_PayNow;
    TSplitListBox *ID_Later;
    TSplitListBox *ID_Now;
    QPushButton *CM_All_Now;
    QPushButton *CM_All_Later;
    QPushButton *CM_Sel_Now;
    QPushButton *CM_Sel_Later;
    QPushButton *CM_Seat_Now;
    QPushButton *CM_Seat_Later;
    QPushButton *CM_PrintBill;
    QPushButton *CM_Accept;
    QPushButton *CM_Cancel;
    QCheckBox *ID_SplitOne;
    QFrame *SplitPanel;
    QPushButton *CM_MoveAll;
    QPushButton *CM_Move1;
    QPushButton *CM_MoveNone;
    QLineEdit *ID_SplitNum;
    QPushButton *CM_MoveCnt;

protected:
    // A press on the number field opens the pad on a touch screen.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSplitListBox *list(TSplitLists::TSide Side) const;
    void release(TSplitLists::TSide From, QPoint Global);

    SaleModules &m_sale;
    TSplitLists m_lists;
};

} // namespace norvik
