#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace norvik {

class TPosPrinter;

// The docket of a drawer event that is no sale: a pay-out (or pay-out refund), a no-sale or a
// cancelled sale. Every data value (reason, clerk, terminal, store) goes through
// PrintMarkup::plain, so a reason can neither kick the drawer nor change the print.
struct PayoutDocket {
    enum class Kind { PayOut, NoSale, CancelSale };
    Kind What = Kind::PayOut;
    // Pay-out: signed (a refund negative); printed as its size.
    Currency Amount;
    QString Reason;
    // Empty for a training clerk or a cancelled sale left without a number.
    QString Docket;
    QDateTime When;
    QString ClerkName;
    QString Terminal;
    QString Store;
    QString StoreId;
    bool Training = false;

    QList<QByteArray> Lines() const;
    // Restarts the receipt capture and prints the lines as a receipt-printer document.
    void Print(TPosPrinter &Printer) const;
};

} // namespace norvik
