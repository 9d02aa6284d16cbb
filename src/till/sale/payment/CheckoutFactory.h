#pragma once

#include "core/base/Currency.h"
#include "core/base/OptionalPart.h"
#include "Checkout.h"

#include <QString>

#include <memory>
#include <optional>

namespace norvik {

class SaleModules;
class TPosDebtors;
class TRightGate;

// The till's printer as a checkout uses it: the drawer kick, the part-payment docket and the EFTPOS
// terminal the card check at OK asks. A till without a printer does nothing and refuses the card.
class TCheckoutPrinter {
public:
    virtual ~TCheckoutPrinter() = default;
    virtual void OpenDrawer() = 0;
    // The docket of the part payment of transaction TrNo, Copies copies.
    virtual void PrintPartPayment(const QString &TrNo, int Copies) = 0;
    // The terminal's purchase and refund: true when approved and confirmed.
    virtual bool EftPosPurchase(Currency Amount, Currency CashOut) = 0;
    virtual bool EftPosRefund(Currency Amount) = 0;
};

// What only the program driving a checkout does: the reason for a cancelled sale (the sales form's
// cancel-reason box, saledrv's question), given the items total, and the customer display's two
// lines the checks at OK show.
class TCheckoutUser {
public:
    virtual ~TCheckoutUser() = default;
    virtual void CancelReason(Currency ItemsTotal) = 0;
    virtual void CustomerDisplay(const QString &Top, const QString &Bottom) = 0;
};

// The one assembly of a checkout, for the sales form and saledrv alike, and the only way to make
// one. The checkout over Parts and Gate with its seams (TCheckout::TSeams): the drawer and the
// part-payment docket through Printer, the reason of a cancelled sale through User, and its closing
// checks (TCheckout::Checks, the one TPaymentChecks of the window and saledrv) over the same parts:
// the card through Printer's terminal, the display through User, the totals again through the
// controller of Parts.Steps, ClientConfig.ini's CheckCurrentClerkID; Debtors: the customer
// accounts, when the till has them. The program hands only what is its own: the prompts of a
// Total, and the debtor's chooser to the checks it asks. The checkout keeps Printer and User; a
// null one is std::invalid_argument at once. Gate and the parts outlive the checkout.
std::unique_ptr<TCheckout> MakeCheckout(const TCheckout::TParts &Parts, const TRightGate &Gate,
                                        OptionalPart<TPosDebtors> Debtors, std::shared_ptr<TCheckoutPrinter> Printer,
                                        std::shared_ptr<TCheckoutUser> User);

// The checkout's parts over the sale engine and its foundation (the data module as the start-up
// opened it), with the controller's steps when given.
TCheckout::TParts CheckoutPartsOf(SaleModules &Sale, std::optional<TCheckout::TSaleSteps> Steps);

// MakeCheckout over the sale engine: its parts, its gate and its customer accounts.
std::unique_ptr<TCheckout> MakeCheckout(SaleModules &Sale, std::optional<TCheckout::TSaleSteps> Steps,
                                        std::shared_ptr<TCheckoutPrinter> Printer,
                                        std::shared_ptr<TCheckoutUser> User);

} // namespace norvik
