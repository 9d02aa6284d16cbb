#pragma once

// The till's printer as a checkout uses it, recorded: drawer kicks counted, part-payment dockets
// listed as "<docket> x<copies>", the terminal asked (listed as "purchase <amount> <cash out>" or
// "refund <amount>") answering Approve; OnDrawer, when set, runs at each kick.

#include "till/sale/payment/CheckoutFactory.h"

#include <QStringList>

#include <functional>

namespace norvik::test {

class RecordingCheckoutPrinter : public TCheckoutPrinter {
public:
    void OpenDrawer() override
    {
        ++DrawerKicks;
        if (OnDrawer)
            OnDrawer();
    }
    void PrintPartPayment(const QString &TrNo, int Copies) override
    {
        PartPayments << TrNo.trimmed() + " x" + QString::number(Copies);
    }
    bool EftPosPurchase(Currency Amount, Currency CashOut) override
    {
        Terminal << QString::fromStdString("purchase " + Amount.toFixed(2) + " " + CashOut.toFixed(2));
        return Approve;
    }
    bool EftPosRefund(Currency Amount) override
    {
        Terminal << QString::fromStdString("refund " + Amount.toFixed(2));
        return Approve;
    }

    int DrawerKicks = 0;
    std::function<void()> OnDrawer;
    QStringList PartPayments;
    QStringList Terminal;
    bool Approve = true;
};

} // namespace norvik::test
