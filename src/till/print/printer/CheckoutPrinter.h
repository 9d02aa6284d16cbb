#pragma once

#include "till/sale/payment/CheckoutFactory.h"

#include <functional>

namespace norvik {

class TPosPrinter;

// The checkout's printer on the till's print-job component: the drawer kicked and the part-payment
// docket printed through it, its EFTPOS terminal asked. Printer answers the component at each use;
// null (none hosted): nothing printed or kicked, the card refused.
class TPosCheckoutPrinter : public TCheckoutPrinter {
public:
    explicit TPosCheckoutPrinter(std::function<TPosPrinter *()> Printer);

    void OpenDrawer() override;
    void PrintPartPayment(const QString &TrNo, int Copies) override;
    bool EftPosPurchase(Currency Amount, Currency CashOut) override;
    bool EftPosRefund(Currency Amount) override;

private:
    TPosPrinter *printer() const { return m_printer ? m_printer() : nullptr; }

    std::function<TPosPrinter *()> m_printer;
};

} // namespace norvik
