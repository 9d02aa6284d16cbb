#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <utility>

namespace norvik {

class TCalc;
class TPosDebtors;
class TShopperCard;

// The bookings of a sale on a customer: a charge sale's invoice, the debtor's balance and the
// invoices it pays off, and a layby's row and its reversal. They book through Calc (its writer,
// its sales-summary rows and the objects wired to it) on the charge customer Debtors; a layby is the
// shopper's that Calc's Shopper seam names, else Card's (a blank account: none). The sale modules
// own the program's one and hand it to the finalisation. Main thread; the tables are the data
// module's, a missing data module or seam of Calc an AssertionFailure naming it.
class TChargeBookings {
public:
    TChargeBookings(TCalc &Calc, TPosDebtors &Debtors, const TShopperCard &Card);
    ~TChargeBookings();
    TChargeBookings(const TChargeBookings &) = delete;
    TChargeBookings &operator=(const TChargeBookings &) = delete;

    // Finds and locks the charge customer's row before a charge sale writes anything; false, with
    // the message shown, when the customer is missing or in use. The row stays locked and the
    // customer table open until ProcessChargeSale has posted the balance or EndChargeSale runs.
    bool PrepareChargeSale();
    void EndChargeSale();
    // The invoice header and lines, the customer's balance and the debtor rows of a charge sale;
    // the sales-summary table is open and the invoice number is the sale's order reference.
    void ProcessChargeSale();
    // Applies Amount to the customer's open credits (a charge) or invoices (a credit), oldest
    // invoice number first; Amount keeps what is left.
    void AllocateToInvoices(Currency &Amount, const QString &Customer);
    // The layby row of a new layby sale and its rows; the sales-summary table is open.
    void ProcessLaybySale();
    // Reverses the layby at the current row of the layby table; the transaction-line table is open
    // on the first line of its sale. False, with the message shown, when nothing was changed.
    bool DeleteLayby();

    TCalc &Calc() const { return m_calc; }

private:
    // The selected shopper's trimmed account and name (empty: none).
    std::pair<QString, QString> shopperCard() const;

    TCalc &m_calc;
    TPosDebtors &m_debtors;
    const TShopperCard &m_card;
    // The customer's row is locked by PrepareChargeSale.
    bool m_chargeHeld = false;
};

} // namespace norvik
