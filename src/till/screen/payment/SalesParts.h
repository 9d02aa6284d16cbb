#pragma once

#include "core/base/OptionalPart.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace norvik {

class FoundationModules;
class SaleFinaliser;
class SaleModules;
class TCalc;
class TCheckout;
class TCheckoutPrinter;
class TMenuActions;
class TPosMain;
class TTableActions;
class TChargeBookings;
class TDM;
class TDMS;
class TIni;
class TLIni;
class TPosClerk;
class TPosDebtors;
class TPosMenu;
class TPosMoney;
class TPosOffer;
class TPosPrinter;
class TPosShopper;
class TRightGate;
enum class TClerkRight;
class TDrawerEntries;
class TSell;
class TStore;
class TillClock;
class TillModules;
class TillPaths;
class TillServer;
class TillTrace;
class TillUi;
struct SaleServices;
struct SaleState;

// What the sales form, its payment side and the payment form work with, handed by whoever builds
// them: the start screen from the till's modules, tests from their fixtures. Every object outlives
// the forms. The references and the calls SetTableName, MainMenu, Finaliser and Printer are
// required: a form built without one of these calls fails at once, naming it (CheckedSalesParts).
// An optional part not given is one this till does without (no offers, frequent shopper, menus or
// customer accounts): the steps that need it are left out, and the entries that offer them are
// hidden or refused (the frequent-shopper key says so). Dm is not given only before the data module
// opens; a new sale needs it.
struct TSalesParts {
    TillUi &Ui;
    SaleState &State;
    TillClock &Clock;
    TillTrace &Trace;
    TillPaths &Paths;
    TillServer &Server;
    TIni &Ini;
    TLIni &LIni;
    TStore &Store;
    TSell &Sell;
    TPosMoney &Money;
    TPosClerk &Clerk;
    TCalc &Calc;
    const SaleServices &Services;
    // The sale's table by name (its label follows) and the terminal's main menu.
    std::function<void(const QString &Name)> SetTableName;
    std::function<QString()> MainMenu;
    // The finaliser that books a paid sale.
    std::function<SaleFinaliser &()> Finaliser;
    // The print component; it answers null while there is none (nothing printed, no drawer kicked).
    std::function<TPosPrinter *()> Printer;
    // Whether the frequent-shopper server is reachable; unset: it is not.
    std::function<bool()> ShopperServerUp;
    OptionalPart<TDM> Dm = {};
    OptionalPart<TDMS> ItemCache = {};
    OptionalPart<TPosShopper> Shopper = {};
    OptionalPart<TPosOffer> Offers = {};
    OptionalPart<TPosMenu> Menus = {};
    OptionalPart<TPosDebtors> Debtors = {};
    // The charge-sale and layby bookings over Calc, Debtors and Shopper (a layby's cancel).
    OptionalPart<TChargeBookings> Bookings = {};
    // The sale engine the form's controller works over; without it (test fixtures) the controller is
    // built over the parts above.
    OptionalPart<SaleModules> SaleEngine = {};
    // The permission gate of the clerk's rights (the sale engine's, else the sales form's
    // controller's); not given: none yet (the clerk's own rights decide).
    OptionalPart<TRightGate> Gate = {};
};

// Parts, once every required call is given; else std::runtime_error naming the first one missing.
// The forms over the parts take them through this, before anything of theirs is built.
const TSalesParts &CheckedSalesParts(const TSalesParts &Parts);

// The parts' gate asked whether the clerk may do what needs Right (no gate: the clerk's own right).
bool AllowedAtGate(const TSalesParts &Parts, TClerkRight Right);
// The drawer entries over the parts' gate, clerk, messages and finaliser.
TDrawerEntries DrawerEntriesOf(const TSalesParts &Parts);

// The checkout over Parts, made by MakeCheckout (CheckoutFactory.h): the drawer, the part-payment
// docket and the EFTPOS terminal through Printer (by default the parts' printer); a cancelled sale's
// reason asked in the cancel-sale box over Parent; the checks at OK showing on the controller's
// customer display. The sales form's one checkout runs the Total over the controller Main (its
// permission gate), the table operations Tables and the delivery-charge offer Menus; a form alone
// (tests, screen shots) has one without a controller, asking Gate.
std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, TPosMain &Main, TTableActions &Tables,
                                      TMenuActions &Menus, QWidget *Parent);
std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, TPosMain &Main, TTableActions &Tables,
                                      TMenuActions &Menus, QWidget *Parent,
                                      std::shared_ptr<TCheckoutPrinter> Printer);
std::unique_ptr<TCheckout> CheckoutOf(const TSalesParts &Parts, const TRightGate &Gate);

// The parts of the foundation and the sale engine: the program's finaliser, no printer, no
// shopper server.
TSalesParts SalesPartsOf(FoundationModules &Foundation, SaleModules &Sale);
// The parts of the till's modules, with their printer and shopper link.
TSalesParts SalesPartsOf(TillModules &Modules);

} // namespace norvik
