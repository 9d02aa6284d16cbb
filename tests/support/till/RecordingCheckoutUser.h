#pragma once

// The program's own side of a checkout, recorded: the cancelled sales' reasons asked (listed by
// their items total) and the customer display's lines (listed as "<top>|<bottom>").

#include "till/sale/payment/CheckoutFactory.h"

#include <QStringList>

namespace norvik::test {

class RecordingCheckoutUser : public TCheckoutUser {
public:
    void CancelReason(Currency ItemsTotal) override { Reasons << QString::fromStdString(ItemsTotal.toFixed(2)); }
    void CustomerDisplay(const QString &Top, const QString &Bottom) override { Display << Top + "|" + Bottom; }

    QStringList Reasons;
    QStringList Display;
};

} // namespace norvik::test
