/*
 * Registers three number conversions with the driver under EntryConversions, each turning one
 * string argument into a string result. The two that format with site settings look them up on
 * every call, so binding does not need a foundation to exist yet.
 */
#include "ConversionBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/EntryConversions.h"
#include "till/foundation/FoundationModules.h"

namespace norvik {

namespace {

TIni &siteSettings(const DriverTill &till)
{
    // Foundation() may be null, so the null is passed on to Need with the message instead of being
    // dereferenced here.
    FoundationModules *foundation = till.Foundation();
    return DriverTill::Need(foundation ? &foundation->Ini() : nullptr, "there are no site settings (TIni)");
}

} // namespace

void BindConversions(SaleDriver &driver, DriverTill &till)
{
    // The stored lambdas keep this pointer after the function returns, so the till has to outlive
    // them.
    const DriverTill *d = &till;
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("EntryConversions"));
    t.operations[QStringLiteral("PercentStrToCurr")] = {{QStringLiteral("Text")}, [](const QStringList &a) {
                                                            return DriverValue::text(PercentStrToCurr(a[0]));
                                                        }};
    t.operations[QStringLiteral("QtyToStr")] = {{QStringLiteral("Qty")}, [d](const QStringList &a) {
                                                    const Currency qty = DriverValue::parse<Currency>(a[0]);
                                                    return QtyToStr(siteSettings(*d), qty);
                                                }};
    t.operations[QStringLiteral("DollarsToStr")] = {{QStringLiteral("Amount")}, [d](const QStringList &a) {
                                                        const Currency amount = DriverValue::parse<Currency>(a[0]);
                                                        return DollarsToStr(siteSettings(*d), amount);
                                                    }};
}

} // namespace norvik
