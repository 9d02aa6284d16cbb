/*
 * Hands the driver's commands the till's modules, which it does not own, and owns the slots that
 * work on them. The selected sale is kept as a name and resolved at use, so no sale pointer goes
 * stale when modules change.
 */
#include "DriverTill.h"

#include "DriverSlots.h"
#include "SaleDriver.h"
#include "till/app/TillModules.h"
#include "till/sale/modules/SaleModules.h"

namespace norvik {

DriverTill::DriverTill() = default;
// Defined here because deleting the slots needs the complete DriverSlots, which the header just
// declares.
DriverTill::~DriverTill() = default;

void DriverTill::Attach(TillModules *modules)
{
    // The old slots go first, while the modules they work on are still there.
    m_slots.reset();
    m_modules = modules;
    if (modules)
        m_slots = std::make_unique<DriverSlots>();
}

FoundationModules *DriverTill::Foundation() const
{
    return m_modules ? &m_modules->Foundation() : nullptr;
}

SaleModules *DriverTill::Sale() const
{
    return m_modules ? &m_modules->Sale() : nullptr;
}

void DriverTill::missingObject(const char *missing)
{
    throw DriverError(QString::fromUtf8(missing));
}

TSell &DriverTill::CurrentSale() const
{
    SaleModules *sale = Sale();
    return Need(sale ? &sale->Sale() : nullptr, "there is no current sale (TSell)");
}

TSell &DriverTill::SaleNamed(const QString &name) const
{
    if (name == QLatin1String("PosSell"))
        return CurrentSale();
    SaleModules *sale = Sale();
    if (name == QLatin1String("PosKitchenCancel") && sale)
        return sale->KitchenCancel();
    throw DriverError(QStringLiteral("\"%1\" is no sale (PosSell, PosKitchenCancel)").arg(name));
}

void DriverTill::Select(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Called for its check: an unknown name throws here and the earlier selection stays.
    SaleNamed(trimmed);
    m_selected = trimmed;
}

} // namespace norvik
