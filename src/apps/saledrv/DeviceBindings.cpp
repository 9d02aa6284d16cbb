/*
 * Exposes the scale reader, the rear display and the tare-weight step as named driver operations
 * that take text arguments and return text. Each handler looks its device up through DriverTill
 * when it runs, not when it is bound, so binding can happen before the till has its modules. The
 * handlers keep plain pointers to the till and the controller, so both must outlive the driver's
 * tables. The weighing steps read through the controller's weight hook, while the scale operations
 * go to the reader directly.
 */
#include "DeviceBindings.h"

#include "DriverTill.h"
#include "SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/print/RearDisplay.h"
#include "till/print/ScaleReader.h"
#include "till/print/TareWeight.h"
#include "till/sale/KavMain.h"

#include <memory>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// A till without modules passes a null pointer on to Need together with the message, so the
// modules are not dereferenced before they exist.
ScaleReader &scales(const DriverTill &till)
{
    TillModules *modules = till.Modules();
    return DriverTill::Need(modules ? &modules->Scales() : nullptr, "there is no scale reader (ScaleReader)");
}

void bindScale(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("ScaleReader"));
    // The mode is parsed before the reader is looked up, so the argument is dealt with first even
    // when the till has no modules yet.
    t.operations[QStringLiteral("OpenScales")] = {{QStringLiteral("CommsMode")}, [d](const QStringList &a) {
                                                      const int mode = DriverValue::parse<int>(a[0]);
                                                      scales(*d).OpenScales(mode);
                                                      return QString();
                                                  }};
    t.operations[QStringLiteral("CloseScales")] = {{}, [d](const QStringList &) {
                                                       scales(*d).CloseScales();
                                                       return QString();
                                                   }};
    t.operations[QStringLiteral("ReadWeight")] = {{QStringLiteral("Mode")}, [d](const QStringList &a) {
                                                      const int mode = DriverValue::parse<int>(a[0]);
                                                      return DriverValue::text(scales(*d).ReadWeight(mode));
                                                  }};
    t.operations[QStringLiteral("PosMainGetWeight")] = {
        {}, [d](const QStringList &) { return DriverValue::text(scales(*d).PosMainGetWeight()); }};
}

void bindDisplay(SaleDriver &driver, const DriverTill *d)
{
    // Made on first use over the till's settings; it lives as long as the driver's tables.
    auto display = std::make_shared<std::unique_ptr<RearDisplay>>();
    // The handlers each hold a copy of this lambda, and the shared pointer makes the copies use
    // one display. A display made by OpenDisplay is therefore the one ShowLines writes to, and
    // whichever of the two runs first creates it.
    const auto device = [d, display]() -> RearDisplay & {
        if (!*display) {
            FoundationModules &f =
                DriverTill::Need(d->Foundation(), "there are no terminal settings for the display (TStore)");
            *display = std::make_unique<RearDisplay>(f.Store());
        }
        return **display;
    };
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TfRearDisplay"));
    t.operations[QStringLiteral("OpenDisplay")] = {{}, [device](const QStringList &) {
                                                       device().OpenDisplay();
                                                       return QString();
                                                   }};
    t.operations[QStringLiteral("ShowLines")] = {{QStringLiteral("Top"), QStringLiteral("Bottom")},
                                                 [device](const QStringList &a) {
                                                     device().ShowLines(a[0], a[1]);
                                                     return QString();
                                                 }};
    // Captures the holder instead of the making lambda, so closing a display that was never used
    // does nothing and needs no terminal settings. The object is kept after closing, and a later
    // OpenDisplay uses it again.
    t.operations[QStringLiteral("CloseDisplay")] = {{}, [display](const QStringList &) {
                                                        if (*display)
                                                            (*display)->CloseDisplay();
                                                        return QString();
                                                    }};
}

void bindTare(SaleDriver &driver, const DriverTill *d, TPosMain *controller)
{
    // Builds a new TareWeight for each operation, so the printer is looked up afresh and nothing
    // is carried in this object from Weigh to Tare. The weight hook is tested at the moment of
    // weighing: one assigned after binding is still used, and an unset one gives a zero Currency.
    const auto tare = [d, controller] {
        TPosPrinter &printer = DriverTill::Need(d->Printer(), "there is no print-job component (TPosPrinter)");
        return TareWeight(printer, [controller] {
            return controller->OnGetWeight ? controller->OnGetWeight() : Currency();
        });
    };
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TfTareWeight"));
    t.operations[QStringLiteral("Weigh")] = {
        {}, [tare](const QStringList &) { return DriverValue::text(tare().Weigh()); }};
    t.operations[QStringLiteral("Tare")] = {{}, [tare](const QStringList &) {
                                                tare().Tare();
                                                return QString();
                                            }};
}

} // namespace

void BindDevices(SaleDriver &driver, DriverTill &till, TPosMain &controller)
{
    bindScale(driver, &till);
    bindDisplay(driver, &till);
    bindTare(driver, &till, &controller);
}

} // namespace norvik
