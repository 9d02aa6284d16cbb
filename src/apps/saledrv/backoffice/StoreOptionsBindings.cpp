/*
 * Registers the store options commands on the driver and holds the options object they work on.
 * Load builds that object from the started till's modules; the other commands fetch it from a slot
 * shared by all the lambdas and fail when it is empty. Values pass as strings, and a refused value
 * comes back as a DriverError.
 */
#include "StoreOptionsBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/StoreOptions.h"
#include "till/foundation/FoundationModules.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// Sole owner of the options object; empty until the first successful Load.
struct Slot {
    std::unique_ptr<TStoreOptions> Options;
};

// The reference is good until the next Load replaces the object, so each command fetches it
// afresh.
TStoreOptions &options(const Slot &slot)
{
    return DriverTill::Need(slot.Options.get(), "the store options are not loaded (TStoreOptions.Load)");
}

// A control's refusal of a value as the driver's error, before anything changed.
template <class Call> QString refusing(Call call)
{
    try {
        return call();
    } catch (const std::invalid_argument &e) {
        throw DriverError(QString::fromStdString(e.what()));
    }
}

} // namespace

void BindStoreOptions(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    // Shared ownership keeps the slot alive after this function returns, for as long as a command
    // holds a copy of the pointer. A local Slot captured by reference would be gone by the first
    // command.
    auto slot = std::make_shared<Slot>();
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TStoreOptions"));
    c.operations[QStringLiteral("Load")] = {{}, [t, slot](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        TDM &dm = DriverTill::Need(m.Foundation().Data().DataModule(), "the data module is not started");
        FoundationModules &f = m.Foundation();
        auto o = std::make_unique<TStoreOptions>(dm, f.Store(), f.Ini(), f.LIni(), f.Paths(), f.Ui());
        TillModules *modules = &m;
        // Both hooks are set before Load, so they are in place while it runs. They look up the
        // links and the shopper when called, not now; Links is tested first because calling an
        // empty function would throw, and without it the answer is null.
        o->ShopLink = [modules] { return modules->Seams().Links ? modules->Seams().Links().shopper : nullptr; };
        o->ResetOfferCounts = [modules] { modules->Sale().Shopper().ResetOfferCounts(); };
        o->Load();
        // Stored only after Load has returned: a Load that throws leaves the earlier options, with
        // their changes, in the slot.
        slot->Options = std::move(o);
        return QString();
    }};
    c.operations[QStringLiteral("Get")] = {{QStringLiteral("Control")}, [slot](const QStringList &a) {
        return refusing([&] { return options(*slot).Get(a[0]); });
    }};
    c.operations[QStringLiteral("Set")] = {{QStringLiteral("Control"), QStringLiteral("Value")},
                                           [slot](const QStringList &a) {
        return refusing([&] {
            options(*slot).Set(a[0], a[1]);
            return QString();
        });
    }};
    c.operations[QStringLiteral("Center")] = {{QStringLiteral("Tag")}, [slot](const QStringList &a) {
        // Parsed outside refusing, so a bad number ends the command before the options are even
        // looked up.
        const int tag = DriverValue::parse<int>(a[0]);
        return refusing([&] {
            options(*slot).Center(tag);
            return QString();
        });
    }};
    c.operations[QStringLiteral("ShowDiscount")] = {{QStringLiteral("N")}, [slot](const QStringList &a) {
        const int n = DriverValue::parse<int>(a[0]);
        return refusing([&] { return DriverValue::text(options(*slot).ShowDiscount(n)); });
    }};
    c.operations[QStringLiteral("ChangeStore")] = {{QStringLiteral("Entry")}, [slot](const QStringList &a) {
        // The lookup sits inside the wrapped call, but only an invalid_argument is translated
        // there.
        return refusing([&] { return DriverValue::text(options(*slot).ChangeStore(a[0])); });
    }};
    c.operations[QStringLiteral("ChangeOffer")] = {{QStringLiteral("Entry")}, [slot](const QStringList &a) {
        return refusing([&] { return DriverValue::text(options(*slot).ChangeOffer(a[0])); });
    }};
    c.operations[QStringLiteral("TestConnection")] = {{}, [slot](const QStringList &) {
        return options(*slot).TestConnection();
    }};
    // Acts on the values gathered by earlier Set commands on the same object; a Load in between
    // would have replaced them.
    c.operations[QStringLiteral("Save")] = {{}, [slot](const QStringList &) {
        return DriverValue::text(options(*slot).Save());
    }};
}

} // namespace norvik
