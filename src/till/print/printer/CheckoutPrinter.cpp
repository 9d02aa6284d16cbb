/*
 * Passes the checkout's drawer, docket and card requests to the print component that the stored
 * callback answers at that moment, looked up once per call.
 */
#include "CheckoutPrinter.h"

#include "EftPos_NZ.h"
#include "KavPrint.h"

#include <utility>

namespace norvik {

TPosCheckoutPrinter::TPosCheckoutPrinter(std::function<TPosPrinter *()> Printer) : m_printer(std::move(Printer)) {}

void TPosCheckoutPrinter::OpenDrawer()
{
    if (TPosPrinter *p = printer())
        p->OpenDrawer();
}

void TPosCheckoutPrinter::PrintPartPayment(const QString &TrNo, int Copies)
{
    if (TPosPrinter *p = printer())
        p->PrintInvoice(TrNo, false, false, Copies, false);
}

bool TPosCheckoutPrinter::EftPosPurchase(Currency Amount, Currency CashOut)
{
    TPosPrinter *p = printer();
    // Unqualified, the name would find this member function and not the free one.
    return p && norvik::EftPosPurchase(*p, Amount, CashOut);
}

bool TPosCheckoutPrinter::EftPosRefund(Currency Amount)
{
    TPosPrinter *p = printer();
    return p && norvik::EftPosRefund(*p, Amount);
}

} // namespace norvik
