#pragma once

#include "core/base/Currency.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace norvik {

class TillUi;

// «Tip»: the clerk adds a tip to a sale as a percentage of it, by rounding its total up, or as an
// amount; the amounts come from the on-screen keypads of the user side. Done keeps the tip, Cancel
// (or Escape) keeps the tip the sale had; the window's close is ignored. Main thread.
class TfTip : public QDialog {
public:
    explicit TfTip(TillUi &Ui, QWidget *parent = nullptr);

    // Amount: the payment's amount due less its cash out (the current tip included). Shows the form
    // modally; the tip in force when Done is pressed, CurrentTip when cancelled.
    Currency Execute(Currency Amount, Currency CurrentTip);

    // The buttons' work, each asking its keypad until the tip is not negative.
    void CM_PercentageClick();
    void CM_RoundUpClick();
    void CM_AmountClick();
    // Base and tip as the form holds them (Execute sets them).
    void SetAmounts(Currency Base, Currency Tip);
    Currency Tip() const { return m_tip; }

    QLabel *ID_SaleTotal, *ID_CurrentTip;
    QPushButton *CM_Percentage, *CM_RoundUp, *CM_Amount, *CM_Done, *CM_Cancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void display();

    TillUi &m_ui;
    Currency m_base;
    Currency m_tip;
    Currency m_before;
    bool m_done = false;
};

} // namespace norvik
