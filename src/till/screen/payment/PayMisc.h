#pragma once

#include "SalesParts.h"

#include <QDialog>
#include <functional>

class QPushButton;

namespace norvik {

class TPaymentDialog;

// «Misc Payment Operations»: Total on an empty sale. Opens the drawer (with a no-sale reason when
// Options "NSExplain" asks for one), pays cash out of the drawer or back in (refund mode), and
// takes a frequent-shopper dollars deposit, each booked through the finaliser as a journalled
// entry. The layby and invoice buttons show only once their hooks are filled. Main thread.
class TfPayMisc : public QDialog {
public:
    // The buttons' rights are asked at the parts' gate (TDrawerEntries).
    TfPayMisc(const TSalesParts &Parts, TPaymentDialog &Payment, QWidget *parent = nullptr);

    struct THooks {
        // A layby payment for the shopper; a debtor invoice payment (after the debtor-payments
        // right): true when it was taken.
        std::function<void()> PayLayby;
        std::function<bool()> PayInvoice;
        // Chooses the sale's shopper; true when one is selected. Unset: the selected one or none.
        std::function<bool()> SelectShopper;
        // The sales form's display of the last transaction's amounts.
        std::function<void()> ShowLastAmounts;
    } Hooks;

    // Shows the menu; true when an operation was carried out (the drawer opened, cash paid out or
    // in, a shopper deposit or invoice payment taken, the shopper's laybys shown), false when the
    // menu was cancelled or its operation refused or not taken.
    bool Execute();
    // Prepares the buttons as Execute shows them (no window).
    void Prepare();

    void CM_OpenDrawerClick();
    void CM_CashOutClick();
    void CM_ShopperDollarsClick();

    QPushButton *CM_OpenDrawer, *CM_CashOut, *CM_PayLayby, *CM_PayInvoice, *CM_ShopperDollars, *CM_Cancel;

private:
    bool haveShopper();
    void openDrawer();

    TSalesParts m_parts;
    TPaymentDialog &m_payment;
    bool m_done = false;
};

} // namespace norvik
