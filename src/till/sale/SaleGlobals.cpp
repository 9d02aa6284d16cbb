#include "SaleGlobals.h"

#include "KavCalcs.h"
#include "KavClerk.h"
#include "KavDebtor.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "KavMenu.h"
#include "KavOffers.h"
#include "KavShopper.h"
#include "KavSellItem.h"
#include "KavStore.h"
#include "PosMoney.h"
#include "SaleFinalise.h"
#include "TillStartUp.h"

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

// The store's tender totals, the current sale's (its part payments take and give back tenders) and
// the hub's payment reset while the tender totals live.
struct TenderTotalsRef {
    TenderTotalsRef(TPosGlobals &hub, TStore &store, TSell &sale, TPosMoney &money)
        : m_hub(hub), m_store(store), m_sale(sale)
    {
        m_store.TenderTotals = &money;
        m_sale.Tenders = &money;
        m_hub.TenderTotalsReset = [&money] { money.Reset(); };
    }
    ~TenderTotalsRef()
    {
        m_hub.TenderTotalsReset = nullptr;
        m_sale.Tenders = nullptr;
        m_store.TenderTotals = nullptr;
    }
    TenderTotalsRef(const TenderTotalsRef &) = delete;
    TenderTotalsRef &operator=(const TenderTotalsRef &) = delete;
    TPosGlobals &m_hub;
    TStore &m_store;
    TSell &m_sale;
};

// The bookkeeping's offer names from the offers engine while both live.
struct OfferNamesRef {
    OfferNamesRef(TCalc &calc, TPosOffer &offers) : m_calc(calc)
    {
        m_calc.OfferName = [&offers](const QString &id) { return offers.GetOfferName(id); };
    }
    ~OfferNamesRef() { m_calc.OfferName = nullptr; }
    OfferNamesRef(const OfferNamesRef &) = delete;
    OfferNamesRef &operator=(const OfferNamesRef &) = delete;
    TCalc &m_calc;
};

// The offers engine's shopper while both live.
struct OfferShopperRef {
    OfferShopperRef(TPosOffer &offers, TPosShopper &shopper) : m_offers(offers) { m_offers.Shopper = &shopper; }
    ~OfferShopperRef() { m_offers.Shopper = nullptr; }
    OfferShopperRef(const OfferShopperRef &) = delete;
    OfferShopperRef &operator=(const OfferShopperRef &) = delete;
    TPosOffer &m_offers;
};

template <class T> T *makeGlobal(TPosGlobals &hub, T *&global)
{
    T *object = hub.Own(std::make_unique<T>());
    hub.Own(std::make_unique<GlobalRef<T>>(global, object));
    return object;
}

void createSaleGlobals(TPosGlobals &hub, bool Flag)
{
    TCalc *calc = makeGlobal(hub, PosCalc);
    makeGlobal(hub, PosSell);
    makeGlobal(hub, PosKitchenCancel);
    TPosOffer *offers = makeGlobal(hub, PosOffer);
    hub.Own(std::make_unique<OfferNamesRef>(*calc, *offers));
    TPosClerk *clerk = makeGlobal(hub, PosClerk);
    // Sales book as clerk 01 until somebody signs on.
    clerk->ShortNumber = QStringLiteral("01");
    hub.Own(std::make_unique<TableClerkNameRef>(hub, *clerk));
    if (!Flag) {
        TPosMenu *menu = hub.Own(std::make_unique<TPosMenu>(true, &hub, PosIni, PosStore));
        hub.Own(std::make_unique<GlobalRef<TPosMenu>>(PosMenu, menu));
    }
    makeGlobal(hub, PosDebtors);
    // Read through the global: the sale and TCalc outlive the customer when the hub is freed.
    PosSell->Pricing.CustomerPrice = []() -> std::optional<TCustomerPrice> {
        return PosDebtors ? PosDebtors->CustomerPrice() : std::nullopt;
    };
    PosCalc->DebtorAccount = [] { return PosDebtors ? PosDebtors->ACCOUNTNUM : QString(); };
    // Laybys take the shopper's account and name from its card.
    TPosShopper *shopper = makeGlobal(hub, PosShopper);
    hub.Own(std::make_unique<GlobalRef<TShopperCard>>(PosShopperCard, shopper));
    hub.Own(std::make_unique<OfferShopperRef>(*offers, *shopper));
    PosSell->Pricing.ShopperLevel = []() -> std::optional<int> {
        if (!PosShopper || !PosShopper->Selected())
            return std::nullopt;
        return PosShopper->PRICELEVEL;
    };
    TPosMoney *money = hub.Own(std::make_unique<TPosMoney>(*PosIni));
    hub.Own(std::make_unique<GlobalRef<TPosMoney>>(PosMoney, money));
    hub.Own(std::make_unique<TenderTotalsRef>(hub, *PosStore, *PosSell, *money));
}

} // namespace

void InstallSaleGlobals()
{
    TPosGlobals::SetSaleGlobalsHook(createSaleGlobals);
    TillStartUp::SetStoreOpenedHook(ResumePendingSales);
}

} // namespace norvik
