#include "SaleGlobals.h"

#include "KavClerk.h"
#include "KavGlobals.h"
#include "KavSellItem.h"

#include <memory>

namespace norvik {

namespace {

// Points a global at an object of the hub and clears it again when the hub frees the object.
template <class T> struct GlobalRef {
    GlobalRef(T *&global, T *object) : m_global(global) { m_global = object; }
    ~GlobalRef() { m_global = nullptr; }
    GlobalRef(const GlobalRef &) = delete;
    GlobalRef &operator=(const GlobalRef &) = delete;
    T *&m_global;
};

// The table label's clerk name while the clerk lives.
struct TableClerkNameRef {
    TableClerkNameRef(TPosGlobals &hub, TPosClerk &clerk) : m_hub(hub)
    {
        m_hub.TableClerkName = [&clerk](const QString &name) { return clerk.GetClerkName(name); };
    }
    ~TableClerkNameRef() { m_hub.TableClerkName = nullptr; }
    TableClerkNameRef(const TableClerkNameRef &) = delete;
    TableClerkNameRef &operator=(const TableClerkNameRef &) = delete;
    TPosGlobals &m_hub;
};

template <class T> T *makeGlobal(TPosGlobals &hub, T *&global)
{
    T *object = hub.Own(std::make_unique<T>());
    hub.Own(std::make_unique<GlobalRef<T>>(global, object));
    return object;
}

void createSaleGlobals(TPosGlobals &hub, bool Flag)
{
    // TCalc goes here.
    makeGlobal(hub, PosSell);
    makeGlobal(hub, PosKitchenCancel);
    // TPosOffer goes here.
    TPosClerk *clerk = makeGlobal(hub, PosClerk);
    hub.Own(std::make_unique<TableClerkNameRef>(hub, *clerk));
    // TPosMenu (only when Flag is false), TPosDebtors, TPosShopper and TPosMoney go here.
    (void)Flag;
}

} // namespace

void InstallSaleGlobals()
{
    TPosGlobals::SetSaleGlobalsHook(createSaleGlobals);
}

} // namespace norvik
