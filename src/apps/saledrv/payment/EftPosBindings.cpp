/*
 * Registers the EFTPOS and validation slip commands as lambdas in the driver's class tables, where
 * they wait until a command runs them. Arguments come in as text, are parsed to typed values, and
 * results go back as text. The printer pointer is fixed when the tables are bound, while the store
 * settings are looked up through the till at each access.
 */
#include "EftPosBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/printer/EftPos_NZ.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/ValidationSlip.h"

namespace norvik {

namespace {

// Checked when a command runs and not at binding, so the tables can be filled with a null printer.
TPosPrinter &needPrinter(TPosPrinter *printer)
{
    return DriverTill::Need(printer, "there is no print component (TPosPrinter)");
}

FoundationModules &needFoundation(const DriverTill &till)
{
    return DriverTill::Need(till.Foundation(), "there are no store settings (TStore)");
}

// A terminal-local setting as a text field.
SaleDriver::Field storeText(const DriverTill *till, const SettingKey &key)
{
    // The key is captured by reference, so the SettingKey passed in must outlive the driver's
    // table; a temporary would dangle.
    return {[till, &key] { return needFoundation(*till).LIni().ReadString(key); },
            [till, &key](const QString &v) { needFoundation(*till).LIni().WriteString(key, 0, v); },
            {}};
}

} // namespace

void BindEftPos(SaleDriver &driver, DriverTill &till, TPosPrinter *printer)
{
    // The lambdas keep raw pointers, so the till and the printer must outlive the bound tables.
    const DriverTill *d = &till;
    TPosPrinter *p = printer;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("EftPos_NZ"));
    t.operations[QStringLiteral("EftPosPurchase")] = {
        {QStringLiteral("Amount"), QStringLiteral("CashOut")}, [p](const QStringList &a) {
            // Arguments arrive in the order of the names above: a[0] is Amount, a[1] is CashOut.
            // Both are parsed before the printer is required.
            const Currency amount = DriverValue::parse<Currency>(a[0]);
            const Currency cashOut = DriverValue::parse<Currency>(a[1]);
            return DriverValue::text(EftPosPurchase(needPrinter(p), amount, cashOut));
        }};
    t.operations[QStringLiteral("EftPosRefund")] = {
        {QStringLiteral("Amount")}, [p](const QStringList &a) {
            const Currency amount = DriverValue::parse<Currency>(a[0]);
            return DriverValue::text(EftPosRefund(needPrinter(p), amount));
        }};
    t.members[QStringLiteral("Port")] = storeText(d, Setting::EftPosPort);
    t.members[QStringLiteral("Timeout")] = storeText(d, Setting::EftPosTimeout);
    // Unlike the port and time-out, the merchant is read and written through the store object, not
    // the local ini.
    t.members[QStringLiteral("Merchant")] = {
        [d] { return needFoundation(*d).Store().GetCadmusMerchant(); },
        [d](const QString &v) { needFoundation(*d).Store().SetCadmusMerchant(v); }, {}};

    SaleDriver::ClassTable &f = driver.bind(QStringLiteral("TfPrinter"));
    f.operations[QStringLiteral("PrintValidationSlip")] = {{}, [p](const QStringList &) {
                                                               ValidationSlip::Print(needPrinter(p));
                                                               return QString();
                                                           }};
}

void HostValidationSlip(SaleDriver &driver, TPosPrinter &printer)
{
    SaleDriver *d = &driver;
    TPosPrinter *p = &printer;
    // The handler holds the driver by raw pointer, so the driver must outlive it. The event line
    // is written before the slip prints, so it precedes anything the printing itself writes.
    printer.OnPrintValidation = [d, p] {
        d->write({QStringLiteral("event"), QStringLiteral("PrintValidation")});
        ValidationSlip::Print(*p);
    };
}

} // namespace norvik
