#include "SalesParts.h"

#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/PosChat.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace norvik {

TSalesParts SalesPartsOf(FoundationModules &Foundation, SaleModules &Sale)
{
    TillDataModules &data = Foundation.Data();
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

bool AllowedAtGate(const TSalesParts &Parts, TClerkRight Right)
{
    return Parts.Gate ? Parts.Gate->Allow(&Parts.Clerk, Right) : HasClerkRight(&Parts.Clerk, Right);
}

namespace {

TCheckout::TParts checkoutParts(const TSalesParts &Parts)
{
    TCheckout::TParts parts{Parts.Money, Parts.Ini, Parts.Store, Parts.State, Parts.Sell,
                            Parts.Clerk, Parts.Calc, Parts.Ui,   Parts.LIni,  Parts.Finaliser};
    parts.Dm = Parts.Dm;
    parts.Shopper = Parts.Shopper;
    parts.Offers = Parts.Offers;
    parts.Menus = Parts.Menus;
    return parts;
}

} // namespace

std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, TPosMain &Main, TTableActions &Tables,
                                      TMenuActions &Menus)
{
    TCheckout::TParts parts = checkoutParts(Parts);
    parts.Steps.emplace(TCheckout::TSaleSteps{Main, Tables, Menus});
    return std::make_unique<TCheckout>(parts, Main.Gate);
}

std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, const TRightGate &Gate)
{
    return std::make_unique<TCheckout>(checkoutParts(Parts), Gate);
}

TDrawerEntries DrawerEntriesOf(const TSalesParts &Parts)
{
    return TDrawerEntries(Parts.Gate.Get(), Parts.Clerk, Parts.Ui, Parts.Finaliser);
}

TSalesParts SalesPartsOf(TillModules &Modules)
{
    TSalesParts parts = SalesPartsOf(Modules.Foundation(), Modules.Sale());
    parts.Printer = [&Modules] { return &Modules.Printer(); };
    parts.ShopperServerUp = [&Modules] {
        TPosChat *link = Modules.Seams().Links ? Modules.Seams().Links().shopper : nullptr;
        return link && link->Connected();
    };
    return parts;
}

} // namespace norvik
