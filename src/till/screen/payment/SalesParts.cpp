/*
 * Gathers the objects and functions the sales forms need into one TSalesParts, and builds
 * checkouts and drawer entries from it. The basic set comes from the foundation and sale modules;
 * the overload for the whole till starts from that set and then puts in the real printer and the
 * shopper server's state. The checkout builders pass the parts on together with a user object,
 * through which a checkout opens the cancel-sale box and reaches the customer display. Several
 * parts are functions that look their object up when called, so the modules must outlive every
 * copy of the parts.
 */
#include "SalesParts.h"

#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/PosChat.h"
#include "Payout.h"
#include "till/print/printer/CheckoutPrinter.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/CheckoutFactory.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"

#include <QPointer>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <utility>

namespace norvik {

TSalesParts SalesPartsOf(FoundationModules &Foundation, SaleModules &Sale)
{
    TillDataModules &data = Foundation.Data();
    // The values are matched to the members of TSalesParts by position, so a member added or moved
    // there needs the same change here. The printer function answers null in this set; the
    // TillModules overload replaces it, along with ShopperServerUp.
    return TSalesParts{Foundation.Ui(),
                       Sale.State(),
                       Foundation.Clock(),
                       Foundation.Trace(),
                       Foundation.Paths(),
                       Foundation.Server(),
                       Foundation.Ini(),
                       Foundation.LIni(),
                       Foundation.Store(),
                       Sale.Sale(),
                       Sale.Money(),
                       Sale.Clerk(),
                       Sale.Calc(),
                       Sale.Services(),
                       [&Sale](const QString &Name) { Sale.SetTableName(Name); },
                       [&Sale] { return Sale.GetMainMenu(); },
                       [&Sale]() -> SaleFinaliser & { return Sale.Finaliser(); },
                       [] { return static_cast<TPosPrinter *>(nullptr); },
                       [] { return false; },
                       OptionalPart<TDM>::Of(data.DataModule()),
                       OptionalPart<TDMS>::Of(data.ItemCache()),
                       Sale.Shopper(),
                       Sale.Offers(),
                       OptionalPart<TPosMenu>::Of(Sale.Menus()),
                       Sale.Debtors(),
                       Sale.Bookings(),
                       Sale,
                       Sale.Gate()};
}

// Throws for the first required function that is unset, for example: Sales parts: the part
// "Printer" is not given. Only the function's presence is tested, so a printer function that
// answers null passes. The argument is returned by reference, which lets a constructor check the
// parts while it initialises from them.
const TSalesParts &CheckedSalesParts(const TSalesParts &Parts)
{
    const std::pair<const char *, bool> required[] = {{"SetTableName", bool(Parts.SetTableName)},
                                                      {"MainMenu", bool(Parts.MainMenu)},
                                                      {"Finaliser", bool(Parts.Finaliser)},
                                                      {"Printer", bool(Parts.Printer)}};
    for (const auto &[name, given] : required)
        if (!given)
            throw std::runtime_error(std::string("Sales parts: the part \"") + name + "\" is not given");
    return Parts;
}

// With a gate the gate decides; without one the clerk's own right does.
bool AllowedAtGate(const TSalesParts &Parts, TClerkRight Right)
{
    return Parts.Gate ? Parts.Gate->Allow(&Parts.Clerk, Right) : HasClerkRight(&Parts.Clerk, Right);
}

namespace {

TCheckout::TParts checkoutParts(const TSalesParts &Parts)
{
    TCheckout::TParts parts{Parts.Money, Parts.Ini, Parts.Store, Parts.State, Parts.Sell,
                            Parts.Clerk, Parts.Calc, Parts.Ui,   Parts.LIni,  Parts.Finaliser};
    // These parts may be absent, so they are assigned by name after the others.
    parts.Dm = Parts.Dm;
    parts.Shopper = Parts.Shopper;
    parts.Offers = Parts.Offers;
    parts.Menus = Parts.Menus;
    return parts;
}

// The sales form's side of a checkout: the cancel-sale box over the form, the controller's customer
// display (none for a form alone).
class SalesFormUser : public TCheckoutUser {
public:
    // Main may be null. Parts is copied, so the object does not depend on the caller's set staying
    // alive.
    SalesFormUser(const TSalesParts &Parts, TPosMain *Main, QWidget *Parent)
        : m_parts(Parts), m_main(Main), m_parent(Parent)
    {
    }
    // Returns only after the modal box has closed, so a reason has been dealt with before the
    // checkout goes on.
    void CancelReason(Currency ItemsTotal) override
    {
        TfPayout payout(m_parts, m_parent);
        payout.CancelSale(ItemsTotal);
    }
    void CustomerDisplay(const QString &Top, const QString &Bottom) override
    {
        if (m_main)
            m_main->View.OnRearDisplay(Top, Bottom);
    }

private:
    TSalesParts m_parts;
    TPosMain *m_main;
    // The checkout may outlive the form; the box then opens without a parent.
    QPointer<QWidget> m_parent;
};

} // namespace

std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, TPosMain &Main, TTableActions &Tables,
                                      TMenuActions &Menus, QWidget *Parent)
{
    return CheckoutOf(Parts, Main, Tables, Menus, Parent, std::make_shared<TPosCheckoutPrinter>(Parts.Printer));
}

// Steps is filled only here, with references to Main, Tables and Menus, so these must outlive the
// checkout. The rights are asked at Main's gate, not at the one in Parts.
std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, TPosMain &Main, TTableActions &Tables,
                                      TMenuActions &Menus, QWidget *Parent,
                                      std::shared_ptr<TCheckoutPrinter> Printer)
{
    TCheckout::TParts parts = checkoutParts(Parts);
    parts.Steps.emplace(TCheckout::TSaleSteps{Main, Tables, Menus});
    return MakeCheckout(parts, Main.Gate, Parts.Debtors, std::move(Printer),
                        std::make_shared<SalesFormUser>(Parts, &Main, Parent));
}

// A checkout with no sales form behind it: Steps stays empty, customer display texts are dropped
// and the cancel-sale box has no parent. The caller supplies the gate.
std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, const TRightGate &Gate)
{
    return MakeCheckout(checkoutParts(Parts), Gate, Parts.Debtors, std::make_shared<TPosCheckoutPrinter>(Parts.Printer),
                        std::make_shared<SalesFormUser>(Parts, nullptr, nullptr));
}

TDrawerEntries DrawerEntriesOf(const TSalesParts &Parts)
{
    return TDrawerEntries(Parts.Gate.Get(), Parts.Clerk, Parts.Ui, Parts.Finaliser);
}

TSalesParts SalesPartsOf(TillModules &Modules)
{
    TSalesParts parts = SalesPartsOf(Modules.Foundation(), Modules.Sale());
    // Asks the modules for the printer at each call, not when the parts are put together.
    parts.Printer = [&Modules] { return &Modules.Printer(); };
    parts.ShopperServerUp = [&Modules] {
        // Links may be unset and its shopper link null; both count as not connected. The link is
        // looked up each time, so the answer follows the connection as it comes and goes.
        TPosChat *link = Modules.Seams().Links ? Modules.Seams().Links().shopper : nullptr;
        return link && link->Connected();
    };
    return parts;
}

} // namespace norvik
