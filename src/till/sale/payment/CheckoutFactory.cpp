/*
 * Builds a checkout and connects it to the till's printer, the driving program's user side and the
 * sale engine. CheckoutPartsOf gathers the parts, and the shorter MakeCheckout passes them on with
 * the engine's gate and customer accounts. The full MakeCheckout wraps printer and user in a
 * FactorySeams and gives it to the checkout, which owns it from then on. Seams and checkout are
 * built from the same parts, so the closing checks read the very money and sale state the checkout
 * changes. Those parts are held by reference and must outlive the checkout.
 */
#include "CheckoutFactory.h"

#include "PaymentChecks.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"

#include <functional>
#include <stdexcept>
#include <utility>

namespace norvik {

namespace {

// The checkout's seams over the till's printer and the program's own side, and the one assembly
// of its closing checks: the card through the printer's terminal, the display through the user
// side, the totals again through the controller, ClientConfig.ini's CheckCurrentClerkID read at
// each check as the payment form reads it.
class FactorySeams : public TCheckout::TSeams {
public:
    // Keeps references to the objects behind Parts, not to Parts itself, so the caller's struct
    // may go once the checkout is made. The debtors and the controller are plain pointers, null
    // where the till has none.
    FactorySeams(const TCheckout::TParts &Parts, const TRightGate &Gate, OptionalPart<TPosDebtors> Debtors,
                 std::shared_ptr<TCheckoutPrinter> Printer, std::shared_ptr<TCheckoutUser> User)
        : m_money(Parts.Money), m_ini(Parts.Ini), m_lini(Parts.LIni), m_store(Parts.Store), m_clerk(Parts.Clerk),
          m_state(Parts.State), m_ui(Parts.Ui), m_gate(Gate), m_debtors(Debtors.Get()),
          m_main(Parts.Steps ? &Parts.Steps->Main : nullptr), m_printer(std::move(Printer)), m_user(std::move(User))
    {
    }

    void OpenDrawer() override { m_printer->OpenDrawer(); }
    void PrintPartPayment(const QString &TrNo, int Copies) override { m_printer->PrintPartPayment(TrNo, Copies); }
    void CancelReason(Currency ItemsTotal) override { m_user->CancelReason(ItemsTotal); }

    // Each call assembles new checks. The callbacks hold their own shared pointers to printer and
    // user instead of this object, so they don't depend on the seams staying alive.
    TPaymentChecks Checks(std::function<void()> SelectDebtor) const override
    {
        TPaymentChecks::TSeams seams;
        std::shared_ptr<TCheckoutUser> user = m_user;
        seams.ShowLines = [user](const QString &Top, const QString &Bottom) { user->CustomerDisplay(Top, Bottom); };
        std::shared_ptr<TCheckoutPrinter> printer = m_printer;
        seams.EftPosPurchase = [printer](Currency Amount, Currency CashOut) {
            return printer->EftPosPurchase(Amount, CashOut);
        };
        seams.EftPosRefund = [printer](Currency Amount) { return printer->EftPosRefund(Amount); };
        seams.SelectDebtor = std::move(SelectDebtor);
        // Without a controller CalcTotals stays unset instead of being bound to a null pointer.
        if (TPosMain *main = m_main)
            seams.CalcTotals = [main] { main->CalcTotals(); };
        return TPaymentChecks(m_money, m_ini, m_lini, m_store, m_clerk, m_debtors, m_state, m_ui, m_gate,
                              Config().CheckCurrentClerkID, std::move(seams));
    }

private:
    TPosMoney &m_money;
    TIni &m_ini;
    TLIni &m_lini;
    TStore &m_store;
    TPosClerk &m_clerk;
    SaleState &m_state;
    TillUi &m_ui;
    const TRightGate &m_gate;
    TPosDebtors *m_debtors;
    TPosMain *m_main;
    std::shared_ptr<TCheckoutPrinter> m_printer;
    std::shared_ptr<TCheckoutUser> m_user;
};

} // namespace

std::unique_ptr<TCheckout> MakeCheckout(const TCheckout::TParts &Parts, const TRightGate &Gate,
                                        OptionalPart<TPosDebtors> Debtors, std::shared_ptr<TCheckoutPrinter> Printer,
                                        std::shared_ptr<TCheckoutUser> User)
{
    // Tested before either pointer is moved from. With both missing, the message names the
    // printer.
    if (!Printer || !User)
        throw std::invalid_argument(Printer ? "a checkout needs the program's user side"
                                            : "a checkout needs the till's printer");
    auto seams = std::make_unique<FactorySeams>(Parts, Gate, Debtors, std::move(Printer), std::move(User));
    // Plain new, because the constructor is private: this function is its friend, std::make_unique
    // is not.
    return std::unique_ptr<TCheckout>(new TCheckout(Parts, Gate, std::move(seams)));
}

TCheckout::TParts CheckoutPartsOf(SaleModules &Sale, std::optional<TCheckout::TSaleSteps> Steps)
{
    FoundationModules &foundation = Sale.Foundation();
    // The values are matched to TParts by position, so they must follow the order its fields are
    // declared in. The finaliser is passed as a function and looked up in Sale at each use, so
    // Sale must outlive the checkout too.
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
    // emplace builds the steps in place. TSaleSteps holds references and so can't be assigned.
    if (Steps)
        parts.Steps.emplace(*Steps);
    // Read once, here: a data module opened later does not reach parts already made.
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
