#include "CheckoutFactory.h"

#include "PaymentChecks.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"

#include <stdexcept>
#include <utility>

namespace norvik {

std::unique_ptr<TCheckout> MakeCheckout(const TCheckout::TParts &Parts, const TRightGate &Gate,
                                        OptionalPart<TPosDebtors> Debtors, std::shared_ptr<TCheckoutPrinter> Printer,
                                        std::shared_ptr<TCheckoutUser> User)
{
    if (!Printer || !User)
        throw std::invalid_argument(Printer ? "a checkout needs the program's user side"
                                            : "a checkout needs the till's printer");
    auto checkout = std::make_unique<TCheckout>(Parts, Gate);
    checkout->OpenDrawer = [Printer] { Printer->OpenDrawer(); };
    checkout->PrintPartPayment = [Printer](const QString &TrNo, int Copies) {
        Printer->PrintPartPayment(TrNo, Copies);
    };
    checkout->CancelReason = [User](Currency ItemsTotal) { User->CancelReason(ItemsTotal); };

    TPaymentChecks::TSeams seams;
    seams.ShowLines = [User](const QString &Top, const QString &Bottom) { User->CustomerDisplay(Top, Bottom); };
    seams.EftPosPurchase = [Printer](Currency Amount, Currency CashOut) {
        return Printer->EftPosPurchase(Amount, CashOut);
    };
    seams.EftPosRefund = [Printer](Currency Amount) { return Printer->EftPosRefund(Amount); };
    if (Parts.Steps) {
        TPosMain *main = &Parts.Steps->Main;
        seams.CalcTotals = [main] { main->CalcTotals(); };
    }
    // The checks read the settings at each OK, as the payment form's do.
    const TCheckout::TParts &p = checkout->Parts();
    const TRightGate *gate = &Gate;
    TPosDebtors *debtors = Debtors.Get();
    checkout->ConfirmTender = [&p, gate, debtors, seams](bool Refund) {
        return TPaymentChecks(p.Money, p.Ini, p.LIni, p.Store, p.Clerk, debtors, p.State, p.Ui, *gate,
                              Config().CheckCurrentClerkID, seams)
            .ConfirmOK(Refund, false);
    };
    return checkout;
}

TCheckout::TParts CheckoutPartsOf(SaleModules &Sale, std::optional<TCheckout::TSaleSteps> Steps)
{
    FoundationModules &foundation = Sale.Foundation();
    TCheckout::TParts parts{Sale.Money(),
                            foundation.Ini(),
                            foundation.Store(),
                            Sale.State(),
                            Sale.Sale(),
                            Sale.Clerk(),
                            Sale.Calc(),
                            foundation.Ui(),
                            foundation.LIni(),
                            [&Sale]() -> SaleFinaliser & { return Sale.Finaliser(); }};
    if (Steps)
        parts.Steps.emplace(*Steps);
    parts.Dm = OptionalPart<TDM>::Of(foundation.Data().DataModule());
    parts.Shopper = Sale.Shopper();
    parts.Offers = Sale.Offers();
    parts.Menus = OptionalPart<TPosMenu>::Of(Sale.Menus());
    return parts;
}

std::unique_ptr<TCheckout> MakeCheckout(SaleModules &Sale, std::optional<TCheckout::TSaleSteps> Steps,
                                        std::shared_ptr<TCheckoutPrinter> Printer,
                                        std::shared_ptr<TCheckoutUser> User)
{
    return MakeCheckout(CheckoutPartsOf(Sale, std::move(Steps)), Sale.Gate(), Sale.Debtors(), std::move(Printer),
                        std::move(User));
}

} // namespace norvik
