/*
 * Lines builds the docket as text without touching a printer, and Print sends that text out, so
 * the wording can be had without printing.
 */
#include "PayoutDocket.h"

#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/foundation/base/MoneyText.h"

namespace norvik {

QList<QByteArray> PayoutDocket::Lines() const
{
    using PrintMarkup::plain;
    QList<QByteArray> l{QByteArray(), QByteArray()};
    if (Training)
        l << "************ TRAINING MODE ************" << QByteArray();
    // A training docket prints an empty number even when Docket is filled.
    l << "Trans No." + plain(Training ? QString() : Docket) + "  " +
             When.toString(QStringLiteral("dd/MM/yyyy hh:mm")).toLatin1();
    l << "Clerk   : " + plain(ClerkName);
    l << "TILL    : " + plain(Terminal);
    l << "STORE   : " + plain(Store) + "  " + plain(StoreId);
    l << QByteArray();
    switch (What) {
    case Kind::NoSale:
        l << "NON SALE";
        break;
    case Kind::CancelSale:
        l << "SALE CANCELLED";
        break;
    case Kind::PayOut:
        // The sign picks the wording and is then dropped: -12.50 prints as a refund of 12.50,
        // while 12.50 and 0 take the plain pay-out line.
        if (Amount < Currency())
            l << "Paid Out Refund Amount: " + FormatMoney(true, -Amount).toLatin1();
        else
            l << "Paid Out Amount: " + FormatMoney(true, Amount).toLatin1();
        l << QByteArray();
        break;
    }
    l << "Reason: " + plain(Reason);
    for (int i = 0; i < 5; ++i)
        l << QByteArray();
    return l;
}

void PayoutDocket::Print(TPosPrinter &Printer) const
{
    // The capture restarts before the lines go out, so it holds this docket and not an earlier
    // one.
    Printer.StartInvoiceCapture();
    Printer.PrintLines(Lines());
}

} // namespace norvik
