/*
 * Gives driver scripts access to the terminal's scale, rear display and tare form, and to the
 * settings behind the devices. The settings become readable and writable members of TStore; the
 * rest are operations that parse their arguments, call the device and answer text, empty where
 * there is nothing to report. Scale reader and settings are looked up at each call, whereas the
 * rear display is made once and then shared by its operations. The tables keep pointers to the
 * till and the sales controller, so both must outlive them.
 */
#include "DeviceBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/print/devices/RearDisplay.h"
#include "till/print/devices/ScaleReader.h"
#include "till/print/TareWeight.h"
#include "till/sale/items/KavMain.h"

#include <memory>
#include <type_traits>

namespace norvik {

namespace {

using Operation = SaleDriver::Operation;

// The address is taken only when the modules exist; otherwise Need gets a null pointer and its
// message, and no null object is used.
ScaleReader &scales(const DriverTill &till)
{
    TillModules *modules = till.Modules();
    return DriverTill::Need(modules ? &modules->Scales() : nullptr, "there is no scale reader (ScaleReader)");
}

TStore &deviceStore(const DriverTill &till)
{
    FoundationModules *foundation = till.Foundation();
    return DriverTill::Need(foundation ? &foundation->Store() : nullptr, "there are no terminal settings (TStore)");
}

// The devices' settings as fields of TStore: [Scale] and [Rear Display] of the terminal, [Options]
// RearD of the store.
template <class T> void settingField(SaleDriver::ClassTable &t, const DriverTill *d, const char *name,
                                     T (TStore::*get)(), void (TStore::*set)(std::conditional_t<
                                                             std::is_same_v<T, QString>, const QString &, T>))
{
    // Three functions make up a member: the first reads, the second parses and stores, and the
    // third parses and drops the value, so a text can be tested without changing a setting. The
    // setter's type follows T, a const reference for QString and a plain value for int and bool,
    // to match the methods of TStore.
    t.members[QLatin1String(name)] = {[d, get] { return DriverValue::text((deviceStore(*d).*get)()); },
                                      [d, set](const QString &v) { (deviceStore(*d).*set)(DriverValue::parse<T>(v)); },
                                      [](const QString &v) { (void)DriverValue::parse<T>(v); }};
}

// Each row pairs a getter with the setter of the same setting, and T must be the type both use,
// since it also decides how the script's text is parsed.
void bindSettings(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TStore"));
    settingField<QString>(t, d, "ScalePort", &TStore::GetScalePort, &TStore::SetScalePort);
    settingField<int>(t, d, "ScaleBaud", &TStore::GetScaleBaud, &TStore::SetScaleBaud);
    settingField<int>(t, d, "ScaleMode", &TStore::GetScaleMode, &TStore::SetScaleMode);
    settingField<int>(t, d, "ScaleCommsMode", &TStore::GetScaleCommsMode, &TStore::SetScaleCommsMode);
    settingField<bool>(t, d, "RearD", &TStore::GetRearD, &TStore::SetRearD);
    settingField<QString>(t, d, "RearPort", &TStore::GetRearPort, &TStore::SetRearPort);
    settingField<int>(t, d, "RearType", &TStore::GetRearType, &TStore::SetRearType);
    settingField<int>(t, d, "RearBaud", &TStore::GetRearBaud, &TStore::SetRearBaud);
}

void bindScale(SaleDriver &driver, const DriverTill *d)
{
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("ScaleReader"));
    t.operations[QStringLiteral("OpenScales")] = {{QStringLiteral("CommsMode")}, [d](const QStringList &a) {
                                                      // Parsed before the reader is looked up, so the
                                                      // argument is dealt with first and the scale is not
                                                      // touched until there is a mode to open it with.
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
    // Needs neither till nor reader, as ErrorText is called on the class; a result can be put into
    // words with no scale present.
    t.operations[QStringLiteral("ErrorText")] = {{QStringLiteral("Result")}, [](const QStringList &a) {
                                                     return ScaleReader::ErrorText(DriverValue::parse<Currency>(a[0]));
                                                 }};
}

void bindDisplay(SaleDriver &driver, const DriverTill *d)
{
    // Made on first use over the till's settings; it lives as long as the driver's tables.
    auto display = std::make_shared<std::unique_ptr<RearDisplay>>();
    // The lambdas below are copied into the tables, and a unique_ptr cannot be copied, so they
    // share one holder through a shared_ptr. Whichever of OpenDisplay or ShowLines comes first
    // fills it, and later calls get the same object.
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
    // Captures the holder and not device, so closing before first use neither creates a display
    // nor asks for the foundation. Closing leaves the object in the holder, and a later
    // OpenDisplay works on it again.
    t.operations[QStringLiteral("CloseDisplay")] = {{}, [display](const QStringList &) {
                                                        if (*display)
                                                            (*display)->CloseDisplay();
                                                        return QString();
                                                    }};
}

void bindTare(SaleDriver &driver, const DriverTill *d, TPosMain *controller)
{
    // Builds a new TareWeight for each operation, so nothing stored in that object passes from
    // Weigh to Tare. The printer is demanded first, which means weighing needs the print-job
    // component too.
    const auto tare = [d, controller] {
        TPosPrinter &printer = DriverTill::Need(d->Printer(), "there is no print-job component (TPosPrinter)");
        // The weight comes from the sales controller's view and not from the scale reader
        // directly. OnGetWeight is read when a weight is wanted, so a handler set after binding is
        // the one used.
        return TareWeight(printer, [controller] {
            return controller->View.OnGetWeight();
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

// The four groups do not depend on each other's order. Binding opens no device and reads no
// setting; that waits for the first operation or member access.
void BindDevices(SaleDriver &driver, DriverTill &till, TPosMain &controller)
{
    bindSettings(driver, &till);
    bindScale(driver, &till);
    bindDisplay(driver, &till);
    bindTare(driver, &till, &controller);
}

} // namespace norvik
